// One page of a ListObjectsV2 reply.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::s3sync {

// One listed object.
struct Object {
  std::string key;
  std::int64_t size = 0;
  std::string etag; // without its surrounding double quotes
  bool operator==(const Object &) const = default;
};

struct ListPage {
  std::vector<Object> objects; // in the reply's order
  bool isTruncated = false;
  std::string nextContinuationToken;
};

// Reads the elements IsTruncated, NextContinuationToken and the repeated Contents (Key, Size,
// ETag) below the root element. Fails with the XML parser's reason, or when IsTruncated is not
// a boolean or a Size not a whole number.
Result<ListPage> parseListPage(std::string_view xml);

} // namespace vantor::s3sync
