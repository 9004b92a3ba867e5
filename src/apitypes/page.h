// One page of a collection: its items, the cursor of the next page and the server's hint.
#pragma once

#include "apitypes/fields.h"

#include <string>
#include <vector>

namespace vantor::apitypes {

template <class T> struct Page {
  std::vector<T> items; // always written; a missing or null list reads as empty
  std::string nextCursor;
  bool hasMore = false;
};

template <class T, class Visit> void forEachField(Page<T> &self, Visit &&visit) {
  visit(self.items, "items", kAlways);
  visit(self.nextCursor, "nextCursor", kOmitEmpty);
  visit(self.hasMore, "hasMore", kOmitEmpty);
}
template <class T, class Visit> void forEachField(const Page<T> &self, Visit &&visit) {
  visit(self.items, "items", kAlways);
  visit(self.nextCursor, "nextCursor", kOmitEmpty);
  visit(self.hasMore, "hasMore", kOmitEmpty);
}

} // namespace vantor::apitypes
