// The --jq filter: a jq program, compiled once by the jq library, that JSON documents are run
// through, printing its results the way `jq -r` does.
#pragma once

#include "base/error.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace vantor::jq {

class Filter {
public:
  // Compiles `program`; a syntax or compile error names the program and carries jq's message.
  // Fails as well when the jq library cannot be loaded. The program's `debug` messages
  // go to `diagnostics`, which must outlive the filter.
  static Result<std::shared_ptr<Filter>> compile(const std::string &program,
                                                 std::ostream &diagnostics);

  ~Filter();
  Filter(const Filter &) = delete;
  Filter &operator=(const Filter &) = delete;

  // Runs the program on the JSON text `document` and writes every result to `out`, each ended
  // by a newline: a string as its raw text, anything else as JSON indented by two. A runtime
  // error (or halt_error) stops the run with jq's message; results before it are written.
  Status run(std::string_view document, std::ostream &out);

  // For a reply the server shows only once (a token handed out): when the program fails on it,
  // run writes the document itself, unfiltered, after any results, so that it is not lost.
  void keepDocumentOnError() { keepDocumentOnError_ = true; }

  struct State; // the jq library's state, private to the implementation

private:
  explicit Filter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  bool keepDocumentOnError_ = false;
};

} // namespace vantor::jq
