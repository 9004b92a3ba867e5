/*
 * Creates, lists and forgets the model stores a user brings. Create collects its flags in one
 * struct, turns them into a ModelStore and sends that to the server. List and delete have no run
 * function here: shared helpers receive the client methods to call, plus the row builder or the
 * success text. Whether the optional S3 part is present carries meaning: it is set for type "s3"
 * and decides what the WHERE column shows.
 */
#include "cli/catalog/model_store.h"

#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/resource_commands.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::ModelStore;

const char *kCreateExample =
    R"(  vantor model-store create my-hf --type huggingface --credential hf-read
  vantor model-store create my-bucket --type s3 --endpoint https://s3.example.com --bucket models --credential s3-rw)";

// `s3` has the request's own type, so the endpoint, bucket, region and prefix flags write straight
// into what storeFromFlags copies.
struct CreateFlags {
  std::string type;
  std::string credential;
  apitypes::ModelStoreS3 s3;
};

// The S3 location is sent for S3 stores only; for any other type those flags are dropped.
ModelStore storeFromFlags(const std::string &name, const CreateFlags &flags) {
  ModelStore store;
  store.name = name;
  store.type = flags.type;
  store.credential = flags.credential;
  if (flags.type == "s3") store.s3 = flags.s3;
  return store;
}

Status runCreate(const RootOptions &options, const CreateFlags &flags, cmdline::CommandRun &run) {
  const ModelStore store = storeFromFlags(run.args[0], flags);
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const ModelStore created, client->CreateModelStore(cmdContext(run), store));
  // The server's record, not the one sent, feeds both forms of output. The text points to the list
  // because capabilities appear there after probing.
  return printRecordOrText(options.output, run.out, created, [](const ModelStore &registered) {
    return fmt::format(
        "model store {} created - `vantor model-store list` shows its capabilities once probed\n",
        registered.name);
  });
}

// Cells follow the headers given in newModelStoreListCommand. CAN shows "-" both for a store whose
// capabilities are not stated and for one that has none of them.
TableRow storeRow(const ModelStore &store) {
  return {store.name,
          store.type,
          storeWhere(store),
          orDash(store.credential),
          store.capabilities ? capsString(*store.capabilities) : "-",
          orDash(store.phase),
          orDash(store.message)};
}

} // namespace

// The words keep this fixed order, so read and write alone give "read,write". No capability at all
// gives "-" instead of an empty cell.
std::string capsString(const apitypes::StoreCapabilities &capabilities) {
  std::vector<std::string> words;
  if (capabilities.read) words.emplace_back("read");
  if (capabilities.write) words.emplace_back("write");
  if (capabilities.list) words.emplace_back("list");
  if (capabilities.immutableRevision) words.emplace_back("revisions");
  return words.empty() ? "-" : text::join(words, ",");
}

// Goes by the presence of the S3 part, not by `type`. The slashes are put in unconditionally, so
// bucket "models" with an empty prefix ends in "/models/".
std::string storeWhere(const ModelStore &store) {
  if (!store.s3) return "huggingface";
  return store.s3->endpoint + "/" + store.s3->bucket + "/" + store.s3->prefix;
}

std::unique_ptr<cmdline::Command> newModelStoreCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create NAME";
  command->shortHelp = "Register a store; the platform probes what it can (read, write)";
  command->example = kCreateExample;
  command->validateArgs = requireOneArg;
  // The flag set writes through pointers into this struct, including its nested `s3`; the run
  // lambda shares ownership so that they stay valid.
  auto flags = std::make_shared<CreateFlags>();
  cmdline::FlagSet &set = command->flags();
  set.addString(&flags->type, "type", "", "", "s3 or huggingface").required = true;
  set.addString(&flags->credential, "credential", "", "",
                "credential name (vantor credential create)");
  set.addString(&flags->s3.endpoint, "endpoint", "", "", "S3 endpoint (https://host[:port])");
  set.addString(&flags->s3.bucket, "bucket", "", "", "S3 bucket");
  set.addString(&flags->s3.region, "region", "", "", "S3 region");
  set.addString(&flags->s3.prefix, "prefix", "", "", "key prefix inside the bucket");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runCreate(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newModelStoreListCommand(RootOptions &options) {
  // Hands over one client method for a page and one for the whole list; the helper decides which
  // of them runs.
  return pagedResourceListCommand<ModelStore>(
      options, "List your stores with capabilities", &client::Client::ListModelStoresPage,
      &client::Client::ListModelStores,
      {{"NAME", "TYPE", "WHERE", "CREDENTIAL", "CAN", "PHASE", "MESSAGE"}, storeRow});
}

std::unique_ptr<cmdline::Command> newModelStoreDeleteCommand(RootOptions &options) {
  return resourceDeleteCommand(
      options,
      {.use = "delete NAME",
       .shortHelp = "Forget a store (the bucket's content is yours and stays)"},
      &client::Client::DeleteModelStore, saysDeleted("model store"));
}

std::unique_ptr<cmdline::Command> newModelStoreCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "model-store";
  group->aliases = {"model-stores", "store"};
  group->shortHelp = "Model stores you bring (S3 bucket, Hugging Face) - of your access";
  group->add(newModelStoreCreateCommand(options));
  group->add(newModelStoreListCommand(options));
  group->add(newModelStoreDeleteCommand(options));
  return group;
}

} // namespace vantor::cli
