// The `examples` command group: measured placement configurations with their provenance.
#pragma once

#include "apitypes/example.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newExamplesCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newExamplesListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newExamplesShowCommand(RootOptions &options);

// The DECODE TOK/S cell: "-" without measurements, "12.0-31.0" from the slowest to the fastest,
// "20.0" when they are equal.
std::string decodeRange(const std::vector<apitypes::ExampleMeasurement> &measurements);

// An example for people: description, order, provenance, measurements and the serving block to
// copy.
std::string exampleText(const apitypes::Example &example);

} // namespace vantor::cli
