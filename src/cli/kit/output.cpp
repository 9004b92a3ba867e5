/*
 * Writes command results either as text or as JSON or YAML, turning a failed stream into an error.
 * The boolean of printStructured steers the caller: true means the record is out, false that the
 * caller still has to print its human form.
 */
#include "cli/kit/output.h"

#include "apitypes/json_writer.h"
#include "apitypes/yaml_writer.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "jq/filter.h"

namespace vantor::cli {

Status writeOutput(std::ostream &out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing before the test matters: buffered bytes may fail only when they reach the device, and
  // the stream would still look good until then.
  out.flush();
  if (!out) return fail("writing the output failed");
  return {};
}

Status writeText(std::ostream &out, std::string_view text) {
  return writeOutput(out, text::terminalSafe(text));
}

Status printJsonText(const OutputFormat &format, std::ostream &out, const std::string &json) {
  if (format.jq == nullptr) return writeOutput(out, json + "\n");
  VANTOR_TRY(format.jq->run(json, out));
  out.flush();
  if (!out) return fail("writing the output failed");
  return {};
}

bool structuredOutput(const OutputFormat &format) {
  return !format.name.empty() && format.name != "table";
}

Result<bool> printStructured(const OutputFormat &format, std::ostream &out,
                             const apitypes::Json &value) {
  return printStructured(format, out, value, value);
}

Status checkOutputFormat(const OutputFormat &format) {
  // Done before the format check returns, so the jq program is switched over for the default table
  // format too.
  if (format.jq != nullptr) format.jq->keepDocumentOnError();
  if (!structuredOutput(format) || format.name == "json" || format.name == "yaml") return {};
  return failf("unknown output format {} (want table, json, or yaml)", text::quote(format.name));
}

Result<bool> printStructured(const OutputFormat &format, std::ostream &out,
                             const apitypes::Json &jsonForm, const apitypes::Json &yamlForm) {
  if (!structuredOutput(format)) return false;
  if (format.name == "json") {
    VANTOR_TRY(printJsonText(format, out, apitypes::writeJSON(jsonForm, 2)));
    return true;
  }
  if (format.name == "yaml") {
    VANTOR_TRY(writeOutput(out, apitypes::writeYAML(yamlForm)));
    return true;
  }
  // Only an unknown name gets this far, so the check fails and its error is returned; the line
  // after it just completes the function.
  VANTOR_TRY(checkOutputFormat(format));
  return false;
}

} // namespace vantor::cli
