// How a command prints its records: the --output format and the compiled --jq program.
#pragma once

#include <memory>
#include <string>

namespace vantor::jq {
class Filter;
} // namespace vantor::jq

namespace vantor::cli {

struct OutputFormat {
  // table, json or yaml (any other value is refused where records are printed).
  std::string name = "table";
  // --jq: every JSON document printed goes through it; set (with name json) by the root's
  // pre-run hook before any request.
  std::shared_ptr<jq::Filter> jq;
};

} // namespace vantor::cli
