// Turning libcurl's outcome of a connection into the words of an error, with the certificate
// problems named plainly.
#pragma once

#include "base/error.h"
#include "http/curl_api.h"
#include "http/trust.h"

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantor::http::detail {

// Sets the trusted authorities of the process on a handle about to connect.
void applyTrust(const CurlApi &curl, CURL *handle);

// The certificate problem behind `rc` for a connection to `url`, if that is what failed.
// `errorText` is the handle's error buffer.
std::optional<CertificateProblem> certificateProblem(CURLcode rc, std::string_view errorText,
                                                     std::string_view url);

// The detail of a failed transfer: the certificate problem in plain words, else the error
// buffer (or libcurl's text for the code).
std::string failureDetail(const CurlApi &curl, CURLcode rc, const char *errorText,
                          std::string_view url);

// `message` as an error, carrying the certificate problem when there is one.
Error connectionError(std::string message, CURLcode rc, std::string_view errorText,
                      std::string_view url);

} // namespace vantor::http::detail
