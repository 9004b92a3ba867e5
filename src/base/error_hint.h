// A hint an error carries for people: one line that says what to try next. Where errors are
// printed, it is shown at a terminal only, so scripts see the error alone.
#pragma once

#include "base/error.h"

#include <string>

namespace vantor {

struct Hint {
  std::string line;
};

// `error` unchanged in message and chain, carrying `line` as its hint.
inline Error withHint(const Error &error, std::string line) {
  return Error::wrapWithPayload(error.message(), error, Hint{std::move(line)});
}

} // namespace vantor
