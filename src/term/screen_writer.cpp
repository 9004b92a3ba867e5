/*
 * Builds the escape sequences of a full-screen display as strings and writes nothing itself, so
 * the caller must send each result in order. Drawing yields output only between enter() and
 * leave(). In between, shown_ remembers the last frame so that an unchanged one costs nothing, and
 * clearFirst_ overrides that comparison when the screen's contents can no longer be relied on.
 */
#include "term/screen_writer.h"

#include <fmt/format.h>

namespace vantor::term {

namespace {

constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kClearBelow = "\x1b[J";
constexpr std::string_view kResetStyle = "\x1b[m";
// Terminals that know synchronized output show the frame at once; others ignore the mode.
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";

void appendLines(std::string &out, std::string_view frame, std::string_view separator) {
  std::size_t start = 0;
  bool first = true;
  // The <= lets a final newline yield one more, empty line: "a\n" gives "a" and "".
  while (start <= frame.size()) {
    const std::size_t end = frame.find('\n', start);
    const std::string_view line =
        frame.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!first) out += separator;
    out += line;
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

} // namespace

std::string ScreenWriter::enter() {
  active_ = true;
  clearFirst_ = true;
  shown_.clear();
  std::string out;
  out += kEnterAlternate;
  out += kHideCursor;
  out += kClearScreen;
  return out;
}

std::string ScreenWriter::draw(std::string_view frame) {
  if (!active_ || (!clearFirst_ && frame == shown_)) return {};
  std::string out;
  out += kBeginUpdate;
  out += kResetStyle;
  if (clearFirst_) out += kClearScreen;
  int row = 0;
  std::size_t start = 0;
  while (start <= frame.size()) {
    const std::size_t end = frame.find('\n', start);
    ++row;
    // Each line goes to its own row, so a line that fills the width never scrolls the screen.
    fmt::format_to(std::back_inserter(out), "\x1b[{};1H", row);
    out +=
        frame.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += kResetStyle;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // With rows_ at 24 and a frame of 20 lines, the cursor goes to row 21 and everything from there
  // down is erased. While rows_ is still 0, nothing below the frame is cleared.
  if (row < rows_) {
    fmt::format_to(std::back_inserter(out), "\x1b[{};1H", row + 1);
    out += kClearBelow;
  }
  out += kEndUpdate;
  // Recorded when the string is built, not when it reaches the terminal; after a lost write,
  // invalidate() is needed to get the same frame again.
  shown_.assign(frame);
  clearFirst_ = false;
  return out;
}

void ScreenWriter::invalidate() {
  clearFirst_ = true;
}

void ScreenWriter::setRows(int rows) {
  rows_ = rows;
}

std::string ScreenWriter::leave(std::string_view lastFrame) {
  if (!active_) return {};
  active_ = false;
  std::string out;
  out += kResetStyle;
  out += kLeaveAlternate;
  out += kShowCursor;
  if (!lastFrame.empty()) {
    // The reset ahead of each line break keeps a style left open in one line from running into the
    // next.
    appendLines(out, lastFrame, std::string_view("\x1b[m\r\n"));
    out += kResetStyle;
    out += "\r\n";
  }
  return out;
}

} // namespace vantor::term
