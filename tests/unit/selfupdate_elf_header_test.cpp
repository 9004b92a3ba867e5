#include "selfupdate/elf_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vantor::selfupdate {
namespace {

// An ELF header with the given identification and fields, laid out by hand: magic at 0, class
// at 4, byte order at 5, e_type at 16, e_machine at 18.
std::string header(unsigned char elfClass, unsigned char byteOrder, std::uint16_t type,
                   std::uint16_t machine, std::size_t size = 64) {
  std::string bytes(size, '\0');
  const std::string magic = "\x7f"
                            "ELF";
  bytes.replace(0, 4, magic.substr(0, std::min<std::size_t>(4, size)));
  auto put16 = [&](std::size_t at, std::uint16_t value) {
    if (at + 1 >= size) return;
    const bool little = byteOrder == 1;
    bytes[at] = static_cast<char>(little ? value & 0xff : value >> 8);
    bytes[at + 1] = static_cast<char>(little ? value >> 8 : value & 0xff);
  };
  if (size > 5) {
    bytes[4] = static_cast<char>(elfClass);
    bytes[5] = static_cast<char>(byteOrder);
  }
  put16(16, type);
  put16(18, machine);
  return bytes;
}

TEST(ElfHeader, ReadsWordSizeByteOrderAndMachine) {
  struct Case {
    std::string bytes;
    ElfTarget target;
    std::string described;
  };
  const Case cases[] = {
      {header(2, 1, 2, 62), {64, true, 62}, "64-bit amd64"},   // ET_EXEC, x86-64
      {header(2, 1, 3, 183), {64, true, 183}, "64-bit arm64"}, // ET_DYN (PIE), AArch64
      {header(1, 1, 2, 40, 52), {32, true, 40}, "32-bit arm"}, // a 32-bit header is 52 bytes
      {header(1, 1, 3, 3, 52), {32, true, 3}, "32-bit 386"},
      {header(2, 2, 2, 22), {64, false, 22}, "64-bit s390x (big-endian)"},
      {header(2, 1, 2, 4660), {64, true, 4660}, "64-bit machine 4660"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.described);
    auto target = readElfTarget(c.bytes);
    ASSERT_TRUE(target) << target.error().message();
    EXPECT_EQ(*target, c.target);
    EXPECT_EQ(describe(*target), c.described);
  }
}

TEST(ElfHeader, RefusesWhatIsNoExecutable) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"", "not an ELF file"},
      {"#!/bin/sh\necho client: v9\n", "not an ELF file"},
      {header(2, 1, 2, 62, 4), "its ELF header is cut short"},
      {header(2, 1, 2, 62, 40), "its ELF header is cut short"},
      {header(3, 1, 2, 62), "unknown ELF class 3"},
      {header(2, 0, 2, 62), "unknown ELF byte order 0"},
      {header(2, 1, 1, 62), "not an executable (ELF type 1)"}, // an object file
      {header(2, 1, 4, 62), "not an executable (ELF type 4)"}, // a core file
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    auto target = readElfTarget(c.bytes);
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error().message(), c.message);
  }
}

TEST(ElfHeader, TheRunningTestIsAnExecutableOfThisMachine) {
  EXPECT_TRUE(checkElfFile("/proc/self/exe"));
  EXPECT_EQ(hostElfTarget().wordBits, static_cast<int>(sizeof(void *) * 8));
}

TEST(ElfHeader, AFileForAnotherTargetIsNamedWithBoth) {
  const ElfTarget host = hostElfTarget();
  ElfTarget other = host;
  other.machine = host.machine == 183 ? 62 : 183;
  ElfTarget narrower = host;
  narrower.wordBits = host.wordBits == 64 ? 32 : 64;

  const auto file =
      std::filesystem::temp_directory_path() / ("vantor-elf-test-" + std::to_string(::getpid()));
  for (const ElfTarget &wrong : {other, narrower}) {
    std::ofstream(file, std::ios::binary)
        << header(wrong.wordBits == 64 ? 2 : 1, 1, 3, wrong.machine);
    auto checked = checkElfFile(file.string(), host);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(),
              "built for " + describe(wrong) + ", this machine runs " + describe(host));
  }
  std::filesystem::remove(file);

  auto missing = checkElfFile(file.string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + file.string() + ": No such file or directory");
}

} // namespace
} // namespace vantor::selfupdate
