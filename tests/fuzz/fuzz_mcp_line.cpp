// Lines a model client sends to the MCP server: each input is a stream of lines served by a
// server with two tools, one that answers and one that fails. Every answer must be one line.
// Inputs with deep-nesting markers (deep_json.h) are served a second time expanded.
#include "base/context.h"
#include "deep_json.h"
#include "mcp/server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace {

const vantor::mcp::Server &server() {
  static const vantor::mcp::Server s = [] {
    vantor::mcp::Server built;
    built.name = "fuzz";
    built.version = "v0";
    built.instructions = "tools for a fuzzer";
    built.add({"echo", "Echo", "returns its arguments",
               vantor::mcp::Json::parse(R"({"type":"object"})"), true,
               [](const vantor::Context &, const vantor::mcp::Json &arguments)
                   -> vantor::Result<vantor::mcp::Json> { return arguments; }});
    built.add({"fail", "", "always fails", vantor::mcp::Json::object(), false,
               [](const vantor::Context &, const vantor::mcp::Json &)
                   -> vantor::Result<vantor::mcp::Json> { return vantor::fail("no \xff"); }});
    return built;
  }();
  return s;
}

} // namespace

namespace {

void serveLines(std::string lines) {
  std::istringstream in(std::move(lines));
  std::ostringstream out;
  (void)server().serve(vantor::Context(), in, out);
  const std::string written = out.str();
  if (!written.empty() && written.back() != '\n') std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  serveLines(std::string(input));
  if (hasDeepMarkers(input)) serveLines(expandDeepMarkers(input));
  return 0;
}
