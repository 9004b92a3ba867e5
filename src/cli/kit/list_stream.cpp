/*
 * Writes the text around the entries of a streamed list: opening, separator and close. The three
 * calls must come in that order and with the same `json` value.
 */
#include "cli/kit/list_stream.h"

#include "apitypes/json_writer.h"

namespace vantor::cli::detail {

namespace {

// The record's indentation, as -o json writes it.
constexpr int kIndent = 2;

} // namespace

void openListRecord(std::string &out, bool json) {
  if (!json) {
    out += "items:\n";
    return;
  }
  out += '{';
  apitypes::detail::appendJSONNewline(out, kIndent, 1);
  apitypes::detail::appendJSONString(out, "items");
  out += ": [";
}

void beforeListEntry(std::string &out, bool json, bool first) {
  if (!json) return;
  // The comma goes before an entry, because the stream can't tell which entry is the last.
  if (!first) out += ',';
  apitypes::detail::appendJSONNewline(out, kIndent, 2);
}

void closeListRecord(std::string &out, bool json) {
  // A YAML list needs no closing text.
  if (!json) return;
  apitypes::detail::appendJSONNewline(out, kIndent, 1);
  out += ']';
  apitypes::detail::appendJSONNewline(out, kIndent, 0);
  out += "}\n";
}

} // namespace vantor::cli::detail
