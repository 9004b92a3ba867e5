/*
 * Sends a command's result to a stream as plain text, JSON or YAML. printStructured decides: it
 * prints and answers true for json and yaml, answers false when the caller has to print its own
 * table or sentence, and fails for other formats. The stream is flushed and tested after writing,
 * so a failed write becomes an error.
 */
#include "cli/output.h"

#include "apitypes/json_writer.h"
#include "apitypes/yaml_writer.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/jq_filter.h"

namespace vantor::cli {

Status writeOutput(std::ostream &out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (!out) return fail("writing the output failed");
  return {};
}

Status writeText(std::ostream &out, std::string_view text) {
  return writeOutput(out, text::terminalSafe(text));
}

Status printJsonText(const RootOptions &options, std::ostream &out, const std::string &json) {
  if (options.jqFilter == nullptr) return writeOutput(out, json + "\n");
  // The filter writes to the stream itself, so the flush and the test of writeOutput are repeated
  // here.
  VANTOR_TRY(options.jqFilter->run(json, out));
  out.flush();
  if (!out) return fail("writing the output failed");
  return {};
}

// An unknown format such as xml counts as structured too, which lets checkOutputFormat refuse it.
bool structuredOutput(const RootOptions &options) {
  return !options.output.empty() && options.output != "table";
}

Result<bool> printStructured(const RootOptions &options, std::ostream &out,
                             const apitypes::Json &value) {
  return printStructured(options, out, value, value);
}

Status checkOutputFormat(const RootOptions &options) {
  if (options.jqFilter != nullptr) options.jqFilter->keepDocumentOnError();
  if (!structuredOutput(options) || options.output == "json" || options.output == "yaml") return {};
  return failf("unknown output format {} (want table, json, or yaml)", text::quote(options.output));
}

Result<bool> printStructured(const RootOptions &options, std::ostream &out,
                             const apitypes::Json &jsonForm, const apitypes::Json &yamlForm) {
  if (!structuredOutput(options)) return false;
  if (options.output == "json") {
    VANTOR_TRY(printJsonText(options, out, apitypes::writeJSON(jsonForm, 2)));
    return true;
  }
  if (options.output == "yaml") {
    VANTOR_TRY(writeOutput(out, apitypes::writeYAML(yamlForm)));
    return true;
  }
  // Only an unknown format gets here, so the check fails and false is not returned.
  VANTOR_TRY(checkOutputFormat(options));
  return false;
}

} // namespace vantor::cli
