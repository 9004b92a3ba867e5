// The mapping of an error reply (status 400 or higher) to the error the client returns.
#pragma once

#include "base/error.h"
#include "http/headers.h"

#include <string_view>

namespace vantor::client {

// An error carrying ApiError: the body's JSON error record when it has a message (its request
// ID falling back to the X-Request-Id header), else the trimmed body as the message. Every text
// taken from the reply has `sentToken` masked (a server may echo the request's headers) and is
// cut to one short line.
Error errorFromResponse(int status, const http::Headers &headers, std::string_view body,
                        std::string_view sentToken);

} // namespace vantor::client
