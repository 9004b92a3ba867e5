// The `engine` command group: the platform's engine defaults and the contract of an own image.
#pragma once

#include "apitypes/engine.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newEngineCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newEngineListCommand(RootOptions &options);

// The IMAGE cell: the reference without its "@digest" part.
std::string engineImage(const std::string &image);
// The DIGEST cell: "- (tag only, not pinned)" for an unpinned engine, else the digest, long
// ones cut to 19 characters and "...".
std::string engineDigest(const apitypes::Engine &engine);
// The sentences after the table: what an own image (--image) must do, and where it may come
// from.
std::string customImageText(const apitypes::CustomImageContract &contract);

} // namespace vantor::cli
