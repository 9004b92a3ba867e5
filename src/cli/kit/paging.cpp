/*
 * Registers the page flags of list commands and decides from them whether one page or the whole
 * list is wanted. pagedListCommand binds the flags to a shared record and hands that record to the
 * list action when the command runs. printPageJson lets onePage judge the flags before it fetches.
 * Its false result means that nothing was fetched or printed, so the caller has to produce the
 * full list itself.
 */
#include "cli/kit/paging.h"

#include "cli/kit/output.h"

namespace vantor::cli {

namespace {

constexpr std::int64_t kMaxLimit = 500;

} // namespace

std::shared_ptr<PageFlags> addPageFlags(cmdline::Command &command) {
  auto flags = std::make_shared<PageFlags>();
  auto &set = command.flags();
  set.addInt64(&flags->limit, "limit", "", 0,
               "with -o json|yaml: print one page of at most N items plus nextCursor (max 500)");
  set.addString(&flags->cursor, "cursor", "", "",
                "with -o json|yaml: continue after the page that printed this nextCursor");
  set.addBool(&flags->all, "all", "", false,
              "with -o json|yaml: fetch every page (the default without --limit/--cursor)");
  return flags;
}

std::unique_ptr<cmdline::Command>
pagedListCommand(std::string shortHelp,
                 std::function<Status(const PageFlags &, cmdline::CommandRun &)> list) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp = std::move(shortHelp);
  command->validateArgs = cmdline::args::none();
  const std::shared_ptr<PageFlags> pageFlags = addPageFlags(*command);
  // The action keeps its own reference to the record, because the flags registered above write
  // into it after this function has returned.
  command->run = [list = std::move(list), pageFlags](cmdline::CommandRun &run) {
    return list(*pageFlags, run);
  };
  return command;
}

Result<bool> onePage(const PageFlags &flags, const OutputFormat &format) {
  // --all alone ends here too, since it asks for what happens without flags; a limit of 0 counts
  // as not given.
  if (flags.limit == 0 && flags.cursor.empty()) return false;
  if (flags.all) return fail("--all fetches every page; it does not combine with --limit/--cursor");
  if (!structuredOutput(format)) {
    return fail("--limit/--cursor page structured output - add -o json or -o yaml (a table "
                "always shows everything)");
  }
  // With only --cursor the limit is still 0, which passes and reaches the fetch as 0. The upper
  // bound also keeps the cast to int in printPageJson lossless.
  if (flags.limit < 0 || flags.limit > kMaxLimit)
    return failf("--limit must be 1..500 (got {})", flags.limit);
  return true;
}

namespace detail {

Result<bool> printPageJson(const OutputFormat &format, cmdline::CommandRun &run,
                           const PageFlags &flags, const PageFetch &fetch) {
  VANTOR_TRY_ASSIGN(const bool one, onePage(flags, format));
  if (!one) return false;
  VANTOR_TRY_ASSIGN(const apitypes::Json page,
                    fetch(cmdContext(run), static_cast<int>(flags.limit), flags.cursor));
  // The bool inside the result is not needed, as onePage has already refused formats that are not
  // structured.
  VANTOR_TRY(printStructured(format, run.out, page));
  return true;
}

} // namespace detail

} // namespace vantor::cli
