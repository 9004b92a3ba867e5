// Records written straight to the program's JSON text, without building a JSON value first:
// encodeJSON(record, indent) is byte for byte writeJSON(toJson(record), indent).
#pragma once

#include "apitypes/fields.h"
#include "apitypes/json_value.h"
#include "apitypes/json_writer.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace vantor::apitypes {

namespace detail {

// Declared ahead because appendRecord and appendValue call each other; for members such as bool or
// std::string, argument-dependent lookup would not find the definition further down.
template <class T> void appendValue(std::string &out, const T &value, int indent, int depth);

// The opening brace waits for the first member that isWritten lets through, so a record whose
// members are all left out becomes {} with no line break inside.
template <Record T> void appendRecord(std::string &out, const T &record, int indent, int depth) {
  bool empty = true;
  forEachField(record, [&](const auto &member, const char *key, FieldMode mode) {
    if (!isWritten(member, mode)) return;
    out += empty ? '{' : ',';
    empty = false;
    appendJSONNewline(out, indent, depth + 1);
    appendJSONString(out, key);
    out += indent == 0 ? ":" : ": ";
    // The member is one level deeper than the record: with indent 2 and depth 0 it stands after
    // two spaces, and the closing brace returns to column zero.
    appendValue(out, member, indent, depth + 1);
  });
  if (empty) {
    out += "{}";
    return;
  }
  appendJSONNewline(out, indent, depth);
  out += '}';
}

// Picks the form at compile time from the static type; the branch order matters where one type
// satisfies several tests.
template <class T> void appendValue(std::string &out, const T &value, int indent, int depth) {
  if constexpr (std::is_same_v<T, Json>) {
    appendJSON(out, value, indent, depth);
  } else if constexpr (std::is_same_v<T, std::string>) {
    appendJSONString(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    // Tested before the integer branches because std::is_integral_v<bool> holds too, and true
    // would otherwise come out as 1.
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    // Widened explicitly, since a 32-bit integer would convert equally well to each
    // appendJSONNumber overload and the call would be ambiguous.
    appendJSONNumber(out, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    appendJSONNumber(out, static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    appendJSONNumber(out, static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    appendJSONString(out, formatTime(value));
  } else if constexpr (IsOptional<T>::value) {
    if (value) {
      // An optional adds no nesting of its own, so the depth stays the same.
      appendValue(out, *value, indent, depth);
    } else {
      // Record members in mode kOmitEmpty or kPresent do not get here when absent, because
      // isWritten drops them first.
      out += "null";
    }
  } else if constexpr (IsVector<T>::value) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto &item : value) {
      if (!first) out += ',';
      first = false;
      appendJSONNewline(out, indent, depth + 1);
      appendValue(out, item, indent, depth + 1);
    }
    appendJSONNewline(out, indent, depth);
    out += ']';
  } else if constexpr (IsStringMap<T>::value) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    // std::map iterates in key order, so members come out sorted by key, not in insertion order.
    for (const auto &[key, item] : value) {
      if (!first) out += ',';
      first = false;
      appendJSONNewline(out, indent, depth + 1);
      appendJSONString(out, key);
      out += indent == 0 ? ":" : ": ";
      appendValue(out, item, indent, depth + 1);
    }
    appendJSONNewline(out, indent, depth);
    out += '}';
  } else {
    static_assert(Record<T>, "no JSON mapping for this type");
    appendRecord(out, value, indent, depth);
  }
}

} // namespace detail

// A record (or a list or map of them, or any value toJson takes) as writeJSON would write its
// JSON value: indented by `indent` spaces per level, 0 for compact; no trailing newline.
template <class T> std::string encodeJSON(const T &value, int indent = 2) {
  std::string out;
  detail::appendValue(out, value, indent, 0);
  return out;
}

} // namespace vantor::apitypes
