// The `model-store` command group: the S3 buckets and Hugging Face accounts the tenant brings.
#pragma once

#include "apitypes/model_store.h"
#include "cli/kit/options.h"

#include <memory>
#include <optional>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newModelStoreCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newModelStoreCreateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newModelStoreListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newModelStoreDeleteCommand(RootOptions &options);

// The probed abilities as "read,write,list,revisions" (those that hold); "-" for none.
std::string capsString(const apitypes::StoreCapabilities &capabilities);

// endpoint/bucket/prefix for an S3 store (the last "/" stays without prefix), else
// "huggingface".
std::string storeWhere(const apitypes::ModelStore &store);

} // namespace vantor::cli
