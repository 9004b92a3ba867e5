/*
 * Shows the catalogue of measured placement configurations, either as one line per example or as a
 * full text for a single one. Both handlers fetch from the server, offer the reply to
 * printStructured first and build readable text only if that printed nothing. The list condenses
 * the measurements of an example into a decode range, while the single view prints each of them
 * and ends with a serving block and a command to copy.
 */
#include "cli/catalog/examples.h"

#include "apitypes/json_codec.h"
#include "apitypes/yaml_writer.h"
#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace vantor::cli {

namespace {

using apitypes::Example;
using apitypes::ExampleMeasurement;

// Being a raw string, the text can hold quoted words without escapes. It must not contain a
// closing parenthesis directly followed by a double quote, which would end the literal early.
const char *kExamplesLong =
    R"(The platform's measured placement configurations: image, engine arguments and flavor,
with where the numbers come from - date, hardware, engine version, decode rate and time to
first token per context length.

  vantor examples list
  vantor examples show qwen38-27b-q8-llamacpp
  vantor placement create my-qwen --from-example qwen38-27b-q8-llamacpp

"measured" means exactly this configuration was measured; "transferred" means it was
measured on a neighbouring one (the notes say which). Your own benchmark decides.)";

// "0.8 s", or "-" when the time to first token was not measured.
std::string ttftCell(double milliseconds) {
  // 1340 ms prints as "1.3 s". Any positive value counts as measured, so 40 ms prints as "0.0 s"
  // and not as "-".
  return milliseconds > 0 ? fmt::format("{:.1f} s", milliseconds / 1000) : "-";
}

// Appends to the caller's string, which lets exampleText put all its sections into one buffer. The
// labels are padded by hand so that the values line up; a longer label means padding the others
// again.
void appendProvenance(std::string &out, const apitypes::ExampleProvenance &p) {
  fmt::format_to(std::back_inserter(out),
                 "provenance: {}, {}\n"
                 "  hardware:  {} x {}\n"
                 "  engine:    {} {}\n"
                 "  model rev: {}\n"
                 "  method:    {}\n"
                 "  path:      {}, {} replica(s), {}\n"
                 "  source:    vantor-ai {}\n",
                 p.kind, p.measuredAt, p.cards, p.hardware, p.engine, p.engineVersion,
                 orDash(p.modelRevision), p.method, p.path, p.replicas, p.loadProfile, p.source);
  // Trimmed before the test, so notes made only of whitespace add no line.
  const std::string_view notes = text::trimSpace(p.notes);
  if (!notes.empty()) fmt::format_to(std::back_inserter(out), "  notes:     {}\n", notes);
}

// The measurements, indented under the provenance and set off by a blank line.
void appendMeasurements(std::string &out, const std::vector<ExampleMeasurement> &measurements) {
  std::vector<TableRow> rows;
  rows.reserve(measurements.size());
  for (const ExampleMeasurement &m : measurements) {
    // The indent is part of the first cell and of the first header, so both count towards the
    // column width and stay aligned. Without measurements the header is still passed on, with no
    // rows under it.
    rows.push_back({fmt::format("  {}", m.contextTokens), std::to_string(m.concurrency),
                    fmt::format("{:.1f}", m.decodeTokensPerSecond), ttftCell(m.ttftMilliseconds)});
  }
  out += "\n";
  out += plainTable({"  CONTEXT", "CONCURRENCY", "DECODE TOK/S", "TTFT"}, rows);
}

Status runList(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::ExampleList list, client->ListExamples(cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, list));
  // A structured format has been written in full by now; going on would add a table to output
  // meant for programs.
  if (printed) return {};
  std::vector<TableRow> rows;
  rows.reserve(list.items.size());
  for (const Example &example : list.items) {
    const auto &provenance = example.provenance;
    rows.push_back({example.name, orDash(example.model), orDash(example.flavor),
                    orDash(provenance.kind), orDash(provenance.measuredAt),
                    decodeRange(provenance.measurements)});
  }
  // Plain aligned text also on a terminal: the catalogue is read and copied from.
  return writeText(
      run.out,
      plainTable({"NAME", "MODEL", "FLAVOR", "PROVENANCE", "MEASURED", "DECODE TOK/S"}, rows));
}

Status runShow(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  // args[0] exists because newExamplesShowCommand accepts exactly one argument through
  // requireOneArg.
  VANTOR_TRY_ASSIGN(const Example example, client->GetExample(cmdContext(run), run.args[0]));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, example));
  if (printed) return {};
  return writeText(run.out, exampleText(example));
}

} // namespace

// The empty case must return first, since minmax_element would yield end iterators there, which
// may not be dereferenced. Rates of 31, 12 and 20 give "12.0-31.0".
std::string decodeRange(const std::vector<ExampleMeasurement> &measurements) {
  if (measurements.empty()) return "-";
  const auto [slowest, fastest] = std::minmax_element(
      measurements.begin(), measurements.end(), [](const auto &a, const auto &b) {
        return a.decodeTokensPerSecond < b.decodeTokensPerSecond;
      });
  // A single measurement lands here too, because slowest and fastest are then the same element.
  if (slowest->decodeTokensPerSecond == fastest->decodeTokensPerSecond)
    return fmt::format("{:.1f}", slowest->decodeTokensPerSecond);
  return fmt::format("{:.1f}-{:.1f}", slowest->decodeTokensPerSecond,
                     fastest->decodeTokensPerSecond);
}

std::string exampleText(const Example &example) {
  std::string out;
  // The inserter refers to the string and not to a position in it, so it stays usable after the
  // two helpers below have appended to the same string.
  auto append = std::back_inserter(out);
  fmt::format_to(append, "{}\n  {}\n\n", example.name, text::trimSpace(example.description));
  // A replica count of 0 or less is shown as 1.
  fmt::format_to(append, "model:     {}\nflavor:    {}\nreplicas:  {}\n\n", example.model,
                 example.flavor, std::max(example.replicas, 1));
  appendProvenance(out, example.provenance);
  appendMeasurements(out, example.provenance.measurements);
  // The block is wrapped in an object with the key "serving", so the YAML has that key at the top
  // with the settings nested under it.
  apitypes::Json serving = apitypes::Json::object();
  serving["serving"] = apitypes::toJson(example.serving);
  fmt::format_to(append, "\n{}\ncopy it: vantor placement create NAME --from-example {}\n",
                 apitypes::writeYAML(serving), example.name);
  return out;
}

std::unique_ptr<cmdline::Command> newExamplesListCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp = "List the examples";
  command->validateArgs = cmdline::args::none();
  command->run = [&options](cmdline::CommandRun &run) { return runList(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newExamplesShowCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "show NAME";
  command->shortHelp = "Show an example: placement config and measurement";
  command->validateArgs = requireOneArg;
  // The handler captures options by reference and fetches the client only when it runs, so
  // building the command tree contacts no server.
  command->run = [&options](cmdline::CommandRun &run) { return runShow(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newExamplesCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "examples";
  group->aliases = {"example"};
  group->shortHelp = "Measured placement configurations to start from";
  group->longHelp = kExamplesLong;
  group->add(newExamplesListCommand(options));
  group->add(newExamplesShowCommand(options));
  return group;
}

} // namespace vantor::cli
