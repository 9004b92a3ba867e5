// The structured printer: the records themselves as JSON or YAML for -o json|yaml.
#pragma once

#include "apitypes/json_codec.h"
#include "apitypes/json_record_writer.h"
#include "apitypes/yaml_writer.h"
#include "base/error.h"
#include "cli/kit/output_format.h"

#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

// Writes `text` and flushes; a failing stream becomes an error.
Status writeOutput(std::ostream &out, std::string_view text);
// The same for unstyled text for people that quotes servers (a record's fields, its phase and
// message): its control characters are shown (ESC as ^[, C1 as \u009b), never obeyed, wherever
// the text goes - piped human text mostly ends on a terminal too. Exact bytes are -o json's job.
Status writeText(std::ostream &out, std::string_view text);

// Prints one JSON document as -o json does: the text and a newline, or, under --jq, the
// results of the jq program run on it.
Status printJsonText(const OutputFormat &format, std::ostream &out, const std::string &json);

// True when --output asks for something other than the table (a wrong value included).
bool structuredOutput(const OutputFormat &format);

// An error for an --output value that is neither table, json nor yaml. Commands whose reply is
// shown only once (a credential handed out) check it before the request, so a typo cannot lose
// the reply; for them a --jq program that fails on the reply lets the reply through unfiltered.
Status checkOutputFormat(const OutputFormat &format);

// Prints `value` in the format --output names and reports whether it did: "" and "table" are
// left to the caller's human form; "json" is two-space indented, HTML-safe, with a newline;
// "yaml" is block style; anything else is handled with an error.
Result<bool> printStructured(const OutputFormat &format, std::ostream &out,
                             const apitypes::Json &value);
// For records whose YAML form differs from their JSON form.
Result<bool> printStructured(const OutputFormat &format, std::ostream &out,
                             const apitypes::Json &jsonForm, const apitypes::Json &yamlForm);

// The same for any record with a field list (or a list of them); the record is converted only
// when structured output is wanted. JSON is written straight from the record; YAML is written
// from its JSON value (or from yamlValue where the record has one).
template <class Record>
Result<bool> printStructured(const OutputFormat &format, std::ostream &out, const Record &record) {
  if (!structuredOutput(format)) return false;
  if (format.name == "json") {
    VANTOR_TRY(printJsonText(format, out, apitypes::encodeJSON(record, 2)));
    return true;
  }
  if constexpr (requires { yamlValue(record); }) {
    return printStructured(format, out, yamlValue(record));
  } else {
    return printStructured(format, out, apitypes::toJson(record));
  }
}

// A record shown whole: structured as --output names it, else (for people) as YAML.
template <class Record>
Status printRecord(const OutputFormat &format, std::ostream &out, const Record &record) {
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(format, out, record));
  if (printed) return {};
  return writeOutput(out, apitypes::writeYAML(apitypes::toJson(record)));
}

} // namespace vantor::cli
