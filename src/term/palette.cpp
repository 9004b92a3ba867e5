/*
 * Decides the program's colours and text styles once and hands them out by reference. The first
 * call of an accessor passes through palette() into detectPalette(), which inspects the terminal
 * and gives Palette::make() a colour level and a background flag; later calls read the stored
 * result. That first call may query the terminal, so it has to come before other code starts
 * reading keys from it.
 */
#include "term/palette.h"

#include "term/background.h"
#include "term/tty.h"

#include <unistd.h>

namespace vantor::term {

namespace {

Palette detectPalette() {
  const bool stdoutTerminal = isTerminal(STDOUT_FILENO);
  const ColorLevel level =
      stdoutTerminal ? detectColorLevel(ColorEnvironment::fromProcess()) : ColorLevel::None;
  // With either end redirected, dark is false and no query runs; with two terminals at level None,
  // dark is true, also without a query.
  const bool bothTerminals = stdoutTerminal && isTerminal(STDIN_FILENO);
  // Without styles the variant shows nowhere, so the terminal is not asked.
  const bool dark = bothTerminals && (level == ColorLevel::None || detectDarkBackground());
  return Palette::make(level, dark);
}

} // namespace

// The initialisers are positional (accent, muted, subtle, warning, good, bad), so reordering the
// fields of PaletteColors would silently swap colours.
PaletteColors PaletteColors::forBackground(bool dark) {
  if (dark) {
    return PaletteColors{Rgb::fromHex(0x6FA8D0), Rgb::fromHex(0xCADFEB), Rgb::fromHex(0x0A3B52),
                         Rgb::fromHex(0xEBC803), Rgb::fromHex(0x31BC71), Rgb::fromHex(0xE35580)};
  }
  return PaletteColors{Rgb::fromHex(0x014C6A), Rgb::fromHex(0x444444), Rgb::fromHex(0xD6EEFC),
                       Rgb::fromHex(0x7A6801), Rgb::fromHex(0x1E7A4A), Rgb::fromHex(0xB1073A)};
}

Palette Palette::make(ColorLevel level, bool dark) {
  Palette p;
  p.level = level;
  p.dark = dark;
  p.colors = PaletteColors::forBackground(dark);
  p.muted = Style(level).foreground(p.colors.muted);
  p.subtle = Style(level).foreground(p.colors.subtle);
  p.good = Style(level).foreground(p.colors.good);
  p.bad = Style(level).foreground(p.colors.bad);
  p.accent = Style(level).foreground(p.colors.accent);
  p.title = Style(level).foreground(p.colors.accent).bold();
  p.warn = Style(level).foreground(p.colors.warning).bold();
  p.hint = Style(level).foreground(p.colors.muted).faint();
  p.box = BoxStyle{Style(level).foreground(p.colors.subtle), 0, 2};
  return p;
}

const Palette &palette() {
  // A local static is initialised once even when threads race here, and the reference stays valid
  // until exit.
  static const Palette chosen = detectPalette();
  return chosen;
}

const Style &styleMuted() {
  return palette().muted;
}
const Style &styleSubtle() {
  return palette().subtle;
}
const Style &styleGood() {
  return palette().good;
}
const Style &styleBad() {
  return palette().bad;
}
const Style &styleAccent() {
  return palette().accent;
}
const Style &styleTitle() {
  return palette().title;
}
const Style &styleWarn() {
  return palette().warn;
}
const Style &styleHint() {
  return palette().hint;
}
const BoxStyle &styleBox() {
  return palette().box;
}

} // namespace vantor::term
