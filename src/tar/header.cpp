/*
 * Turns an Entry into the 512-byte blocks of an archive and reads such a block back into an Entry.
 * encodeHeader puts what fits into the fixed fields, moves the rest into pax records, and lays out
 * both the extra header and the entry's own through block(). decodeHeader goes the other way and
 * verifies the checksum before it uses a field. Nothing is kept between calls, so a decoded block
 * shows just its own fields; values from pax records are not merged here.
 */
#include "tar/header.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace vantor::tar {

namespace {

// Field offsets and sizes of a ustar header block.
constexpr std::size_t kName = 0, kNameSize = 100;
constexpr std::size_t kMode = 100;
constexpr std::size_t kUid = 108;
constexpr std::size_t kGid = 116;
constexpr std::size_t kSize = 124, kSizeSize = 12;
constexpr std::size_t kMtime = 136;
constexpr std::size_t kChecksum = 148, kChecksumSize = 8;
constexpr std::size_t kTypeFlag = 156;
constexpr std::size_t kLinkName = 157, kLinkNameSize = 100;
constexpr std::size_t kMagic = 257, kMagicSize = 6;
constexpr std::size_t kPrefix = 345, kPrefixSize = 155;

// The largest value an 11-digit octal field holds (sizes up to 8 GiB - 1).
constexpr std::uint64_t kMaxOctal11 = 077777777777ULL;

// Nothing is bounds-checked: the caller passes a value that fits its field. One that fills the
// field leaves no NUL after it, which textField accepts.
void put(std::string &block, std::size_t offset, std::string_view value) {
  std::copy(value.begin(), value.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
}

// `digits` octal digits and a NUL.
void putOctal(std::string &block, std::size_t offset, int digits, std::uint64_t value) {
  // The closing NUL is not written here; it is there because block() starts from zero bytes.
  put(block, offset, fmt::format("{:0{}o}", value, digits));
}

// The eight checksum bytes count as spaces whatever they hold, so block() gets the same sum before
// the field is filled as checksumMatches does afterwards. The sum stays below 512 * 255 = 130560,
// octal 377000, so six digits are enough.
unsigned checksumOf(std::string_view block) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    const bool inField = i >= kChecksum && i < kChecksum + kChecksumSize;
    sum += inField ? static_cast<unsigned>(' ') : static_cast<unsigned char>(block[i]);
  }
  return sum;
}

// The historic variant that summed signed bytes; some old writers used it.
int signedChecksumOf(std::string_view block) {
  int sum = 0;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    const bool inField = i >= kChecksum && i < kChecksum + kChecksumSize;
    sum += inField ? ' ' : static_cast<signed char>(block[i]);
  }
  return sum;
}

// Splits a name too long for the name field at a slash, so that the part before it fits the
// prefix field and the rest the name field; none when no slash allows that.
std::optional<std::pair<std::string_view, std::string_view>> splitName(std::string_view name) {
  // 155 + 1 + 100 = 256 bytes is the limit; the slash at the split is not stored.
  if (name.size() > kPrefixSize + 1 + kNameSize) return std::nullopt;
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    const std::string_view prefix = name.substr(0, slash);
    const std::string_view rest = name.substr(slash + 1);
    // The first slash that fits wins. In a 120-byte name with slashes at 10 and 40, the first
    // leaves 109 bytes, too many, and the second leaves 79. An empty rest is refused, so a
    // directory's trailing slash is not a split point.
    if (prefix.size() <= kPrefixSize && !rest.empty() && rest.size() <= kNameSize) {
      return std::pair{prefix, rest};
    }
  }
  return std::nullopt;
}

// One "LENGTH key=value\n" record; LENGTH counts the whole record, its own digits included.
std::string paxRecord(std::string_view key, std::string_view value) {
  const std::size_t body = 1 + key.size() + 1 + value.size() + 1; // " key=value\n"
  std::size_t length = body + 1;
  // The digits of LENGTH are part of what it counts, so the value is searched upwards. "path" with
  // a 101-byte value has a body of 108: 109 and 110 fail because 3 + 108 is 111, and 111 matches.
  while (std::to_string(length).size() + body != length)
    ++length;
  return fmt::format("{} {}={}\n", length, key, value);
}

