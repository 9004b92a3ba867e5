/*
 * Answers requests read line by line: serve takes a line, dispatch decodes it and either answers
 * at once or, for tools/call, queues it on the call group, and handle picks the reply by method.
 * Both paths end in one shared writer, so a tool call's answer may come after answers to later
 * requests, and the id ties each to its request. Running calls read the tool list and its index
 * without a lock, so tools must be added before serve starts.
 */
#include "mcp/server.h"

#include "base/text.h"
#include "mcp/call_group.h"
#include "mcp/line_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <mutex>

namespace vantor::mcp {

namespace {

// Writes whole response lines; concurrent answers never interleave.
class ResponseWriter {
public:
  explicit ResponseWriter(std::ostream &out) : out_(out) {}

  void respond(std::string_view id, const std::expected<Json, RpcError> &reply) {
    if (!reply) return writeLine(encodeError(id, reply.error()));
    auto encoded = encodeResult(id, *reply);
    // A result that cannot be encoded still gets an answer under the same id, as an internal
    // error.
    if (!encoded) {
      return writeLine(encodeError(id, RpcError{kInternalError, encoded.error().message()}));
    }
    writeLine(*encoded);
  }

private:
  void writeLine(const std::string &line) {
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
    // Flushed per line, so that a client waiting for this answer is not held up until the buffer
    // fills.
    out_.flush();
  }

