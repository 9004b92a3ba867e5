#include "tar/header.h"
#include "tar_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::tar {
namespace {

TEST(TarHeader, UstarBlockMatchesTheHandLaidFixture) {
  Entry entry;
  entry.name = "dir/a b.txt";
  entry.size = 6;
  entry.mode = 0644;
  entry.mtime = 1725148560;
  EXPECT_EQ(encodeHeader(entry), testing::header("dir/a b.txt", '0', 6));

  Entry link;
  link.name = "l";
  link.type = EntryType::Symlink;
  link.linkName = "target";
  link.mode = 0644;
  link.mtime = 1725148560;
  EXPECT_EQ(encodeHeader(link), testing::header("l", '2', 0, "target"));
}

TEST(TarHeader, LongNamesGoIntoThePrefixOrAPaxRecord) {
  // Splittable at a slash: prefix field (offset 345) and name field, one block.
  Entry split;
  split.name = std::string(120, 'p') + "/" + std::string(90, 'n');
  const std::string block = encodeHeader(split);
  ASSERT_EQ(block.size(), 512u);
  EXPECT_EQ(block.substr(0, 90), std::string(90, 'n'));
  EXPECT_EQ(block.substr(345, 121), std::string(120, 'p') + '\0');
  EXPECT_EQ(decodeHeader(block)->name, split.name);

  // No slash to split at: a pax header whose record counts its own length digits.
  Entry pax;
  pax.name = std::string(150, 'x');
  pax.size = 8ULL << 30; // beyond the 11 octal digits of the size field
  const std::string blocks = encodeHeader(pax);
  ASSERT_EQ(blocks.size(), 3 * 512u);
  EXPECT_EQ(blocks[156], 'x');
  EXPECT_EQ(blocks.substr(512, 160 + 19),
            "160 path=" + std::string(150, 'x') + "\n" + "19 size=8589934592\n");
  EXPECT_EQ(blocks[1024 + 156], '0');
}

TEST(TarHeader, NumberFields) {
  EXPECT_EQ(*parseNumber("00000000644\0"), 0644u);
  EXPECT_EQ(*parseNumber("  644 \0"), 0644u);
  EXPECT_EQ(*parseNumber(std::string("\x80\0\0\0\0\0\0\x02\0\0\0\x01", 12)), 0x200000001ULL);
  EXPECT_FALSE(parseNumber("0009"));
  EXPECT_FALSE(parseNumber(std::string("\xff\xff", 2)));
}

} // namespace
} // namespace vantor::tar
