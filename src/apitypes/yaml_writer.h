// YAML text in the program's output form: block style, nested levels indented by four spaces.
#pragma once

#include "apitypes/json_codec.h"

#include <string>

namespace vantor::apitypes {

// The document for `value`, ending with a newline. Empty maps and lists are written as {} and
// [], absent values as null, multi-line text as a literal block (|-), and every scalar that
// would read back as another type or as other text is double-quoted.
std::string writeYAML(const Json &value);

} // namespace vantor::apitypes
