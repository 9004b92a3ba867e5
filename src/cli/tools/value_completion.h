// What completes the value of each flag, decided in one table for the whole tree: a list of
// keywords (-o, --color, --pager, --time-format, ...), file names (flags that read a file), or
// nothing (free text: names, numbers, times, URLs). Flags that name a server object keep their
// live completion.
#pragma once

#include "cmdline/command.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

// Gives every flag of the tree below `root` without a completer its value completion.
void addValueCompletion(cmdline::Command &root);

// The keywords that may follow `prefix`: every one that starts with it, and for a
// comma-separated list ("day,pro") the list so far followed by each keyword not yet in it
// (unless the keywords are combinations with commas themselves).
std::vector<std::string> keywordCandidates(const std::vector<std::string_view> &keywords,
                                           std::string_view prefix);

} // namespace vantor::cli
