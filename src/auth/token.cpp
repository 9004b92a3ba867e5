/*
 * Mints a token by drawing random bytes, encoding them as text and adding the prefix; hashing
 * works on the complete token text, prefix included.
 */
#include "auth/token.h"

#include "base/random_bytes.h"
#include "base/sha256.h"

#include <openssl/evp.h>

#include <array>

namespace vantor::auth {

Result<std::string> GenerateToken() {
  std::array<unsigned char, kTokenBytes> bytes{};
  if (auto drawn = randomBytes(bytes); !drawn)
    return fail(Error::wrap("drawing the token: " + drawn.error().message(), drawn.error()));
  const std::string encoded =
      base64URL(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
  // A plain memset on a buffer that is not read again could be optimised away; this call is not.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return std::string(kTokenPrefix) + encoded;
}

Result<std::string> HashToken(std::string_view token) {
  auto hex = sha256Hex(token);
  if (!hex) return fail("hashing the token: SHA-256 failed");
  return hex;
}

std::string base64URL(std::string_view bytes) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 32 input bytes need 4 *
  // 11 + 1 = 45, of which 44 are text and one is padding.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()),
                                      reinterpret_cast<const unsigned char *>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  encoded.resize(static_cast<std::size_t>(written));
  while (!encoded.empty() && encoded.back() == '=')
    encoded.pop_back();
  for (char &c : encoded) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return encoded;
}

} // namespace vantor::auth
