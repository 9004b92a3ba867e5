/*
 * Decides whether a file is an executable built for a given target. checkElfFile reads the first
 * bytes, readElfTarget turns them into an ElfTarget, and the result is compared with the wanted
 * one, by default that of this build. Fields are assembled byte by byte in the file's own order,
 * so headers of foreign targets are read correctly too.
 */
#include "selfupdate/elf_header.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace vantor::selfupdate {

namespace {

// The processor names of release listings (see platform.h) for the machines they cover.
std::string machineName(std::uint16_t machine) {
  switch (machine) {
  case EM_X86_64:
    return "amd64";
  case EM_AARCH64:
    return "arm64";
  case EM_386:
    return "386";
  case EM_ARM:
    return "arm";
  case EM_RISCV:
    // This machine number covers both 32-bit and 64-bit RISC-V; describe puts the word size in
    // front.
    return "riscv";
  case EM_PPC64:
    return "ppc64";
  case EM_S390:
    return "s390x";
  default:
    return fmt::format("machine {}", machine);
  }
}

// Chosen when compiling, so it names the processor this program was built for: a 32-bit build on a
// 64-bit kernel still expects 32-bit files.
constexpr std::uint16_t hostMachine() {
#if defined(__x86_64__)
  return EM_X86_64;
#elif defined(__aarch64__)
  return EM_AARCH64;
#elif defined(__i386__)
  return EM_386;
#elif defined(__arm__)
  return EM_ARM;
#elif defined(__riscv)
  return EM_RISCV;
#elif defined(__powerpc64__)
  return EM_PPC64;
#elif defined(__s390x__)
  return EM_S390;
#else
#error "unknown processor: name its ELF machine"
#endif
}

// The bytes 3E 00 give 62 when read as little-endian and 15872 as big-endian. The casts to
// unsigned char prevent sign extension of bytes above 7F. The caller must make sure that offset +
// 1 is inside bytes.
std::uint16_t read16(std::string_view bytes, std::size_t offset, bool littleEndian) {
  const auto lo = static_cast<unsigned char>(bytes[offset + (littleEndian ? 0 : 1)]);
  const auto hi = static_cast<unsigned char>(bytes[offset + (littleEndian ? 1 : 0)]);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

} // namespace

ElfTarget hostElfTarget() {
  return ElfTarget{static_cast<int>(sizeof(void *) * 8), __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                   hostMachine()};
}

std::string describe(const ElfTarget &target) {
  return fmt::format("{}-bit {}{}", target.wordBits, machineName(target.machine),
                     target.littleEndian ? "" : " (big-endian)");
}

Result<ElfTarget> readElfTarget(std::string_view header) {
  // The size test comes first so that memcmp stays within the data.
  if (header.size() < SELFMAG || std::memcmp(header.data(), ELFMAG, SELFMAG) != 0) {
    return fail("not an ELF file");
  }
  // EI_DATA is the higher of the two indexes read below, so this one test covers both.
  if (header.size() <= EI_DATA) return fail("its ELF header is cut short");
  ElfTarget target;
  std::size_t headerSize = 0;
  switch (header[EI_CLASS]) {
  case ELFCLASS32:
    target.wordBits = 32;
    headerSize = sizeof(Elf32_Ehdr);
    break;
  case ELFCLASS64:
    target.wordBits = 64;
    headerSize = sizeof(Elf64_Ehdr);
    break;
  default:
    return failf("unknown ELF class {}", static_cast<int>(header[EI_CLASS]));
  }
  switch (header[EI_DATA]) {
  case ELFDATA2LSB:
    target.littleEndian = true;
    break;
  case ELFDATA2MSB:
    target.littleEndian = false;
    break;
  default:
    return failf("unknown ELF byte order {}", static_cast<int>(header[EI_DATA]));
  }
  // A 32-bit header takes 52 bytes and a 64-bit one 64. This must precede the read16 calls, which
  // check no bounds.
  if (header.size() < headerSize) return fail("its ELF header is cut short");
  // e_type and e_machine follow the identification in both classes.
  const std::uint16_t type = read16(header, EI_NIDENT, target.littleEndian);
  // ET_DYN is accepted because position-independent executables carry that type.
  if (type != ET_EXEC && type != ET_DYN) return failf("not an executable (ELF type {})", type);
  target.machine = read16(header, EI_NIDENT + 2, target.littleEndian);
  return target;
}

Status checkElfFile(const std::string &path, const ElfTarget &want) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failf("open {}: {}", path, std::strerror(errno));
  // Sized for the larger of the two header layouts, so either class fits.
  char buffer[sizeof(Elf64_Ehdr)];
  std::size_t filled = 0;
  int readError = 0;
  // A read may return fewer bytes than asked for, so it repeats until the buffer is full or the
  // file ends. A short file is left for readElfTarget to judge.
  while (filled < sizeof(buffer)) {
    const ssize_t n = ::read(fd, buffer + filled, sizeof(buffer) - filled);
    if (n < 0 && errno == EINTR) continue;
    // Kept aside because close may change errno.
    if (n < 0) readError = errno;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (readError != 0) return failf("read {}: {}", path, std::strerror(readError));
  VANTOR_TRY_ASSIGN(const ElfTarget target, readElfTarget(std::string_view(buffer, filled)));
  if (target != want)
    return failf("built for {}, this machine runs {}", describe(target), describe(want));
  return {};
}

} // namespace vantor::selfupdate
