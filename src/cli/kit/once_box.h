// The box that accompanies a credential handed out once: what was made, for whom, and where
// the credential itself appears. Drawn on standard error at a terminal only.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

// A title line: `label` + the name in the title style + `rest` (name and rest come from the
// server and have their controls shown, not obeyed).
std::string onceBoxTitle(std::string_view label, std::string_view name, std::string_view rest);

// Writes `title` (from onceBoxTitle) and the server's `details` (plain lines, their controls
// shown) framed in the box style, then `hint` in the hint style as the last line, followed by a
// newline - only when isTTY(); otherwise nothing.
void writeOnceBox(std::ostream &err, std::string_view title, std::string_view details,
                  std::string_view hint);

// A credential just rotated: its new value and what tells it apart from the one before.
struct RotatedCredential {
  std::string_view name;
  std::int64_t rotation = 0;
  std::string_view fingerprint;
  std::string_view previousFingerprint;
  std::string_view credential;
};

// Hands a rotated credential out for people: the box titled `label` + name on `err`, the new
// credential exactly once on `out`, then on `err` that the previous one (`previous`, e.g. "Der
// bisherige Key") works until the next rotation, when the server names it.
Status printRotated(std::ostream &out, std::ostream &err, std::string_view label,
                    std::string_view previous, const RotatedCredential &rotated);

} // namespace vantor::cli
