/*
 * Scans JSON text with one forward cursor, pos_, and hands out values, member names and item
 * signals as the caller asks for them. No stack of open containers is kept, just depth_ and
 * afterOpen_, so the caller must read or skip one value after each name or item signal and finish
 * an inner container before going on with the outer one. skipValue and readValue are built on
 * those same calls and recurse once per nesting level, which openContainer bounds. Strings with
 * escapes are unescaped into the shared scratch_, so a returned view must be used or copied before
 * the next read.
 */
#include "apitypes/json_reader.h"

#include "base/json_depth.h"
#include "base/unicode.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantor::apitypes {

static_assert(JsonReader::kMaxDepth == kMaxJsonDepth, "the reader refuses what the gate refuses");

namespace {

// Bytes that a string holds as they are: everything but the quote, the backslash, control
// characters and the bytes of multi-byte UTF-8 sequences (those are checked one by one).
constexpr std::array<bool, 256> kPlainStringByte = [] {
  std::array<bool, 256> plain{};
  // The range includes 0x7F, which JSON allows unescaped; only control characters below 0x20 are
  // forbidden.
  for (int c = 0x20; c < 0x80; ++c)
    plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

bool isPlainStringByte(char c) {
  // Where char is signed, a byte such as 0xC3 would be a negative index without the cast.
  return kPlainStringByte[static_cast<unsigned char>(c)];
}
bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Length of the valid UTF-8 sequence at `p`, or 0 when the bytes there are not one.
std::size_t utf8SequenceAt(const char *p, const char *end) {
  // A valid sequence can itself decode to kRuneError, so that rune counts as a failure only
  // together with a size of 1.
  const auto decoded = unicode::decodeRune(std::string_view(p, static_cast<std::size_t>(end - p)));
  return decoded.rune == unicode::kRuneError && decoded.size == 1 ? 0 : decoded.size;
}

std::string describeByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // A space, a control character or a byte from 0x7F up is shown in hex instead, so a stray tab
  // reads as "byte 0x09" and the message stays printable.
  if (byte > 0x20 && byte < 0x7F) return fmt::format("'{}'", c);
  return fmt::format("byte 0x{:02X}", byte);
}

// An object that keeps its member order finds a key by a linear search and copies (not moves)
// its members when it grows, so adding members one by one costs time in the square of the width
// and a copy of every deeper level at each level: minutes for a few megabytes. The members are
// gathered in a list with an index of their keys and moved into the object at its end instead.
Status readObject(JsonReader &reader, Json &out) {
  VANTOR_TRY(reader.enterObject());
  // Nested objects gather into lists of their own, so the reference into this list that readValue
  // gets stays valid while deeper ones grow.
  std::vector<std::pair<std::string, Json>> members;
  std::unordered_map<std::string, std::size_t> positions;
  for (;;) {
    VANTOR_TRY_ASSIGN(const auto key, reader.nextMember());
    if (!key) break;
    // The key is copied before its value is read, as that read may overwrite the view. In
    // {"a":1,"b":2,"a":3} the third key finds position 0, so the result is a = 3, then b = 2.
    const auto [at, added] = positions.try_emplace(std::string(*key), members.size());
    if (added) members.emplace_back(at->first, nullptr);
    // Of keys given twice, the last value wins in the place of the first.
    VANTOR_TRY(reader.readValue(members[at->second].second));
  }
  // Until here `out` is untouched, so a failure among the members leaves it as it was.
  out = Json::object();
  auto &object = out.get_ref<Json::object_t &>();
  object.reserve(members.size());
  // emplace_back does not look for an equal key; that is right only because `positions` has
  // already made the keys unique.
  for (auto &[key, value] : members)
    object.emplace_back(std::move(key), std::move(value));
  return {};
}

} // namespace

// Integers beyond 2^53 can be rounded here: 9007199254740993 becomes 9007199254740992.
double JsonNumber::asDouble() const {
  switch (kind) {
  case kUnsigned:
    return static_cast<double>(unsignedValue);
  case kInteger:
    return static_cast<double>(integerValue);
  default:
    return floatValue;
  }
}

// Only the field that `kind` names was filled by readNumber; the others are still 0, so `kind`
// must be checked before any of them is used.
Json JsonNumber::toJson() const {
  switch (kind) {
  case kUnsigned:
    return Json(unsignedValue);
  case kInteger:
    return Json(integerValue);
  default:
    return Json(floatValue);
  }
}

