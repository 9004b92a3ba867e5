// `model copy`: publishing an own model's current revision into one of the tenant's stores.
#include "apitypes/registered_model.h"
#include "base/text.h"
#include "cli/catalog/model.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/store_ref.h"

#include <fmt/format.h>

#include <algorithm>

namespace vantor::cli {

namespace {

using apitypes::PublishResult;
using apitypes::RegisteredModel;
using apitypes::StoreRef;

const char *kCopyExample = R"(  vantor model copy support-lora --to acme-hf:acme/support-lora --wait
  vantor model copy qwen-final --to my-bucket:models/qwen-final)";

constexpr std::string_view kModelRefPrefix = "vantor://models/";

struct CopyFlags {
  std::string to;
  bool wait = false;
};

// NAME may be a model reference and may pin the revision it expects: vantor://models/m@84ab.
std::pair<std::string, std::string> splitModelRef(std::string_view ref) {
  if (text::hasPrefix(ref, kModelRefPrefix)) ref.remove_prefix(kModelRefPrefix.size());
  const std::size_t at = ref.find('@');
  if (at == std::string_view::npos) return {std::string(ref), ""};
  return {std::string(ref.substr(0, at)), std::string(ref.substr(at + 1))};
}

// The publication of the model's current revision at the target, if the server lists one.
const PublishResult *currentPublication(const RegisteredModel &model, const StoreRef &target) {
  // The revision has to match too: an older copy already Published at the same store and path
  // would otherwise end the wait at once. The returned pointer refers into `model` and must not be
  // used after that record is reassigned.
  const auto found = std::ranges::find_if(model.publications, [&](const PublishResult &p) {
    return p.store == target.store && p.path == target.path && p.revision == model.revision;
  });
  return found == model.publications.end() ? nullptr : &*found;
}

// Polls until the copy of the current revision is published (the final record) or failed.
Result<RegisteredModel> waitCopy(const client::Client &client, const Context &ctx,
                                 const std::string &name, const StoreRef &target,
                                 RegisteredModel model) {
  // The record passed in is examined before the first pause, so a copy it already lists as
  // published returns immediately. A target not listed yet, or in another state, means another
  // round.
  for (;;) {
    if (const PublishResult *publication = currentPublication(model, target)) {
      if (publication->state == "Published") return model;
      if (publication->state == "Failed")
        return failf("copy to {}:{} failed ({}): {}", target.store, target.path,
                     publication->reason, publication->message);
    }
    // False means the context ended during the pause; its error then becomes the result.
    if (!ctx.sleepFor(modelPollInterval())) return fail(*ctx.error());
    VANTOR_TRY_ASSIGN(model, client.GetOwnModel(ctx, name));
  }
}

Status runCopy(const RootOptions &options, const CopyFlags &flags, cmdline::CommandRun &run) {
  const auto [name, revision] = splitModelRef(run.args[0]);
  // Parsed before a client exists, so a malformed target fails without a request, and the message
  // names the flag.
  const Result<StoreRef> target = splitStoreRef(flags.to);
  if (!target) return fail(Error::wrap("--to: " + target.error().message(), target.error()));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);
  if (!revision.empty()) {
    VANTOR_TRY_ASSIGN(const RegisteredModel current, client->GetOwnModel(ctx, name));
    // The pin may be shortened: "84ab" accepts any current revision starting with those
    // characters. The copy request carries just store and path, so the comparison has to happen
    // here.
    if (!text::hasPrefix(current.revision, revision))
      return failf("model {} is at revision {} - copy takes the current revision only", name,
                   current.revision);
  }
  VANTOR_TRY_ASSIGN(RegisteredModel model,
                    client->CopyModel(ctx, name, apitypes::ModelCopy{target->store, target->path}));
  if (flags.wait) {
    // A failed copy returns from here as an error, so neither the record nor the text below is
    // printed.
    VANTOR_TRY_ASSIGN(model, waitCopy(*client, ctx, name, *target, std::move(model)));
  }
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, model));
  if (printed) return {};
  // Without --wait the copy has merely been ordered, so the other message points to `model show`
  // rather than claiming success.
  if (flags.wait)
    return writeText(run.out, fmt::format("copied {}@{} to {}:{}\n", name, model.revision,
                                          target->store, target->path));
  return writeText(run.out,
                   fmt::format("copy of {} to {}:{} ordered - `vantor model show {}` reports it\n",
                               name, target->store, target->path, name));
}

} // namespace

std::unique_ptr<cmdline::Command> newModelCopyCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "copy NAME --to STORE:PATH";
  command->shortHelp = "Copy a model's current revision into one of your stores - e.g. a trained "
                       "adapter whose primary store was down";
  command->example = kCopyExample;
  command->validateArgs = requireOneArg;
  // The flag set writes into this struct through raw pointers; the run lambda shares ownership, so
  // it lives as long as the command can run.
  auto flags = std::make_shared<CopyFlags>();
  command->flags()
      .addString(&flags->to, "to", "", "", "target STORE:PATH (HF: STORE:org/repo)")
      .required = true;
  command->flags().addBool(&flags->wait, "wait", "", false,
                           "wait until the copy is published or failed");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runCopy(options, *flags, run);
  };
  return command;
}

} // namespace vantor::cli
