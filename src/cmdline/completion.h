// The completion protocol between the shell scripts and the program.
//
// A script runs "<program> __complete WORD..." with the words typed after the program name, the
// last one being the word under the cursor (empty when the cursor follows a blank). The program
// answers on standard output with one candidate per line, "candidate<TAB>description" (just
// "candidate" when there is no description, and always from "__completeNoDesc"), and then one
// final line ":<directive>", an integer bit set telling the shell what to do with the list:
//   0  default: complete file names when no candidate is given
//   1  error: propose nothing
//   2  no space: do not append a space after the candidate
//   4  no file completion: propose nothing when no candidate is given
// Candidates already start with the word under the cursor; for "--name=pre" they are whole
// words ("--name=value").
#pragma once

#include "cmdline/command.h"

#include <string>
#include <vector>

namespace vantor::cmdline {

enum CompletionDirective : int {
  kCompleteDefault = 0,
  kCompleteError = 1,
  kCompleteNoSpace = 2,
  kCompleteNoFiles = 4,
};

struct Candidate {
  std::string value;
  std::string description;
};

struct Completions {
  std::vector<Candidate> candidates;
  int directive = kCompleteDefault;
};

// What may follow `words` (the last word is the one being completed): subcommand names (and
// aliases when no name fits), flags when the word starts with "-", a flag's values after it,
// and the command's own proposals for positional words.
Completions complete(const Command &root, std::vector<std::string> words);

// The protocol's output for `completions`.
std::string formatCompletions(const Completions &completions, bool withDescriptions);

} // namespace vantor::cmdline
