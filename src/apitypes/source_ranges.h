// Source ranges of the workspace access allowlist: every entry is kept as a canonical public
// CIDR prefix, so that lists compare, deduplicate and remove entries by plain text.
#pragma once

#include "base/error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::apitypes {

inline constexpr std::size_t kMaxSourceRanges = 64;

// "203.0.113.7" -> "203.0.113.7/32", "203.0.113.7/24" -> "203.0.113.0/24",
// "::ffff:203.0.113.0/120" -> "203.0.113.0/24". Refuses text that is neither an address nor a
// prefix, a prefix that covers everything, and any prefix that overlaps a private, loopback,
// link-local, multicast or otherwise reserved range (it would never match a caller).
Result<std::string> normalizeSourceRange(std::string_view input);

// Normalises every entry (the first error ends it), drops repeated prefixes keeping the first
// occurrence, and refuses more than kMaxSourceRanges. An empty list stays empty.
Result<std::vector<std::string>> normalizeSourceRanges(const std::vector<std::string> &ranges);

} // namespace vantor::apitypes
