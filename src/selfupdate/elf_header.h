// What an executable file was built for, read from its ELF header: word size, byte order and
// processor. A downloaded build must match the running one before it may replace it.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::selfupdate {

struct ElfTarget {
  int wordBits = 0; // 32 or 64
  bool littleEndian = true;
  std::uint16_t machine = 0; // e_machine: 62 is x86-64, 183 is AArch64, ...
  bool operator==(const ElfTarget &) const = default;
};

// The target of this build.
ElfTarget hostElfTarget();

// "64-bit amd64", "32-bit arm", "64-bit machine 4660 (big-endian)".
std::string describe(const ElfTarget &target);

// The target named by the first bytes of a file (at least its whole ELF header). Errors: "not an
// ELF file", "its ELF header is cut short", "unknown ELF class %d", "unknown ELF byte order %d",
// "not an executable (ELF type %d)".
Result<ElfTarget> readElfTarget(std::string_view header);

// Reads the file's header and checks it against `want`. Errors: the file's, readElfTarget's,
// "built for %s, this machine runs %s".
Status checkElfFile(const std::string &path, const ElfTarget &want = hostElfTarget());

} // namespace vantor::selfupdate
