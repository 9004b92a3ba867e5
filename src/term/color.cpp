/*
 * Decides how many colours the terminal can show and translates RGB colours to fit.
 * detectColorLevel() judges the environment, and foregroundParameters() uses the resulting level
 * to pick the exact colour, the nearest of 256 or the nearest of 16. The 256-colour match goes by
 * RGB distance, the 16-colour match by hue and lightness.
 */
#include "term/color.h"

#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace vantor::term {

namespace {

// Unset and empty stay distinct here; detectColorLevel() ignores a NO_COLOR that is set but empty.
std::optional<std::string> variable(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Terminals that show 24-bit colour without saying so in COLORTERM.
bool knownTrueColorTerm(std::string_view term) {
  constexpr std::string_view kTrueColorTerms[] = {"xterm-kitty", "xterm-ghostty", "alacritty",
                                                  "wezterm",     "foot",          "contour"};
  for (std::string_view known : kTrueColorTerms)
    if (term == known) return true;
  return text::hasSuffix(term, "-direct") || text::hasSuffix(term, "-truecolor");
}

// Indexed by ANSI number: 0..7 are the normal colours, 8..15 the bright ones in the same order of
// hues.
constexpr std::array<Rgb, 16> kAnsiColors = {
    Rgb{0, 0, 0},       Rgb{205, 0, 0},   Rgb{0, 205, 0},   Rgb{205, 205, 0},
    Rgb{0, 0, 238},     Rgb{205, 0, 205}, Rgb{0, 205, 205}, Rgb{229, 229, 229},
    Rgb{127, 127, 127}, Rgb{255, 0, 0},   Rgb{0, 255, 0},   Rgb{255, 255, 0},
    Rgb{92, 92, 255},   Rgb{255, 0, 255}, Rgb{0, 255, 255}, Rgb{255, 255, 255},
};

// The six intensities of each channel of the 256-colour cube.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Squared, which is enough for comparing; the maximum, 3 * 255 * 255, fits an int.
int distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Cuts lie about midway between the cube levels: 154 gives 2 (level 135), 155 gives 3 (level 175),
// 255 gives 5.
int cubeIndex(int channel) {
  if (channel < 48) return 0;
  if (channel < 115) return 1;
  return (channel - 35) / 40;
}

} // namespace

ColorEnvironment ColorEnvironment::fromProcess() {
  return ColorEnvironment{variable("TERM"), variable("COLORTERM"), variable("NO_COLOR")};
}

ColorLevel detectColorLevel(const ColorEnvironment &env) {
  // The order matters: NO_COLOR and a missing or "dumb" TERM win over whatever COLORTERM claims.
  if (env.noColor && !env.noColor->empty()) return ColorLevel::None;
  const std::string term = env.term.value_or("");
  if (term.empty() || term == "dumb") return ColorLevel::None;
  const std::string colorTerm = text::toLower(env.colorTerm.value_or(""));
  if (colorTerm == "truecolor" || colorTerm == "24bit" || knownTrueColorTerm(term))
    return ColorLevel::TrueColor;
  if (term.find("256color") != std::string::npos) return ColorLevel::Ansi256;
  return ColorLevel::Basic16;
}

// Throws std::out_of_range for an index outside 0..15.
Rgb ansiColor(int index) {
  return kAnsiColors.at(static_cast<std::size_t>(index));
}

int nearestAnsi256(Rgb color) {
  const int ri = cubeIndex(color.r), gi = cubeIndex(color.g), bi = cubeIndex(color.b);
  const Rgb cube{static_cast<std::uint8_t>(kCubeLevels[ri]),
                 static_cast<std::uint8_t>(kCubeLevels[gi]),
                 static_cast<std::uint8_t>(kCubeLevels[bi])};
  // The grey ramp runs from 8 to 238 in steps of 10.
  const int average = (color.r + color.g + color.b) / 3;
  // An average of 100 gives index 9, level 98; the ends are clamped to 0 and 23.
  const int greyIndex = average > 238 ? 23 : (average < 8 ? 0 : (average - 3) / 10);
  const auto greyLevel = static_cast<std::uint8_t>(8 + 10 * greyIndex);
  const Rgb grey{greyLevel, greyLevel, greyLevel};
  // A tie goes to the cube. Black stays at cube entry 16, while (8, 8, 8) matches the first grey
  // exactly and gives 232.
  if (distance(color, grey) < distance(color, cube)) return 232 + greyIndex;
  // Red is the most significant digit in base 6: (255, 0, 0) gives 16 + 36 * 5 = 196.
  return 16 + 36 * ri + 6 * gi + bi;
}

int nearestAnsi16(Rgb color) {
  // Nearness in RGB would turn most mid-tone colours grey; hue and lightness keep a green
  // green and a red red.
  const int max = std::max({color.r, color.g, color.b});
  const int min = std::min({color.r, color.g, color.b});
  const double lightness = (max + min) / 510.0;
  const double saturation = max == 0 ? 0.0 : static_cast<double>(max - min) / max;
  // Near-greys are sorted by lightness alone, as their hue means little. This also guarantees max
  // > min below, so the division by `range` is never by zero.
  if (saturation < 0.2) {
    if (lightness < 0.2) return 0;  // black
    if (lightness < 0.55) return 8; // bright black (dark grey)
    if (lightness < 0.9) return 7;  // white (light grey)
    return 15;                      // bright white
  }
  double hue; // degrees
  const double range = max - min;
  if (max == color.r) {
    // Adding 6 keeps hues on the magenta side of red positive: (205, 0, 50) gives about 345
    // degrees instead of -15.
    hue = 60.0 * std::fmod((color.g - color.b) / range + 6.0, 6.0);
  } else if (max == color.g) {
    hue = 60.0 * ((color.b - color.r) / range + 2.0);
  } else {
    hue = 60.0 * ((color.r - color.g) / range + 4.0);
  }
  // Sectors of 60 degrees centred on red, yellow, green, cyan, blue and magenta.
  constexpr int kHueColors[] = {1, 3, 2, 6, 4, 5};
  // Those 345 degrees round to sector 6, which the modulo wraps back to 0, red.
  const int sector = static_cast<int>(std::lround(hue / 60.0)) % 6;
  // (205, 0, 0) is below both limits and gives 1; (255, 0, 0) reaches the first and gives 9.
  const bool bright = max / 255.0 >= 0.95 || lightness > 0.6;
  return kHueColors[sector] + (bright ? 8 : 0);
}

std::string foregroundParameters(Rgb color, ColorLevel level) {
  switch (level) {
  case ColorLevel::None:
    return {};
  case ColorLevel::Basic16: {
    const int index = nearestAnsi16(color);
    // Normal colours use codes 30..37, bright ones 90..97: index 9 becomes 91.
    return std::to_string(index < 8 ? 30 + index : 90 + index - 8);
  }
  case ColorLevel::Ansi256:
    return fmt::format("38;5;{}", nearestAnsi256(color));
  case ColorLevel::TrueColor:
    return fmt::format("38;2;{};{};{}", color.r, color.g, color.b);
  }
  return {};
}

} // namespace vantor::term
