#include "apitypes/json_codec.h"
#include "base/text.h"
#include "client/client.h"
#include "client/error_reply.h"

#include <fmt/format.h>

namespace vantor::client {

std::string ApiError::text() const {
  if (message.empty()) return fmt::format("HTTP {}", statusCode);
  return fmt::format("{} (HTTP {})", message, statusCode);
}

Error ApiError::toError() const {
  return Error::withPayload(text(), *this);
}

const ApiError *asError(const Error &e) {
  return errors::as<ApiError>(e);
}

int statusCode(const Error &e) {
  const ApiError *api = asError(e);
  return api != nullptr ? api->statusCode : 0;
}

bool isNotFound(const Error &e) {
  return statusCode(e) == 404;
}

Error errorFromResponse(int status, const http::Headers &headers, std::string_view body) {
  const std::string headerRequestId = headers.get("X-Request-Id");
  ApiError decoded;
  if (!apitypes::decodeJSON(body, decoded) || decoded.message.empty()) {
    ApiError plain;
    plain.statusCode = status;
    plain.message = std::string(text::trimSpace(body));
    plain.requestId = headerRequestId;
    return plain.toError();
  }
  decoded.statusCode = status;
  if (decoded.requestId.empty()) decoded.requestId = headerRequestId;
  return decoded.toError();
}

} // namespace vantor::client
