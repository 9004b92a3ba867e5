// A Model Context Protocol server for tools only, speaking JSON-RPC 2.0 one message per line on
// a pair of streams. It knows nothing of what its tools do.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "mcp/wire.h"

#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::mcp {

// Protocol versions the server speaks, the preferred one first.
inline constexpr std::string_view kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

struct Tool {
  std::string name;
  std::string title; // left out of the listing when empty
  std::string description;
  Json inputSchema; // a JSON Schema object, sent as it is
  bool readOnly = false;
  // Called with the arguments the client sent ({} when it sent none); may run on several
  // threads at once. A failure becomes a result the calling model can read.
  std::function<Result<Json>(const Context &, const Json &arguments)> call;
};

class Server {
public:
  std::string name;         // serverInfo.name
  std::string version;      // serverInfo.version
  std::string instructions; // sent with the initialize result

  // Registers a tool; a second tool of the same name replaces the first and keeps its place.
  void add(Tool tool);
  // The tools in registration order.
  const std::vector<Tool> &tools() const { return tools_; }

  // Serves requests read from `in` until it ends; responses go to `out`, one line each, and
  // nothing else does. tools/call requests run beside the reading, a bounded number at once
  // (mcp/call_group.h), so calls overlap and their answers may leave in any order; while too
  // many wait for their turn, reading pauses. Returns once every call has been answered: with
  // no error at the end of the input, with the read error, or with the context's error when
  // the context was found cancelled before a line.
  Status serve(const Context &ctx, std::istream &in, std::ostream &out) const;

  // The answer to one request (tools/call included, run on the calling thread).
  std::expected<Json, RpcError> handle(const Context &ctx, std::string_view method,
                                       const std::optional<Json> &params) const;

private:
  std::expected<Json, RpcError> initialize(const std::optional<Json> &params) const;
  Json listTools() const;
  std::expected<Json, RpcError> callTool(const Context &ctx,
                                         const std::optional<Json> &params) const;

  std::vector<Tool> tools_;
  std::map<std::string, std::size_t, std::less<>> index_; // name -> position in tools_
};

} // namespace vantor::mcp
