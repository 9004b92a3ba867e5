#include "selfupdate/sha256.h"

#include <fmt/format.h>
#include <openssl/evp.h>

namespace vantor::selfupdate {

struct Sha256::State {
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  // A failed step poisons the digest: it is reported once, when the digest is asked for.
  bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  if (state_->ok && !data.empty()) {
    state_->ok = EVP_DigestUpdate(state_->context, data.data(), data.size()) == 1;
  }
}

Result<std::string> Sha256::hexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->context, digest, &length) != 1) {
    state_->ok = false;
    return fail("computing the SHA-256 digest failed");
  }
  state_->ok = false; // finished: a second call must not read a spent context
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i)
    hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

} // namespace vantor::selfupdate
