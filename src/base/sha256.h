// SHA-256 digests: of bytes at hand in one call, or fed piece by piece (a download streaming to
// disk).
#pragma once

#include "base/error.h"

#include <memory>
#include <string>
#include <string_view>

namespace vantor {

class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256 &) = delete;
  Sha256 &operator=(const Sha256 &) = delete;

  void update(std::string_view data);
  // The 32 raw digest bytes of everything fed so far; ends the digest, so a second call fails.
  // Error: "computing the SHA-256 digest failed".
  Result<std::string> digest();
  // The same digest as 64 lower-case hexadecimal digits.
  Result<std::string> hexDigest();

private:
  struct State;
  std::unique_ptr<State> state_;
};

// The SHA-256 of `data` as 64 lower-case hexadecimal digits.
Result<std::string> sha256Hex(std::string_view data);

// Lower-case hexadecimal digits of `bytes`, two per byte.
std::string hexLower(std::string_view bytes);

} // namespace vantor
