// The `mcp` command group: `mcp serve` offers the platform's read and dry-run operations to bots
// and agents as Model Context Protocol tools on standard input and output.
#pragma once

#include "cli/kit/options.h"
#include "client/client.h"

#include <memory>
#include <string>
#include <vector>

namespace vantor::mcp {
class Server;
struct Tool;
} // namespace vantor::mcp

namespace vantor::cli {

// The tools in the order they are registered; every one reads or previews, none changes
// anything or returns a credential.
std::vector<mcp::Tool> vantorTools(client::ClientPtr client);

// The server named "vantor" with the build version, the instructions for the calling model and
// the tools of vantorTools.
mcp::Server newVantorMCP(client::ClientPtr client, std::string version);

std::unique_ptr<cmdline::Command> newMcpCommand(RootOptions &options);

} // namespace vantor::cli