JsonReader::JsonReader(std::string_view text)
    : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {
  // The reader points into the caller's text, which must outlive it. begin_ stays in front of the
  // byte order mark, so error offsets count from the first byte of the text.
  if (text.starts_with("\xEF\xBB\xBF")) pos_ += 3;
}

void JsonReader::skipSpace() {
  while (pos_ != end_ && isSpace(*pos_))
    ++pos_;
}

Error JsonReader::syntaxError(const char *at, std::string_view reason) const {
  // The text is passed from begin_, not from pos_, because the reported line and column count from
  // its start. `at` may equal end_ when the input stops too early.
  return invalidJsonAt(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)),
                       static_cast<std::size_t>(at - begin_), reason);
}

Error JsonReader::unexpectedHere(const char *at, std::string_view expected) const {
  // This test must come first: describeByte reads the byte at `at`, and there is none at end_.
  if (at == end_)
    return syntaxError(at, fmt::format("unexpected end of input, expected {}", expected));
  return syntaxError(at, fmt::format("unexpected {}, expected {}", describeByte(*at), expected));
}

// The first byte alone decides, so "tru" is kBool and a lone "-" is kNumber; the read method
// called next finds the error.
Result<JsonKind> JsonReader::peek() {
  skipSpace();
  if (pos_ == end_) return fail(unexpectedHere(pos_, "a value"));
  switch (*pos_) {
  case '{':
    return JsonKind::kObject;
  case '[':
    return JsonKind::kArray;
  case '"':
    return JsonKind::kString;
  case 't':
  case 'f':
    return JsonKind::kBool;
  case 'n':
    return JsonKind::kNull;
  case '-':
    return JsonKind::kNumber;
  default:
    if (isDigit(*pos_)) return JsonKind::kNumber;
    return fail(unexpectedHere(pos_, "a value"));
  }
}

// The byte after the word is not looked at: "nullx" passes here, and the x is refused by the call
// that follows, such as nextItem or finish.
Status JsonReader::readLiteral(std::string_view word) {
  if (!std::string_view(pos_, static_cast<std::size_t>(end_ - pos_)).starts_with(word))
    return fail(syntaxError(pos_, fmt::format("invalid literal, expected {}", word)));
  pos_ += word.size();
  afterOpen_ = false;
  return {};
}

Status JsonReader::readNull() {
  skipSpace();
  return readLiteral("null");
}

Result<bool> JsonReader::readBool() {
  skipSpace();
  if (pos_ != end_ && *pos_ == 't') {
    VANTOR_TRY(readLiteral("true"));
    return true;
  }
  if (pos_ != end_ && *pos_ == 'f') {
    VANTOR_TRY(readLiteral("false"));
    return false;
  }
  return fail(unexpectedHere(pos_, "true or false"));
}

