/*
 * Runs a Transfer just as far as each caller needs. A collected exchange drives it to its end and
 * then reads the outcome, while a stream drives it only until the final header block is in and
 * hands the transfer on to a StreamedResponse. An error from drive means that the context ended
 * first, so failure() has to be checked separately afterwards.
 */
#include "http/transport.h"

#include "base/duration.h"
#include "http/curl_api.h"
#include "http/streamed_response.h"
#include "http/transfer.h"

#include <fmt/format.h>

namespace vantor::http {

Status loadTransport() {
  VANTOR_TRY(detail::curlApi());
  return {};
}

using detail::Transfer;

Result<Response> exchange(const Context &ctx, const Request &request) {
  VANTOR_TRY_ASSIGN(auto transfer, Transfer::start(request, Transfer::BodyMode::Collect));
  VANTOR_TRY(transfer->drive(ctx, [] { return false; }));
  if (transfer->failure()) return fail(*transfer->failure());
  return Response{transfer->status(), transfer->headers(), transfer->takeBody(), transfer->cut(),
                  transfer->tlsDetails()};
}

Result<std::unique_ptr<StreamedResponse>> openStream(const Context &ctx, const Request &request) {
  VANTOR_TRY_ASSIGN(auto transfer, Transfer::start(request, Transfer::BodyMode::Stream));
  Transfer &t = *transfer;
  const Context headerWait =
      request.headerTimeLimit ? ctx.withTimeout(*request.headerTimeLimit) : ctx;
  if (Status waited = t.drive(headerWait, [&t] { return t.headersComplete(); }); !waited) {
    // The wait ran under a context derived from ctx. If ctx itself is not done, only the header
    // limit can have expired, and the message names it.
    if (ctx.done() || !request.headerTimeLimit) return fail(waited.error());
    return fail(t.transportError(
        fmt::format("no response headers within {}", formatDuration(*request.headerTimeLimit))));
  }
  // A transfer that ended before a final header block (an unfollowed 3xx) still has the fields
  // of its last response.
  if (!t.headersComplete() && t.failure()) return fail(*t.failure());
  return std::make_unique<StreamedResponse>(ctx, std::move(transfer));
}

} // namespace vantor::http
