/*
 * Turns a Json value into block-style YAML by recursion: writeNode picks the map, list or scalar
 * writer, and the map and list writers go down into their members with a greater depth, counted in
 * steps of kIndent columns. The node, map and list writers end their output with a line break,
 * while writeScalar and writeLiteralBlock leave that to the caller.
 */
#include "apitypes/yaml_writer.h"

#include "apitypes/json_writer.h"
#include "apitypes/list_entry_writer.h"
#include "base/yaml_text.h"

#include <cmath>

namespace vantor::apitypes {

namespace {

constexpr int kIndent = 4;

// Empty maps and lists do not count, so that {} and [] stay on the line of their key.
bool isCollection(const Json &v) {
  return (v.is_object() || v.is_array()) && !v.empty();
}

// Text that can be written as a literal block: several lines, nothing but printable characters
// and line feeds, a first line that does not start with a space, at most one final line break.
bool fitsLiteralBlock(const std::string &s) {
  // A leading space would be read as part of the block's indentation. The line feed is looked for
  // first, so front() is not reached on an empty string.
  if (s.find('\n') == std::string::npos || s.front() == ' ') return false;
  // Neither block header used below keeps more than one final line break, so such text goes to
  // yaml::scalar instead.
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\n\n") == 0) return false;
  return yaml::isPrintableText(s);
}

// The header records how the text ends: | keeps one final line break, |- keeps none. Blank lines
// get no padding: at depth 1, "a\n\nb" becomes |-, then a after four spaces, an empty line, and b
// after four spaces.
void writeLiteralBlock(std::string &out, const std::string &s, int depth) {
  const bool finalBreak = s.back() == '\n';
  out += finalBreak ? "|" : "|-";
  const std::string pad(static_cast<std::size_t>(kIndent * depth), ' ');
  std::size_t start = 0;
  const std::string body = finalBreak ? s.substr(0, s.size() - 1) : s;
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    out += '\n';
    if (end > start) out += pad + body.substr(start, end - start);
    if (end == body.size()) break;
    start = end + 1;
  }
}

void writeScalar(std::string &out, const Json &v, int depth) {
  switch (v.type()) {
  case Json::value_t::null:
    out += "null";
    break;
  case Json::value_t::boolean:
    out += v.get<bool>() ? "true" : "false";
    break;
  case Json::value_t::number_integer:
    out += std::to_string(v.get<std::int64_t>());
    break;
  // Values above the int64_t maximum would not survive the signed conversion, hence a case of
  // their own.
  case Json::value_t::number_unsigned:
    out += std::to_string(v.get<std::uint64_t>());
    break;
  case Json::value_t::number_float: {
    const double d = v.get<double>();
    out += std::isnan(d) ? ".nan" : (std::isinf(d) ? (d > 0 ? ".inf" : "-.inf") : formatDouble(d));
    break;
  }
  case Json::value_t::string: {
    const auto &s = v.get_ref<const std::string &>();
    if (fitsLiteralBlock(s)) {
      writeLiteralBlock(out, s, depth);
    } else {
      out += yaml::scalar(s);
    }
    break;
  }
  // Callers route non-empty maps and lists elsewhere, so only empty ones arrive here.
  case Json::value_t::object:
    out += "{}";
    break;
  case Json::value_t::array:
    out += "[]";
    break;
  default:
    out += "null";
    break;
  }
}

void writeNode(std::string &out, const Json &v, int depth, bool inlineFirst);

// A map's members, the first one possibly continuing the current line (after "- ").
void writeMap(std::string &out, const Json &v, int depth, bool inlineFirst) {
  const std::string pad(static_cast<std::size_t>(kIndent * depth), ' ');
  bool first = true;
  for (const auto &[key, member] : v.items()) {
    if (!(first && inlineFirst)) out += pad;
    first = false;
    out += yaml::scalar(key);
    out += ':';
    if (isCollection(member)) {
      out += '\n';
      writeNode(out, member, depth + 1, false);
    } else {
      out += ' ';
      writeScalar(out, member, depth + 1);
      out += '\n';
    }
  }
}

void writeList(std::string &out, const Json &v, int depth, bool inlineFirst);

// One entry of a list, its dash on the current line (`inlineFirst`) or after the indentation.
void writeListItem(std::string &out, const Json &item, int depth, bool inlineFirst) {
  if (!inlineFirst) out.append(static_cast<std::size_t>(kIndent * depth), ' ');
  out += "- ";
  if (item.is_object() && !item.empty()) {
    // Members of a map in a list line up after "- ": two columns deeper than the dash.
    std::string nested;
    // Rendered at depth 0 and then shifted as a whole, because the target column is not a multiple
    // of kIndent. At depth 1, {a: 1, b: 2} puts "- a: 1" after 4 spaces and "b: 2" after 4 * 1 + 2
    // = 6.
    writeMap(nested, item, 0, true);
    const std::string continuation(static_cast<std::size_t>(kIndent * depth + 2), ' ');
    std::size_t start = 0;
    bool firstLine = true;
    while (start < nested.size()) {
      // writeMap ends each member with a line break, so the search succeeds for the last line too.
      std::size_t end = nested.find('\n', start);
      if (!firstLine && end != start) out += continuation;
      out.append(nested, start, end - start + 1);
      firstLine = false;
      start = end + 1;
    }
  } else if (item.is_array() && !item.empty()) {
    writeList(out, item, depth + 1, true);
  } else {
    writeScalar(out, item, depth + 1);
    out += '\n';
  }
}

void writeList(std::string &out, const Json &v, int depth, bool inlineFirst) {
  bool first = true;
  for (const auto &item : v) {
    writeListItem(out, item, depth, first && inlineFirst);
    first = false;
  }
}

void writeNode(std::string &out, const Json &v, int depth, bool inlineFirst) {
  if (v.is_object() && !v.empty()) {
    writeMap(out, v, depth, inlineFirst);
  } else if (v.is_array() && !v.empty()) {
    writeList(out, v, depth, inlineFirst);
  } else {
    writeScalar(out, v, depth);
    out += '\n';
  }
}

} // namespace

std::string writeYAML(const Json &value) {
  std::string out;
  writeNode(out, value, 0, false);
  return out;
}

// Expects `out` to be at the start of a line, since the indentation is written first.
void appendYAMLListEntry(std::string &out, const Json &item, int depth) {
  writeListItem(out, item, depth, false);
}

} // namespace vantor::apitypes
