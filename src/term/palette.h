// The program's colour palette and its named styles, chosen once per process.
#pragma once

#include "term/box.h"
#include "term/color.h"
#include "term/style.h"

namespace vantor::term {

// The six colours, in the variant for one kind of background.
struct PaletteColors {
  Rgb accent, muted, subtle, warning, good, bad;

  static PaletteColors forBackground(bool dark);
};

struct Palette {
  ColorLevel level = ColorLevel::None;
  bool dark = false;
  PaletteColors colors;

  Style muted;  // table data cells; secondary text
  Style subtle; // de-emphasised parts of screens
  Style good;   // good phases
  Style bad;    // bad phases; error lines
  Style accent; // phases in progress
  Style title;  // table headers; titles and names in boxes and screens
  Style warn;   // warnings
  Style hint;   // table borders; hints and time stamps
  BoxStyle box; // boxes that show something once

  // The styles for a terminal showing `level` on a dark or light background.
  static Palette make(ColorLevel level, bool dark);
};

// The process's palette, decided on first use: styles only when standard output is a terminal
// (at the level the environment allows), the dark variant when standard input and output are
// both terminals and the terminal's background is dark or cannot be told. A command that never
// styles never pays for the background query.
const Palette &palette();

// The named styles of the process's palette.
const Style &styleMuted();
const Style &styleSubtle();
const Style &styleGood();
const Style &styleBad();
const Style &styleAccent();
const Style &styleTitle();
const Style &styleWarn();
const Style &styleHint();
const BoxStyle &styleBox();

} // namespace vantor::term
