// Text styles: 24-bit foreground, bold and faint, written as escape sequences and a reset.
#pragma once

#include "term/color.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantor::term {

// A style renders for one colour level; at ColorLevel::None it leaves text unchanged.
class Style {
public:
  Style() = default; // renders nothing
  explicit Style(ColorLevel level) : level_(level) {}

  Style &foreground(Rgb color);
  Style &bold();
  Style &faint();

  // The text between the style's escape sequence and a reset; every line of a multi-line text
  // is styled on its own, so no style runs across a line end. Empty text stays empty.
  std::string render(std::string_view text) const;
  // The escape sequence that starts the style; empty when the style changes nothing.
  const std::string &start() const { return start_; }

  ColorLevel level() const { return level_; }

private:
  void rebuild();
  ColorLevel level_ = ColorLevel::None;
  std::optional<Rgb> foreground_;
  bool bold_ = false;
  bool faint_ = false;
  std::string start_;
};

// Ends every style.
inline constexpr std::string_view kResetSequence = "\x1b[0m";

} // namespace vantor::term
