// Reading a collection page by page: one page with the caller's limit and cursor, or every page
// by following the server's cursors. Used by the client's own sources only.
#pragma once

#include "apitypes/page.h"
#include "base/text.h"
#include "client/page.h"
#include "client/typed_call.h"

#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::client {

// The page size of a walk over every page.
inline constexpr int kListAllPageSize = 100;

// One page of the collection at `path` (which may already carry a query).
template <class T>
Result<apitypes::Page<T>> listPage(const Context &ctx, const Client &client, std::string_view path,
                                   const ListOptions &options) {
  return call<apitypes::Page<T>>(client, ctx, "GET", withQuery(path, options.query()));
}

// Every item of the collection at `path`, pages of 100 until a page has no next cursor (the
// server's hasMore is not consulted). A cursor handed out twice would loop forever, so it ends
// the walk with an error; any failed page fails the whole walk.
template <class T>
Result<std::vector<T>> listAll(const Context &ctx, const Client &client, std::string_view path,
                               const QueryValues &filters = {}) {
  std::vector<T> items;
  std::set<std::string> seenCursors;
  ListOptions options{.limit = kListAllPageSize, .cursor = {}, .filters = filters};
  for (;;) {
    VANTOR_TRY_ASSIGN(apitypes::Page<T> page, listPage<T>(ctx, client, path, options));
    items.insert(items.end(), std::make_move_iterator(page.items.begin()),
                 std::make_move_iterator(page.items.end()));
    if (page.nextCursor.empty()) return items;
    if (!seenCursors.insert(page.nextCursor).second) {
      return failf("listing {}: the server repeated cursor {}", path, text::quote(page.nextCursor));
    }
    options.cursor = std::move(page.nextCursor);
  }
}

} // namespace vantor::client
