// One page of a ListObjectsV2 reply.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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

// Follows the continuation tokens of one listing, page after page, and refuses the replies
// that would make it endless: a truncated page without a token, or a token seen before.
class ListContinuation {
public:
  // The token to ask for the next page with, or none when `page` was the last. Errors (to be
  // prefixed with who sent the page): "says the listing goes on but gives no continuation
  // token", "repeats a continuation token - the listing would never end".
  Result<std::optional<std::string>> next(const ListPage &page);

private:
  std::unordered_set<std::string> seen_;
};

} // namespace vantor::s3sync
