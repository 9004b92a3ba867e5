/*
 * Presents a one-time credential on two streams: the framed explanation goes to the error stream,
 * the bare credential to the output stream, so redirected output holds nothing but the credential
 * and its newline. printRotated builds the title, draws the box, writes the credential and then
 * adds the note on the previous one.
 */
#include "cli/kit/once_box.h"

#include "base/terminal_text.h"
#include "cli/kit/output.h"
#include "cli/kit/style.h"
#include "term/box.h"
#include "term/palette.h"

#include <fmt/format.h>

namespace vantor::cli {

std::string onceBoxTitle(std::string_view label, std::string_view name, std::string_view rest) {
  return std::string(label) + term::styleTitle().render(text::terminalSafe(name)) +
         text::terminalSafe(rest);
}

void writeOnceBox(std::ostream &err, std::string_view title, std::string_view details,
                  std::string_view hint) {
  if (!isTTY()) return;
  // The title goes in as it is because onceBoxTitle has already escaped its server parts and added
  // styling, which a second pass would make visible as text.
  const std::string content = std::string(title) + "\n" + text::terminalSafe(details) + "\n" +
                              term::styleHint().render(hint);
  err << term::renderBox(content, term::styleBox()) << '\n';
  err.flush();
}

Status printRotated(std::ostream &out, std::ostream &err, std::string_view label,
                    std::string_view previous, const RotatedCredential &rotated) {
  writeOnceBox(
      err,
      onceBoxTitle(label, rotated.name, fmt::format(" rotiert (Rotation {})", rotated.rotation)),
      "Fingerprint: " + std::string(rotated.fingerprint),
      "Das Token erscheint GENAU EINMAL auf stdout.");
  // A failed write returns here, so the closing note about the previous credential appears only
  // after the new one was written.
  VANTOR_TRY(writeOutput(out, std::string(rotated.credential) + "\n"));
  if (!rotated.previousFingerprint.empty()) {
    err << fmt::format("{} ({}) bleibt bis zur NÄCHSTEN Rotation gültig.\n", previous,
                       text::terminalSafe(rotated.previousFingerprint));
  }
  return {};
}

} // namespace vantor::cli
