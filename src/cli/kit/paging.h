// One page of a list for scripts: --limit, --cursor and --all.
#pragma once

#include "apitypes/json_codec.h"
#include "base/context.h"
#include "base/error.h"
#include "cli/kit/list_stream.h"
#include "cli/kit/options.h"
#include "cli/kit/output.h"
#include "cli/kit/output_format.h"
#include "client/page_walks.h"
#include "cmdline/command.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vantor::cli {

struct PageFlags {
  std::int64_t limit = 0;
  std::string cursor;
  bool all = false;
};

// Registers --limit, --cursor and --all on a list command. The flags write into the returned
// record, which the command's action shares.
std::shared_ptr<PageFlags> addPageFlags(cmdline::Command &command);

// Whether the flags ask for one page; an error when they combine wrongly with each other or
// with the output format. A command without paging flags passes default PageFlags.
Result<bool> onePage(const PageFlags &flags, const OutputFormat &format);

// Fetches one page of a collection: (call context, limit, cursor) -> the list record.
using PageFetch =
    std::function<Result<apitypes::Json>(const Context &, int limit, const std::string &cursor)>;

namespace detail {
Result<bool> printPageJson(const OutputFormat &format, cmdline::CommandRun &run,
                           const PageFlags &flags, const PageFetch &fetch);
} // namespace detail

// When one page is wanted, fetches it with the command's call context and prints the list
// record (items, nextCursor, hasMore) structured on standard output; handled. Not handled when
// every page is wanted; handled with the error when the flags are wrong. `fetch` returns a
// Result of any record with a field list (or of apitypes::Json).
template <class Fetch>
Result<bool> printPage(const OutputFormat &format, cmdline::CommandRun &run, const PageFlags &flags,
                       Fetch &&fetch) {
  return detail::printPageJson(format, run, flags,
                               [&fetch](const Context &context, int limit,
                                        const std::string &cursor) -> Result<apitypes::Json> {
                                 auto page = fetch(context, limit, cursor);
                                 if (!page) return std::unexpected(page.error());
                                 return apitypes::toJson(*page);
                               });
}

// What a list command does: the page the flags ask for (see printPage) or else every item, from
// `eachPage` (call context, client::PageSink of the items -> Status), printed structured into
// a `List` record for -o json|yaml (entry by entry as the pages arrive, unless --jq needs the
// whole document) or, for people, handed to `render` (the items -> Status).
template <class List, class FetchPage, class EachPage, class Render>
Status printList(const OutputFormat &format, cmdline::CommandRun &run, const PageFlags &flags,
                 FetchPage &&fetchPage, EachPage &&eachPage, Render &&render) {
  using Item = typename decltype(List::items)::value_type;
  VANTOR_TRY_ASSIGN(const bool paged, printPage(format, run, flags, fetchPage));
  if (paged) return {};
  if (streamsList<List>(format)) {
    ListStream<List> stream(format, run.out);
    VANTOR_TRY(
        eachPage(cmdContext(run), client::PageSink<Item>([&stream](std::vector<Item> &&items) {
                   return stream.add(items);
                 })));
    return stream.finish();
  }
  List list;
  VANTOR_TRY(eachPage(cmdContext(run), client::PageSink<Item>([&list](std::vector<Item> &&items) {
                        list.items.insert(list.items.end(), std::make_move_iterator(items.begin()),
                                          std::make_move_iterator(items.end()));
                        return Status{};
                      })));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(format, run.out, list));
  if (printed) return {};
  return render(list.items);
}

// The plain "list" command (alias "ls", no arguments) with the page flags; `list` runs it.
std::unique_ptr<cmdline::Command>
pagedListCommand(std::string shortHelp,
                 std::function<Status(const PageFlags &, cmdline::CommandRun &)> list);

} // namespace vantor::cli
