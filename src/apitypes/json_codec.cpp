#include "apitypes/json_codec.h"

#include "base/json_depth.h"

namespace vantor::apitypes {

Error jsonSyntaxError(std::string_view text) {
  if (Status shallow = checkJsonDepth(text); !shallow) return shallow.error();
  try {
    [[maybe_unused]] Json ignored = Json::parse(text);
  } catch (const Json::exception &e) {
    // A parse error, or a number too large for a double (out_of_range.406).
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto close = what.find("] ");
        what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what.erase(0, close + 2);
    return Error("invalid JSON: " + what);
  }
  return Error("invalid JSON");
}

} // namespace vantor::apitypes
