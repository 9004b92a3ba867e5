#include "cli/kit/log_lines.h"

#include <algorithm>
#include <cstring>

namespace vantor::cli {

namespace {

// Reads go into at least this much room; the buffer starts at this size and only a line longer
// than it makes the buffer grow (up to the line bound plus one read).
constexpr std::size_t kReadRoom = 64 * 1024;

// The length of the UTF-8 sequence that `lead` starts (1 for ASCII and stray bytes).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

} // namespace

LogLineCutter::LogLineCutter(std::size_t maxLine)
    : maxLine_(std::max<std::size_t>(maxLine, 8)), buffer_(kReadRoom, '\0') {}

std::span<char> LogLineCutter::space() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Held bytes are always less than one line bound (next() cuts at it), so the largest buffer
  // has room for them and one more read.
  const std::size_t largest = maxLine_ + kReadRoom;
  if (buffer_.size() - end_ < kReadRoom / 2 && buffer_.size() < largest) {
    buffer_.resize(std::min(2 * buffer_.size(), largest));
  } else if (buffer_.size() > kReadRoom && end_ < kReadRoom / 2) {
    buffer_.resize(kReadRoom); // a long line has passed
    buffer_.shrink_to_fit();
  }
  return {buffer_.data() + end_, buffer_.size() - end_};
}

void LogLineCutter::commit(std::size_t n) {
  end_ = std::min(end_ + n, buffer_.size());
}

std::optional<LogPiece> LogLineCutter::next(bool atEnd) {
  if (begin_ == end_) return std::nullopt;
  const std::string_view held(buffer_.data() + begin_, end_ - begin_);
  const std::size_t window = std::min(held.size(), maxLine_);
  std::size_t length = 0;
  const std::size_t from = std::min(scanned_, window);
  if (const void *newline = std::memchr(held.data() + from, '\n', window - from)) {
    length = static_cast<const char *>(newline) - held.data() + 1;
  } else if (held.size() >= maxLine_) {
    length = cutAt(held.substr(0, maxLine_));
  } else if (atEnd) {
    length = held.size();
  } else {
    scanned_ = held.size(); // the next read only needs its own bytes searched
    return std::nullopt;
  }
  scanned_ = 0;
  LogPiece piece{held.substr(0, length), continued_};
  continued_ = !piece.endsLine();
  begin_ += length;
  return piece;
}

// Where a line of at least the bound is cut: at the bound, moved back so that a UTF-8
// sequence or a "\r\n" stays whole (a filter that looks at one piece at a time must not see
// half a character).
std::size_t LogLineCutter::cutAt(std::string_view head) const {
  std::size_t cut = head.size();
  for (std::size_t back = 1; back <= 4 && back < head.size(); ++back) {
    const auto c = static_cast<unsigned char>(head[head.size() - back]);
    if ((c & 0xC0) == 0x80) continue; // inside a sequence: look further back for its lead
    if (sequenceLength(c) > back) cut = head.size() - back;
    break;
  }
  if (cut > 1 && head[cut - 1] == '\r') --cut;
  return cut;
}

void LogLineCutter::restart() {
  begin_ = end_ = scanned_ = 0;
  continued_ = false;
}

} // namespace vantor::cli
