/*
 * Pins hashing and encoding to fixed inputs and outputs, and checks the shape of generated tokens,
 * whose values differ from call to call. The hashes are plain SHA-256 of the token text, with no
 * salt or prefix added.
 */
#include "auth/token.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::auth {
namespace {

TEST(HashToken, IsTheLowerCaseHexSha256OfTheTokenBytes) {
  struct Case {
    std::string token;
    std::string hash;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(HashToken(c.token).value(), c.hash) << c.token;
  }
}

TEST(Base64URL, IsUnpaddedAndUrlSafe) {
  struct Case {
    std::string bytes;
    std::string encoded;
  };
  // Lengths 1 and 2 past a multiple of three would need "=" padding. The bytes fb ff bf split into
  // the six-bit values 62, 63, 62, 63, which the URL alphabet writes as "-_-_".
  const Case cases[] = {
      {"", ""},        {"f", "Zg"},        {"fo", "Zm8"},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {std::string("\xfb\xff\xbf", 3), "-_-_"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(base64URL(c.bytes), c.encoded) << c.encoded;
}

TEST(GenerateToken, IsThePrefixAnd43UrlSafeCharactersFreshEveryTime) {
  const std::string first = GenerateToken().value();
  const std::string second = GenerateToken().value();
  EXPECT_NE(first, second);
  for (const std::string &token : {first, second}) {
    ASSERT_TRUE(token.starts_with(kTokenPrefix)) << token;
    const std::string body = token.substr(kTokenPrefix.size());
    // 32 bytes are 256 bits, which take 43 characters of six bits when unpadded.
    EXPECT_EQ(body.size(), 43u) << token;
    EXPECT_EQ(
        body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << token;
  }
  EXPECT_EQ(kTokenPrefix.size(), 5u);
  EXPECT_EQ(kTokenPrefix.back(), '_');
}

} // namespace
} // namespace vantor::auth
