#include "base/sha256.h"

#include <openssl/evp.h>

namespace vantor {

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

Result<std::string> Sha256::digest() {
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool finished = state_->ok && EVP_DigestFinal_ex(state_->context, bytes, &length) == 1;
  state_->ok = false; // finished or failed: a second call must not read a spent context
  if (!finished) return fail("computing the SHA-256 digest failed");
  return std::string(reinterpret_cast<const char *>(bytes), length);
}

Result<std::string> Sha256::hexDigest() {
  VANTOR_TRY_ASSIGN(const std::string bytes, digest());
  return hexLower(bytes);
}

Result<std::string> sha256Hex(std::string_view data) {
  Sha256 digest;
  digest.update(data);
  return digest.hexDigest();
}

std::string hexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0f];
  }
  return hex;
}

} // namespace vantor
