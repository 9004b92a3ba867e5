// Cutting a log byte stream into lines of bounded length. A line longer than the bound (or a
// stream that never sends a newline) comes in pieces, so memory stays constant whatever the
// server sends. Every reader of log bytes (rendering, reconnecting, the status screen) cuts
// with it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantor::cli {

// The longest line handed out whole; a longer one is cut into pieces of at most this size.
inline constexpr std::size_t kMaxLogLine = 1 << 20; // 1 MiB

// A whole line, or a piece of a line longer than the bound.
struct LogPiece {
  std::string_view text;  // with its '\n' when it ends its line (the last line may lack it)
  bool continued = false; // the rest of a line whose earlier pieces came before
  bool endsLine() const { return !text.empty() && text.back() == '\n'; }
};

// Reads go straight into the cutter's buffer: `space()`, read into it, `commit(n)`, then take
// the pieces with `next()` until none is left. A piece stays valid until the next `space()`.
class LogLineCutter {
public:
  explicit LogLineCutter(std::size_t maxLine = kMaxLogLine);

  // Where the next read goes; never empty.
  std::span<char> space();
  void commit(std::size_t n);

  // The next line or piece; none while the bytes held are the start of a line shorter than
  // the bound. With `atEnd` (the input ended) an unfinished rest comes out as it is.
  std::optional<LogPiece> next(bool atEnd = false);

  // The input broke off: the unfinished line is forgotten and the next byte starts a line.
  void restart();

private:
  std::size_t cutAt(std::string_view held) const;

  std::size_t maxLine_;
  std::string buffer_;
  std::size_t begin_ = 0; // [begin_, end_) is held and not yet handed out
  std::size_t end_ = 0;
  std::size_t scanned_ = 0; // held bytes already searched for a newline in vain
  bool continued_ = false;  // the held bytes continue a line that was cut
};

} // namespace vantor::cli
