// How long the client waits for a server that does not answer: a REST call in total, and the
// time before a stream's header block or a session's handshake has come. Once a stream has its
// headers it has no time limit.
#pragma once

#include <chrono>

namespace vantor::client {

// 30 s, unless the hidden test hook VANTOR_TEST_RESPONSE_TIME_LIMIT holds a positive duration
// (such as 500ms): tests of silent servers use it so that they need not wait half a minute.
// An empty, unparsable or non-positive value keeps 30 s.
std::chrono::milliseconds responseTimeLimit();

} // namespace vantor::client
