// Replies that are not the platform's JSON: what a web site or another service answers when
// --server points at it.
#pragma once

#include "base/error.h"

namespace vantor::client {

// The payload of an error for a reply that is not the platform's JSON.
struct ForeignReply {};

// `cause` (same message and chain) marked as ForeignReply.
Error foreignReplyError(const Error &cause);

// True for an error from a successful reply whose body does not decode, or from an error reply
// below 500 without the platform's error record (a 5xx may come from a gateway in front of the
// platform).
bool isForeignReply(const Error &e);

} // namespace vantor::client
