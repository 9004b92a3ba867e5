/*
 * Turns YAML nodes into typed values or JSON, and reports failures with the line they occurred on.
 * The text is parsed by loadFirstDocument, after which the header's templates walk the record and
 * call a yamlScalarInto overload for a scalar field or yamlToJson for a free-form one. Each
 * overload refuses maps and lists first, then converts the text, and writes its output only on
 * success. The helpers keep no state between calls.
 */
#include "apitypes/yaml_codec.h"

#include "base/text.h"

#include <charconv>
#include <cmath>
#include <set>

namespace vantor::apitypes::detail {

namespace {

// yaml-cpp tags quoted and block scalars "!" and untagged plain ones "?". This is what keeps "12"
// in quotes from being read as a number.
bool isQuoted(const YAML::Node &node) {
  return node.Tag() == "!";
}

bool oneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}

// Accepts the YAML 1.1 words too, because the target is known to be a bool. yamlToJson has no
// target type and takes only the true and false spellings, so a plain on stays text there.
std::optional<bool> plainBool(std::string_view s) {
  if (oneOf(s, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"})) return true;
  if (oneOf(s, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"})) return false;
  return std::nullopt;
}

// from_chars does not accept a leading plus, hence the strip: "+12" gives 12. The whole text must
// be used up, so "12ab" and "0x10" are refused, as is a value beyond int64.
std::optional<std::int64_t> plainInteger(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// The dotted YAML spellings need their own tests because from_chars does not know them. Exponents
// work, so "1e3" gives 1000, while "1e400" is out of range and gives nothing.
std::optional<double> plainFloat(std::string_view s) {
  if (oneOf(s, {".nan", ".NaN", ".NAN"})) return std::nan("");
  if (oneOf(s, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"})) return HUGE_VAL;
  if (oneOf(s, {"-.inf", "-.Inf", "-.INF"})) return -HUGE_VAL;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// Callers must deal with null first, as fromYaml does: whatever is neither scalar nor map is
// reported as a list.
Status expectScalar(const YAML::Node &node, std::string_view type) {
  if (node.IsScalar()) return {};
  return fail(yamlError(
      node, fmt::format("cannot decode a {} as {}", node.IsMap() ? "mapping" : "list", type)));
}

} // namespace

Error yamlError(const YAML::Node &node, std::string_view message) {
  return Error(fmt::format("yaml: line {}: {}", lineOf(node), message));
}

// Takes the text as written, quoted or not, so a plain 1.10 keeps its last zero and yes stays
// "yes".
Status yamlScalarInto(const YAML::Node &node, std::string &out) {
  VANTOR_TRY(expectScalar(node, "text"));
  out = node.Scalar();
  return {};
}

Status yamlScalarInto(const YAML::Node &node, bool &out) {
  VANTOR_TRY(expectScalar(node, "bool"));
  auto value = isQuoted(node) ? std::nullopt : plainBool(node.Scalar());
  if (!value) {
    return fail(
        yamlError(node, fmt::format("cannot decode {} as bool", text::quote(node.Scalar()))));
  }
  out = *value;
  return {};
}

Status yamlScalarInto(const YAML::Node &node, std::int64_t &out, std::int64_t min, std::int64_t max,
                      std::string_view type) {
  VANTOR_TRY(expectScalar(node, type));
  auto value = isQuoted(node) ? std::nullopt : plainInteger(node.Scalar());
  // The bounds come from the target type, which makes the caller's narrowing cast lossless:
  // 2147483648 parses as int64 but is refused for an int32 field.
  if (!value || *value < min || *value > max) {
    return fail(
        yamlError(node, fmt::format("cannot decode {} as {}", text::quote(node.Scalar()), type)));
  }
  out = *value;
  return {};
}

Status yamlScalarInto(const YAML::Node &node, double &out) {
  VANTOR_TRY(expectScalar(node, "number"));
  auto value = isQuoted(node) ? std::nullopt : plainFloat(node.Scalar());
  if (!value) {
    return fail(
        yamlError(node, fmt::format("cannot decode {} as number", text::quote(node.Scalar()))));
  }
  out = *value;
  return {};
}

Status yamlScalarInto(const YAML::Node &node, Timestamp &out) {
  VANTOR_TRY(expectScalar(node, "time"));
  // The length test comes first so that the indexing stays in range. Quoted times are accepted as
  // well, and an error quotes the original text without the added suffix.
  std::string value = node.Scalar();
  // A date alone means midnight UTC.
  if (value.size() == 10 && value[4] == '-' && value[7] == '-') value += "T00:00:00Z";
  auto parsed = parseTime(value);
  if (!parsed) {
    return fail(
        yamlError(node, fmt::format("cannot decode {} as time", text::quote(node.Scalar()))));
  }
  out = *parsed;
  return {};
}

Result<Json> yamlToJson(const YAML::Node &node) {
  if (!node || node.IsNull()) return Json(nullptr);
  if (node.IsMap()) {
    // Has to run before the loop, where a repeated key would silently overwrite the earlier value.
    VANTOR_TRY(checkDuplicateKeys(node));
    Json object = Json::object();
    for (const auto &member : node) {
      VANTOR_TRY_ASSIGN(object[member.first.Scalar()], yamlToJson(member.second));
    }
    return object;
  }
  if (node.IsSequence()) {
    Json array = Json::array();
    for (const auto &item : node) {
      VANTOR_TRY_ASSIGN(Json value, yamlToJson(item));
      array.push_back(std::move(value));
    }
    return array;
  }
  const std::string &s = node.Scalar();
  // Must precede the guesses below: "12" in quotes and !!str 12 both stay text.
  if (isQuoted(node) || node.Tag() == "tag:yaml.org,2002:str") return Json(s);
  if (s.empty() || s == "~" || oneOf(s, {"null", "Null", "NULL"})) return Json(nullptr);
  if (oneOf(s, {"true", "True", "TRUE"})) return Json(true);
  if (oneOf(s, {"false", "False", "FALSE"})) return Json(false);
  // Integers go before floats so that 7 does not become 7.0. An integer too large for int64, such
  // as 9223372036854775808, falls through and becomes a double.
  if (auto i = plainInteger(s)) return Json(*i);
  // JSON has no infinity or NaN, so .inf and .nan are kept as text.
  if (auto d = plainFloat(s); d && std::isfinite(*d)) return Json(*d);
  return Json(s);
}

Status checkDuplicateKeys(const YAML::Node &map) {
  std::set<std::string> seen;
  for (const auto &member : map) {
    // yaml-cpp keeps both entries of a repeated key, so they are compared here by text; a and "a"
    // count as the same key. The error names the line of the repetition.
    if (!seen.insert(member.first.Scalar()).second) {
      return fail(yamlError(
          member.first, fmt::format("key \"{}\" is given more than once", member.first.Scalar())));
    }
  }
  return {};
}

Result<YAML::Node> loadFirstDocument(std::string_view text) {
  try {
    // yaml-cpp reports syntax errors by throwing; the catch turns them into a Result, so callers
    // need only one way of handling errors.
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception &e) {
    return failf("yaml: line {}: {}", e.mark.line + 1, e.msg);
  }
}

} // namespace vantor::apitypes::detail
