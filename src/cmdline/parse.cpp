/*
 * Walks a command's words from left to right, sorting them into positional words and flags.
 * readFlagWord interprets each flag word, and apply sets the flags at once, so a later failure
 * leaves earlier flags changed. When a flag is given twice, its set method runs twice, in word
 * order.
 */
#include "cmdline/parse.h"

#include "base/text.h"
#include "cmdline/flag_word.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>

namespace vantor::cmdline {
namespace {

Status apply(const FlagSetting &setting, std::ostream &err) {
  Flag &flag = *setting.flag;
  if (auto status = flag.set(setting.value); !status) {
    const std::string spelled =
        flag.shorthand.empty() ? "--" + flag.name : "-" + flag.shorthand + ", --" + flag.name;
    return failf("invalid argument {} for {} flag: {}", text::quote(setting.value),
                 text::quote(spelled), status.error().message());
  }
  // Reached after a successful set, so a rejected value gives the error without the notice.
  if (!flag.deprecated.empty()) {
    fmt::print(err, "Flag --{} has been deprecated, {}\n", flag.name, flag.deprecated);
  }
  return {};
}

} // namespace

Result<ParsedWords> parseFlags(const Command &command, const std::vector<std::string> &words,
                               std::ostream &err) {
  ParsedWords parsed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string &word = words[i];
    if (word == "--") {
      parsed.argsLenAtDash = static_cast<int>(parsed.args.size());
      parsed.args.insert(parsed.args.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         words.end());
      break;
    }
    if (!isFlagWord(word)) {
      parsed.args.push_back(word);
      continue;
    }
    FlagWord read = readFlagWord(word, command);
    // Settings come before the error check: in "-vx" with an unknown x, the bool v is set and then
    // parsing fails.
    for (const auto &setting : read.settings)
      VANTOR_TRY(apply(setting, err));
    if (read.error) return fail(*read.error);
    if (read.awaitsValue == nullptr) continue;
    if (i + 1 >= words.size()) {
      return failf("flag needs an argument: {}", read.awaitingSpelling);
    }
    // The next word is taken whatever it looks like, so after "-o" even "--" or "-x" becomes the
    // value; the increment keeps it from being read again.
    VANTOR_TRY(apply({read.awaitsValue, words[++i]}, err));
  }
  return parsed;
}

} // namespace vantor::cmdline
