#include "http/url.h"

#include "http/curl_api.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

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

namespace {

// Where the user information of an absolute URL lies: "user:password" between "://" and the
// last "@" of the authority, or none.
struct Userinfo {
  std::size_t start = 0; // just after "://"
  std::size_t at = 0;    // the "@" that ends it
};

std::optional<Userinfo> findUserinfo(std::string_view url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const auto start = schemeEnd + 3;
  const auto authorityEnd = url.find_first_of("/?#", start);
  const auto at = url.substr(start, authorityEnd - start).rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return Userinfo{start, start + at};
}

} // namespace

std::string redactUrl(std::string_view url) {
  const auto userinfo = findUserinfo(url);
  if (!userinfo) return std::string(url);
  const auto colon = url.substr(userinfo->start, userinfo->at - userinfo->start).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, userinfo->start + colon + 1));
  out += "xxxxx";
  out += url.substr(userinfo->at);
  return out;
}

std::string withoutUserinfo(std::string_view url) {
  const auto userinfo = findUserinfo(url);
  if (!userinfo) return std::string(url);
  std::string out(url.substr(0, userinfo->start));
  out += url.substr(userinfo->at + 1);
  return out;
}

} // namespace vantor::http
