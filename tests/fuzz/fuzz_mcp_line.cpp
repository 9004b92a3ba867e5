// Lines a model client sends to the MCP server: each input is a stream of lines served by a
// server with two tools, one that answers and one that fails. Every answer must be one line.
#include "base/context.h"
#include "mcp/server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  std::ostringstream out;
  (void)server().serve(vantor::Context(), in, out);
  const std::string written = out.str();
  if (!written.empty() && written.back() != '\n') std::abort();
  return 0;
}
