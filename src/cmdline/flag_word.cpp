/*
 * Turns one flag word into settings, a flag that still needs its value, or an error, and changes
 * no flag itself. The dash count picks the reader: two dashes mean one long name, one dash means a
 * walk through single-byte shorthands. Both look flags up through the command passed as scope. A
 * caller applies the settings first, then checks the error, then supplies the awaited value.
 */
#include "cmdline/flag_word.h"

#include "base/error_hint.h"
#include "cmdline/suggest.h"

#include <fmt/format.h>

namespace vantor::cmdline {
namespace {

FlagWord readLong(std::string_view word, const Command &scope) {
  FlagWord out;
  const std::string_view body = word.substr(2);
  const auto equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  // An empty name covers "--=x" and a bare "--"; a leading dash covers "---x".
  if (name.empty() || name.front() == '-' || name.front() == '=') {
    out.error = Error(fmt::format("bad flag syntax: {}", word));
    return out;
  }
  Flag *flag = scope.flag(name);
  if (flag == nullptr) {
    out.error = Error(fmt::format("unknown flag: --{}", name));
    if (auto near = suggestFlag(scope, name)) {
      out.error = withHint(*out.error, fmt::format("did you mean --{}?", *near));
    }
    out.unknownFlag = true;
  } else if (equals != std::string_view::npos) {
    // The first '=' splits the word, so "--a=b=c" gives "b=c", and "--a=" gives an empty value
    // instead of waiting for the next word.
    out.settings.push_back({flag, std::string(body.substr(equals + 1))});
  } else if (flag->isBool()) {
    out.settings.push_back({flag, "true"});
  } else {
    out.awaitsValue = flag;
    out.awaitingSpelling = fmt::format("--{}", name);
  }
  return out;
}

// A cluster of shorthands: bools may be combined ("-it"); the first one that takes a value
// takes the rest of the word ("-ojson", "-o=json") or else the next word.
FlagWord readShorthands(std::string_view word, const Command &scope) {
  FlagWord out;
  std::string_view rest = word.substr(1);
  while (!rest.empty()) {
    const std::string_view letter = rest.substr(0, 1);
    Flag *flag = scope.flagByShorthand(letter);
    if (flag == nullptr) {
      out.error = Error(fmt::format("unknown shorthand flag: '{}' in -{}", letter, rest));
      out.unknownFlag = true;
      return out;
    }
    // Tested before isBool so that "-v=false" can turn a bool off; in "-ab=x" with a bool a, the
    // value goes to b.
    if (rest.size() >= 2 && rest[1] == '=') {
      out.settings.push_back({flag, std::string(rest.substr(2))});
      return out;
    }
    if (flag->isBool()) {
      out.settings.push_back({flag, "true"});
      rest.remove_prefix(1);
      continue;
    }
    if (rest.size() > 1) {
      out.settings.push_back({flag, std::string(rest.substr(1))});
    } else {
      out.awaitsValue = flag;
      out.awaitingSpelling = fmt::format("'{}' in -{}", letter, rest);
    }
    return out;
  }
  return out;
}

} // namespace

bool isFlagWord(std::string_view word) {
  return word.size() > 1 && word.front() == '-' && word != "--";
}

FlagWord readFlagWord(std::string_view word, const Command &scope) {
  return word.starts_with("--") ? readLong(word, scope) : readShorthands(word, scope);
}

} // namespace vantor::cmdline
