/*
 * Lists, switches, renames and deletes the named contexts of the configuration file and removes
 * their tokens on logout. Changes go through editConfig, which loads the file, applies a callback
 * and saves only when the callback succeeds, so a refused change leaves the file as it was. The
 * success messages are written after the save. The code keeps currentContext in step with the
 * context map: a rename carries it along, and deleting the active context clears it.
 */
#include "cli/identity/context.h"

#include "base/environment.h"
#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/confirm.h"
#include "cli/kit/output.h"
#include "cli/kit/table.h"
#include "http/url.h"

#include <fmt/format.h>

#include <algorithm>

namespace vantor::cli {

namespace {

const char *kContextLong =
    R"(The contexts of ~/.config/vantor/config.yaml: a server URL with its token,
under a name. Commands use the active one; --context NAME or VANTOR_CONTEXT
pick another for one run. vantor login adds a context and makes it active.)";

const char *kContextExample = R"(  vantor context list
  vantor context use prod
  vantor context rename default staging
  vantor context delete old --yes)";

const char *kLogoutLong =
    R"(Remove the token of the active context (or of --context NAME, or of every
context with --all) from ~/.config/vantor/config.yaml. The context keeps its
server, so vantor login --name NAME signs in to it again. The token stays
valid on the server: withdraw a key there with vantor key delete.)";

// An edit of the file: load, change, save in one piece (like login).
Status editConfig(const std::function<Status(Config &)> &change) {
  VANTOR_TRY_ASSIGN(Config config, loadConfig());
  VANTOR_TRY(change(config));
  return saveConfig(config);
}

Status printContexts(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const Config config, loadConfig());
  const std::vector<ContextSummary> contexts = summarizeContexts(config);
  // True means the structured format has already been written. This comes before the empty check,
  // so json or yaml output also covers a file without contexts, and the hint below appears only in
  // text mode.
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, contexts));
  if (printed) return {};
  if (contexts.empty()) {
    // The hint goes to standard error, which leaves standard output empty for scripts when there
    // is nothing to list.
    return writeText(run.err, "no contexts - vantor login --server URL makes one\n");
  }
  const auto rows = tableRows(contexts, [](const ContextSummary &context) {
    return TableRow{context.active ? "*" : "", context.name, context.server};
  });
  return renderTable(run.out, {"CURRENT", "NAME", "SERVER"}, rows, -1);
}

Status useContext(cmdline::CommandRun &run, const std::string &name) {
  std::string server;
  const auto change = [&](Config &config) -> Status {
    // The lookup fails for an unknown name before currentContext is touched, so the file cannot be
    // switched to a context it does not hold.
    VANTOR_TRY_ASSIGN(const ContextEntry *entry, findContext(config, name));
    server = entry->server;
    config.currentContext = name;
    return {};
  };
  VANTOR_TRY(editConfig(change));
  return writeText(run.out, fmt::format("Switched to context {} ({})\n", text::quote(name),
                                        http::redactUrl(server)));
}

Status deleteContext(cmdline::CommandRun &run, bool yes) {
  const std::string &name = run.args.front();
  // Asked only about a context that exists.
  VANTOR_TRY_ASSIGN(Config config, loadConfig());
  // Only the existence check matters here; this loaded copy is not the one that gets changed.
  // editConfig loads the file again after the prompt, so edits made by another process while the
  // question was open are kept.
  VANTOR_TRY(findContext(config, name));
  VANTOR_TRY(confirmTeardown(yes, fmt::format("delete context {} and its token", text::quote(name)),
                             run.context));
  const auto remove = [&](Config &current) -> Status {
    // Checked a second time because the context may have been removed or renamed while the prompt
    // was waiting.
    VANTOR_TRY(findContext(current, name));
    current.contexts.erase(name);
    // Deleting the active context leaves none active instead of choosing another. A later logout
    // without --context, VANTOR_CONTEXT or --all then fails with "no active context".
    if (current.currentContext == name) current.currentContext.clear();
    return {};
  };
  VANTOR_TRY(editConfig(remove));
  return writeText(run.out, fmt::format("Context {} deleted\n", text::quote(name)));
}

