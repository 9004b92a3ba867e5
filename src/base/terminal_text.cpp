#include "base/terminal_text.h"

#include "base/unicode.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vantor::text {

namespace {

constexpr char kEsc = '\x1b';

// Bytes that need a look: C0 controls (some of which pass), DEL and everything above ASCII
// (UTF-8 has to be decoded to tell a C1 control or an invalid byte from a letter).
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 0x20; ++b)
    table[b] = true;
  for (int b = 0x7F; b < 0x100; ++b)
    table[b] = true;
  return table;
}();

bool special(char c) {
  return kSpecial[static_cast<unsigned char>(c)];
}

// Eight bytes at a time while none of them needs a look (the usual case: plain ASCII), then
// byte by byte within the word that holds one.
std::size_t nextSpecial(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (from + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + from, sizeof word);
    const std::uint64_t below20 = (word - kOnes * 0x20) & ~word;
    const std::uint64_t del = word ^ (kOnes * 0x7F);
    const std::uint64_t isDel = (del - kOnes) & ~del;
    if ((below20 | isDel | word) & kHighBits) break;
    from += 8;
  }
  while (from < text.size() && !special(text[from]))
    ++from;
  return from;
}

bool isC1(char32_t rune) {
  return rune >= 0x80 && rune <= 0x9F;
}

constexpr char kHex[] = "0123456789abcdef";

void appendHexEscape(std::string &out, std::string_view prefix, unsigned value, int digits) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xF];
}

// One rune (or invalid byte) at the start of `rest`, shown visibly; returns the bytes used.
std::size_t appendVisibleRune(std::string &out, std::string_view rest) {
  const auto byte = static_cast<unsigned char>(rest[0]);
  if (byte == '\t' || byte == '\n') {
    out += static_cast<char>(byte);
    return 1;
  }
  if (byte < 0x20 || byte == 0x7F) {
    out += '^';
    out += static_cast<char>(byte ^ 0x40); // ESC -> '[', BEL -> 'G', DEL -> '?'
    return 1;
  }
  const unicode::DecodedRune decoded = unicode::decodeRune(rest);
  if (decoded.rune == unicode::kRuneError && decoded.size == 1)
    appendHexEscape(out, "\\x", byte, 2);
  else if (isC1(decoded.rune))
    appendHexEscape(out, "\\u", static_cast<unsigned>(decoded.rune), 4);
  else
    out.append(rest.substr(0, decoded.size));
  return decoded.size;
}

bool isSgrParameter(char c) {
  return (c >= '0' && c <= '9') || c == ';';
}

// The end of the control string starting at `at` (just after its introducer): after its BEL or
// ST (ESC \ or U+009C), or the end of the text when it has none.
std::size_t controlStringEnd(std::string_view text, std::size_t at) {
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\a') return at + 1;
    if (c == kEsc && at + 1 < text.size() && text[at + 1] == '\\') return at + 2;
    if (c == '\xc2' && at + 1 < text.size() && text[at + 1] == '\x9c') return at + 2;
  }
  return at;
}

struct EscapeSequence {
  std::size_t size; // bytes from the ESC on
  bool sgr;
};

// The escape sequence starting with the ESC at text[at].
EscapeSequence escapeSequence(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i == text.size()) return {1, false};
  const char kind = text[i++];
  switch (kind) {
  case '[': {
    // Parameters 0x30..0x3F, intermediates 0x20..0x2F, one final byte 0x40..0x7E; a byte out
    // of place ends the sequence before it.
    bool sgrParameters = true;
    for (; i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F; ++i)
      sgrParameters = sgrParameters && isSgrParameter(text[i]);
    const std::size_t parametersEnd = i;
    while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F)
      ++i;
    if (i == text.size() || text[i] < 0x40 || text[i] > 0x7E) return {i - at, false};
    const bool sgr = sgrParameters && i == parametersEnd && text[i] == 'm';
    return {i + 1 - at, sgr};
  }
  case ']':
  case 'P':
  case 'X':
  case '^':
  case '_':
    return {controlStringEnd(text, i) - at, false};
  default:
    break;
  }
  if (kind >= 0x20 && kind <= 0x2F) { // ESC, intermediates, one final byte
    while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F)
      ++i;
    if (i < text.size() && text[i] >= 0x30 && text[i] <= 0x7E) ++i;
    return {i - at, false};
  }
  if (kind >= 0x30 && kind <= 0x7E) return {2, false};
  return {1, false}; // a control or non-ASCII byte after ESC is judged on its own
}

// What the log filter does with the special byte at text[at]: the bytes it covers and whether
// they are kept.
struct Verdict {
  std::size_t size;
  bool keep;
};

Verdict judgeForLog(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == kEsc) {
    const EscapeSequence sequence = escapeSequence(text, at);
    return {sequence.size, sequence.sgr};
  }
  if (byte < 0x80) return {1, byte == '\t' || byte == '\r' || byte == '\n'};
  const unicode::DecodedRune decoded = unicode::decodeRune(text.substr(at));
  if (decoded.rune == unicode::kRuneError && decoded.size == 1) return {1, byte >= 0xA0};
  return {decoded.size, !isC1(decoded.rune)};
}

} // namespace

void appendTerminalSafe(std::string &out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t stop = nextSpecial(text, at);
    out.append(text.substr(at, stop - at));
    if (stop == text.size()) break;
    at = stop + appendVisibleRune(out, text.substr(stop));
  }
}

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendTerminalSafe(out, text);
  return out;
}

std::string_view sgrOnly(std::string_view text, std::string &scratch) {
  std::size_t at = nextSpecial(text, 0);
  // Most lines are plain text, or UTF-8 and SGR that all pass: hand the text back untouched
  // until the first byte that has to go.
  while (at < text.size()) {
    const Verdict verdict = judgeForLog(text, at);
    if (!verdict.keep) break;
    at = nextSpecial(text, at + verdict.size);
  }
  if (at == text.size()) return text;

  scratch.assign(text.substr(0, at));
  while (at < text.size()) {
    const Verdict verdict = judgeForLog(text, at);
    if (verdict.keep) scratch.append(text.substr(at, verdict.size));
    at += verdict.size;
    const std::size_t stop = nextSpecial(text, at);
    scratch.append(text.substr(at, stop - at));
    at = stop;
  }
  return scratch;
}

std::string sgrOnly(std::string_view text) {
  std::string scratch;
  const std::string_view filtered = sgrOnly(text, scratch);
  return filtered.data() == scratch.data() ? std::move(scratch) : std::string(filtered);
}

} // namespace vantor::text