// The grammar is checked by hand with `p`, while `start` keeps the beginning of the token for the
// conversion and the error message. By example, 7 is unsigned, -7 and -0 are signed, and 1.0 and
// 1e2 are doubles although their values are whole.
Result<JsonNumber> JsonReader::readNumber() {
  skipSpace();
  const char *start = pos_;
  const char *p = pos_;
  const bool negative = p != end_ && *p == '-';
  if (negative) ++p;
  if (p == end_ || !isDigit(*p))
    return fail(negative ? syntaxError(p, "invalid number, expected a digit after '-'")
                         : unexpectedHere(p, "a number"));

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t magnitude = 0;
  bool tooLong = false; // beyond 64 bits: read as a double, like the DOM parser does
  // A leading zero ends the integer part, so "012" yields 0 and leaves the 1 for the next call to
  // refuse.
  if (*p == '0') {
    ++p;
  } else {
    for (; p != end_ && isDigit(*p); ++p) {
      const auto digit = static_cast<std::uint64_t>(*p - '0');
      // Tests whether the next step would pass kMax without computing it. At the end of
      // 18446744073709551615, magnitude is 1844674407370955161 and (kMax - 5) / 10 is the same, so
      // it fits; with a last digit of 6 the limit is one lower and tooLong is set. magnitude may
      // wrap after that, but its value no longer counts.
      if (magnitude > (kMax - digit) / 10) tooLong = true;
      magnitude = magnitude * 10 + digit;
    }
  }
  bool integral = true;
  if (p != end_ && *p == '.') {
    ++p;
    if (p == end_ || !isDigit(*p))
      return fail(syntaxError(p, "invalid number, expected a digit after '.'"));
    while (p != end_ && isDigit(*p))
      ++p;
    integral = false;
  }
  if (p != end_ && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end_ && (*p == '+' || *p == '-')) ++p;
    if (p == end_ || !isDigit(*p))
      return fail(syntaxError(p, "invalid number, expected a digit in the exponent"));
    while (p != end_ && isDigit(*p))
      ++p;
    integral = false;
  }
  pos_ = p;
  afterOpen_ = false;

  JsonNumber number;
  constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63; // of the lowest int64
  if (integral && !tooLong && !negative) {
    number.kind = JsonNumber::kUnsigned;
    number.unsignedValue = magnitude;
    return number;
  }
  if (integral && !tooLong && magnitude <= kMinMagnitude) {
    number.kind = JsonNumber::kInteger;
    // The magnitude 2^63 does not fit a positive int64, so -9223372036854775808 is mapped directly
    // instead of being negated. One lower, -9223372036854775809, fails the test above and becomes
    // a double.
    number.integerValue = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude);
    return number;
  }
  number.kind = JsonNumber::kFloat;
  if (std::from_chars(start, p, number.floatValue).ec == std::errc::result_out_of_range) {
    // from_chars refuses underflow as well as overflow; strtod tells them apart (a tiny number
    // reads as zero or a subnormal, like the DOM parser reads it).
    const std::string text(start, p);
    // strtod needs a terminated string, which a view into the text does not promise, hence the
    // copy.
    number.floatValue = std::strtod(text.c_str(), nullptr);
  }
  // strtod turns 1e400 into infinity, which is refused here, while 1e-400 has become 0 and passes.
  if (!std::isfinite(number.floatValue))
    return fail(syntaxError(
        start, fmt::format("number {} is out of range",
                           std::string_view(start, static_cast<std::size_t>(p - start)))));
  return number;
}

// Without escapes the result is a view into the caller's text and nothing is copied; with one it
// is a view of scratch_, which the next escaped string overwrites.
Result<std::string_view> JsonReader::readString() {
  skipSpace();
  if (pos_ == end_ || *pos_ != '"') return fail(unexpectedHere(pos_, "a string"));
  const char *start = pos_ + 1;
  const char *p = start;
  for (;;) {
    while (p != end_ && isPlainStringByte(*p))
      ++p;
    if (p == end_) return fail(syntaxError(p, "unexpected end of input in a string"));
    if (*p == '"') {
      pos_ = p + 1;
      afterOpen_ = false;
      return std::string_view(start, static_cast<std::size_t>(p - start));
    }
    if (*p == '\\') {
      // Everything from `start` to `p` has been checked, so the slow path copies it and goes on at
      // the backslash.
      VANTOR_TRY(readStringSlowly(start, p));
      return std::string_view(scratch_);
    }
    if (static_cast<unsigned char>(*p) < 0x20)
      return fail(
          syntaxError(p, fmt::format("control character U+{:04X} in a string, it must be escaped",
                                     static_cast<unsigned>(*p))));
    // Only bytes from 0x80 up get here: the start of a multi-byte sequence, or a bad byte.
    const std::size_t length = utf8SequenceAt(p, end_);
    if (length == 0) return fail(syntaxError(p, "invalid UTF-8 in a string"));
    p += length;
  }
}

// The rest of a string that holds escapes, unescaped into scratch_.
Status JsonReader::readStringSlowly(const char *start, const char *escape) {
  // assign, not append, because scratch_ may still hold an earlier string.
  scratch_.assign(start, escape);
  const char *p = escape;
  for (;;) {
    const char *run = p;
    while (p != end_ && isPlainStringByte(*p))
      ++p;
    scratch_.append(run, p);
    if (p == end_) return fail(syntaxError(p, "unexpected end of input in a string"));
    if (*p == '"') {
      pos_ = p + 1;
      afterOpen_ = false;
      return {};
    }
    if (*p == '\\') {
      // appendEscape advances `p` itself, past both halves of a surrogate pair if there is one.
      VANTOR_TRY(appendEscape(p));
      continue;
    }
    if (static_cast<unsigned char>(*p) < 0x20)
      return fail(
          syntaxError(p, fmt::format("control character U+{:04X} in a string, it must be escaped",
                                     static_cast<unsigned>(*p))));
    const std::size_t length = utf8SequenceAt(p, end_);
    if (length == 0) return fail(syntaxError(p, "invalid UTF-8 in a string"));
    scratch_.append(p, length);
    p += length;
  }
}

