/*
 * Splits a typed S3 object name into its bucket and key.
 */
#include "cli/kit/s3_ref.h"

#include "base/text.h"

namespace vantor::cli {

Result<apitypes::S3Ref> splitS3(std::string_view value, std::string_view endpoint) {
  constexpr std::string_view scheme = "s3://";
  if (value.starts_with(scheme)) value.remove_prefix(scheme.size());
  const auto slash = value.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == value.size())
    return failf("want bucket/key, got {}", text::quote(value));
  return apitypes::S3Ref{std::string(value.substr(0, slash)), std::string(value.substr(slash + 1)),
                         std::string(endpoint)};
}

} // namespace vantor::cli
