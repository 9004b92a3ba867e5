/*
 * Walks the command tree along the words, removing those that name commands and leaving flags and
 * their values in place for the selected command to parse.
 */
#include "cmdline/find.h"

#include "cmdline/flag_word.h"

namespace vantor::cmdline {
namespace {

// Whether the word after this flag word is its value, as far as `scope` can tell.
bool takesNextWord(std::string_view word, const Command &scope) {
  const FlagWord read = readFlagWord(word, scope);
  if (read.awaitsValue != nullptr) return true;
  if (!read.unknownFlag) return false;
  return word.starts_with("--") ? word.find('=') == std::string_view::npos : word.size() == 2;
}

} // namespace

FoundCommand findCommand(const Command &root, std::vector<std::string> words) {
  FoundCommand found{const_cast<Command *>(&root), std::move(words), std::nullopt};
  std::size_t i = 0;
  while (i < found.words.size() && !found.command->disableFlagParsing) {
    const std::string &word = found.words[i];
    if (word == "--") break;
    if (isFlagWord(word)) {
      // May step past the end when the value is missing; the loop condition covers that.
      i += takesNextWord(word, *found.command) ? 2 : 1;
      continue;
    }
    Command *child = found.command->find(word);
    if (child == nullptr) {
      found.strayWord = word;
      break;
    }
    found.command = child;
    // `i` stays put because the next word slides into this position: "--config f get x" becomes
    // "--config f x" with `i` at x.
    found.words.erase(found.words.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return found;
}

} // namespace vantor::cmdline
