/*
 * Computes the digests for signing and for checking uploads, using OpenSSL. The signing helpers
 * work on memory and report failure as an empty string, while the MD5 functions read a file and
 * return an error. md5File() is md5Range() over the size found at opening; the range form reads at
 * explicit offsets, so a caller can go on to stream from the same open file.
 */
#include "s3sync/digest.h"

#include "base/sha256.h"
#include "s3sync/local_file.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vantor::s3sync {

namespace {

// Files are hashed in pieces of this size, so memory stays constant for any file.
constexpr std::size_t kReadChunk = 256 * 1024;

// Lets unique_ptr free the context on each early return of md5Range().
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
  // The MAC is raw bytes and may contain zeros, so the string is built with its length.
  return std::string(reinterpret_cast<const char *>(mac.data()), length);
}

std::string Md5::hex() const {
  return hexLower(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::string Md5::base64() const {
  // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes give 4 * (18 / 3) = 24.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(std::max(written, 0)));
  return out;
}

Result<Md5> md5Range(const LocalFile &file, std::uint64_t offset, std::uint64_t length) {
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
    return failf("md5 {}: digest unavailable", file.path());
  }
  // A short range gets a buffer of just its length. Length 0 skips the loop and yields the MD5 of
  // empty input.
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, length)), '\0');
  while (length > 0) {
    // With full reads, 600000 bytes are taken as 262144, 262144 and 75712.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length));
    VANTOR_TRY_ASSIGN(std::size_t n, file.readAt(buffer.data(), want, offset));
    // A file that shrank meanwhile would otherwise keep the loop running forever, as `length`
    // would stop falling.
    if (n == 0) return failf("read {}: the file ended before its announced size", file.path());
    EVP_DigestUpdate(context.get(), buffer.data(), n);
    // Advances by what was read, not by what was wanted, so a short read is simply continued.
    offset += n;
    length -= n;
  }
  Md5 digest;
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.bytes.data(), &size) != 1 ||
      size != digest.bytes.size()) {
    return failf("md5 {}: digest failed", file.path());
  }
  return digest;
}

Result<Md5> md5File(const std::string &path) {
  VANTOR_TRY_ASSIGN(LocalFile file, LocalFile::open(path));
  VANTOR_TRY_ASSIGN(std::uint64_t size, file.size());
  return md5Range(file, 0, size);
}

} // namespace vantor::s3sync
