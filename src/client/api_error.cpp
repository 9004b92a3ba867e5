/*
 * Turns an error reply into an Error that carries an ApiError payload, which asError, statusCode
 * and isNotFound read back later. errorFromResponse decodes the body or falls back to its raw
 * text, fills in status and request ID, and cleans the texts before toError builds the message
 * from them. Some undecodable replies get a ForeignReply wrapper on top.
 */
#include "apitypes/json_codec.h"
#include "base/error_text.h"
#include "base/text.h"
#include "client/client.h"
#include "client/error_reply.h"
#include "client/foreign_reply.h"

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

// An error without an ApiError has status 0, so it gives false here.
bool isNotFound(const Error &e) {
  return statusCode(e) == 404;
}

Error foreignReplyError(const Error &cause) {
  return Error::wrapWithPayload(cause.message(), cause, ForeignReply{});
}

bool isForeignReply(const Error &e) {
  return errors::as<ForeignReply>(e) != nullptr;
}

namespace {

// The reply's texts as they may be shown.
void makeShowable(ApiError &error, std::string_view sentToken) {
  const std::string_view secrets[] = {sentToken};
  auto clean = [&](std::string &text) { text = errtext::fromOutside(text, secrets); };
  clean(error.message);
  clean(error.code);
  clean(error.requestId);
  for (ErrorDetail &detail : error.details) {
    clean(detail.field);
    clean(detail.reason);
    clean(detail.message);
  }
}

} // namespace

Error errorFromResponse(int status, const http::Headers &headers, std::string_view body,
                        std::string_view sentToken) {
  ApiError error;
  bool foreign = false;
  if (!apitypes::decodeJSON(body, error) || error.message.empty()) {
    // Drops whatever a failed or message-less decode left behind.
    error = ApiError{};
    error.message = std::string(body);
    // An HTML page with status 404 is foreign; the same page with 502, or a blank body, is not.
    foreign = !text::trimSpace(body).empty() && status < 500;
  }
  error.statusCode = status;
  if (error.requestId.empty()) error.requestId = headers.get("X-Request-Id");
  // Runs after the header's request ID is in, so that text is cleaned too.
  makeShowable(error, sentToken);
  return foreign ? foreignReplyError(error.toError()) : error.toError();
}

} // namespace vantor::client
