// JSON replies and files into records, strict and lenient. The text reader decodes straight
// into the record; the document path (parse, then fromJson) must reach the same outcome, so a
// disagreement between the two is a finding too.
#include "apitypes/json_codec.h"
#include "apitypes/json_reader.h"
#include "record_kinds.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

template <class T> void decodeBothWays(std::string_view text, bool strict) {
  vantor::apitypes::DecodeOptions options;
  options.strict = strict;
  T direct;
  const auto directStatus = vantor::apitypes::decodeJSON(text, direct, options);

  // The syntax check first: the DOM parser alone stops at a NUL byte and takes what came before.
  T viaDocument;
  auto document = vantor::apitypes::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  const bool documentOk =
      vantor::apitypes::checkJsonSyntax(text).has_value() && !document.is_discarded() &&
      vantor::apitypes::fromJson(document, viaDocument, "", options).has_value();
  if (directStatus.has_value() != documentOk) {
    std::fprintf(stderr, "decodeJSON %s, the document path %s\n",
                 directStatus ? "accepted" : directStatus.error().message().c_str(),
                 documentOk ? "accepted" : "refused");
    std::abort();
  }
  if (documentOk && vantor::apitypes::toJson(direct) != vantor::apitypes::toJson(viaDocument)) {
    std::fprintf(stderr, "the two paths decoded different records\n");
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  decodeAsPickedRecord(data, size, [](auto record, std::string_view text, bool strict) {
    decodeBothWays<decltype(record)>(text, strict);
  });
  return 0;
}
