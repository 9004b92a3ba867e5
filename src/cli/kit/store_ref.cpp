/*
 * Cuts a store argument at its first colon, so "a:b:c" gives store "a" and path "b:c", while ":b"
 * and "a:" are refused.
 */
#include "cli/kit/store_ref.h"

#include "base/text.h"

#include <string>

namespace vantor::cli {

Result<apitypes::StoreRef> splitStoreRef(std::string_view value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == value.size())
    return failf("want STORE:PATH, got {}", text::quote(value));
  return apitypes::StoreRef{std::string(value.substr(0, colon)),
                            std::string(value.substr(colon + 1))};
}

} // namespace vantor::cli
