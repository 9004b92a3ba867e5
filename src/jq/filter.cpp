#include "jq/filter.h"

#include "base/terminal_text.h"
#include "base/text.h"
#include "jq/library.h"
#include "term/tty.h"

#include <fmt/format.h>

#include <climits>
#include <iostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantor::jq {

namespace {

// One owned jv value, freed when it goes.
class Value {
public:
  Value(const lib::Api &jq, jv value) : jq_(jq), value_(value) {}
  ~Value() { jq_.jv_free(value_); }
  Value(const Value &) = delete;
  Value &operator=(const Value &) = delete;

  jv_kind kind() const { return jq_.jv_get_kind(value_); }
  // A new reference for a call that consumes its argument.
  jv copy() const { return jq_.jv_copy(value_); }
  // The bytes of a string value.
  std::string_view text() const {
    return {jq_.jv_string_value(value_),
            static_cast<std::size_t>(jq_.jv_string_length_bytes(copy()))};
  }
  // The value as jq prints it: compact, or indented by two.
  std::string dump(bool indented) const {
    const Value dumped(jq_, jq_.jv_dump_string(copy(), indented ? JV_PRINT_INDENT_FLAGS(2) : 0));
    return std::string(dumped.text());
  }
  // A string as its text, anything else as compact JSON (how jq words an error value).
  std::string message() const {
    if (kind() == JV_KIND_STRING) return std::string(text());
    return "(not a string) " + dump(false);
  }

private:
  const lib::Api &jq_;
  jv value_;
};

// jq's compile messages, "jq: error: <what> at <top-level>, line 1:\n<program>", with the
// prefix and the repeated program dropped; the closing "jq: N compile error(s)" is skipped.
struct CompileMessages {
  const lib::Api *jq = nullptr;
  std::string program;
  std::vector<std::string> lines;
};

void collectCompileMessage(void *data, jv message) {
  auto &messages = *static_cast<CompileMessages *>(data);
  const Value formatted(*messages.jq, messages.jq->jq_format_error(message));
  std::string line(formatted.kind() == JV_KIND_STRING ? formatted.text() : "unknown error");
  if (text::hasPrefix(line, "jq: ") &&
      (text::hasSuffix(line, "compile error") || text::hasSuffix(line, "compile errors")))
    return;
  if (text::hasPrefix(line, "jq: error: ")) line.erase(0, std::string_view("jq: error: ").size());
  line = std::string(text::trimSpace(line));
  const std::string tail = ":\n" + std::string(text::trimSpace(messages.program));
  if (text::hasSuffix(line, tail)) line.resize(line.size() - tail.size());
  messages.lines.push_back(std::move(line));
}

} // namespace

struct Filter::State {
  const lib::Api *jq = nullptr;
  jq_state *program = nullptr;
  std::ostream *diagnostics = nullptr;
  ~State() {
    if (program != nullptr) jq->jq_teardown(&program);
  }
};

