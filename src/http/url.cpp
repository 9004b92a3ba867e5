#include "http/url.h"

#include "http/curl_api.h"

#include <curl/curl.h>

#include <memory>

namespace vantor::http {

namespace {

using detail::CurlApi;

struct UrlHandleDeleter {
  const CurlApi *curl;
  void operator()(CURLU *h) const { curl->url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// One part of a parsed URL; empty when the URL does not have it.
std::string urlPart(const CurlApi &curl, CURLU *h, CURLUPart part) {
  char *value = nullptr;
  if (curl.url_get(h, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl.free(value);
  return out;
}

} // namespace

Result<UrlParts> parseUrl(std::string_view url) {
  VANTOR_TRY_ASSIGN(const CurlApi *curl, detail::curlApi());
  UrlHandle h(curl->url(), UrlHandleDeleter{curl});
  if (!h) return fail("out of memory");
  const std::string text(url);
  // Any scheme is accepted here; the transport limits itself to http and https when sending.
  CURLUcode rc = curl->url_set(h.get(), CURLUPART_URL, text.c_str(),
                               CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
  if (rc != CURLUE_OK) return fail(curl->url_strerror(rc));
  auto part = [&](CURLUPart which) { return urlPart(*curl, h.get(), which); };
  UrlParts parts{part(CURLUPART_SCHEME), part(CURLUPART_HOST), part(CURLUPART_PORT),
                 part(CURLUPART_PATH), part(CURLUPART_QUERY)};
  if (parts.scheme.empty()) return fail("missing scheme");
  if (parts.host.empty()) return fail("missing host");
  return parts;
}

std::string redactUrl(std::string_view url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(url);
  const auto authorityStart = schemeEnd + 3;
  const auto authorityEnd = url.find_first_of("/?#", authorityStart);
  const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, authorityStart + colon + 1));
  out += "xxxxx";
  out += url.substr(authorityStart + at);
  return out;
}

} // namespace vantor::http
