// Records read straight from JSON text: the pull reader walks the text while the field list
// says where each value goes, so no document is built except for "any JSON" members, and
// unknown members are skipped without being kept.
//
// The direct path settles every document that decodes cleanly. At the first thing whose outcome
// depends on the rest of the document (a value of the wrong type, a number that overflows its
// member, a time that does not parse, an unknown member in strict mode, a member given twice)
// it stops with the sentinel `needsDocument()`; decodeJSON then decodes the document through
// the DOM, whose order of checks decides which error is reported and which of two equal keys
// counts. Syntax errors are reported by the reader itself.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/json_reader.h"
#include "apitypes/json_value.h"
#include "base/error.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantor::apitypes {

namespace detail {

// The error of the direct path for a document it leaves to the DOM path.
const Error &needsDocument();

// The keys of a record's field list in declaration order, for finding the field of a member.
class FieldKeys {
public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  template <Record T> static FieldKeys of() {
    FieldKeys keys;
    const T probe{};
    forEachField(
        probe, [&keys](const auto &, const char *key, FieldMode) { keys.keys_.emplace_back(key); });
    return keys;
  }

  // The index of `key`, or kNone. Members mostly come in declaration order, so the field after
  // the previous one is tried first.
  std::size_t find(std::string_view key, std::size_t expected) const {
    if (expected < keys_.size() && keys_[expected] == key) return expected;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return i;
    }
    return kNone;
  }

private:
  std::vector<std::string_view> keys_;
};

template <Record T> const FieldKeys &fieldKeysOf() {
  static const FieldKeys keys = FieldKeys::of<T>();
  return keys;
}

template <class T> Status readJsonValue(JsonReader &reader, T &out, const DecodeOptions &options);

template <Record T>
Status readField(JsonReader &reader, T &record, std::size_t index, const DecodeOptions &options) {
  Status status;
  std::size_t position = 0;
  forEachField(record, [&](auto &member, const char *, FieldMode) {
    if (position++ == index) status = readJsonValue(reader, member, options);
  });
  return status;
}

template <Record T> Status readRecord(JsonReader &reader, T &out, const DecodeOptions &options) {
  const FieldKeys &fields = fieldKeysOf<T>();
  // Fields seen so far in this object, to notice a member given twice. Beyond the 64th field
  // every member is treated as a possible repeat (no record has that many).
  std::uint64_t seen = 0;
  std::size_t expected = 0;
  VANTOR_TRY(reader.enterObject());
  for (;;) {
    VANTOR_TRY_ASSIGN(const auto key, reader.nextMember());
    if (!key) return {};
    const std::size_t index = fields.find(*key, expected);
    if (index == FieldKeys::kNone) {
      if (options.strict) return fail(needsDocument());
      VANTOR_TRY(reader.skipValue());
      continue;
    }
    const std::uint64_t bit = index < 64 ? std::uint64_t{1} << index : 0;
    if (bit == 0 || (seen & bit) != 0) return fail(needsDocument());
    seen |= bit;
    expected = index + 1;
    VANTOR_TRY(readField(reader, out, index, options));
  }
}

// Lists of records grow by four times instead of the vector's two: a record is large, and moving
// it when the list is reallocated costs more than parsing a short one. The items are moved a
// third of a time on average instead of once; capacity that is never written stays untouched.
template <class T> void growForOneMore(std::vector<T> &list) {
  if constexpr (Record<T>) {
    if (list.size() == list.capacity()) list.reserve(list.empty() ? 4 : list.capacity() * 4);
  }
}

template <class Int> Status readInteger(const JsonNumber &number, Int &out) {
  using Limits = std::numeric_limits<Int>;
  if (number.kind == JsonNumber::kUnsigned &&
      number.unsignedValue <= static_cast<std::uint64_t>(Limits::max())) {
    out = static_cast<Int>(number.unsignedValue);
    return {};
  }
  if (number.kind == JsonNumber::kInteger && number.integerValue >= Limits::min() &&
      number.integerValue <= Limits::max()) {
    out = static_cast<Int>(number.integerValue);
    return {};
  }
  return fail(needsDocument()); // a fraction, or out of range: the DOM path words the error
}

