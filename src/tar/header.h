// The tar format's header blocks (POSIX ustar, with pax extended headers for what ustar cannot
// hold, and GNU long names when reading): what one archive entry says about itself.
#pragma once

#include "base/error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::tar {

inline constexpr std::size_t kBlockSize = 512;

enum class EntryType { File, Directory, Symlink, HardLink, Other };

struct Entry {
  std::string name; // slash-separated, as stored
  EntryType type = EntryType::File;
  char typeFlag = '0';  // the raw type byte (tells the kinds of Other apart)
  std::string linkName; // Symlink: the target; HardLink: the earlier entry's name
  std::uint64_t size = 0;
  std::uint32_t mode = 0; // permission bits
  std::int64_t mtime = 0; // seconds since the epoch
};

// The zero bytes that fill data of `size` bytes up to a whole block.
std::size_t paddingAfter(std::uint64_t size);

// The header block of `entry`, preceded by a pax extended header when its name, link name or
// size do not fit the ustar fields. Owner and group are written as 0 (root) without names.
std::string encodeHeader(const Entry &entry);

// Two zero blocks: the end of an archive.
std::string endOfArchive();

// The entry a header block describes: the name joined with the ustar prefix, the type from the
// type byte (regular files also from '\0' and '7'). Error when the checksum does not match.
Result<Entry> decodeHeader(std::string_view block);

// A number field: octal digits (leading spaces allowed, ended by a space or NUL), or the
// base-256 form that GNU tar uses for large values (first byte with the high bit set).
Result<std::uint64_t> parseNumber(std::string_view field);

// Whether the checksum of a header block matches its content.
bool checksumMatches(std::string_view block);

} // namespace vantor::tar
