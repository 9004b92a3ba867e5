/*
 * Parses an archive that arrives in pieces of any size and hands its entries to the sink as begin,
 * data and end. feed lets step consume the bytes state by state: a header block is collected in
 * pending_, file data is streamed on without being stored, and padding is dropped. Long names and
 * pax records are collected too and held until the next ordinary header, which they amend. finish
 * belongs after the last feed, as only it can tell a complete archive from a cut one.
 */
#include "tar/reader.h"

#include <algorithm>
#include <charconv>

namespace vantor::tar {

namespace {

// Meta data (long names, pax records) is kept in memory; no honest archive comes near this.
constexpr std::uint64_t kMaxMetaSize = 1 << 20;

bool allZero(std::string_view block) {
  return std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; });
}

// Entries whose size field announces no data of their own.
bool carriesNoData(char typeFlag) {
  // '3', '4' and '6' are character devices, block devices and FIFOs, which decodeHeader reports as
  // Other.
  return typeFlag == '1' || typeFlag == '2' || typeFlag == '3' || typeFlag == '4' ||
         typeFlag == '5' || typeFlag == '6';
}

std::string withoutTrailingNuls(std::string_view text) {
  while (!text.empty() && text.back() == '\0')
    text.remove_suffix(1);
  return std::string(text);
}

} // namespace

Status Reader::feed(std::string_view bytes) {
  // The first error is final: a failed step may leave the state and the sink halfway through an
  // entry, so later calls just repeat it.
  if (failed_) return fail(*failed_);
  // Bytes after the second zero block are ignored.
  while (!bytes.empty() && state_ != State::Ended) {
    if (auto status = step(bytes); !status) {
      failed_ = status.error();
      return status;
    }
  }
  return {};
}

Status Reader::finish() {
  if (failed_) return fail(*failed_);
  // One end block, or none after complete entries, is accepted as the end (some writers stop
  // short); a cut inside an entry is not.
  if (state_ == State::Ended || (state_ == State::Header && pending_.empty() && !inEntry_)) {
    return {};
  }
  return fail("the archive ended in the middle of an entry");
}

