/*
 * Turns raw text into URL paths and query strings, byte by byte. Two small tests decide which
 * bytes stay, and the rest go through appendEscaped; withQuery builds on encodeQuery, which
 * escapes keys and values with queryEscape. The `collection` of itemPath and the `path` of
 * withQuery are copied as they are, so callers must pass them already encoded.
 */
#include "client/url_encoding.h"

namespace vantor::client {

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Reserved characters that still mean nothing special inside one path segment.
bool isSegmentSafe(unsigned char c) {
  return c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
}

void appendEscaped(std::string &out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The high half of the byte comes first: "/" is 0x2F, so the result is "%2F". The unsigned
  // parameter keeps both indexes within 0 to 15.
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

} // namespace

void setIfNotEmpty(QueryValues &query, std::string_view key, std::string_view value) {
  // A non-empty value replaces the whole list under `key`; an empty one leaves an earlier entry in
  // place.
  if (!value.empty()) query[std::string(key)] = {std::string(value)};
}

std::string pathEscape(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    if (isUnreserved(c) || isSegmentSafe(c)) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string itemPath(std::string_view collection, std::string_view segment) {
  std::string out(collection);
  out += '/';
  out += pathEscape(segment);
  return out;
}

std::string queryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string encodeQuery(const QueryValues &values) {
  std::string out;
  for (const auto &[key, list] : values) {
    const std::string escapedKey = queryEscape(key);
    // A key with an empty list adds nothing, while an empty string in the list still gives "key=".
    for (const std::string &value : list) {
      if (!out.empty()) out += '&';
      out += escapedKey;
      out += '=';
      out += queryEscape(value);
    }
  }
  return out;
}

std::string withQuery(std::string_view path, const QueryValues &values) {
  std::string out(path);
  const std::string query = encodeQuery(values);
  if (query.empty()) return out;
  out += path.find('?') == std::string_view::npos ? '?' : '&';
  out += query;
  return out;
}

} // namespace vantor::client
