#include "base/random_bytes.h"
#include "base/sha256.h"
#include "client/client.h"

#include <array>

namespace vantor::client {

namespace {

constexpr std::string_view kIdempotencyKeyValue = "vantor.client.idempotency-key";

} // namespace

Context withIdempotencyKey(const Context &ctx, std::string key) {
  return ctx.withValue(std::string(kIdempotencyKeyValue), std::move(key));
}

std::string idempotencyKeyFrom(const Context &ctx) {
  return ctx.value(kIdempotencyKeyValue).value_or("");
}

Result<std::string> newIdempotencyKey() {
  std::array<unsigned char, 16> bytes{};
  // A key that is not random could match another create's and return its result: the call
  // fails instead.
  if (auto drawn = randomBytes(bytes); !drawn) {
    return fail(
        Error::wrap("making an idempotency key: " + drawn.error().message(), drawn.error()));
  }
  return hexLower(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

} // namespace vantor::client
