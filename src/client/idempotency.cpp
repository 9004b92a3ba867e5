#include "client/client.h"

#include <openssl/rand.h>

#include <array>
#include <random>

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

std::string newIdempotencyKey() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // OpenSSL could not seed itself; the kernel's source serves directly.
    std::random_device kernel;
    for (auto &b : bytes)
      b = static_cast<unsigned char>(kernel());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 0xf];
  }
  return key;
}

} // namespace vantor::client
