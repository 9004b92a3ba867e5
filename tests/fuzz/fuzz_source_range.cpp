// Access allowlist entries: one line each. A normalised entry is a fixed point.
#include "apitypes/source_ranges.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> entries;
  // With <= a trailing newline yields a last, empty entry: "a\n" gives "a" and "". The loop then
  // ends because start is one past the size.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    entries.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string &entry : entries) {
    auto once = vantor::apitypes::normalizeSourceRange(entry);
    // Refused entries are no finding; they still reach the list call below.
    if (!once) continue;
    auto twice = vantor::apitypes::normalizeSourceRange(*once);
    // The normal form must itself be accepted and come back unchanged, so a refusal the second
    // time is a finding too.
    if (!twice || *twice != *once) {
      std::fprintf(stderr, "%s normalised to %s, then to %s\n", entry.c_str(), once->c_str(),
                   twice ? twice->c_str() : twice.error().message().c_str());
      std::abort();
    }
  }
  (void)vantor::apitypes::normalizeSourceRanges(entries);
  return 0;
}
