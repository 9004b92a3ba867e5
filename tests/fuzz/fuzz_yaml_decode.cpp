// YAML files into records, strict and lenient; a decoded record is written out again.
#include "apitypes/json_codec.h"
#include "apitypes/yaml_codec.h"
#include "apitypes/yaml_writer.h"
#include "record_kinds.h"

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
  decodeAsPickedRecord(data, size, [](auto record, std::string_view text, bool strict) {
    decode<decltype(record)>(text, strict);
  });
  return 0;
}
