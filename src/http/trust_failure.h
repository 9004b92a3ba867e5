// Turning libcurl's outcome of a connection into the words of an error, with the certificate
// problems named plainly.
#pragma once

#include "base/error.h"
#include "http/curl_api.h"
#include "http/trust.h"

#include <curl/curl.h>

#include <functional>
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

// The error of a failed connection or transfer: `message(detail)` with the certificate problem in
// plain words as the detail (and as the error's payload), else the error buffer (or libcurl's
// text for the code).
Error connectionError(const CurlApi &curl, CURLcode rc, const char *errorText, std::string_view url,
                      const std::function<std::string(std::string_view detail)> &message);

} // namespace vantor::http::detail
