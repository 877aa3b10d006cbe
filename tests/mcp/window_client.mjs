// An assistant as a user sets one up against the running window: the client configuration
// copied from the agent settings, then the official SDK client reads the brief and, when
// given operations, submits them as a proposal. Prints one JSON line: the brief's
// structured content, the tool names and the proposal's result.
// Usage: node window_client.mjs CONFIG_FILE [OPERATIONS_JSON]
import { readFileSync } from "node:fs";
import { loadSdk } from "./harness.mjs";

const { Client, StreamableHTTPClientTransport } = await loadSdk("streamableHttp");

const [configFile, operations] = process.argv.slice(2);
const server = JSON.parse(readFileSync(configFile, "utf8")).mcpServers.kubra;
if (server.type !== "http") throw new Error(`unexpected server type ${server.type}`);

const client = new Client({ name: "window-test", version: "1.0.0" });
const transport = new StreamableHTTPClientTransport(new URL(server.url), { requestInit: { headers: server.headers } });
await client.connect(transport);
const out = { server: client.getServerVersion() };
out.tools = (await client.listTools()).tools.map((t) => t.name);
const brief = await client.callTool({ name: "read_active_brief", arguments: {} });
out.brief = brief.structuredContent;
if (operations) {
  const proposal = await client.callTool({
    name: "submit_proposal",
    arguments: { brief_id: brief.structuredContent.brief_id, base_revision: brief.structuredContent.base_revision,
                 operations: JSON.parse(operations) },
  });
  out.proposal = { isError: Boolean(proposal.isError), content: proposal.structuredContent ?? proposal.content };
}
await client.close();
console.log(JSON.stringify(out));