namespace {

// Messages jq reports outside a compile go to the error stream.
void writeError(void *data, jv message) {
  auto &state = *static_cast<Filter::State *>(data);
  const Value formatted(*state.jq, state.jq->jq_format_error(message));
  *state.diagnostics << formatted.message() << '\n';
}

// `debug` writes ["DEBUG:",<value>] on the error stream, as the jq program does.
void writeDebug(void *data, jv message) {
  auto &state = *static_cast<Filter::State *>(data);
  const Value value(*state.jq, message);
  *state.diagnostics << "[\"DEBUG:\"," << value.dump(false) << "]\n";
}

// Each run has one document; `input` and `inputs` find nothing more.
jv noMoreInputs(jq_state *, void *data) {
  const lib::Api &jq = *static_cast<Filter::State *>(data)->jq;
  return jq.jv_invalid_with_msg(jq.jv_string("No more inputs"));
}

// After `halt` (success) or `halt_error` (an error with its message, unless its code is 0).
Status haltStatus(const lib::Api &jq, jq_state *program) {
  const Value code(jq, jq.jq_get_exit_code(program));
  if (code.kind() != JV_KIND_NUMBER || jq.jv_number_value(code.copy()) == 0) return {};
  const Value message(jq, jq.jq_get_error_message(program));
  if (message.kind() == JV_KIND_INVALID) return fail("--jq: the program halted with an error");
  return failf("--jq: {}", text::trimSpace(message.message()));
}

// True when `out` is this process's standard output and that is a terminal.
bool writesToTerminal(const std::ostream &out) {
  return &out == &std::cout && term::isTerminal(STDOUT_FILENO);
}

// Runs the program on one input and writes its results as `jq -r` does; on a terminal the
// strings (server text) have their controls shown, piped they stay exact.
Status runProgram(const lib::Api &jq, jq_state *program, const Value &input, std::ostream &out) {
  const bool terminal = writesToTerminal(out);
  auto shown = [terminal](std::string text) { return terminal ? text::terminalSafe(text) : text; };
  jq.jq_start(program, input.copy(), 0);
  for (;;) {
    const Value result(jq, jq.jq_next(program));
    if (result.kind() == JV_KIND_STRING) {
      out << shown(std::string(result.text())) << '\n';
    } else if (result.kind() != JV_KIND_INVALID) {
      out << shown(result.dump(true)) << '\n';
    } else if (jq.jq_halted(program)) {
      return haltStatus(jq, program);
    } else if (jq.jv_invalid_has_msg(result.copy())) {
      const Value message(jq, jq.jv_invalid_get_msg(result.copy()));
      return failf("--jq: {}", message.message());
    } else {
      return {};
    }
  }
}

} // namespace

Filter::Filter(std::unique_ptr<State> state) : state_(std::move(state)) {}

Filter::~Filter() = default;

Result<std::shared_ptr<Filter>> Filter::compile(const std::string &program,
                                                std::ostream &diagnostics) {
  VANTOR_TRY_ASSIGN(const lib::Api *jq, lib::api());
  auto state = std::make_unique<State>();
  state->jq = jq;
  state->diagnostics = &diagnostics;
  state->program = jq->jq_init();
  if (state->program == nullptr) return fail("--jq: the jq library could not start");
  // Modules are looked up in ~/.jq only, where jq users keep them.
  jq->jq_set_attr(state->program, jq->jv_string("JQ_LIBRARY_PATH"),
                  jq->jv_array_append(jq->jv_array(), jq->jv_string("~/.jq")));
  CompileMessages messages{jq, program, {}};
  jq->jq_set_error_cb(state->program, collectCompileMessage, &messages);
  const bool compiled = jq->jq_compile(state->program, program.c_str()) != 0;
  jq->jq_set_error_cb(state->program, writeError, state.get());
  if (!compiled) {
    if (messages.lines.empty()) messages.lines.push_back("it does not compile");
    return failf("invalid --jq expression {}: {}", text::quote(program),
                 text::join(messages.lines, "; "));
  }
  jq->jq_set_debug_cb(state->program, writeDebug, state.get());
  jq->jq_set_input_cb(state->program, noMoreInputs, state.get());
  return std::shared_ptr<Filter>(new Filter(std::move(state)));
}

Status Filter::run(std::string_view document, std::ostream &out) {
  const lib::Api &jq = *state_->jq;
  if (document.size() > INT_MAX) return fail("--jq: the document is too large for jq");
  const Value input(jq, jq.jv_parse_sized(document.data(), static_cast<int>(document.size())));
  if (input.kind() == JV_KIND_INVALID) {
    const Value reason(jq, jq.jv_invalid_get_msg(input.copy()));
    return failf("--jq: the document is not JSON: {}", reason.message());
  }
  Status status = runProgram(jq, state_->program, input, out);
  if (status || !keepDocumentOnError_) return status;
  out << document << '\n';
  return failf("{} (the reply is shown only once, so it was printed unfiltered)", status.error());
}

} // namespace vantor::jq