char typeFlagOf(const Entry &entry) {
  switch (entry.type) {
  case EntryType::File:
    return '0';
  case EntryType::Directory:
    return '5';
  case EntryType::Symlink:
    return '2';
  case EntryType::HardLink:
    return '1';
  case EntryType::Other:
    break;
  }
  // Other covers several kinds, so the raw byte is passed on and a decoded device keeps its kind.
  return entry.typeFlag;
}

// The names must already be cut to their fields. Size and type flag are separate parameters
// because encodeHeader passes a size of 0 when a pax record holds the real one, and 'x' for the
// extended header.
std::string block(std::string_view name, std::string_view prefix, const Entry &entry,
                  std::uint64_t sizeField, std::string_view linkName, char typeFlag) {
  std::string out(kBlockSize, '\0');
  put(out, kName, name);
  putOctal(out, kMode, 7, entry.mode & 07777);
  putOctal(out, kUid, 7, 0);
  putOctal(out, kGid, 7, 0);
  putOctal(out, kSize, 11, sizeField);
  // The octal field has no sign, so times before 1970 are stored as 0.
  putOctal(out, kMtime, 11, static_cast<std::uint64_t>(std::max<std::int64_t>(entry.mtime, 0)));
  out[kTypeFlag] = typeFlag;
  put(out, kLinkName, linkName);
  // The length is given because the literal contains a NUL, at which a plain string_view would
  // stop. It is in two parts because "\000" would be read as a single character.
  put(out, kMagic,
      std::string_view("ustar\0"
                       "00",
                       8));
  put(out, kPrefix, prefix);
  // The sum covers the other fields, so they must all be in place by now.
  put(out, kChecksum, fmt::format("{:06o}", checksumOf(out)));
  out[kChecksum + 6] = '\0';
  out[kChecksum + 7] = ' ';
  return out;
}

// The name stored in a pax header's own name field (informative only).
std::string paxHeaderName(std::string_view name) {
  std::string_view leaf = name;
  // Without this, "a/b/" would give an empty leaf instead of "b".
  while (!leaf.empty() && leaf.back() == '/')
    leaf.remove_suffix(1);
  if (const auto slash = leaf.rfind('/'); slash != std::string_view::npos) {
    leaf.remove_prefix(slash + 1);
  }
  // "PaxHeader/" takes 10 bytes, so the result is at most 100 and fits the name field.
  return "PaxHeader/" + std::string(leaf.substr(0, kNameSize - 10));
}

} // namespace

std::size_t paddingAfter(std::uint64_t size) {
  // The outer remainder turns a full block into none: 513 bytes need 511 more, 512 need 0.
  return static_cast<std::size_t>((kBlockSize - size % kBlockSize) % kBlockSize);
}

std::string encodeHeader(const Entry &entry) {
  std::string records;
  std::string_view name = entry.name;
  std::string_view prefix;
  if (name.size() > kNameSize) {
    if (auto split = splitName(entry.name)) {
      prefix = split->first;
      name = split->second;
    } else {
      records += paxRecord("path", entry.name);
      // The cut name only fills the field; Reader replaces it with the record's path.
      name = std::string_view(entry.name).substr(0, kNameSize);
    }
  }
  std::string_view linkName = entry.linkName;
  if (linkName.size() > kLinkNameSize) {
    records += paxRecord("linkpath", entry.linkName);
    linkName = linkName.substr(0, kLinkNameSize);
  }
  std::uint64_t sizeField = entry.size;
  // A size of 8 GiB is one too large for the field: it goes into a record as 8589934592 and the
  // field holds 0.
  if (entry.size > kMaxOctal11) {
    records += paxRecord("size", std::to_string(entry.size));
    sizeField = 0;
  }
  std::string out;
  if (!records.empty()) {
    Entry pax;
    pax.mode = 0644;
    pax.mtime = entry.mtime;
    out += block(paxHeaderName(entry.name), "", pax, records.size(), "", 'x');
    out += records;
    // The entry's own header must start on a block boundary.
    out.append(paddingAfter(records.size()), '\0');
  }
  out += block(name, prefix, entry, sizeField, linkName, typeFlagOf(entry));
  return out;
}

