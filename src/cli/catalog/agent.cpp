/*
 * Builds the commands that list, show, order and tear down agent instances. Create has its own
 * flags and handler, while the other three pass wording and a client method to shared kit helpers.
 * An order runs from the parsed flags through buildAgent to one Agent, which goes to the server as
 * a dry run or as an order, and the reply is what gets printed. The create handler holds the
 * RootOptions by reference, so they must live as long as the command.
 */
#include "cli/catalog/agent.h"

#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/record_file.h"
#include "cli/kit/record_text.h"
#include "cli/kit/resource_commands.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::Agent;

// Zero-based index of PHASE, after NAME (0) and MODEL (1). The headers in newAgentListCommand and
// the cells of agentTableRow have to keep that order.
constexpr int kPhaseColumn = 2;

// The pointer itself is not const, so outside the unnamed namespace this name would have external
// linkage and collide at link time with the kCreateLong of adapter.cpp.
const char *kCreateLong =
    R"(Order a hosted agent (Hermes) instance. It runs in your workspace and speaks
through your workspace gateway with a key scoped to exactly the model you choose:

  vantor agent create my-bot --model qwen3-32b

--memory hindsight adds a private, persistent Hindsight memory bank.

The agent also becomes a chat model in your gateway named agent-<name>: bind it
in OpenWebUI or LibreChat, or call it through the OpenAI API. Access is gated by
the team <tenant>-agent-<name>-users.)";

// Apart from the positional NAME, the strings model, approvals and memory are the only Agent
// fields the command line can set. Anything else in an order has to come from the file.
struct CreateFlags {
  std::string file;
  bool dryRun = false;
  std::string model;
  std::string approvals;
  std::string memory;
};

Result<Agent> buildAgent(const CreateFlags &flags, const cmdline::CommandRun &run) {
  Agent agent;
  // The file fills the whole record first and the flags go on top: a file naming model A, run with
  // --model B, orders B.
  if (!flags.file.empty()) {
    VANTOR_TRY_ASSIGN(agent, readRecordFile<Agent>(flags.file));
  }
  // NAME may be missing because the file can carry it, so the argument count is checked before
  // args[0] is read.
  if (!run.args.empty()) overlay(agent.name, run.args[0]);
  overlay(agent.model, flags.model);
  overlay(agent.approvals, flags.approvals);
  overlay(agent.memory, flags.memory);
  return agent;
}

std::string phaseOf(const Agent &agent) {
  return agent.status ? orDash(agent.status->phase) : "-";
}

Status runCreate(const RootOptions &options, const CreateFlags &flags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const Agent agent, buildAgent(flags, run));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);
  // The dry run returns inside this branch and so never reaches CreateAgent below.
  if (flags.dryRun) {
    VANTOR_TRY_ASSIGN(const apitypes::AgentDryRunResult result, client->DryRunAgent(ctx, agent));
    return printRecord(options.output, run.out, result);
  }
  VANTOR_TRY_ASSIGN(const Agent created, client->CreateAgent(ctx, agent));
  return printRecordOrText(options.output, run.out, created, [](const Agent &ordered) {
    return fmt::format("agent {} ordered (phase: {})\n", text::quote(ordered.name),
                       phaseOf(ordered));
  });
}

} // namespace

// Without a status, PHASE shows "-" but MESSAGE stays blank. ENDPOINT is read from the agent
// itself, so it does not depend on a status being there.
TableRow agentTableRow(const Agent &agent) {
  return {agent.name, agent.model, phaseOf(agent), orDash(agent.endpointModel),
          agent.status ? agent.status->message : ""};
}

std::unique_ptr<cmdline::Command> newAgentListCommand(RootOptions &options) {
  return pagedResourceListCommand<Agent>(
      options, "List agent instances", &client::Client::ListAgentsPage, &client::Client::ListAgents,
      {{"NAME", "MODEL", "PHASE", "ENDPOINT", "MESSAGE"}, agentTableRow, kPhaseColumn});
}

std::unique_ptr<cmdline::Command> newAgentShowCommand(RootOptions &options) {
  return resourceShowCommand(
      options, {.use = "show NAME", .aliases = {"get"}, .shortHelp = "Show one agent instance"},
      &client::Client::GetAgent);
}

std::unique_ptr<cmdline::Command> newAgentCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create [NAME]";
  command->shortHelp = "Order an agent instance in your workspace";
  command->longHelp = kCreateLong;
  command->validateArgs = requireAtMostOneArg;
  // Shared between the registered flag pointers and the run handler: the handler's copy keeps the
  // storage alive until parsing and running are over.
  auto f = std::make_shared<CreateFlags>();
  auto &flags = command->flags();
  flags.addString(&f->file, "file", "f", "", "agent spec file (YAML)");
  flags.addBool(&f->dryRun, "dry-run", "", false,
                "validate and render server-side, create nothing");
  flags.addString(&f->model, "model", "", "", "workspace-gateway model alias");
  flags.addString(&f->approvals, "approvals", "", "", "approvals mode (default off)");
  flags.addString(&f->memory, "memory", "", "", "long-term memory provider (hindsight)");
  command->run = [&options, f](cmdline::CommandRun &run) { return runCreate(options, *f, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newAgentDeleteCommand(RootOptions &options) {
  return confirmedDeleteCommand(options,
                                {.noun = "agent",
                                 .shortHelp = "Tear an agent down (key revoked, team deleted)",
                                 .yesHelp = "confirm the teardown",
                                 .consequence = "stops the agent and revokes its gateway key"},
                                &client::Client::DeleteAgent);
}

std::unique_ptr<cmdline::Command> newAgentCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "agent";
  group->aliases = {"agents"};
  group->shortHelp = "Manage hosted agent (Hermes) instances";
  group->add(newAgentListCommand(options));
  group->add(newAgentShowCommand(options));
  group->add(newAgentCreateCommand(options));
  group->add(newAgentDeleteCommand(options));
  return group;
}

} // namespace vantor::cli
