// Reading a collection page by page: one page with the caller's limit and cursor, or every page
// by following the server's cursors. Used by the client's own sources only.
#pragma once

#include "apitypes/page.h"
#include "base/text.h"
#include "client/page.h"
#include "client/page_walks.h"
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

// Hands every item of the collection at `path` to `sink`, page by page as each arrives: pages
// of 100 until a page has no next cursor (the server's hasMore is not consulted). A cursor
// handed out twice would loop forever, so it ends the walk with an error; any failed page, or
// an error of the sink, ends the walk with it.
template <class T>
Status eachPage(const Context &ctx, const Client &client, std::string_view path,
                const QueryValues &filters, const PageSink<T> &sink) {
  std::set<std::string> seenCursors;
  ListOptions options{.limit = kListAllPageSize, .cursor = {}, .filters = filters};
  for (;;) {
    VANTOR_TRY_ASSIGN(apitypes::Page<T> page, listPage<T>(ctx, client, path, options));
    VANTOR_TRY(sink(std::move(page.items)));
    if (page.nextCursor.empty()) return {};
    if (!seenCursors.insert(page.nextCursor).second) {
      return failf("listing {}: the server repeated cursor {}", path, text::quote(page.nextCursor));
    }
    options.cursor = std::move(page.nextCursor);
  }
}

// Every item of the collection at `path`, read as eachPage reads it.
template <class T>
Result<std::vector<T>> listAll(const Context &ctx, const Client &client, std::string_view path,
                               const QueryValues &filters = {}) {
  std::vector<T> items;
  VANTOR_TRY(eachPage<T>(ctx, client, path, filters, [&items](std::vector<T> &&page) -> Status {
    items.insert(items.end(), std::make_move_iterator(page.begin()),
                 std::make_move_iterator(page.end()));
    return {};
  }));
  return items;
}

} // namespace vantor::client