std::unique_ptr<cmdline::Command> newContextListCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp = "List the contexts; * marks the active one (-o json|yaml: no tokens)";
  command->validateArgs = cmdline::args::none();
  // The options are captured by reference, so the RootOptions must outlive the command. Their
  // values are read when the command runs, not while it is being built.
  command->run = [&options](cmdline::CommandRun &run) { return printContexts(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newContextUseCommand() {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "use NAME";
  command->shortHelp = "Make a context the active one";
  command->validateArgs = requireOneArg;
  command->run = [](cmdline::CommandRun &run) { return useContext(run, run.args.front()); };
  return command;
}

std::unique_ptr<cmdline::Command> newContextRenameCommand() {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "rename OLD NEW";
  command->shortHelp = "Give a context another name (the active one stays active)";
  // The callback indexes args[0] and args[1] without a check of its own and depends on this count.
  command->validateArgs = cmdline::args::exactly(2);
  command->run = [](cmdline::CommandRun &run) -> Status {
    const std::string &from = run.args[0];
    const std::string &to = run.args[1];
    VANTOR_TRY(editConfig([&](Config &config) { return renameContext(config, from, to); }));
    return writeText(run.out,
                     fmt::format("Context {} renamed to {}\n", text::quote(from), text::quote(to)));
  };
  return command;
}

// The contexts logout acts on: every one with --all, else the one --context, VANTOR_CONTEXT or
// the file names.
Result<std::vector<std::string>> logoutTargets(const RootOptions &options, Config &config,
                                               bool all) {
  // With --all an empty file gives an empty list and no error. Without it, the result holds
  // exactly one name that exists in the config.
  std::vector<std::string> names;
  if (all) {
    if (!options.context.empty()) return fail("--all and --context do not combine");
    for (const auto &[name, entry] : config.contexts)
      names.push_back(name);
    return names;
  }
  // The first non-empty source wins. With --context prod and VANTOR_CONTEXT=staging the target is
  // prod; without the flag it is staging, and currentContext counts only when both are empty.
  std::string name = options.context;
  if (name.empty()) name = env::value("VANTOR_CONTEXT");
  if (name.empty()) name = config.currentContext;
  if (name.empty()) return fail("no active context - name one with --context NAME, or use --all");
  VANTOR_TRY(findContext(config, name));
  names.push_back(name);
  return names;
}

Status logout(const RootOptions &options, cmdline::CommandRun &run, bool all) {
  std::vector<std::string> targets;
  std::vector<std::string> dropped;
  // The targets are worked out inside the edit, so the names and the tokens removed come from the
  // same loaded Config. Both lists are declared outside because the report needs them after the
  // save.
  const auto drop = [&](Config &config) -> Status {
    VANTOR_TRY_ASSIGN(targets, logoutTargets(options, config, all));
    dropped = dropTokens(config, targets);
    return {};
  };
  VANTOR_TRY(editConfig(drop));
  std::string report;
  for (const std::string &name : dropped)
    report += fmt::format("Logged out of context {} (token removed)\n", text::quote(name));
  // Finding no token is a success, not an error. targets.front() is reached only without --all,
  // where logoutTargets returned one name; with --all the list may be empty.
  if (dropped.empty()) {
    report = all ? "No context holds a token\n"
                 : fmt::format("Context {} holds no token\n", text::quote(targets.front()));
  }
  VANTOR_TRY(writeText(run.out, report));
  // The environment variable is outside the file, so removing stored tokens does not affect it.
  // The note goes to standard error and does not change the result.
  if (!env::value("VANTOR_TOKEN").empty()) {
    VANTOR_TRY(writeText(run.err, "note: VANTOR_TOKEN is set: commands still send that token\n"));
  }
  return {};
}

} // namespace

// Copies the fields one by one and leaves the token out, which keeps it out of both the table and
// the structured output. No summary is active when currentContext is empty.
std::vector<ContextSummary> summarizeContexts(const Config &config) {
  std::vector<ContextSummary> contexts;
  for (const auto &[name, entry] : config.contexts) {
    contexts.push_back({name, http::redactUrl(entry.server), entry.certificateAuthority,
                        name == config.currentContext});
  }
  return contexts;
}

Status renameContext(Config &config, const std::string &from, const std::string &to) {
  VANTOR_TRY_ASSIGN(ContextEntry * entry, findContext(config, from));
  if (to.empty()) return fail("the new name is empty");
  // Must come before the check for a taken name: renaming "prod" to "prod" would otherwise find
  // itself and fail.
  if (to == from) return {};
  if (config.contexts.contains(to)) {
    return failf("context {} already exists - delete it first (vantor context delete {})",
                 text::quote(to), to);
  }
  // The entry points into the map, so its content is moved out before erase destroys it. Renaming
  // "default" to "staging" while "default" is current ends with the same server and token under
  // "staging", and currentContext set to "staging".
  ContextEntry moved = std::move(*entry);
  config.contexts.erase(from);
  config.contexts[to] = std::move(moved);
  if (config.currentContext == from) config.currentContext = to;
  return {};
}

std::vector<std::string> dropTokens(Config &config, const std::vector<std::string> &names) {
  std::vector<std::string> dropped;
  for (const std::string &name : names) {
    auto found = config.contexts.find(name);
    // Unknown names and contexts without a token are skipped. A name given twice is reported once,
    // because its token is already empty the second time.
    if (found == config.contexts.end() || found->second.token.empty()) continue;
    found->second.token.clear();
    dropped.push_back(name);
  }
  return dropped;
}

std::unique_ptr<cmdline::Command> newContextCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "context";
  command->aliases = {"contexts"};
  command->shortHelp = "Named contexts of the config file: list, switch, rename, delete";
  command->longHelp = kContextLong;
  command->example = kContextExample;
  command->add(newContextListCommand(options));
  command->add(newContextUseCommand());
  command->add(newContextRenameCommand());
  command->add(newConfirmedDeleteCommand(
      "Delete a context with its token", "delete without asking",
      [](bool yes, cmdline::CommandRun &run) { return deleteContext(run, yes); }));
  return command;
}

std::unique_ptr<cmdline::Command> newLogoutCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "logout [--context NAME | --all]";
  command->shortHelp = "Remove the token of the active context from the config file";
  command->longHelp = kLogoutLong;
  command->example = "  vantor logout\n  vantor logout --context prod\n  vantor logout --all";
  command->validateArgs = cmdline::args::none();
  // Shared with the callback so that the flag's target still exists when the command runs after
  // this function has returned.
  auto all = std::make_shared<bool>(false);
  command->flags().addBool(all.get(), "all", "", false, "remove the tokens of every context");
  command->run = [&options, all](cmdline::CommandRun &run) { return logout(options, run, *all); };
  return command;
}

} // namespace vantor::cli
