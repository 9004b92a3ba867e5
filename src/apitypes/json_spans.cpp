/*
 * Finds the exact source text of one member in each object of a top-level array.
 * memberTextsOfItems checks the document's syntax, then moves one SpanWalker along the top-level
 * members, passing it to memberTextsOfArray at the wanted key and stepping over other values. The
 * functions share the walker's position, so after a key its value must be consumed before the next
 * key is asked for. The resulting views point into the caller's text, which must outlive them.
 */
#include "apitypes/json_spans.h"

#include "apitypes/json_reader.h"

#include <optional>
#include <string>

namespace vantor::apitypes {

namespace {

// Walks JSON text by position only: it finds where values start and end, and leaves reading
// them to JsonReader. Nesting is followed by counting, so deep documents need no stack.
class SpanWalker {
public:
  explicit SpanWalker(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  bool at(char c) {
    // White space is skipped even when the answer is false, so a failed test can still move the
    // position, though not past a token.
    skipSpace();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  bool take(char c) {
    if (!at(c)) return false;
    ++pos_;
    return true;
  }

  // The next value's text, white space before it skipped.
  Result<std::string_view> value() {
    skipSpace();
    const std::size_t start = pos_;
    if (pos_ >= text_.size()) return fail(broken());
    const char first = text_[pos_];
    if (first == '"') {
      VANTOR_TRY(skipString());
    } else if (first == '{' || first == '[') {
      VANTOR_TRY(skipContainer());
    } else {
      // A number or literal ends before a comma, closing bracket or white space: from `12, 3` this
      // takes `12`. Its spelling is not examined here.
      while (pos_ < text_.size() &&
             std::string_view(",]} \n\r\t").find(text_[pos_]) == std::string_view::npos)
        ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // The next member's key (decoded) and the ':' after it; none after the object's '}'.
  Result<std::optional<std::string>> key(bool first) {
    if (take('}')) return std::optional<std::string>();
    // Pass true for `first` only directly after the opening brace; later members must be preceded
    // by a comma.
    if (!first && !take(',')) return fail(broken());
    VANTOR_TRY_ASSIGN(const std::string_view quoted, value());
    JsonReader reader(quoted);
    VANTOR_TRY_ASSIGN(const std::string_view name, reader.readString());
    std::string decoded(name);
    if (!take(':')) return fail(broken());
    return std::optional<std::string>(std::move(decoded));
  }

private:
  static Error broken() { return Error("not the JSON document expected"); }

  Status skipString() {
    for (++pos_; pos_ < text_.size(); ++pos_) {
      if (text_[pos_] == '\\') {
        ++pos_;
      } else if (text_[pos_] == '"') {
        ++pos_;
        return {};
      }
    }
    return fail(broken());
  }

  Status skipContainer() {
    // The caller stands on an opening bracket, so the count reaches 1 before anything is
    // subtracted: `[{}]` counts 1, 2, 1, 0.
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Strings are skipped whole so that brackets inside them are not counted.
      if (c == '"') {
        VANTOR_TRY(skipString());
        continue;
      }
      ++pos_;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return {};
    }
    return fail(broken());
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The member texts of the objects of the array the walker stands before.
Result<std::vector<std::string_view>> memberTextsOfArray(SpanWalker &walker,
                                                         std::string_view member) {
  std::vector<std::string_view> texts;
  if (!walker.take('[')) return fail("not an array");
  for (bool first = true; !walker.take(']'); first = false) {
    if (!first && !walker.take(',')) return fail("not an array");
    if (!walker.take('{')) return fail("not an array of objects");
    // Starts empty for each object, so an object without the member still adds an entry and the
    // results stay aligned with the array's items.
    std::string_view found;
    for (bool firstMember = true;; firstMember = false) {
      VANTOR_TRY_ASSIGN(const std::optional<std::string> key, walker.key(firstMember));
      if (!key) break;
      VANTOR_TRY_ASSIGN(const std::string_view text, walker.value());
      if (*key == member) found = text;
    }
    texts.push_back(found);
  }
  return texts;
}

} // namespace

Result<std::vector<std::string_view>>
memberTextsOfItems(std::string_view document, std::string_view array, std::string_view member) {
  VANTOR_TRY(checkJsonSyntax(document));
  SpanWalker walker(document);
  if (!walker.take('{')) return fail("not a JSON object");
  std::vector<std::string_view> texts;
  for (bool first = true;; first = false) {
    VANTOR_TRY_ASSIGN(const std::optional<std::string> key, walker.key(first));
    // Returning at the closing brace, not at the first match, lets a repeated array member replace
    // the earlier result; with no such member the list is empty.
    if (!key) return texts;
    if (*key == array) {
      VANTOR_TRY_ASSIGN(texts, memberTextsOfArray(walker, member));
    } else {
      VANTOR_TRY(walker.value());
    }
  }
}

} // namespace vantor::apitypes
