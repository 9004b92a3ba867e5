#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

// Published test vectors; the long one is fed in uneven pieces, as a download arrives.
TEST(Sha256, KnownDigestsWhateverThePieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{"abc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {{"a", "", "bc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {{std::string(1, 'a'), std::string(65535, 'a'), std::string(934464, 'a')},
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto &c : cases) {
    Sha256 digest;
    for (const auto &piece : c.pieces)
      digest.update(piece);
    auto hex = digest.hexDigest();
    ASSERT_TRUE(hex) << hex.error().message();
    EXPECT_EQ(*hex, c.digest);
  }
}

TEST(Sha256, AFinishedDigestIsNotReadTwice) {
  Sha256 digest;
  digest.update("abc");
  ASSERT_TRUE(digest.hexDigest());
  EXPECT_FALSE(digest.hexDigest());
}

// The raw digest, the one-shot form and the hexadecimal spelling all describe the same bytes.
TEST(Sha256, RawOneShotAndHexAgree) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(sha256Hex("abc").value(), abc);
  Sha256 digest;
  digest.update("abc");
  auto raw = digest.digest();
  ASSERT_TRUE(raw);
  ASSERT_EQ(raw->size(), 32u);
  EXPECT_EQ(hexLower(*raw), abc);
  EXPECT_EQ(hexLower(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
}

} // namespace
} // namespace vantor
