// The build of this program that the server hands out for self-update.
#include "apitypes/release.h"

#include "client/client.h"
#include "client/typed_call.h"

namespace vantor::client {

// Served outside the versioned API, so that old builds can always find it.
Result<apitypes::CLIRelease> Client::Release(const Context &ctx) const {
  return call<apitypes::CLIRelease>(*this, ctx, "GET", "/download/");
}

} // namespace vantor::client
