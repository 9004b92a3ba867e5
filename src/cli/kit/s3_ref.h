// Object references as users type them: S3 objects as bucket/key (model-store paths as
// STORE:PATH are in store_ref.h).
#pragma once

#include "apitypes/object_refs.h"
#include "base/error.h"
#include "cli/kit/store_ref.h"

#include <fmt/format.h>

#include <string_view>

namespace vantor::cli {

// "bucket/key" or "s3://bucket/key" (lower-case scheme only), split at the first "/"; both parts
// must be non-empty. `endpoint` (possibly empty) is kept with the reference.
// Error: "want bucket/key, got %q" with the value after the scheme.
Result<apitypes::S3Ref> splitS3(std::string_view value, std::string_view endpoint);

// The reference a flag gave, or its error as "<flag>: <cause>" with the cause kept attached.
template <class T> Result<T> forFlag(std::string_view flag, Result<T> value) {
  if (!value)
    return fail(Error::wrap(fmt::format("{}: {}", flag, value.error().message()), value.error()));
  return value;
}

} // namespace vantor::cli
