// The records the decoder harnesses read: the input's first byte picks the record type and
// strict or lenient decoding, the rest is the text.
#pragma once

#include "apitypes/domain.h"
#include "apitypes/placement.h"
#include "apitypes/training.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Calls `decode(record, text, strict)` with an empty record of the picked type.
template <class Decode>
void decodeAsPickedRecord(const std::uint8_t *data, std::size_t size, Decode decode) {
  if (size < 1) return;
  const bool strict = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  switch ((data[0] >> 1) % 3) {
  case 0:
    decode(vantor::apitypes::Placement{}, text, strict);
    break;
  case 1:
    decode(vantor::apitypes::TrainingJob{}, text, strict);
    break;
  default:
    decode(vantor::apitypes::Domain{}, text, strict);
    break;
  }
}
