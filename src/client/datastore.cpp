// The tenant's S3 datastore: its endpoint and key pair.
#include "apitypes/datastore.h"

#include "client/client.h"
#include "client/typed_call.h"

namespace vantor::client {

Result<apitypes::DatastoreInfo> Client::Datastore(const Context &ctx) const {
  return call<apitypes::DatastoreInfo>(*this, ctx, "GET", "/v1/datastore");
}

} // namespace vantor::client
