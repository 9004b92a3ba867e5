// The entries of a long list written one at a time, in the bytes that writeJSON/encodeJSON and
// writeYAML give the same list whole: for printing a list as its pages arrive.
#pragma once

#include "apitypes/json_codec.h"
#include "apitypes/json_record_writer.h"

#include <string>

namespace vantor::apitypes {

// Appends `value` (a record or any value encodeJSON takes) as encodeJSON writes it nested
// `depth` levels deep; the separator and line break before it are the caller's.
template <class T>
void appendJSONListEntry(std::string &out, const T &value, int indent, int depth) {
  detail::appendValue(out, value, indent, depth);
}

// Appends `item` as one entry ("- ...", through its line break) of a block list nested `depth`
// levels deep, as writeYAML writes the entries of such a list.
void appendYAMLListEntry(std::string &out, const Json &item, int depth);

} // namespace vantor::apitypes
