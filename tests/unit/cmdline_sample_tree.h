// A small command tree shared by the command-line framework tests: a root with global flags, a
// `placement` group with a few commands, a local `version` command and a hidden one.
#pragma once

#include "base/text.h"
#include "cmdline/command.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vantor::cmdline::testing {

// The subcommand column as the program lays it out: the use line up to its flags part.
inline std::string sampleListUse(const Command &command) {
  std::vector<std::string> taken;
  for (const auto &word : text::fields(command.use)) {
    if (word == "[flags]" || word.starts_with("[--") || word == "--") break;
    taken.push_back(word);
  }
  return taken.empty() ? command.name() : text::join(taken, " ");
}

inline std::size_t sampleUsePad(const Command &command) {
  std::size_t pad = 11;
  if (command.parent() == nullptr) return pad;
  for (const auto &sibling : command.parent()->commands()) {
    if (sibling->isAvailable() || sibling->name() == "help") {
      pad = std::max(pad, sampleListUse(*sibling).size());
    }
  }
  return pad;
}

struct SampleTree {
  std::unique_ptr<Command> root = std::make_unique<Command>();
  Command *placement = nullptr;
  Command *create = nullptr;

  // Values bound to flags.
  std::string output, server;
  bool verbose = false;
  std::int32_t limit = 0;
  std::int64_t size = 0;
  std::vector<std::string> files, env;
  Duration timeout{};
  bool interactive = false, tty = false;
  std::string flavorClass, internal, to, reason;

  // What the last action saw.
  std::string ranPath;
  std::vector<std::string> ranArgs;
  int ranArgsLenAtDash = -2;
  std::string preRunPath;

  SampleTree() {
    root->use = "vantor";
    root->shortHelp = "vantor talks to the platform";
    auto &global = root->persistentFlags();
    global.addString(&output, "output", "o", "table", "output format").completionValues = {
        "json\tmachine-readable", "table", "yaml"};
    global.addBool(&verbose, "verbose", "v", false, "log every call");
    global.addString(&server, "server", "", "", "API server URL");
    root->helpLayout().listUse = sampleListUse;
    root->helpLayout().usePad = sampleUsePad;
    root->persistentPreRun = [this](CommandRun &run) -> Status {
      preRunPath = run.command.commandPath();
      return {};
    };

    auto group = std::make_unique<Command>();
    group->use = "placement";
    group->aliases = {"placements", "mplace"};
    group->shortHelp = "Manage model placements";
    placement = &root->add(std::move(group));

    auto order = leaf("create [NAME] [flags] [-- ENGINE ARGS...]", "Order a placement");
    order->longHelp = "Order a placement.\nThe engine arguments follow \"--\".  ";
    order->example = "  vantor placement create my-qwen --limit 2";
    auto &flags = order->flags();
    flags.addInt32(&limit, "limit", "l", 10, "how many");
    flags.addInt64(&size, "size", "", 0, "size in bytes");
    flags.addStringSlice(&files, "files", "f", {"a", "b"}, "files to upload");
    flags.addStringArray(&env, "env", "e", {}, "environment variable NAME=VALUE\n(repeatable)");
    flags.addDuration(&timeout, "timeout", "", std::chrono::minutes(5), "how long to wait");
    flags.addBool(&interactive, "interactive", "i", false, "keep stdin open");
    flags.addBool(&tty, "tty", "t", false, "allocate a terminal");
    flags.addString(&flavorClass, "class", "", "", "the class").deprecated = "use --flavor";
    flags.addString(&internal, "internal", "", "", "not for users").hidden = true;
    create = &placement->add(std::move(order));

    auto list = leaf("list", "List placements");
    list->aliases = {"ls"};
    list->validateArgs = args::none();
    placement->add(std::move(list));

    auto show = leaf("show NAME", "Show one placement");
    show->validateArgs = args::exactly(1);
    show->completeArgs = [](const Command &, const std::vector<std::string> &words,
                            std::string_view) {
      return words.empty() ? std::vector<std::string>{"alpha", "beta", "gamma\tthe third"}
                           : std::vector<std::string>{};
    };
    placement->add(std::move(show));

    auto rollback = leaf("rollback NAME", "Roll a placement back");
    rollback->flags().addString(&to, "to", "", "", "revision to return to").required = true;
    Flag &why = rollback->flags().addString(&reason, "reason", "", "", "why");
    why.required = true;
    why.completionValues = {"rolled back by hand", "other"};
    placement->add(std::move(rollback));

    auto version = leaf("version", "Print the version");
    version->annotations["vantor.example/local"] = "true";
    version->validateArgs = args::none();
    root->add(std::move(version));

    auto debug = leaf("debug", "Internal diagnostics");
    debug->hidden = true;
    root->add(std::move(debug));
  }

  std::unique_ptr<Command> leaf(std::string use, std::string shortHelp) {
    auto command = std::make_unique<Command>();
    command->use = std::move(use);
    command->shortHelp = std::move(shortHelp);
    command->run = [this](CommandRun &run) -> Status {
      ranPath = run.command.commandPath();
      ranArgs = run.args;
      ranArgsLenAtDash = run.argsLenAtDash;
      return {};
    };
    return command;
  }
};

// One run of a tree with captured streams.
struct RunResult {
  Status status;
  Command *command = nullptr;
  std::string out, err;

  std::string error() const { return status ? std::string() : status.error().message(); }
};

inline RunResult runTree(Command &root, const std::vector<std::string> &args) {
  std::istringstream in;
  std::ostringstream out, err;
  Outcome outcome = execute(root, args, Streams{in, out, err}, Context());
  return {outcome.status, outcome.command, out.str(), err.str()};
}

} // namespace vantor::cmdline::testing
