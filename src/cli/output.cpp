#include "cli/output.h"

#include "apitypes/json_writer.h"
#include "apitypes/yaml_writer.h"
#include "base/text.h"

namespace vantor::cli {

Status writeOutput(std::ostream &out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (!out) return fail("writing the output failed");
  return {};
}

bool structuredOutput(const RootOptions &options) {
  return !options.output.empty() && options.output != "table";
}

Result<bool> printStructured(const RootOptions &options, std::ostream &out,
                             const apitypes::Json &value) {
  return printStructured(options, out, value, value);
}

Result<bool> printStructured(const RootOptions &options, std::ostream &out,
                             const apitypes::Json &jsonForm, const apitypes::Json &yamlForm) {
  if (!structuredOutput(options)) return false;
  if (options.output == "json") {
    VANTOR_TRY(writeOutput(out, apitypes::writeJSON(jsonForm, 2) + "\n"));
    return true;
  }
  if (options.output == "yaml") {
    VANTOR_TRY(writeOutput(out, apitypes::writeYAML(yamlForm)));
    return true;
  }
  return failf("unknown output format {} (want table, json, or yaml)", text::quote(options.output));
}

} // namespace vantor::cli
