// Text from outside (servers, containers, feeds) made safe to put on a terminal: no byte of it
// may start a control sequence there.
#pragma once

#include <string>
#include <string_view>

namespace vantor::text {

// The text with every control made visible: C0 controls other than tab and newline, and DEL, in
// caret notation (ESC as ^[, BEL as ^G, DEL as ^?); C1 controls (U+0080..U+009F) as \u0080..
// \u009f; bytes that are not UTF-8 as \xNN. Everything else is copied as it is.
std::string terminalSafe(std::string_view text);
void appendTerminalSafe(std::string &out, std::string_view text);

// Log text for a terminal: SGR sequences (ESC [ digits and ';' m) pass; every other escape
// sequence (CSI, OSC up to BEL or ST, DCS/SOS/PM/APC strings, ESC and one character), C1
// controls, bytes 0x80..0x9F outside UTF-8, DEL and C0 controls other than tab, newline and
// carriage return (progress bars redraw their line with it) are dropped. Returns `text` itself
// when nothing had to go, else the filtered text written into `scratch`.
std::string_view sgrOnly(std::string_view text, std::string &scratch);
// The same for a whole screen of styled text whose parts came from outside: its own colours
// pass, nothing else that could steer the terminal does.
std::string sgrOnly(std::string_view text);

} // namespace vantor::text
