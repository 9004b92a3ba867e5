// Reads a tar archive as it arrives, piece by piece, and hands its entries to a sink: pax
// extended headers (path, linkpath, size) and GNU long names are applied to the entry they
// precede; global pax headers are skipped.
#pragma once

#include "base/error.h"
#include "tar/header.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::tar {

class EntrySink {
public:
  virtual ~EntrySink() = default;
  // A new entry; for a regular file its `size` bytes of data follow through `data`.
  virtual Status begin(const Entry &entry) = 0;
  virtual Status data(std::string_view bytes) = 0;
  // The entry's data is complete.
  virtual Status end() = 0;
};

class Reader {
public:
  explicit Reader(EntrySink &sink) : sink_(sink) {}

  // The next bytes of the archive. An error (a bad header, or one the sink returned) ends the
  // reading: every later call returns it again.
  Status feed(std::string_view bytes);
  // After the last byte: an error when the archive stopped inside an entry or before its end
  // marker.
  Status finish();

private:
  enum class State { Header, Data, Padding, Meta, Ended };

  Status step(std::string_view &bytes);
  Status takeHeader(std::string_view block);
  Status finishData();
  Status finishMeta();
  Status applyPax(std::string_view records);

  EntrySink &sink_;
  State state_ = State::Header;
  std::string pending_;         // a header block or meta data being collected
  std::uint64_t remaining_ = 0; // bytes of the current data, padding or meta data still due
  char metaType_ = 0;
  std::uint64_t metaSize_ = 0;
  std::uint64_t dataSize_ = 0;
  std::string longName_, longLink_; // from GNU 'L'/'K' or pax path/linkpath
  std::optional<std::uint64_t> paxSize_;
  int zeroBlocks_ = 0;
  bool inEntry_ = false;
  std::optional<Error> failed_;
};

} // namespace vantor::tar
