// The JSON-RPC 2.0 messages of the server: requests read from a line, responses written as one
// line of compact JSON.
#pragma once

#include "base/error.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vantor::mcp {

// Any JSON value, members kept in the order they were given.
using Json = nlohmann::ordered_json;

// JSON-RPC error codes the server uses.
inline constexpr int kParseError = -32700;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

struct Request {
  // The id exactly as the client wrote it (so 1.0, "\u0041" or a huge number come back as they
  // went out); none for a notification.
  std::optional<std::string> id;
  std::string method;
  std::optional<Json> params;
};

// A line as a request. The error's message is the decoder's reason.
Result<Request> decodeRequest(std::string_view line);

struct RpcError {
  int code = 0;
  std::string message;
};

// The raw id of a response to a line that could not be read.
inline constexpr std::string_view kNullId = "null";

// {"jsonrpc":"2.0","id":ID,"result":RESULT} without a newline; fails when the result cannot be
// encoded.
Result<std::string> encodeResult(std::string_view id, const Json &result);
// {"jsonrpc":"2.0","id":ID,"error":{"code":CODE,"message":MESSAGE}} without a newline.
std::string encodeError(std::string_view id, const RpcError &error);

// `value` as JSON text: compact (indent 0) or indented by `indent` spaces per level; strings
// HTML-safe, invalid UTF-8 replaced by U+FFFD.
Result<std::string> encodeJSON(const Json &value, int indent = 0);

} // namespace vantor::mcp
