// What every JSON path of the records shares (the DOM codec, the direct reader and the direct
// writer): the value type of "any JSON" members, the member-type traits, when a member is
// written, the text of times, the decode options and the texts of decode errors.
#pragma once

#include "apitypes/fields.h"
#include "base/error.h"
#include "base/timefmt.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vantor::apitypes {

// Any JSON value, members kept in the order they came.
using Json = nlohmann::ordered_json;

struct DecodeOptions {
  bool strict = false; // unknown members are errors
};

namespace detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class T> struct IsStringMap<std::map<std::string, T>> : std::true_type {};

template <class T> bool isEmpty(const T &value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value.is_null() ||
           ((value.is_object() || value.is_array() || value.is_string()) && value.empty());
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value.empty();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == T{};
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    return value == Timestamp{};
  } else if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (IsVector<T>::value || IsStringMap<T>::value) {
    return value.empty();
  } else {
    return false; // a record held by value is never empty
  }
}

// Whether a member appears in the written record, as its field mode says.
template <class T> bool isWritten(const T &member, FieldMode mode) {
  if (mode == kOmitEmpty) return !isEmpty(member);
  if constexpr (IsOptional<T>::value) {
    if (mode == kPresent) return member.has_value();
  }
  return true;
}

// The zero time (a "time, always" member never set) is written as 0001-01-01T00:00:00Z, the
// form other clients of the API use for it, and read back as the zero time.
inline constexpr const char *kZeroTime = "0001-01-01T00:00:00Z";
std::string formatTime(const Timestamp &t);
Result<Timestamp> parseTime(std::string_view text);

const char *jsonTypeName(const Json &value);
std::string childPath(std::string_view path, std::string_view key);
std::string indexPath(std::string_view path, std::size_t index);
Error typeError(std::string_view path, std::string_view want, const Json &got);

} // namespace detail
} // namespace vantor::apitypes
