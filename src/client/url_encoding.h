// Percent-encoding of path segments and query strings, byte for byte as the API server and every
// other client of it expect: unreserved characters (letters, digits, "-", "_", ".", "~") stay,
// everything else becomes %XX with upper-case hex digits.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::client {

// A multi-valued query: each key with its values in the order they were added. Keys are kept
// sorted, which is the order they are encoded in.
using QueryValues = std::map<std::string, std::vector<std::string>>;

// Sets `key` to the one value `value`, unless the value is empty (empty parameters are never
// sent).
void setIfNotEmpty(QueryValues &query, std::string_view key, std::string_view value);

// One path segment ({name}, {id}, {host}): "/" ";" "," "?" and blanks are escaped ("a b/c" ->
// "a%20b%2Fc"); "$" "&" "+" ":" "=" "@" stay as they are.
std::string pathEscape(std::string_view segment);

// `collection` followed by "/" and `segment` as one escaped segment:
// itemPath("/v1/pods", "a b") == "/v1/pods/a%20b".
std::string itemPath(std::string_view collection, std::string_view segment);

// One key or value of a query: a blank becomes "+", every reserved character is escaped.
std::string queryEscape(std::string_view text);

// "k1=v1&k1=v2&k2=v3": keys in sorted order, each pair escaped; empty for no values.
std::string encodeQuery(const QueryValues &values);

// `path` with the encoded query appended after "?", or after "&" when `path` already has a
// query; `path` unchanged when there is nothing to encode.
std::string withQuery(std::string_view path, const QueryValues &values);

} // namespace vantor::client
