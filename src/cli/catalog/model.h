// The `model` command group: the platform's model catalogue and the tenant's own models
// (import, register, show, delete, copy into a store).
#pragma once

#include "apitypes/model.h"
#include "apitypes/registered_model.h"
#include "base/duration.h"
#include "cli/kit/options.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newModelCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newModelListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newModelImportCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newModelRegisterCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newModelShowCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newModelDeleteCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newModelCopyCommand(RootOptions &options);

// Context size for people: "128k" for multiples of 1024, "200k" in thousands from 1000 on,
// the plain number below, "-" for none.
std::string formatContext(std::int64_t tokens);

// "text,image>text"; "-" when not stated.
std::string formatModalities(const std::optional<apitypes::ModelModalities> &modalities);

// The price in the model's billing unit; "-" when there is none.
std::string formatPrice(const std::optional<apitypes::ModelPricing> &pricing);

// Bytes in powers of two: "512 B", "1.5 KiB", "3.0 GiB".
std::string humanSize(std::int64_t bytes);

// The SOURCE cell of the catalogue: the source for placements and adapters, else the
// visibility, followed by the phase unless it is a ready public model.
std::string catalogueSource(const apitypes::Model &model);

// The ENDS (SUCCESSOR) cell: when a deprecated model ends and what replaces it.
std::string deprecationCell(const apitypes::Model &model);

// The human form of an own model, one labelled line per fact.
std::string modelText(const apitypes::RegisteredModel &model);

// How long the waits of import, register and copy pause between polls: 3 seconds (tests shorten
// it, see poll_interval.h).
Duration modelPollInterval();

// Polls an own model until its phase is Ready or Failed, writing "NAME: STATUS" to `progress`
// whenever the status text changes; returns the final record.
Result<apitypes::RegisteredModel> waitModel(const client::Client &client, const Context &ctx,
                                            const std::string &name, std::ostream &progress);

} // namespace vantor::cli