  std::mutex mutex_;
  std::ostream &out_;
};

Json textContent(std::string text) {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  return Json::array({std::move(item)});
}

// What a failed tool call answers: a normal result that says it is an error.
Json toolFailure(std::string message) {
  Json result = Json::object();
  result["content"] = textContent(std::move(message));
  result["isError"] = true;
  return result;
}

// The value travels as indented JSON inside a text item; if it cannot be encoded, the call answers
// as a failed one.
Json toolSuccess(const Json &value) {
  auto text = encodeJSON(value, 2);
  if (!text) return toolFailure(text.error().message());
  Json result = Json::object();
  result["content"] = textContent(std::move(*text));
  return result;
}

Result<Json> runTool(const Tool &tool, const Context &ctx, const Json &arguments) {
  try {
    return tool.call(ctx, arguments);
  } catch (const std::exception &e) {
    // A tool runs on its own thread: nothing may escape it.
    return fail(e.what());
  }
}

// Handles one input line: answers it on this thread, or queues a tools/call to run beside it
// (waiting for room in the queue).
void dispatch(const Server &server, const Context &ctx, const std::string &line,
              ResponseWriter &writer, CallGroup &calls) {
  if (line.empty()) return;
  auto request = decodeRequest(line);
  if (!request) {
    writer.respond(kNullId, std::unexpected(RpcError{kParseError,
                                                     "parse error: " + request.error().message()}));
    return;
  }
  // This comes before the method is looked at, so a tools/call without an id is dropped and its
  // tool does not run.
  if (!request->id) return; // a notification wants no answer
  if (request->method == "tools/call") {
    // The request is moved in because the task can outlive this function. The server and writer
    // are held by reference, which holds good because serve waits for the group before either goes
    // away.
    calls.spawn([&server, ctx, &writer, request = std::move(*request)] {
      writer.respond(*request.id, server.handle(ctx, request.method, request.params));
    });
    return;
  }
  writer.respond(*request->id, server.handle(ctx, request->method, request->params));
}

} // namespace

// Adding a name again replaces the tool in its old slot, so the positions stored in the index stay
// right.
void Server::add(Tool tool) {
  if (auto found = index_.find(tool.name); found != index_.end()) {
    tools_[found->second] = std::move(tool);
    return;
  }
  // Must precede the push: the size is still the new tool's position, and the move below may empty
  // its name.
  index_.emplace(tool.name, tools_.size());
  tools_.push_back(std::move(tool));
}

std::expected<Json, RpcError> Server::handle(const Context &ctx, std::string_view method,
                                             const std::optional<Json> &params) const {
  if (method == "ping") return Json::object();
  if (method == "initialize") return initialize(params);
  if (method == "tools/list") return listTools();
  if (method == "tools/call") return callTool(ctx, params);
  return std::unexpected(RpcError{kMethodNotFound, fmt::format("method not found: {}", method)});
}

// Echoes the client's protocol version when it is in kProtocolVersions. A missing, non-string or
// unknown version gets the first entry instead of an error.
std::expected<Json, RpcError> Server::initialize(const std::optional<Json> &params) const {
  std::string_view picked = kProtocolVersions[0];
  if (params && params->is_object()) {
    auto asked = params->find("protocolVersion");
    if (asked != params->end() && asked->is_string()) {
      const auto &text = asked->get_ref<const std::string &>();
      if (std::ranges::find(kProtocolVersions, text) != std::end(kProtocolVersions)) {
        picked = text;
      }
    }
  }
  Json result = Json::object();
  result["protocolVersion"] = picked;
  result["capabilities"] = {{"tools", {{"listChanged", false}}}};
  result["serverInfo"] = {{"name", name}, {"version", version}};
  result["instructions"] = instructions;
  return result;
}

Json Server::listTools() const {
  std::vector<const Tool *> sorted;
  for (const Tool &tool : tools_)
    sorted.push_back(&tool);
  // Sorting pointers by name makes the listing independent of the order of adding, without moving
  // the tools that the index points to.
  std::ranges::sort(sorted, {}, &Tool::name);
  Json list = Json::array();
  for (const Tool *tool : sorted) {
    Json entry = Json::object();
    entry["name"] = tool->name;
    entry["description"] = tool->description;
    entry["inputSchema"] = tool->inputSchema;
    if (!tool->title.empty()) entry["title"] = tool->title;
    entry["annotations"] = {{"readOnlyHint", tool->readOnly}, {"openWorldHint", false}};
    list.push_back(std::move(entry));
  }
  return {{"tools", std::move(list)}};
}

std::expected<Json, RpcError> Server::callTool(const Context &ctx,
                                               const std::optional<Json> &params) const {
  auto invalid = [](std::string reason) {
    return std::unexpected(RpcError{kInvalidParams, "invalid params: " + reason});
  };
  if (!params || !params->is_object()) {
    return invalid(
        fmt::format("expected an object, got {}", params ? params->type_name() : "nothing"));
  }
  std::string toolName;
  if (auto found = params->find("name"); found != params->end() && !found->is_null()) {
    if (!found->is_string())
      return invalid(fmt::format("name: expected string, got {}", found->type_name()));
    toolName = found->get<std::string>();
  }
  // A missing or null name arrives here as the empty string and goes through the same lookup.
  auto tool = index_.find(toolName);
  if (tool == index_.end()) {
    return std::unexpected(
        RpcError{kInvalidParams, fmt::format("unknown tool {}", text::quote(toolName))});
  }
  Json arguments = Json::object();
  // Missing or null arguments reach the tool as an empty object; other values are passed on
  // unchecked by this function.
  if (auto found = params->find("arguments"); found != params->end() && !found->is_null()) {
    arguments = *found;
  }
  auto value = runTool(tools_[tool->second], ctx, arguments);
  // Bad params and unknown tools are protocol errors, but a tool's own failure is a normal result
  // marked isError.
  if (!value) return toolFailure(value.error().message());
  return toolSuccess(*value);
}

Status Server::serve(const Context &ctx, std::istream &in, std::ostream &out) const {
  LineReader reader(in);
  ResponseWriter writer(out);
  // Declared after the writer so that it is destroyed first: its destructor waits for tasks that
  // still write through the writer.
  CallGroup calls;
  auto readAll = [&]() -> Status {
    for (;;) {
      // A read error returns from this lambda only, so serve still reaches the wait below.
      VANTOR_TRY_ASSIGN(auto line, reader.next());
      if (!line) return {};
      // Cancellation is noticed here, when the next line has come.
      if (ctx.done()) return fail(ctx.error().value_or(Context::canceledError()));
      dispatch(*this, ctx, *line, writer, calls);
    }
  };
  Status ended = readAll();
  calls.wait(); // on every way out: each running call still sends its answer
  return ended;
}

} // namespace vantor::mcp
