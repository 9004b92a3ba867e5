/*
 * Converts times to and from their JSON text and builds the paths and messages of decode errors. A
 * path starts empty at the root and grows through childPath and indexPath; typeError puts it
 * before the message.
 */
#include "apitypes/json_value.h"

#include <fmt/format.h>

namespace vantor::apitypes::detail {

std::string formatTime(const Timestamp &t) {
  return t == Timestamp{} ? std::string(kZeroTime) : formatRFC3339Nano(t);
}

Result<Timestamp> parseTime(std::string_view text) {
  // Only this exact spelling takes the shortcut; other text goes to parseRFC3339.
  if (text == kZeroTime) return Timestamp{};
  return parseRFC3339(text);
}

const char *jsonTypeName(const Json &value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return "bool";
  case Json::value_t::string:
    return "string";
  case Json::value_t::array:
    return "array";
  case Json::value_t::object:
    return "object";
  case Json::value_t::number_float:
    return "number";
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
    return "number";
  default:
    return "value";
  }
}

std::string childPath(std::string_view path, std::string_view key) {
  // The root adds no dot, so successive calls build items, then items[2], then items[2].name.
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

std::string indexPath(std::string_view path, std::size_t index) {
  return fmt::format("{}[{}]", path, index);
}

Error typeError(std::string_view path, std::string_view want, const Json &got) {
  const std::string where = path.empty() ? "$" : std::string(path);
  // Numbers are quoted by value in the message; other values are named by type alone.
  if (got.is_number())
    return Error(fmt::format("{}: cannot decode number {} as {}", where, got.dump(), want));
  return Error(fmt::format("{}: cannot decode {} as {}", where, jsonTypeName(got), want));
}

} // namespace vantor::apitypes::detail
