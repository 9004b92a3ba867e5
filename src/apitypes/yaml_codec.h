// YAML documents into records, directed by the record's field types: lenient (unknown keys
// ignored) for order files, strict (an unknown key names its line) for stack files.
#pragma once

#include "apitypes/json_codec.h"

#include <yaml-cpp/yaml.h>

namespace vantor::apitypes {

namespace detail {

// yaml-cpp marks lines from 0.
inline int lineOf(const YAML::Node &node) {
  return node.Mark().line + 1;
}
Error yamlError(const YAML::Node &node, std::string_view message);
Status yamlScalarInto(const YAML::Node &node, std::string &out);
Status yamlScalarInto(const YAML::Node &node, bool &out);
Status yamlScalarInto(const YAML::Node &node, std::int64_t &out, std::int64_t min, std::int64_t max,
                      std::string_view type);
Status yamlScalarInto(const YAML::Node &node, double &out);
Status yamlScalarInto(const YAML::Node &node, Timestamp &out);
// Any YAML value as JSON: plain scalars resolved (null, bool, integer, float), quoted ones text.
Result<Json> yamlToJson(const YAML::Node &node);
// Rejects a map that names one key twice.
Status checkDuplicateKeys(const YAML::Node &map);
// The first document of the text (later documents are not read).
Result<YAML::Node> loadFirstDocument(std::string_view text);

} // namespace detail

template <class T> Status fromYaml(const YAML::Node &in, T &out, const DecodeOptions &options);

template <Record T>
Status recordFromYaml(const YAML::Node &in, T &out, const DecodeOptions &options) {
  if (!in.IsMap()) return fail(detail::yamlError(in, "expected a mapping"));
  VANTOR_TRY(detail::checkDuplicateKeys(in));
  for (const auto &member : in) {
    const std::string key = member.first.Scalar();
    bool known = false;
    Status status;
    forEachField(out, [&](auto &field, const char *name, FieldMode) {
      if (known || key != name) return;
      known = true;
      status = fromYaml(member.second, field, options);
    });
    VANTOR_TRY(status);
    if (!known && options.strict) {
      return fail(detail::yamlError(member.first, fmt::format("unknown key \"{}\"", key)));
    }
  }
  return {};
}

template <class T> Status fromYaml(const YAML::Node &in, T &out, const DecodeOptions &options) {
  if constexpr (std::is_same_v<T, Json>) {
    VANTOR_TRY_ASSIGN(out, detail::yamlToJson(in));
    return {};
  } else if constexpr (detail::IsOptional<T>::value) {
    if (in.IsNull()) {
      out.reset();
      return {};
    }
    typename T::value_type value{};
    VANTOR_TRY(fromYaml(in, value, options));
    out = std::move(value);
    return {};
  } else {
    if (in.IsNull()) return {};
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                  std::is_floating_point_v<T> || std::is_same_v<T, Timestamp>) {
      if constexpr (std::is_floating_point_v<T>) {
        double value = 0;
        VANTOR_TRY(detail::yamlScalarInto(in, value));
        out = static_cast<T>(value);
        return {};
      } else {
        return detail::yamlScalarInto(in, out);
      }
    } else if constexpr (std::is_integral_v<T>) {
      std::int64_t value = 0;
      VANTOR_TRY(detail::yamlScalarInto(in, value, std::numeric_limits<T>::min(),
                                        std::numeric_limits<T>::max(),
                                        sizeof(T) == 4 ? "int32" : "int64"));
      out = static_cast<T>(value);
      return {};
    } else if constexpr (detail::IsVector<T>::value) {
      if (!in.IsSequence()) return fail(detail::yamlError(in, "expected a list"));
      T items;
      for (const auto &node : in) {
        typename T::value_type item{};
        VANTOR_TRY(fromYaml(node, item, options));
        items.push_back(std::move(item));
      }
      out = std::move(items);
      return {};
    } else if constexpr (detail::IsStringMap<T>::value) {
      if (!in.IsMap()) return fail(detail::yamlError(in, "expected a mapping"));
      VANTOR_TRY(detail::checkDuplicateKeys(in));
      T entries;
      for (const auto &member : in) {
        typename T::mapped_type item{};
        VANTOR_TRY(fromYaml(member.second, item, options));
        entries.emplace(member.first.Scalar(), std::move(item));
      }
      out = std::move(entries);
      return {};
    } else {
      static_assert(Record<T>, "no YAML mapping for this type");
      return recordFromYaml(in, out, options);
    }
  }
}

// Parses the first YAML document of `text` and decodes it. An empty document is an error in
// strict mode ("the document is empty") and an empty record otherwise. Errors read
// "yaml: line N: <reason>".
template <class T>
Status decodeYAML(std::string_view text, T &out, const DecodeOptions &options = {}) {
  VANTOR_TRY_ASSIGN(YAML::Node document, detail::loadFirstDocument(text));
  if (!document || document.IsNull()) {
    if (options.strict) return fail("yaml: the document is empty");
    return {};
  }
  return fromYaml(document, out, options);
}

} // namespace vantor::apitypes
