#include "mcp/wire.h"

#include "base/json_depth.h"
#include "base/jsontext.h"

#include <fmt/format.h>

namespace vantor::mcp {

namespace {

// nlohmann's messages start with "[json.exception.kind.NNN] "; the reason follows.
std::string reasonOf(const nlohmann::json::exception &e) {
  std::string_view text = e.what();
  if (auto end = text.find("] "); !text.empty() && text.front() == '[' && end != text.npos) {
    text.remove_prefix(end + 2);
  }
  constexpr std::string_view kParsePrefix = "parse error at ";
  if (text.starts_with(kParsePrefix)) text.remove_prefix(kParsePrefix.size());
  return std::string(text);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Scanning of JSON text that the parser has already accepted: positions of tokens, so that a
// member's value can be taken as the bytes the client sent.
class RawScanner {
public:
  explicit RawScanner(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3; // the parser skips a byte-order mark too
  }

  // The bytes of the last top-level member named `key` of an object, or none.
  std::optional<std::string_view> member(std::string_view key) {
    std::optional<std::string_view> found;
    skipSpace();
    if (!consume('{')) return found;
    skipSpace();
    if (consume('}')) return found;
    for (;;) {
      skipSpace();
      const std::string_view name = span(&RawScanner::skipString);
      skipSpace();
      consume(':');
      skipSpace();
      const std::string_view value = span(&RawScanner::skipValue);
      if (keyEquals(name, key)) found = value;
      skipSpace();
      if (!consume(',')) return found;
    }
  }

private:
  std::string_view span(void (RawScanner::*skip)()) {
    const std::size_t start = pos_;
    (this->*skip)();
    return text_.substr(start, pos_ - start);
  }

  // Compares a raw string token (quotes included) with a plain key.
  static bool keyEquals(std::string_view raw, std::string_view key) {
    if (raw.find('\\') == raw.npos) return raw.substr(1, raw.size() - 2) == key;
    const Json decoded = Json::parse(raw, nullptr, /*allow_exceptions=*/false);
    return decoded.is_string() && decoded.get_ref<const std::string &>() == key;
  }

  bool consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_]))
      ++pos_;
  }
  void skipString() {
    ++pos_; // the opening quote
    while (pos_ < text_.size() && text_[pos_] != '"')
      pos_ += text_[pos_] == '\\' ? 2 : 1;
    ++pos_; // the closing quote
  }
  void skipValue() {
    if (pos_ >= text_.size()) return;
    const char c = text_[pos_];
    if (c == '"') return skipString();
    if (c == '{' || c == '[') return skipNested();
    while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != ',' &&
           text_[pos_] != '}' && text_[pos_] != ']')
      ++pos_;
  }
  void skipNested() {
    int depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        skipString();
        continue;
      }
      ++pos_;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// A member that must hold a string when present (null counts as absent).
Status readString(const Json &object, const char *key, std::string &out) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  if (!found->is_string()) return failf("{}: expected string, got {}", key, found->type_name());
  out = found->get<std::string>();
  return {};
}

std::string frame(std::string_view id, std::string_view member, std::string_view value) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"{}":{}}})", id, member, value);
}

} // namespace

Result<Request> decodeRequest(std::string_view line) {
  VANTOR_TRY(checkJsonDepth(line));
  Json document;
  try {
    document = Json::parse(line);
  } catch (const nlohmann::json::exception &e) {
    return fail(reasonOf(e));
  }
  if (!document.is_object()) {
    return failf("a request is an object, got {}", document.type_name());
  }
  Request request;
  std::string version;
  VANTOR_TRY(readString(document, "jsonrpc", version));
  VANTOR_TRY(readString(document, "method", request.method));
  if (auto params = document.find("params"); params != document.end()) {
    request.params = std::move(*params);
  }
  if (auto id = RawScanner(line).member("id")) request.id = std::string(*id);
  return request;
}

Result<std::string> encodeJSON(const Json &value, int indent) {
  try {
    return htmlSafeJSON(value.dump(indent == 0 ? -1 : indent, ' ', /*ensure_ascii=*/false,
                                   Json::error_handler_t::replace));
  } catch (const nlohmann::json::exception &e) {
    return fail(reasonOf(e));
  }
}

Result<std::string> encodeResult(std::string_view id, const Json &result) {
  VANTOR_TRY_ASSIGN(std::string text, encodeJSON(result));
  return frame(id, "result", text);
}

std::string encodeError(std::string_view id, const RpcError &error) {
  Json body = Json::object();
  body["code"] = error.code;
  body["message"] = error.message;
  // Replacing invalid bytes cannot fail, so neither can this encoding.
  return frame(id, "error", encodeJSON(body).value_or(R"({"code":-32603,"message":""})"));
}

} // namespace vantor::mcp
