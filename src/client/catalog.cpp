// The platform's catalogues: engine defaults and measured examples.
#include "apitypes/engine.h"
#include "apitypes/example.h"
#include "client/client.h"
#include "client/typed_call.h"
#include "client/url_encoding.h"

namespace vantor::client {

namespace {

constexpr std::string_view kExamples = "/v1/examples";

} // namespace

// Sends no query or paging values. Being a GET, it is repeated after a 502, 503 or 504 if the
// client has retries.
Result<apitypes::EngineList> Client::ListEngines(const Context &ctx) const {
  return call<apitypes::EngineList>(*this, ctx, "GET", "/v1/engines");
}

Result<apitypes::ExampleList> Client::ListExamples(const Context &ctx) const {
  return call<apitypes::ExampleList>(*this, ctx, "GET", kExamples);
}

// The name becomes one escaped segment after the list's path; an unknown one answered with 404
// satisfies isNotFound.
Result<apitypes::Example> Client::GetExample(const Context &ctx, std::string_view name) const {
  return call<apitypes::Example>(*this, ctx, "GET", itemPath(kExamples, name));
}

} // namespace vantor::client
