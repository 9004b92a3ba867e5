// The operating system and processor of this build, spelled as release listings spell them
// (the `os` and `arch` of an artifact: linux, darwin, windows; amd64, arm64, ...).
#pragma once

#include <string_view>

namespace vantor::selfupdate {

constexpr std::string_view hostOS() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
#error "unknown operating system: name it as the release listing does"
#endif
}

constexpr std::string_view hostArch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return "ppc64le";
#elif defined(__s390x__)
  return "s390x";
#else
#error "unknown processor: name it as the release listing does"
#endif
}

} // namespace vantor::selfupdate