// Reads one value into `out` with the same outcome as fromJson on the value's document.
template <class T> Status readJsonValue(JsonReader &reader, T &out, const DecodeOptions &options) {
  if constexpr (std::is_same_v<T, Json>) {
    return reader.readValue(out);
  } else {
    VANTOR_TRY_ASSIGN(const JsonKind kind, reader.peek());
    if constexpr (IsOptional<T>::value) {
      if (kind == JsonKind::kNull) {
        out.reset();
        return reader.readNull();
      }
      return readJsonValue(reader, out.emplace(), options);
    } else if (kind == JsonKind::kNull) {
      return reader.readNull(); // null leaves a plain value as it was
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (kind != JsonKind::kString) return fail(needsDocument());
      VANTOR_TRY_ASSIGN(const std::string_view text, reader.readString());
      out.assign(text);
      return {};
    } else if constexpr (std::is_same_v<T, bool>) {
      if (kind != JsonKind::kBool) return fail(needsDocument());
      VANTOR_TRY_ASSIGN(out, reader.readBool());
      return {};
    } else if constexpr (std::is_integral_v<T>) {
      if (kind != JsonKind::kNumber) return fail(needsDocument());
      VANTOR_TRY_ASSIGN(const JsonNumber number, reader.readNumber());
      return readInteger(number, out);
    } else if constexpr (std::is_floating_point_v<T>) {
      if (kind != JsonKind::kNumber) return fail(needsDocument());
      VANTOR_TRY_ASSIGN(const JsonNumber number, reader.readNumber());
      out = static_cast<T>(number.asDouble());
      return {};
    } else if constexpr (std::is_same_v<T, Timestamp>) {
      if (kind != JsonKind::kString) return fail(needsDocument());
      VANTOR_TRY_ASSIGN(const std::string_view text, reader.readString());
      auto parsed = parseTime(text);
      if (!parsed) return fail(needsDocument());
      out = *parsed;
      return {};
    } else if constexpr (IsVector<T>::value) {
      if (kind != JsonKind::kArray) return fail(needsDocument());
      VANTOR_TRY(reader.enterArray());
      out.clear();
      for (;;) {
        VANTOR_TRY_ASSIGN(const bool more, reader.nextItem());
        if (!more) return {};
        growForOneMore(out);
        out.emplace_back();
        VANTOR_TRY(readJsonValue(reader, out.back(), options));
      }
    } else if constexpr (IsStringMap<T>::value) {
      if (kind != JsonKind::kObject) return fail(needsDocument());
      VANTOR_TRY(reader.enterObject());
      out.clear();
      for (;;) {
        VANTOR_TRY_ASSIGN(const auto key, reader.nextMember());
        if (!key) return {};
        std::string name(*key); // the key's text does not outlive the next read
        typename T::mapped_type item{};
        VANTOR_TRY(readJsonValue(reader, item, options));
        out.insert_or_assign(std::move(name), std::move(item)); // the last of equal keys wins
      }
    } else {
      static_assert(Record<T>, "no JSON mapping for this type");
      if (kind != JsonKind::kObject) return fail(needsDocument());
      return readRecord(reader, out, options);
    }
  }
}

} // namespace detail

// Decodes JSON text into `out` on the direct path only: it fails with `detail::needsDocument()`
// where decodeJSON falls back to the DOM path (see above), and with the reader's error for text
// that is not JSON.
template <class T>
Status decodeJSONDirect(std::string_view text, T &out, const DecodeOptions &options = {}) {
  JsonReader reader(text);
  VANTOR_TRY(detail::readJsonValue(reader, out, options));
  return reader.finish();
}

} // namespace vantor::apitypes
