// Calls of the endpoint methods: a request record encoded as JSON, the reply decoded into the
// reply record, both through the client's one request pipeline. Used by the client's own
// sources only (it pulls in the JSON codec).
#pragma once

#include "apitypes/json_codec.h"
#include "base/context.h"
#include "base/error.h"
#include "client/client.h"
#include "client/foreign_reply.h"

#include <string_view>

namespace vantor::client {

// An empty reply body (204) leaves the record empty. The record is read straight from the text.
template <class Reply> Result<Reply> decodeReply(std::string_view text) {
  Reply reply{};
  if (text.empty()) return reply;
  if (auto decoded = apitypes::decodeJSON(text, reply); !decoded) {
    return fail(foreignReplyError(decoded.error()));
  }
  return reply;
}

// A call without a request body whose reply is decoded into Reply.
template <class Reply>
Result<Reply> call(const Client &client, const Context &ctx, std::string_view method,
                   std::string_view path) {
  std::string reply;
  VANTOR_TRY(client.doRequestText(ctx, method, path, nullptr, &reply));
  return decodeReply<Reply>(reply);
}

// A call that sends `request` and decodes the reply into Reply.
template <class Reply, class Request>
Result<Reply> call(const Client &client, const Context &ctx, std::string_view method,
                   std::string_view path, const Request &request) {
  const apitypes::Json body = apitypes::toJson(request);
  std::string reply;
  VANTOR_TRY(client.doRequestText(ctx, method, path, &body, &reply));
  return decodeReply<Reply>(reply);
}

// A call without a request body whose reply is not read (typically 204).
inline Status callNoReply(const Client &client, const Context &ctx, std::string_view method,
                          std::string_view path) {
  return client.doRequest(ctx, method, path, nullptr, nullptr);
}

} // namespace vantor::client
