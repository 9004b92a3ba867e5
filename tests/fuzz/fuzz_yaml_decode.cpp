// YAML files into records, strict and lenient; a decoded record is written out again.
#include "apitypes/domain.h"
#include "apitypes/json_codec.h"
#include "apitypes/placement.h"
#include "apitypes/training.h"
#include "apitypes/yaml_codec.h"
#include "apitypes/yaml_writer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

template <class T> void decode(std::string_view text, bool strict) {
  vantor::apitypes::DecodeOptions options;
  options.strict = strict;
  T record;
  if (vantor::apitypes::decodeYAML(text, record, options))
    (void)vantor::apitypes::writeYAML(vantor::apitypes::toJson(record));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const bool strict = data[0] & 1;
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  switch ((data[0] >> 1) % 3) {
  case 0:
    decode<vantor::apitypes::Placement>(text, strict);
    break;
  case 1:
    decode<vantor::apitypes::TrainingJob>(text, strict);
    break;
  default:
    decode<vantor::apitypes::Domain>(text, strict);
    break;
  }
  return 0;
}
