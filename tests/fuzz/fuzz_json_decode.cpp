// JSON replies and files into records, strict and lenient. The text reader decodes straight
// into the record; the document path (parse, then fromJson) must reach the same outcome, so a
// disagreement between the two is a finding too, and so is a document that differs from the
// one the library's own parser builds. Inputs with deep-nesting markers (deep_json.h) run a
// second time expanded: both paths must refuse what is too deep, wherever it sits.
#include "apitypes/json_codec.h"
#include "apitypes/json_document.h"
#include "apitypes/json_reader.h"
#include "base/json_depth.h"
#include "deep_json.h"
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

  T viaDocument;
  const auto document = vantor::apitypes::parseJson(text);
  const bool documentOk =
      document.has_value() &&
      vantor::apitypes::fromJson(*document, viaDocument, "", options).has_value();
  // The library's parser is the reference for the document, behind the depth gate (it builds
  // too deep a document without a word). It stops at a NUL byte and takes what came before, so
  // it is asked only about text that the syntax check accepts.
  if (document.has_value() != vantor::apitypes::checkJsonSyntax(text).has_value()) {
    std::fprintf(stderr, "the document and the syntax check disagree\n");
    std::abort();
  }
  if (document && vantor::checkJsonDepth(text) &&
      vantor::apitypes::Json::parse(text, nullptr, /*allow_exceptions=*/false) != *document) {
    std::fprintf(stderr, "the document differs from the library's\n");
    std::abort();
  }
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
    if (hasDeepMarkers(text)) decodeBothWays<decltype(record)>(expandDeepMarkers(text), strict);
  });
  return 0;
}
