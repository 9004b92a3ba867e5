// An incremental SHA-256 digest: fed piece by piece while a download streams to disk.
#pragma once

#include "base/error.h"

#include <memory>
#include <string>
#include <string_view>

namespace vantor::selfupdate {

class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256 &) = delete;
  Sha256 &operator=(const Sha256 &) = delete;

  void update(std::string_view data);
  // The digest of everything fed so far as 64 lower-case hexadecimal digits; ends the digest.
  Result<std::string> hexDigest();

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace vantor::selfupdate
