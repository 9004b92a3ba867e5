/*
 * Composes a framed note from lines the caller has already styled, such as a title from
 * onceBoxTitle(), adds the hint last and flushes so that it appears at once.
 */
#include "cli/once_box.h"

#include "cli/style.h"
#include "term/box.h"
#include "term/palette.h"

namespace vantor::cli {

std::string onceBoxTitle(std::string_view label, std::string_view name, std::string_view rest) {
  return std::string(label) + term::styleTitle().render(name) + std::string(rest);
}

void writeOnceBox(std::ostream &err, std::string_view lines, std::string_view hint) {
  if (!isTTY()) return;
  const std::string content = std::string(lines) + "\n" + term::styleHint().render(hint);
  err << term::renderBox(content, term::styleBox()) << '\n';
  err.flush();
}

} // namespace vantor::cli
