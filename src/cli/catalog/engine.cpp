/*
 * Prints the platform's engine defaults as a table, followed by the contract an own image has to
 * meet. Both parts come from a single ListEngines reply, so one request serves the whole command.
 * The cell helpers and the contract text are plain functions of their input, outside the unnamed
 * namespace and declared in the header.
 */
#include "cli/catalog/engine.h"

#include "base/text.h"
#include "cli/kit/output.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::Engine;

// Digests of up to 19 characters are shown whole; one of 20 or more becomes its first 19 plus
// "...", 22 characters in all.
constexpr std::size_t kDigestShown = 19;

// The cells must keep the header order in runList. Empty lists read differently: no GPU vendors
// prints "any", no formats prints "-".
TableRow engineRow(const Engine &engine) {
  return {engine.name,
          engineImage(engine.image),
          engineDigest(engine),
          std::to_string(engine.port),
          engine.healthPath,
          engine.gpuVendors.empty() ? "any" : text::join(engine.gpuVendors, ","),
          engine.formats.empty() ? "-" : text::join(engine.formats, ",")};
}

Status runList(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::EngineList list, client->ListEngines(cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, list));
  // Structured output has already written the full reply, contract included, so the table and the
  // closing text are left out.
  if (printed) return {};
  std::vector<TableRow> rows;
  rows.reserve(list.items.size());
  for (const Engine &engine : list.items)
    rows.push_back(engineRow(engine));
  VANTOR_TRY(renderTable(run.out, {"ENGINE", "IMAGE", "DIGEST", "PORT", "HEALTH", "GPU", "FORMATS"},
                         rows, -1));
  return writeText(run.out, customImageText(list.custom));
}

} // namespace

// "repo/vllm:1@sha256:ab" gives "repo/vllm:1". A reference without "@", or one that starts with
// it, is returned unchanged, so the cut never produces an empty cell.
std::string engineImage(const std::string &image) {
  const std::size_t at = image.find('@');
  return at == std::string::npos || at == 0 ? image : image.substr(0, at);
}

// The pinned flag decides before the digest is looked at, so a digest on an unpinned engine is not
// shown.
std::string engineDigest(const Engine &engine) {
  if (!engine.pinned) return "- (tag only, not pinned)";
  if (engine.digest.size() > kDigestShown) return engine.digest.substr(0, kDigestShown) + "...";
  return engine.digest;
}

// Begins with a line break to leave a blank line after the table that runList prints first.
std::string customImageText(const apitypes::CustomImageContract &contract) {
  return fmt::format("\nOwn image (--image): port {} (default {}), model under {}, health {} "
                     "(default {}), env {}.\nRegistries: {}.\n",
                     contract.portField, contract.defaultPort, contract.modelMountPath,
                     contract.healthPathField, contract.defaultHealthPath,
                     text::join(contract.env, ", "), contract.registries);
}

std::unique_ptr<cmdline::Command> newEngineListCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp = "List engine defaults: image (digest), port, health path, GPU vendors; "
                       "then the own-image contract";
  command->validateArgs = cmdline::args::none();
  command->run = [&options](cmdline::CommandRun &run) { return runList(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newEngineCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "engine";
  group->aliases = {"engines"};
  group->shortHelp =
      "Platform engine defaults (vllm, llamacpp, sglang) and the contract for an own image";
  group->add(newEngineListCommand(options));
  return group;
}

} // namespace vantor::cli
