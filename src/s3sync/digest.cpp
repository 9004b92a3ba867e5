#include "s3sync/digest.h"

#include "base/sha256.h"
#include "s3sync/local_file.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <memory>

namespace vantor::s3sync {

namespace {

// Files are hashed in pieces of this size, so memory stays constant for any file.
constexpr std::size_t kReadChunk = 256 * 1024;

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::string sha256Hex(std::string_view data) {
  // The digest fails only when the library cannot allocate; the empty digest then never
  // matches a signature, so the request is refused rather than sent with a wrong hash.
  return vantor::sha256Hex(data).value_or(std::string());
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char *>(data.data()), data.size(), mac.data(),
           &length) == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char *>(mac.data()), length);
}

Result<std::string> md5File(const std::string &path) {
  VANTOR_TRY_ASSIGN(LocalFile file, LocalFile::open(path));
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
    return failf("md5 {}: digest unavailable", path);
  }
  std::string buffer(kReadChunk, '\0');
  for (;;) {
    VANTOR_TRY_ASSIGN(std::size_t n, file.read(buffer.data(), buffer.size()));
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), n);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
    return failf("md5 {}: digest failed", path);
  }
  return hexLower(std::string_view(reinterpret_cast<const char *>(digest.data()), length));
}

} // namespace vantor::s3sync
