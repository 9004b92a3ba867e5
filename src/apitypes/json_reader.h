// A pull parser over JSON text: the caller asks for the next value by kind and walks objects and
// arrays member by member, so a reply can be read straight into records without building a
// document first. It accepts exactly the JSON that the DOM parser accepts (RFC 8259, valid UTF-8
// in strings, an optional UTF-8 byte order mark at the start), except that nesting deeper than
// kMaxDepth is refused instead of being followed. Syntax errors read
// "invalid JSON: line L, column C: <reason>" (column counted in bytes).
#pragma once

#include "apitypes/json_value.h"
#include "base/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::apitypes {

enum class JsonKind { kNull, kBool, kNumber, kString, kArray, kObject };

// A number as the DOM parser types it: a non-negative integer that fits 64 bits is unsigned, a
// negative one that fits is signed, anything else (a fraction, an exponent, a larger integer) is
// a double.
struct JsonNumber {
  enum Kind { kUnsigned, kInteger, kFloat };
  Kind kind = kUnsigned;
  std::uint64_t unsignedValue = 0;
  std::int64_t integerValue = 0;
  double floatValue = 0;

  double asDouble() const;
  Json toJson() const;
};

class JsonReader {
public:
  // Objects and arrays nested deeper than this are refused, so that no reader or writer of the
  // values can run out of stack.
  static constexpr int kMaxDepth = 512;

  explicit JsonReader(std::string_view text);

  // Skips white space and tells the kind of the next value without consuming it.
  Result<JsonKind> peek();

  Status readNull();
  Result<bool> readBool();
  Result<JsonNumber> readNumber();
  // The unescaped text; it stays valid until the next call on the reader.
  Result<std::string_view> readString();

  // Consumes the "{" of an object; nextMember then yields its keys (each followed by a value to
  // read or skip) and nullopt after its "}". The key stays valid until the next call.
  Status enterObject();
  Result<std::optional<std::string_view>> nextMember();
  // Consumes the "[" of an array; nextItem tells whether another value follows, and consumes
  // the "]" when none does.
  Status enterArray();
  Result<bool> nextItem();

  // Consumes the next value, checking its syntax, without building anything.
  Status skipValue();
  // Reads the next value into a document (members in their order; of keys given twice, the
  // last value wins in the place of the first).
  Status readValue(Json &out);
  // Succeeds when only white space is left.
  Status finish();

private:
  Status readStringSlowly(const char *start, const char *escape);
  Status appendEscape(const char *&p);
  Result<char32_t> readHexQuad(const char *&p);
  Status readLiteral(std::string_view word);
  Status openContainer();
  void skipSpace();
  Error syntaxError(const char *at, std::string_view reason) const;
  Error unexpectedHere(const char *at, std::string_view expected) const;

  const char *begin_;
  const char *pos_;
  const char *end_;
  int depth_ = 0;
  bool afterOpen_ = false; // the last thing consumed was "{" or "["
  std::string scratch_;    // unescaped strings
};

// Checks that `text` is one JSON value with nothing but white space around it.
Status checkJsonSyntax(std::string_view text);

} // namespace vantor::apitypes
