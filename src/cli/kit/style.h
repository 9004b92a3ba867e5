// The terminal test of the commands and the colouring of phase words.
#pragma once

#include "term/palette.h"

#include <string>
#include <string_view>

namespace vantor::cli {

// True when standard input and standard output are both terminals: only then do commands draw
// boxes, colours and prompts.
bool isTTY();

// The style `palette` gives a phase word (exact, case-sensitive match), or null for a word that
// stays uncoloured.
const term::Style *phaseStyle(std::string_view phase, const term::Palette &palette);

// The phase word in its colour from the process's palette, or unchanged.
std::string stylePhase(std::string_view text);

// The text unchanged: stands in for stylePhase where the output is no terminal.
std::string plain(std::string_view text);

} // namespace vantor::cli