// Appends the character of the escape at `p` (a backslash) and moves `p` past it.
Status JsonReader::appendEscape(const char *&p) {
  // `escape` keeps the place of the backslash, so that errors about the whole escape point at its
  // start and not at where `p` has got to.
  const char *escape = p++;
  if (p == end_) return fail(syntaxError(p, "unexpected end of input in a string"));
  const char code = *p++;
  switch (code) {
  case '"':
  case '\\':
  case '/':
    scratch_ += code;
    return {};
  case 'b':
    scratch_ += '\b';
    return {};
  case 'f':
    scratch_ += '\f';
    return {};
  case 'n':
    scratch_ += '\n';
    return {};
  case 'r':
    scratch_ += '\r';
    return {};
  case 't':
    scratch_ += '\t';
    return {};
  case 'u':
    break;
  default:
    return fail(syntaxError(escape, fmt::format("invalid escape \\{} in a string", code)));
  }
  VANTOR_TRY_ASSIGN(char32_t rune, readHexQuad(p));
  // A low surrogate found here stands alone, since one in a proper pair is consumed below together
  // with its high half.
  if (isLowSurrogate(rune))
    return fail(syntaxError(escape, "a low surrogate escape must follow a high surrogate one"));
  if (isHighSurrogate(rune)) {
    // The length is tested first, so that p[0] and p[1] are not read beyond the text.
    if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u')
      return fail(
          syntaxError(escape, "a high surrogate escape must be followed by a low surrogate one"));
    p += 2;
    VANTOR_TRY_ASSIGN(char32_t low, readHexQuad(p));
    if (!isLowSurrogate(low))
      return fail(
          syntaxError(escape, "a high surrogate escape must be followed by a low surrogate one"));
    rune = 0x10000 + ((rune - 0xD800) << 10) + (low - 0xDC00);
  }
  unicode::appendRune(scratch_, rune);
  return {};
}

