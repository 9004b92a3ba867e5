// Drives an MCP server over stdio with the official TypeScript SDK, as a bot framework would.
//
// Reads a plan from standard input:
//   {"command": PATH, "args": [...], "env": {...}, "calls": [{"name": T, "arguments": {...}}]}
// starts the server, initialises, lists the tools, makes the calls one after the other and
// prints one JSON object to standard output:
//   {"serverVersion", "capabilities", "instructions", "tools": [...],
//    "calls": [CallToolResult...], "stderr": TEXT}
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

async function readStdin() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  return Buffer.concat(chunks).toString("utf8");
}

const plan = JSON.parse(await readStdin());
const transport = new StdioClientTransport({
  command: plan.command,
  args: plan.args ?? [],
  env: plan.env ?? {},
  stderr: "pipe",
});
let stderr = "";
transport.stderr.on("data", (chunk) => {
  stderr += chunk.toString("utf8");
});

const client = new Client({ name: "vantor-e2e", version: "1.0.0" });
await client.connect(transport);
const listed = await client.listTools();
const calls = [];
for (const call of plan.calls ?? []) {
  calls.push(await client.callTool({ name: call.name, arguments: call.arguments }));
}
const report = {
  serverVersion: client.getServerVersion(),
  capabilities: client.getServerCapabilities(),
  instructions: client.getInstructions(),
  tools: listed.tools,
  calls,
};
await client.close();
report.stderr = stderr;
process.stdout.write(JSON.stringify(report) + "\n");
