// A progress line for a transfer of unknown length ("copied 12.3 MiB"), rewritten in place on a
// terminal's error stream; silent when that stream is not a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace vantor::term {

class ByteProgress {
public:
  // Shown only when `shown`; `verb` starts the line ("copied").
  ByteProgress(std::ostream &err, bool shown, std::string verb);

  // Counts `n` more bytes; redraws at most a few times a second. Safe from any thread.
  void add(std::uint64_t n);
  // Draws the final count and ends the line (nothing when no line was shown).
  void finish();

private:
  void draw();

  std::ostream &err_;
  bool shown_;
  std::string verb_;
  std::mutex mu_;
  std::uint64_t total_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
  std::size_t lastWidth_ = 0;
  bool drawn_ = false;
  bool finished_ = false;
};

// "512 B", "1.5 KiB", "12.3 MiB", "2.0 GiB".
std::string formatBytes(std::uint64_t bytes);

} // namespace vantor::term
