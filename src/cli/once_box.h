// The box that accompanies a credential handed out once: what was made, for whom, and where
// the credential itself appears. Drawn on standard error at a terminal only.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

// A title line: `label` + the name in the title style + `rest`.
std::string onceBoxTitle(std::string_view label, std::string_view name, std::string_view rest);

// Writes `lines` (newline-separated, already styled) framed in the box style, then `hint` in the
// hint style as the last line, followed by a newline - only when isTTY(); otherwise nothing.
void writeOnceBox(std::ostream &err, std::string_view lines, std::string_view hint);

} // namespace vantor::cli
