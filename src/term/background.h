// Whether the terminal's background is dark: from COLORFGBG, or by asking the terminal (OSC 11).
#pragma once

#include "term/color.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace vantor::term {

// The colour in a reply to the background query, "ESC ] 11 ; rgb:RRRR/GGGG/BBBB" followed by BEL
// or ESC '\' (one to four hex digits per channel); none when `reply` holds no such answer.
std::optional<Rgb> parseBackgroundReply(std::string_view reply);

// Perceived brightness from 0 (black) to 1 (white), Rec. 709 weights on the sRGB values.
double luminance(Rgb color);
bool isDark(Rgb color);

// The verdict of a COLORFGBG value ("15;0", "0;default;15"): its last field is the background's
// ANSI colour index. None when that field is no index.
std::optional<bool> darkFromColorFgBg(std::string_view value);

// Asks the terminal on `inFd`/`outFd` for its background colour. The query is followed by a
// device-attributes request that every terminal answers, so the wait ends as soon as the
// terminal has spoken; a terminal that answers nothing costs at most `timeout`. Puts the
// terminal in raw mode for the exchange. None when no colour came back.
std::optional<Rgb> queryBackground(int inFd, int outFd, std::chrono::milliseconds timeout);

// The process's verdict: COLORFGBG when it says, else the answer of the controlling terminal
// (skipped when the process runs in the background of its terminal); dark when neither can say.
bool detectDarkBackground(std::chrono::milliseconds timeout = std::chrono::milliseconds(100));

} // namespace vantor::term
