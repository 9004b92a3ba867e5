// The flag lines of help: "  -o, --output string   output format (default "table")".
#include "base/text.h"
#include "cmdline/flag.h"
#include "cmdline/flag_default.h"

#include <algorithm>

namespace vantor::cmdline {
namespace {

// "  -o, --output string" or "      --verbose": shorthand, name and type word.
std::string nameColumn(const Flag &flag) {
  std::string column =
      flag.shorthand.empty() ? "      --" + flag.name : "  -" + flag.shorthand + ", --" + flag.name;
  if (const std::string type = flag.typeName(); !type.empty()) column += " " + type;
  return column;
}

std::string usageColumn(const Flag &flag) {
  const std::string fallback = defaultForHelp(flag);
  return fallback.empty() ? flag.usage : flag.usage + " (default " + fallback + ")";
}

std::string trimRight(std::string_view line) {
  const auto end = line.find_last_not_of(" \t\r\n\v\f");
  return std::string(end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1));
}

} // namespace

std::string defaultForHelp(const Flag &flag) {
  if (flag.defaultIsZero()) return "";
  return flag.kind == Flag::Kind::String ? text::quote(flag.defaultText) : flag.defaultText;
}

std::string flagUsages(const std::vector<const Flag *> &flags) {
  std::vector<const Flag *> shown;
  std::copy_if(flags.begin(), flags.end(), std::back_inserter(shown),
               [](const Flag *flag) { return flag->isVisible(); });
  std::size_t width = 0;
  for (const Flag *flag : shown)
    width = std::max(width, nameColumn(*flag).size());

  // Three spaces after the widest name column; continuation lines of a multi-line help text
  // start under the first.
  const std::string indent(width + 3, ' ');
  std::string out;
  for (const Flag *flag : shown) {
    const std::string column = nameColumn(*flag);
    const std::string line = column + std::string(width - column.size() + 3, ' ') +
                             text::join(text::split(usageColumn(*flag), "\n"), "\n" + indent);
    for (const auto &part : text::split(line, "\n"))
      out += trimRight(part) + "\n";
  }
  return out;
}

std::string FlagSet::usages() const {
  return flagUsages(sorted());
}

} // namespace vantor::cmdline