Status Reader::step(std::string_view &bytes) {
  switch (state_) {
  case State::Header: {
    const std::size_t take = std::min(kBlockSize - pending_.size(), bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (pending_.size() < kBlockSize) return {};
    // The block is moved out and pending_ emptied first, because a meta header makes the next
    // steps append its content to pending_.
    const std::string block = std::move(pending_);
    pending_.clear();
    return takeHeader(block);
  }
  case State::Data: {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
    remaining_ -= take;
    const std::string_view piece = bytes.substr(0, take);
    bytes.remove_prefix(take);
    if (!piece.empty()) VANTOR_TRY(sink_.data(piece));
    if (remaining_ > 0) return {};
    return finishData();
  }
  case State::Padding: {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
    remaining_ -= take;
    bytes.remove_prefix(take);
    if (remaining_ == 0) state_ = State::Header;
    return {};
  }
  case State::Meta: {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
    pending_.append(bytes.substr(0, take));
    remaining_ -= take;
    bytes.remove_prefix(take);
    if (remaining_ > 0) return {};
    return finishMeta();
  }
  case State::Ended:
    break;
  }
  return {};
}

Status Reader::finishData() {
  inEntry_ = false;
  VANTOR_TRY(sink_.end());
  // dataSize_ is needed because remaining_ has counted down to 0. After 700 bytes of data, 324
  // bytes of padding follow.
  remaining_ = paddingAfter(dataSize_);
  state_ = remaining_ > 0 ? State::Padding : State::Header;
  return {};
}

Status Reader::takeHeader(std::string_view block) {
  if (allZero(block)) {
    // inEntry_ is still set here when a long name or pax header was read but its entry never came.
    if (inEntry_) return fail("the archive ended in the middle of an entry");
    if (++zeroBlocks_ == 2) state_ = State::Ended;
    return {};
  }
  // Only two zero blocks in a row end the archive.
  zeroBlocks_ = 0;
  VANTOR_TRY_ASSIGN(Entry entry, decodeHeader(block));
  const char flag = entry.typeFlag;
  if (flag == 'x' || flag == 'g' || flag == 'L' || flag == 'K') {
    if (entry.size > kMaxMetaSize) return fail("oversized extended header in the archive");
    inEntry_ = true;
    metaType_ = flag;
    metaSize_ = entry.size;
    remaining_ = entry.size;
    state_ = State::Meta;
    if (remaining_ == 0) return finishMeta();
    return {};
  }
  // Values held from 'L', 'K' or 'x' headers win over the block's own fields and are then cleared,
  // so they apply to one entry only. If both 'L' and a pax path came, the later one counts.
  if (!longName_.empty()) entry.name = std::move(longName_);
  if (!longLink_.empty()) entry.linkName = std::move(longLink_);
  if (paxSize_) entry.size = *paxSize_;
  longName_.clear();
  longLink_.clear();
  paxSize_.reset();
  // This comes after the pax size so that a record cannot give a link data either; the headers
  // that follow would be swallowed as its content.
  if (carriesNoData(flag)) entry.size = 0;
  inEntry_ = true;
  dataSize_ = entry.size;
  VANTOR_TRY(sink_.begin(entry));
  remaining_ = entry.size;
  state_ = State::Data;
  // An empty entry ends at once. Waiting for the next step would leave it open if no more bytes
  // came, and finish would report a cut archive.
  if (remaining_ == 0) return finishData();
  return {};
}

Status Reader::finishMeta() {
  std::string content = std::move(pending_);
  pending_.clear();
  remaining_ = paddingAfter(metaSize_);
  state_ = remaining_ > 0 ? State::Padding : State::Header;
  switch (metaType_) {
  case 'L':
    // GNU tar counts a closing NUL in the size of a long name.
    longName_ = withoutTrailingNuls(content);
    break;
  case 'K':
    longLink_ = withoutTrailingNuls(content);
    break;
  case 'x':
    return applyPax(content);
  default: // 'g': settings for the whole archive, none of which matter here
    break;
  }
  return {};
}

// Records "LENGTH key=value\n"; LENGTH counts the whole record.
Status Reader::applyPax(std::string_view records) {
  while (!records.empty()) {
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(records.data(), records.data() + records.size(), length);
    const auto digits = static_cast<std::size_t>(end - records.data());
    // The order matters: the length is checked before it is used as an index. Requiring more than
    // digits + 1 also keeps the subtraction below from wrapping around.
    if (ec != std::errc() || digits == 0 || length <= digits + 1 || length > records.size() ||
        records[digits] != ' ' || records[length - 1] != '\n') {
      return fail("malformed pax header in the archive");
    }
    // For "12 path=abc\n", digits is 2 and the record is the 8 bytes "path=abc".
    const std::string_view record = records.substr(digits + 1, length - digits - 2);
    records.remove_prefix(length);
    // The first '=' separates, so a value may contain more of them.
    const auto equals = record.find('=');
    if (equals == std::string_view::npos) return fail("malformed pax header in the archive");
    const std::string_view key = record.substr(0, equals);
    const std::string_view value = record.substr(equals + 1);
    if (key == "path") {
      longName_ = std::string(value);
    } else if (key == "linkpath") {
      longLink_ = std::string(value);
    } else if (key == "size") {
      std::uint64_t size = 0;
      const auto [sizeEnd, sizeEc] =
          std::from_chars(value.data(), value.data() + value.size(), size);
      // The whole value must be a number: "12x" stops early and an empty value fails.
      if (sizeEc != std::errc() || sizeEnd != value.data() + value.size()) {
        return fail("malformed pax size in the archive");
      }
      paxSize_ = size;
    }
  }
  // Records with other keys, such as mtime, are passed over, so the header's own field stands.
  return {};
}

} // namespace vantor::tar
