// Where values stand in JSON text, for showing a value exactly as the peer wrote it (its white
// space and escapes) rather than as a document writes it again.
#pragma once

#include "base/error.h"

#include <string_view>
#include <vector>

namespace vantor::apitypes {

// The text of the member `member` of every object in the array that the member `array` of the
// top-level object holds, in order: `{"items": [{"diff": {"a":  1}}, {}]}` gives `{"a":  1}` and
// an empty text. Of members given twice the last counts, as when the document is decoded. The
// texts point into `document`. Fails on text that is not such a document.
Result<std::vector<std::string_view>>
memberTextsOfItems(std::string_view document, std::string_view array, std::string_view member);

} // namespace vantor::apitypes
