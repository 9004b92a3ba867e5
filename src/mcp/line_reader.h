// Reads the protocol's input one line at a time, with a bound on the length of a line.
#pragma once

#include "base/error.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

namespace vantor::mcp {

// The longest line the server accepts, newline excluded, is one byte short of this (16 MiB).
inline constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;

class LineReader {
public:
  explicit LineReader(std::istream &in, std::size_t maxLineBytes = kMaxLineBytes)
      : in_(in), maxLineBytes_(maxLineBytes) {}

  // The next line without its "\n" and without one "\r" before it; the last line may lack the
  // newline. None at the end of the input. A line that does not fit fails, and so does every
  // later call.
  Result<std::optional<std::string>> next();

private:
  std::istream &in_;
  std::size_t maxLineBytes_;
  bool failed_ = false;
};

} // namespace vantor::mcp