std::string endOfArchive() {
  return std::string(2 * kBlockSize, '\0');
}

Result<std::uint64_t> parseNumber(std::string_view field) {
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80) != 0) {
    // Only 0x80 is accepted, so the value lies wholly in the bytes that follow; 0xFF would begin a
    // negative number.
    if (static_cast<unsigned char>(field[0]) != 0x80) {
      return fail("negative or oversized number in a tar header");
    }
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < field.size(); ++i) {
      // Tested before the shift, which would otherwise push the top eight bits out unnoticed.
      if (value > (UINT64_MAX >> 8)) return fail("oversized number in a tar header");
      value = (value << 8) | static_cast<unsigned char>(field[i]);
    }
    return value;
  }
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ')
    ++i;
  // A field that is empty, blank or all NUL stays 0. "0000644" gives 6 * 64 + 4 * 8 + 4 = 420.
  std::uint64_t value = 0;
  for (; i < field.size() && field[i] != ' ' && field[i] != '\0'; ++i) {
    if (field[i] < '0' || field[i] > '7') return fail("bad number in a tar header");
    if (value > (UINT64_MAX >> 3)) return fail("oversized number in a tar header");
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
  }
  return value;
}

namespace {

// A NUL-terminated text field.
std::string textField(std::string_view block, std::size_t offset, std::size_t size) {
  std::string_view field = block.substr(offset, size);
  // Without a NUL, find returns npos and the whole field is taken.
  return std::string(field.substr(0, field.find('\0')));
}

EntryType typeOf(char flag) {
  switch (flag) {
  case '0':
  case '\0':
  case '7':
    return EntryType::File;
  case '5':
    return EntryType::Directory;
  case '2':
    return EntryType::Symlink;
  case '1':
    return EntryType::HardLink;
  // This includes 'x', 'g', 'L' and 'K', which Reader recognises by the raw type flag.
  default:
    return EntryType::Other;
  }
}

} // namespace

Result<Entry> decodeHeader(std::string_view block) {
  // This also proves that the block has 512 bytes, so the offsets below are in range. An all-zero
  // block fails here (sum 256, stored 0), so Reader looks for end blocks first.
  if (!checksumMatches(block)) return fail("not a tar archive (header checksum mismatch)");
  Entry entry;
  entry.name = textField(block, kName, kNameSize);
  // Only POSIX ustar has a prefix field; GNU's own format keeps other data there.
  if (block.substr(kMagic, kMagicSize) == std::string_view("ustar\0", kMagicSize)) {
    const std::string prefix = textField(block, kPrefix, kPrefixSize);
    if (!prefix.empty()) entry.name = prefix + "/" + entry.name;
  }
  entry.typeFlag = block[kTypeFlag];
  entry.type = typeOf(entry.typeFlag);
  entry.linkName = textField(block, kLinkName, kLinkNameSize);
  VANTOR_TRY_ASSIGN(const std::uint64_t mode, parseNumber(block.substr(kMode, 8)));
  VANTOR_TRY_ASSIGN(entry.size, parseNumber(block.substr(kSize, kSizeSize)));
  VANTOR_TRY_ASSIGN(const std::uint64_t mtime, parseNumber(block.substr(kMtime, 12)));
  entry.mode = static_cast<std::uint32_t>(mode & 07777);
  // A base-256 time can exceed the signed range and is capped.
  entry.mtime = static_cast<std::int64_t>(std::min<std::uint64_t>(mtime, INT64_MAX));
  return entry;
}

bool checksumMatches(std::string_view block) {
  if (block.size() != kBlockSize) return false;
  auto stored = parseNumber(block.substr(kChecksum, kChecksumSize));
  if (!stored) return false;
  // The two sums differ only when the block holds bytes of 0x80 or more, as in a non-ASCII name.
  return *stored == checksumOf(block) ||
         static_cast<std::int64_t>(*stored) == signedChecksumOf(block);
}

} // namespace vantor::tar
