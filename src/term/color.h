// Colours and what the terminal can show of them: the capability is decided here, in one place,
// and 24-bit colours are degraded to the 256 or 16 colours of lesser terminals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::term {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;

  // From 0xRRGGBB.
  static constexpr Rgb fromHex(std::uint32_t hex) {
    return Rgb{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
               static_cast<std::uint8_t>(hex)};
  }
  friend bool operator==(const Rgb &, const Rgb &) = default;
};

enum class ColorLevel {
  None,      // no escape sequences at all
  Basic16,   // the 16 ANSI colours
  Ansi256,   // the xterm 256-colour palette
  TrueColor, // 24-bit colour
};

// The variables the capability depends on.
struct ColorEnvironment {
  std::optional<std::string> term;      // TERM
  std::optional<std::string> colorTerm; // COLORTERM
  std::optional<std::string> noColor;   // NO_COLOR

  static ColorEnvironment fromProcess();
};

// What a terminal described by `env` can show: nothing for NO_COLOR (set and not empty), an
// unset or empty TERM and TERM=dumb; 24-bit colour for COLORTERM=truecolor/24bit and terminals
// known for it; 256 colours for TERM names with "256color"; else the 16 ANSI colours.
ColorLevel detectColorLevel(const ColorEnvironment &env);

// The colour of the 16-colour ANSI palette (index 0..15), as xterm shows it by default.
Rgb ansiColor(int index);
// The nearest colour of the xterm 256-colour palette (cube 16..231, grey ramp 232..255).
int nearestAnsi256(Rgb color);
// The ANSI colour (0..15) closest in kind: greys by lightness, other colours by hue, the
// bright variant for light ones.
int nearestAnsi16(Rgb color);

// The SGR parameters that select `color` as foreground at `level` ("38;2;1;76;106", "38;5;24",
// "34" or "94"); empty at ColorLevel::None.
std::string foregroundParameters(Rgb color, ColorLevel level);

} // namespace vantor::term
