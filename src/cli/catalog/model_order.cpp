// `model import` and `model register`: ordering an own model, optionally waiting for it.
#include "apitypes/registered_model.h"
#include "cli/catalog/model.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/secret_sources.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::ModelImport;
using apitypes::RegisteredModel;

const char *kImportExample =
    R"(  vantor model import qwen-support --from hf://Qwen/Qwen3-8B@9c4f1e2d7a3b --token-stdin --wait < hf-token.txt
  vantor model import qwen-gguf --from hf://Qwen/Qwen3-8B-GGUF --files Qwen3-8B-Q4_K_M.gguf --engine llamacpp
  vantor model import qwen-private --store my-hf --path acme/private-qwen
  vantor placement create support --model vantor://models/qwen-support --flavor r9700-1)";

const char *kRegisterExample =
    "  vantor model register qwen-support --store my-hf --path acme/private-qwen";

// The flags shared by import and register; the one-time credentials belong to import only.
struct ModelOrderFlags {
  std::string from;
  std::string store;
  std::string path;
  std::string revision;
  std::string credential;
  std::vector<std::string> files;
  std::string engine;
  std::string flavor;
  std::string visibility;
  bool wait = false;
  bool tokenStdin = false;
  std::string accessKey;
  bool secretStdin = false;
};

// Decides which flags are registered and which client call runOrder makes; the rest of the path is
// shared.
enum class OrderKind { Import, Register };

// The flag set is given pointers into `flags`, so the struct has to stay at its address until the
// command has run; newModelOrderCommand holds it in a shared pointer for that.
void addModelOrderFlags(cmdline::FlagSet &set, ModelOrderFlags &flags, OrderKind kind) {
  set.addString(&flags.from, "from", "", "",
                "source: hf://<org>/<repo>[@revision] or s3://<host>/<bucket>/<path>");
  set.addString(&flags.store, "store", "", "", "model store (instead of --from)");
  set.addString(&flags.path, "path", "", "", "path in the store (HF: org/repo, S3: prefix)");
  set.addString(&flags.revision, "revision", "", "",
                "HF branch, tag or commit (pinned to the commit)");
  set.addString(&flags.credential, "credential", "", "",
                "stored credential (vantor credential create)");
  set.addStringSlice(&flags.files, "files", "", {},
                     "file patterns to import (a GGUF repository needs the one quantization)");
  set.addString(&flags.engine, "engine", "", "",
                "engine the model is for (vllm, llamacpp, sglang) - checks the format");
  set.addString(&flags.flavor, "flavor", "", "",
                "flavor it must fit - checked before any download");
  set.addString(&flags.visibility, "visibility", "", "",
                "private (default: only your access) or tenant");
  set.addBool(&flags.wait, "wait", "", false, "wait until the model is Ready or Failed");
  // Register ends here, so its tokenStdin and secretStdin keep their false defaults and request()
  // reads nothing from stdin for it. Flags meant for both commands belong above this line.
  if (kind != OrderKind::Import) return;
  set.addBool(&flags.tokenStdin, "token-stdin", "", false,
              "ONE-TIME Hugging Face token from stdin (deleted after the import)");
  set.addString(&flags.accessKey, "access-key-id", "", "", "ONE-TIME S3 access key id");
  set.addBool(&flags.secretStdin, "secret-access-key-stdin", "", false,
              "ONE-TIME S3 secret access key from stdin");
}

// The request the flags describe. One-time credentials are read from `in` only after every
// flag check has passed, and travel in this request alone.
Result<ModelImport> request(const ModelOrderFlags &flags, const std::string &name,
                            std::istream &in) {
  // Comes before any read, so a missing key id is reported without waiting for stdin or consuming
  // it.
  if (flags.secretStdin && flags.accessKey.empty())
    return fail("--secret-access-key-stdin needs --access-key-id");
  ModelImport order;
  order.name = name;
  order.source = flags.from;
  order.store = flags.store;
  order.path = flags.path;
  order.revision = flags.revision;
  order.credential = flags.credential;
  order.files = flags.files;
  order.engine = flags.engine;
  order.flavor = flags.flavor;
  order.visibility = flags.visibility;
  // With both stdin flags set, the token is read before the secret key, so the input has to supply
  // them in that order.
  if (flags.tokenStdin) {
    VANTOR_TRY_ASSIGN(order.accessToken, readSecretLine(in, "token"));
  }
  if (flags.secretStdin) {
    VANTOR_TRY_ASSIGN(order.secretAccessKey, readSecretLine(in, "secret access key"));
    order.accessKeyId = flags.accessKey;
  }
  return order;
}

Status runOrder(const RootOptions &options, const ModelOrderFlags &flags, OrderKind kind,
                cmdline::CommandRun &run) {
  // Building the request first means that a flag or stdin problem ends the command before a client
  // is created or anything is ordered.
  VANTOR_TRY_ASSIGN(const ModelImport order, request(flags, run.args[0], run.in));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);
  // Both calls take the same ModelImport; for Register the one-time credential fields stay at
  // their defaults.
  Result<RegisteredModel> ordered = kind == OrderKind::Import ? client->ImportModel(ctx, order)
                                                              : client->RegisterModel(ctx, order);
  if (!ordered) return fail(ordered.error());
  RegisteredModel model = std::move(*ordered);
  if (flags.wait) {
    // Polls by the name in the server's reply. Progress goes to the error stream, so it does not
    // mix with structured output on `out`.
    VANTOR_TRY_ASSIGN(model, waitModel(*client, ctx, model.name, run.err));
  }
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, model));
  if (!printed) VANTOR_TRY(writeText(run.out, modelText(model)));
  // Checked after printing, so the user sees the full record and the command still ends in an
  // error. waitModel returns a Failed model as a normal result, so this line is what turns it into
  // a failure; it applies without --wait too, if the reply is already Failed.
  if (model.phase == "Failed") return failf("model {} failed: {}", model.name, model.message);
  return {};
}

// Builds what the two commands share. `use`, the short help and the example are left unset, so the
// callers must fill them in.
std::unique_ptr<cmdline::Command> newModelOrderCommand(RootOptions &options, OrderKind kind) {
  auto command = std::make_unique<cmdline::Command>();
  command->validateArgs = requireOneArg;
  auto flags = std::make_shared<ModelOrderFlags>();
  addModelOrderFlags(command->flags(), *flags, kind);
  // Copies the shared pointer and `kind`, but refers to `options`, which must outlive the command.
  command->run = [&options, flags, kind](cmdline::CommandRun &run) {
    return runOrder(options, *flags, kind, run);
  };
  return command;
}

} // namespace

std::unique_ptr<cmdline::Command> newModelImportCommand(RootOptions &options) {
  auto command = newModelOrderCommand(options, OrderKind::Import);
  command->use = "import NAME";
  command->shortHelp =
      "Import a model into the platform cache - no GPU is held (Verifying -> Importing -> Ready)";
  command->example = kImportExample;
  return command;
}

// Shares its run path with import; OrderKind::Register leaves out the one-time credential flags
// and selects the RegisterModel call.
std::unique_ptr<cmdline::Command> newModelRegisterCommand(RootOptions &options) {
  auto command = newModelOrderCommand(options, OrderKind::Register);
  command->use = "register NAME";
  command->shortHelp =
      "Register a model: verify and pin the revision; the copy follows before the first placement";
  command->example = kRegisterExample;
  return command;
}

} // namespace vantor::cli
