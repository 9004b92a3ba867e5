/*
 * Holds the process-wide certificate authorities behind a mutex, sets them on a handle about to
 * connect, and turns a libcurl result code into an Error. connectionError asks certificateProblem
 * first, so a certificate failure gets plain words and its own payload. Failures to resolve or
 * connect carry Unreachable instead, which lets callers tell the cases apart without reading the
 * text.
 */
#include "http/trust.h"

#include "base/text.h"
#include "http/trust_failure.h"
#include "http/url.h"

#include <mutex>

namespace vantor::http {

namespace {

std::mutex trustLock;
TrustedAuthorities trusted;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The plain words for what the TLS library reported about the certificate.
std::string plainReason(std::string_view errorText) {
  // The first match wins, and text that fits none of the phrases passes through trimmed. "unable
  // to get local issuer certificate", for instance, ends as an unknown authority.
  if (contains(errorText, "certificate has expired")) return "the certificate has expired";
  if (contains(errorText, "not yet valid")) return "the certificate is not valid yet";
  if (contains(errorText, "subject name") || contains(errorText, "does not match") ||
      contains(errorText, "hostname mismatch"))
    return "the certificate is for another host name";
  if (contains(errorText, "local issuer") || contains(errorText, "self-signed") ||
      contains(errorText, "self signed") || contains(errorText, "unable to get issuer"))
    return "unknown certificate authority";
  std::string words(text::trimSpace(errorText));
  return words.empty() ? "the certificate check failed" : words;
}

std::string hostOf(std::string_view url) {
  auto parts = parseUrl(url);
  if (!parts) return std::string(url);
  return parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
}

} // namespace

void trustAuthorities(TrustedAuthorities authorities) {
  std::lock_guard lock(trustLock);
  trusted = std::move(authorities);
}

TrustedAuthorities trustedAuthorities() {
  std::lock_guard lock(trustLock);
  return trusted;
}

namespace detail {

void applyTrust(const CurlApi &curl, CURL *handle) {
  // Works on a copy, so the lock is not held during the libcurl calls and the c_str() pointers
  // stay valid even if another thread replaces the authorities meanwhile.
  const TrustedAuthorities authorities = trustedAuthorities();
  // libcurl copies the strings.
  if (!authorities.file.empty()) curl.setopt(handle, CURLOPT_CAINFO, authorities.file.c_str());
  if (!authorities.directory.empty())
    curl.setopt(handle, CURLOPT_CAPATH, authorities.directory.c_str());
}

std::optional<CertificateProblem> certificateProblem(CURLcode rc, std::string_view errorText,
                                                     std::string_view url) {
  switch (rc) {
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_ISSUER_ERROR:
    return CertificateProblem{hostOf(url), plainReason(errorText)};
  // This code concerns the local authorities file, not what the server sent, so the reason says so
  // rather than going through plainReason.
  case CURLE_SSL_CACERT_BADFILE:
    return CertificateProblem{hostOf(url),
                              "the trusted certificate authorities could not be read (" +
                                  std::string(text::trimSpace(errorText)) + ")"};
  default:
    return std::nullopt;
  }
}

Error connectionError(const CurlApi &curl, CURLcode rc, const char *errorText, std::string_view url,
                      const std::function<std::string(std::string_view detail)> &message) {
  // A null buffer becomes an empty view, which later selects libcurl's generic text for the code.
  const std::string_view buffer = errorText != nullptr ? errorText : "";
  if (auto problem = certificateProblem(rc, buffer, url)) {
    std::string text =
        message("TLS certificate of " + problem->host + " not accepted: " + problem->reason);
    // The text is built before this move because it reads the host and reason out of the problem.
    return Error::withPayload(std::move(text), std::move(*problem));
  }
  std::string text = message(buffer.empty() ? std::string(curl.easy_strerror(rc))
                                            : std::string(text::trimSpace(buffer)));
  if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
      rc == CURLE_COULDNT_RESOLVE_PROXY) {
    return Error::withPayload(std::move(text), Unreachable{});
  }
  return Error(std::move(text));
}

} // namespace detail

} // namespace vantor::http
