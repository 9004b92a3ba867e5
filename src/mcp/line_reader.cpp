/*
 * Takes bytes straight from the stream's buffer until a newline, the end of input or the length
 * limit, which leaves the reader failed.
 */
#include "mcp/line_reader.h"

#include <streambuf>

namespace vantor::mcp {

namespace {

constexpr std::size_t kInitialCapacity = 64 * 1024;

} // namespace

Result<std::optional<std::string>> LineReader::next() {
  if (failed_) return failf("reading input: line longer than {} bytes", maxLineBytes_ - 1);
  std::streambuf *buffer = in_.rdbuf();
  if (buffer == nullptr) return std::optional<std::string>();
  std::string line;
  line.reserve(kInitialCapacity);
  bool sawAny = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::streambuf::traits_type::eof()) break;
    sawAny = true;
    if (c == '\n') break;
    // With a limit of 4, a third byte fits (2 + 1 < 4) but a fourth fails.
    if (line.size() + 1 >= maxLineBytes_) {
      failed_ = true;
      return failf("reading input: line longer than {} bytes", maxLineBytes_ - 1);
    }
    line.push_back(static_cast<char>(c));
  }
  // An empty line still yields an empty string, not none.
  if (!sawAny) return std::optional<std::string>();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::optional<std::string>(std::move(line));
}

} // namespace vantor::mcp
