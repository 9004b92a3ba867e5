// JSON text from outside as a document (for the few callers that need the whole value rather
// than a record read straight from the text).
#pragma once

#include "apitypes/json_value.h"
#include "base/error.h"

#include <string_view>

namespace vantor::apitypes {

// Read by the pull reader, so that the document is refused with the reader's position and
// reason when the text is not JSON or nests deeper than JsonReader::kMaxDepth (no document built
// here is too deep to copy or print), and a wide or deep object costs time in proportion to its
// size.
Result<Json> parseJson(std::string_view text);

} // namespace vantor::apitypes