// Takes exactly four digits in either case, the highest first: 00e9 runs through 0, 0, 14 and 233.
// A fifth digit is left as ordinary text of the string.
Result<char32_t> JsonReader::readHexQuad(const char *&p) {
  char32_t value = 0;
  for (int i = 0; i < 4; ++i, ++p) {
    if (p == end_) return fail(syntaxError(p, "unexpected end of input in a string"));
    const char c = *p;
    int digit;
    if (isDigit(c)) {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return fail(syntaxError(p, "invalid \\u escape, expected four hexadecimal digits"));
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

Status JsonReader::openContainer() {
  // Counted before the test, so 512 open containers are accepted and the 513th is refused at its
  // bracket. nextMember and nextItem lower the count at the closing bracket.
  if (++depth_ > kMaxDepth)
    return fail(syntaxError(pos_, fmt::format("nesting deeper than {} levels", kMaxDepth)));
  ++pos_;
  // Lets the first nextMember or nextItem go ahead without a comma.
  afterOpen_ = true;
  return {};
}

Status JsonReader::enterObject() {
  skipSpace();
  if (pos_ == end_ || *pos_ != '{') return fail(unexpectedHere(pos_, "an object"));
  return openContainer();
}

Result<std::optional<std::string_view>> JsonReader::nextMember() {
  skipSpace();
  if (pos_ != end_ && *pos_ == '}') {
    ++pos_;
    --depth_;
    // The closed object is itself a value in whatever surrounds it, so a comma or a closing
    // bracket must come next there, even if this object was empty.
    afterOpen_ = false;
    return std::nullopt;
  }
  if (!afterOpen_) {
    if (pos_ == end_ || *pos_ != ',')
      return fail(unexpectedHere(pos_, "',' or '}' after an object member"));
    ++pos_;
    skipSpace();
  }
  afterOpen_ = false;
  // Past a comma, a closing brace is no longer accepted, so {"a":1,} fails here.
  if (pos_ == end_ || *pos_ != '"') return fail(unexpectedHere(pos_, "a member name"));
  VANTOR_TRY_ASSIGN(std::string_view key, readString());
  // Passing the white space and the colon does not touch scratch_, so `key` is still intact when
  // it is returned.
  skipSpace();
  if (pos_ == end_ || *pos_ != ':') return fail(unexpectedHere(pos_, "':' after a member name"));
  ++pos_;
  return key;
}

Status JsonReader::enterArray() {
  skipSpace();
  if (pos_ == end_ || *pos_ != '[') return fail(unexpectedHere(pos_, "an array"));
  return openContainer();
}

// What follows a comma or the opening bracket is not checked here: for "[1,]" the second call
// returns true, and reading the item then fails at the bracket.
Result<bool> JsonReader::nextItem() {
  skipSpace();
  if (pos_ != end_ && *pos_ == ']') {
    ++pos_;
    --depth_;
    afterOpen_ = false;
    return false;
  }
  if (afterOpen_) {
    afterOpen_ = false;
    return true;
  }
  if (pos_ == end_ || *pos_ != ',')
    return fail(unexpectedHere(pos_, "',' or ']' after an array item"));
  ++pos_;
  return true;
}

// Goes through the same read methods as readValue, so a skipped value must pass the same checks on
// escapes, UTF-8 and number range.
Status JsonReader::skipValue() {
  VANTOR_TRY_ASSIGN(const JsonKind kind, peek());
  switch (kind) {
  case JsonKind::kNull:
    return readNull();
  case JsonKind::kBool:
    VANTOR_TRY(readBool());
    return {};
  case JsonKind::kNumber:
    VANTOR_TRY(readNumber());
    return {};
  case JsonKind::kString:
    VANTOR_TRY(readString());
    return {};
  case JsonKind::kArray:
    VANTOR_TRY(enterArray());
    for (;;) {
      VANTOR_TRY_ASSIGN(const bool more, nextItem());
      if (!more) return {};
      VANTOR_TRY(skipValue());
    }
  case JsonKind::kObject:
    VANTOR_TRY(enterObject());
    for (;;) {
      VANTOR_TRY_ASSIGN(const auto key, nextMember());
      if (!key) return {};
      VANTOR_TRY(skipValue());
    }
  }
  return {};
}

Status JsonReader::readValue(Json &out) {
  VANTOR_TRY_ASSIGN(const JsonKind kind, peek());
  switch (kind) {
  case JsonKind::kNull:
    VANTOR_TRY(readNull());
    out = nullptr;
    return {};
  case JsonKind::kBool: {
    VANTOR_TRY_ASSIGN(const bool value, readBool());
    out = value;
    return {};
  }
  case JsonKind::kNumber: {
    VANTOR_TRY_ASSIGN(const JsonNumber number, readNumber());
    out = number.toJson();
    return {};
  }
  case JsonKind::kString: {
    VANTOR_TRY_ASSIGN(const std::string_view text, readString());
    // Copied because the view points into the text or scratch_, neither of which belongs to the
    // document.
    out = std::string(text);
    return {};
  }
  case JsonKind::kArray:
    VANTOR_TRY(enterArray());
    out = Json::array();
    for (;;) {
      VANTOR_TRY_ASSIGN(const bool more, nextItem());
      if (!more) return {};
      // The item is added as null and then read in place. The recursive call changes only that
      // item and not this array, so the reference from back() stays valid. On failure `out` keeps
      // the items read so far.
      out.push_back(nullptr);
      VANTOR_TRY(readValue(out.back()));
    }
  case JsonKind::kObject:
    // readObject calls back into readValue for each member, so the two recurse together.
    return readObject(*this, out);
  }
  return {};
}

// Reading a value stops right after it, so without this call the 2 in "1 2" would go unnoticed.
Status JsonReader::finish() {
  skipSpace();
  if (pos_ != end_)
    return fail(
        syntaxError(pos_, fmt::format("unexpected {} after the value", describeByte(*pos_))));
  return {};
}

// Empty or blank text already fails in skipValue, where peek finds no value.
Status checkJsonSyntax(std::string_view text) {
  JsonReader reader(text);
  VANTOR_TRY(reader.skipValue());
  return reader.finish();
}

} // namespace vantor::apitypes
