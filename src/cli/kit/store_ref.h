// STORE:PATH references to a place in one of the tenant's model stores.
#pragma once

#include "apitypes/object_refs.h"
#include "base/error.h"

#include <string_view>

namespace vantor::cli {

// Splits at the first ":"; both sides must be non-empty.
Result<apitypes::StoreRef> splitStoreRef(std::string_view value);

} // namespace vantor::cli
