// The list, show and delete commands of a REST resource, built from the resource's words, its
// client calls and its renderers. The client calls are member functions of client::Client
// (&client::Client::GetAdapter) or callables taking the client first; what a group does beyond
// these shapes (create, rotate, bind, a delete with its own flags) stays in the group.
#pragma once

#include "apitypes/page.h"
#include "base/context.h"
#include "base/error.h"
#include "cli/kit/args.h"
#include "cli/kit/options.h"
#include "cli/kit/output.h"
#include "cli/kit/paging.h"
#include "cli/kit/table.h"
#include "client/client.h"
#include "cmdline/command.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::cli {

// What a command shows in its help, and the arguments it accepts.
struct CommandWords {
  std::string use; // "show NAME"
  std::vector<std::string> aliases = {};
  std::string shortHelp;
  std::string longHelp = {};
  cmdline::ArgsValidator validateArgs = requireOneArg;
};

// A command with these words that runs `action`.
std::unique_ptr<cmdline::Command> wordedCommand(CommandWords words, cmdline::Action action);

// The plain "list" command (alias "ls", no arguments, no page flags); `list` runs it.
std::unique_ptr<cmdline::Command> unpagedListCommand(std::string shortHelp, cmdline::Action list);

// A list for people: a table with these headers and one row per item.
template <class T> struct ItemTable {
  std::vector<std::string> headers;
  std::function<TableRow(const T &)> row;
  int phaseColumn = -1; // the column of phase words to colour, or -1

  Status render(std::ostream &out, const std::vector<T> &items) const {
    return renderTable(out, headers, tableRows(items, row), phaseColumn);
  }
};

// A record structured as --output names it, else for people as `humanText(record)` makes it.
template <class Record, class HumanText>
Status printRecordOrText(const OutputFormat &format, std::ostream &out, const Record &record,
                         HumanText &&humanText) {
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(format, out, record));
  if (printed) return {};
  return writeText(out, humanText(record));
}

// Every item from `fetchAll` (client, call context -> Result of std::vector<T>), structured as
// one list record for -o json|yaml, else as the table.
template <class T, class FetchAll>
Status printAllItems(const OutputFormat &format, cmdline::CommandRun &run,
                     const client::Client &client, const FetchAll &fetchAll,
                     const ItemTable<T> &table) {
  apitypes::Page<T> list;
  VANTOR_TRY_ASSIGN(list.items, std::invoke(fetchAll, client, cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(format, run.out, list));
  if (printed) return {};
  return table.render(run.out, list.items);
}

// "list" with --limit, --cursor and --all: one page from `fetchPage` (client, call context,
// client::ListOptions -> Result of apitypes::Page<T>) when the flags ask for it, else every item
// from `fetchAll` as printAllItems shows them.
template <class T, class FetchPage, class FetchAll>
std::unique_ptr<cmdline::Command>
pagedResourceListCommand(RootOptions &options, std::string shortHelp, FetchPage fetchPage,
                         FetchAll fetchAll, ItemTable<T> table) {
  return pagedListCommand(
      std::move(shortHelp),
      [&options, fetchPage = std::move(fetchPage), fetchAll = std::move(fetchAll),
       table = std::move(table)](const PageFlags &pageFlags, cmdline::CommandRun &run) -> Status {
        VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
        VANTOR_TRY_ASSIGN(const bool paged,
                          printPage(options.output, run, pageFlags,
                                    [&](const Context &ctx, int limit, const std::string &cursor) {
                                      return std::invoke(fetchPage, *client, ctx,
                                                         client::ListOptions{limit, cursor, {}});
                                    }));
        if (paged) return {};
        return printAllItems(options.output, run, *client, fetchAll, table);
      });
}

// "list" without page flags: every item from `fetchAll` as printAllItems shows them.
template <class T, class FetchAll>
std::unique_ptr<cmdline::Command>
unpagedResourceListCommand(RootOptions &options, std::string shortHelp, FetchAll fetchAll,
                           ItemTable<T> table) {
  return unpagedListCommand(std::move(shortHelp),
                            [&options, fetchAll = std::move(fetchAll),
                             table = std::move(table)](cmdline::CommandRun &run) -> Status {
                              VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
                              return printAllItems(options.output, run, *client, fetchAll, table);
                            });
}

namespace detail {
template <class Fetch, class Print>
std::unique_ptr<cmdline::Command> showCommand(RootOptions &options, CommandWords words, Fetch fetch,
                                              Print print) {
  return wordedCommand(std::move(words),
                       [&options, fetch = std::move(fetch),
                        print = std::move(print)](cmdline::CommandRun &run) -> Status {
                         VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
                         VANTOR_TRY_ASSIGN(
                             const auto record,
                             std::invoke(fetch, *client, cmdContext(run), run.args[0]));
                         return print(options.output, run.out, record);
                       });
}
} // namespace detail

// Shows the one record `fetch` (client, call context, name -> Result of the record) returns for
// the argument: structured as --output names it, else for people as `humanText` makes it.
template <class Fetch, class HumanText>
std::unique_ptr<cmdline::Command> resourceShowCommand(RootOptions &options, CommandWords words,
                                                      Fetch fetch, HumanText humanText) {
  return detail::showCommand(options, std::move(words), std::move(fetch),
                             [humanText = std::move(humanText)](const OutputFormat &format,
                                                                std::ostream &out,
                                                                const auto &record) {
                               return printRecordOrText(format, out, record, humanText);
                             });
}

// The same with the whole record as YAML for people (see printRecord).
template <class Fetch>
std::unique_ptr<cmdline::Command> resourceShowCommand(RootOptions &options, CommandWords words,
                                                      Fetch fetch) {
  return detail::showCommand(options, std::move(words), std::move(fetch),
                             [](const OutputFormat &format, std::ostream &out, const auto &record) {
                               return printRecord(format, out, record);
                             });
}

// Removes a record by name: (client, call context, name) -> Status.
using RemoveCall =
    std::function<Status(const client::Client &, const Context &, std::string_view name)>;

// What a command says once the record it names is gone: (run, name) -> Status.
using RemovedReport = std::function<Status(cmdline::CommandRun &, const std::string &name)>;

// "<noun> <name> deleted" on standard output.
RemovedReport saysDeleted(std::string noun);

// Removes the record the argument names, then reports it.
std::unique_ptr<cmdline::Command> resourceDeleteCommand(RootOptions &options, CommandWords words,
                                                        RemoveCall remove, RemovedReport report);

// The words of a "delete NAME" that asks first: "deleting <quoted name> <consequence>?".
struct ConfirmedDeleteWords {
  std::string noun; // "adapter"
  std::string shortHelp;
  std::string yesHelp;     // the help of --yes
  std::string consequence; // "deregisters its border alias"
};

// "delete NAME" (alias "rm") with --yes: once the question is agreed to, removes the record
// and says "<noun> <quoted name> deleted".
std::unique_ptr<cmdline::Command>
confirmedDeleteCommand(RootOptions &options, ConfirmedDeleteWords words, RemoveCall remove);

} // namespace vantor::cli
