// JSON replies and files into records, strict and lenient. The text reader decodes straight
// into the record; the document path (parse, then fromJson) must reach the same outcome, so a
// disagreement between the two is a finding too.
#include "apitypes/domain.h"
#include "apitypes/json_codec.h"
#include "apitypes/json_reader.h"
#include "apitypes/placement.h"
#include "apitypes/training.h"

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
  if (size < 1) return 0;
  const bool strict = data[0] & 1;
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  switch ((data[0] >> 1) % 3) {
  case 0:
    decodeBothWays<vantor::apitypes::Placement>(text, strict);
    break;
  case 1:
    decodeBothWays<vantor::apitypes::TrainingJob>(text, strict);
    break;
  default:
    decodeBothWays<vantor::apitypes::Domain>(text, strict);
    break;
  }
  return 0;
}
