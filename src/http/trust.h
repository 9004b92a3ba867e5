// Which certificate authorities the process's TLS connections trust, and what a failed
// certificate check (or a failed connection) says. Every connection checks the server's certificate
// and host name; nothing turns that off.
#pragma once

#include "base/error.h"

#include <string>
#include <string_view>

namespace vantor::http {

// PEM certificates in one file and/or a folder of hashed certificates; both empty means the
// system's store.
struct TrustedAuthorities {
  std::string file;
  std::string directory;
  // Where they were named ("--certificate-authority", "the context", "SSL_CERT_FILE", ...),
  // for reports; empty for the system's store.
  std::string source;
};

// What every connection opened after this call trusts (set once, before the first request).
void trustAuthorities(TrustedAuthorities authorities);
TrustedAuthorities trustedAuthorities();

// The payload of an error for a server that could not be reached at all: its name did not
// resolve, or nothing accepted the connection.
struct Unreachable {};

// The payload of an error whose cause is the server's certificate.
struct CertificateProblem {
  // host[:port] of the server.
  std::string host;
  // "unknown certificate authority", "the certificate has expired", "the certificate is for
  // another host name", or the TLS library's own words.
  std::string reason;
};

} // namespace vantor::http
