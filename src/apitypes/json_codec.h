// JSON for every record with a field list: records to JSON values (keys in declaration order,
// omission as the field modes say) and JSON values to records (unknown members ignored, or
// rejected in strict mode; errors name the JSON path). JSON text is decoded straight into records
// (json_record_reader.h) and written straight from them (json_record_writer.h).
#pragma once

#include "apitypes/fields.h"
#include "apitypes/json_document.h"
#include "apitypes/json_record_reader.h"
#include "apitypes/json_value.h"
#include "base/error.h"
#include "base/timefmt.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vantor::apitypes {

namespace detail {

template <class Int> Status decodeInteger(const Json &in, Int &out, std::string_view path) {
  const char *want = sizeof(Int) == 4 ? "int32" : "int64";
  if (in.is_number_unsigned()) {
    auto v = in.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return failf("{}: number {} overflows {}", path, v, want);
    out = static_cast<Int>(v);
    return {};
  }
  if (in.is_number_integer()) {
    auto v = in.get<std::int64_t>();
    if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
      return failf("{}: number {} overflows {}", path, v, want);
    out = static_cast<Int>(v);
    return {};
  }
  return fail(typeError(path, want, in));
}

} // namespace detail

// ---- encoding ----

template <class T> Json toJson(const T &value);

template <Record T> Json recordToJson(const T &record) {
  Json object = Json::object();
  forEachField(record, [&object](const auto &member, const char *key, FieldMode mode) {
    if (detail::isWritten(member, mode)) object[key] = toJson(member);
  });
  return object;
}

template <class T> Json toJson(const T &value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return Json(value);
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    return Json(detail::formatTime(value));
  } else if constexpr (detail::IsOptional<T>::value) {
    return value ? toJson(*value) : Json(nullptr);
  } else if constexpr (detail::IsVector<T>::value) {
    Json array = Json::array();
    for (const auto &item : value)
      array.push_back(toJson(item));
    return array;
  } else if constexpr (detail::IsStringMap<T>::value) {
    Json object = Json::object();
    for (const auto &[k, v] : value)
      object[k] = toJson(v);
    return object;
  } else {
    static_assert(Record<T>, "no JSON mapping for this type");
    return recordToJson(value);
  }
}

// ---- decoding ----

template <class T>
Status fromJson(const Json &in, T &out, std::string_view path = "",
                const DecodeOptions &options = {});

template <Record T>
Status recordFromJson(const Json &in, T &out, std::string_view path, const DecodeOptions &options) {
  if (!in.is_object()) return fail(detail::typeError(path, "object", in));
  if (options.strict) {
    for (const auto &[key, value] : in.items()) {
      bool known = false;
      forEachField(out,
                   [&](auto &, const char *field, FieldMode) { known = known || key == field; });
      if (!known) return failf("{}: unknown member {}", path.empty() ? "$" : path, key);
    }
  }
  Status status;
  forEachField(out, [&](auto &member, const char *key, FieldMode) {
    if (!status) return;
    auto found = in.find(key);
    if (found == in.end()) return;
    status = fromJson(*found, member, detail::childPath(path, key), options);
  });
  return status;
}

template <class T>
Status fromJson(const Json &in, T &out, std::string_view path, const DecodeOptions &options) {
  if constexpr (std::is_same_v<T, Json>) {
    out = in;
    return {};
  } else if constexpr (detail::IsOptional<T>::value) {
    if (in.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type value{};
    VANTOR_TRY(fromJson(in, value, path, options));
    out = std::move(value);
    return {};
  } else {
    // null leaves a plain value as it was.
    if (in.is_null()) return {};
    if constexpr (std::is_same_v<T, std::string>) {
      if (!in.is_string()) return fail(detail::typeError(path, "string", in));
      out = in.template get_ref<const std::string &>();
      return {};
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!in.is_boolean()) return fail(detail::typeError(path, "bool", in));
      out = in.template get<bool>();
      return {};
    } else if constexpr (std::is_integral_v<T>) {
      return detail::decodeInteger(in, out, path);
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!in.is_number()) return fail(detail::typeError(path, "number", in));
      out = in.template get<T>();
      return {};
    } else if constexpr (std::is_same_v<T, Timestamp>) {
      if (!in.is_string()) return fail(detail::typeError(path, "time", in));
      auto parsed = detail::parseTime(in.template get_ref<const std::string &>());
      if (!parsed) return failf("{}: {}", path, parsed.error());
      out = *parsed;
      return {};
    } else if constexpr (detail::IsVector<T>::value) {
      if (!in.is_array()) return fail(detail::typeError(path, "array", in));
      T items;
      items.reserve(in.size());
      for (std::size_t i = 0; i < in.size(); ++i) {
        typename T::value_type item{};
        VANTOR_TRY(fromJson(in[i], item, detail::indexPath(path, i), options));
        items.push_back(std::move(item));
      }
      out = std::move(items);
      return {};
    } else if constexpr (detail::IsStringMap<T>::value) {
      if (!in.is_object()) return fail(detail::typeError(path, "object", in));
      T entries;
      for (const auto &[key, value] : in.items()) {
        typename T::mapped_type item{};
        VANTOR_TRY(fromJson(value, item, detail::childPath(path, key), options));
        entries.emplace(key, std::move(item));
      }
      out = std::move(entries);
      return {};
    } else {
      static_assert(Record<T>, "no JSON mapping for this type");
      return recordFromJson(in, out, path, options);
    }
  }
}

// The error for text that is not valid JSON (with the parser's position and reason).
Error jsonSyntaxError(std::string_view text);

// Parses JSON text and decodes it into a record, with the outcome of fromJson on the parsed
// document. The text is read straight into the record; a document that the direct path leaves
// open (an error to word, a member given twice) is decoded again from `out`'s first state
// through the DOM.
template <class T>
Status decodeJSON(std::string_view text, T &out, const DecodeOptions &options = {}) {
  T original = out;
  Status direct = decodeJSONDirect(text, out, options);
  if (direct || !errors::is(direct.error(), detail::needsDocument())) return direct;
  // The reader words syntax errors on both paths.
  VANTOR_TRY_ASSIGN(const Json document, parseJson(text));
  out = std::move(original);
  return fromJson(document, out, "", options);
}

} // namespace vantor::apitypes
