/*
 * Keeps the fields in one flat vector that every lookup scans from the front, matching names
 * through equalFold. Order of arrival and duplicates therefore survive until set or remove drops
 * them.
 */
#include "http/headers.h"

#include <algorithm>

namespace vantor::http {

bool equalFold(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  // The size test comes first because std::equal reads as many bytes of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
         });
}

void Headers::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void Headers::set(std::string name, std::string value) {
  // Must precede the moves, which empty `name`. The new field goes to the end of the list, not to
  // the old one's place.
  remove(name);
  add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(fields_, [&](const Field &f) { return equalFold(f.first, name); });
}

std::string Headers::get(std::string_view name) const {
  for (const auto &[key, value] : fields_) {
    if (equalFold(key, name)) return value;
  }
  return {};
}

bool Headers::has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const Field &f) { return equalFold(f.first, name); });
}

} // namespace vantor::http
