// Drives the studio's assistant server with the official TypeScript SDK: the guard's refusals,
// then a whole session of an assistant from reading the brief to staging a proposal.
// Usage: node client.mjs AGENT_HOST WORKSPACE_DIR
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import http from "node:http";
import readline from "node:readline";
import { check, finish, loadSdk } from "./harness.mjs";

const { Client, StreamableHTTPClientTransport } = await loadSdk("streamableHttp");

const [hostProgram, workspace] = process.argv.slice(2);
const host = spawn(hostProgram, [workspace], { stdio: ["pipe", "pipe", "inherit"] });
const firstLine = await new Promise((resolve, reject) => {
  readline.createInterface({ input: host.stdout }).once("line", resolve);
  host.once("exit", (code) => reject(new Error(`agent host ended with ${code}`)));
});
const [endpoint, token] = firstLine.split(" ");
const url = new URL(endpoint);

function raw(headers, path = url.pathname) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: url.hostname, port: url.port, path, method: "POST", headers: { "Content-Type": "application/json", ...headers } },
      (res) => {
        let body = "";
        res.setEncoding("utf8");
        res.on("data", (chunk) => (body += chunk));
        res.on("end", () => resolve({ status: res.statusCode, body }));
      },
    );
    req.on("error", reject);
    req.end(JSON.stringify({ jsonrpc: "2.0", id: 1, method: "ping" }));
  });
}

const bearer = { Authorization: `Bearer ${token}` };
await check("a host name instead of the address is not found", async () => {
  const res = await raw({ ...bearer, Host: `localhost:${url.port}` });
  assert.deepEqual(res, { status: 404, body: "404 page not found\n" });
});
await check("another path is not found", async () => {
  assert.deepEqual(await raw(bearer, "/mcp/"), { status: 404, body: "404 page not found\n" });
});
await check("a browser origin is refused before the token is looked at", async () => {
  assert.deepEqual(await raw({ Origin: "https://example.org" }), { status: 403, body: "browser origins are not allowed\n" });
});
await check("a missing or wrong token is refused", async () => {
  assert.deepEqual(await raw({}), { status: 401, body: "missing or invalid workspace token\n" });
  const wrong = (token[0] === "0" ? "1" : "0") + token.slice(1);
  assert.deepEqual(await raw({ Authorization: `Bearer ${wrong}` }), { status: 401, body: "missing or invalid workspace token\n" });
});

await check("an assistant reads the brief, inspects the cat and stages a proposal", async () => {
  const client = new Client({ name: "kubra-client-check", version: "1.0.0" });
  const transport = new StreamableHTTPClientTransport(url, { requestInit: { headers: bearer } });
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "kubra-editor-studio");

  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  for (const name of ["read_active_brief", "inspect_selected_asset", "inspect_front_patch", "inspect_surface",
                      "direct_art", "preview_game", "submit_proposal"])
    assert.ok(names.includes(name), `tool ${name} is listed`);

  const brief = await client.callTool({ name: "read_active_brief", arguments: {} });
  assert.ok(!brief.isError, JSON.stringify(brief.content));
  assert.equal(brief.structuredContent.status, "queued");
  assert.equal(brief.structuredContent.prompt, "Give the cat a pink nose.");
  assert.equal(brief.structuredContent.asset_name, "Harbor Cat");
  const { brief_id, base_revision } = brief.structuredContent;

  const asset = await client.callTool({ name: "inspect_selected_asset", arguments: {} });
  assert.ok(!asset.isError, JSON.stringify(asset.content));
  assert.equal(asset.structuredContent.base_revision, base_revision);
  assert.deepEqual(asset.structuredContent.size, [16, 16, 16]);
  const model = JSON.parse(asset.content[0].text);
  assert.equal(model.voxels.length, asset.structuredContent.voxel_count);

  const patch = await client.callTool({ name: "inspect_front_patch", arguments: { x: 0, z: 0, width: 16, height: 16 } });
  assert.ok(!patch.isError, JSON.stringify(patch.content));
  const cell = patch.structuredContent.front_cells[0];
  const pink = cell.color === 1 ? 2 : 1;

  // The surface report in both forms, checked by the SDK against its output schema.
  const list = await client.callTool({ name: "inspect_surface", arguments: { brief_id, base_revision, operations: [] } });
  assert.ok(!list.isError, JSON.stringify(list.content));
  assert.equal(list.structuredContent.revision, base_revision);
  const page = await client.callTool({
    name: "inspect_surface",
    arguments: { brief_id, base_revision, operations: [{ kind: "set", at: cell.at, color: pink }], surface_page: 1 },
  });
  assert.ok(!page.isError, JSON.stringify(page.content));
  assert.equal(page.structuredContent.surface.page, 1);

  const bad = await client.callTool({ name: "inspect_front_patch", arguments: { x: 0, z: 0, width: 33, height: 1 } });
  assert.equal(bad.isError, true);
  assert.equal(bad.content[0].text, "front patch must fit inside the asset and be 1..32 cells per axis");

  // A comparison of the saved cat and the candidate from two sides, with the focus sheet last;
  // the SDK checks each structured result against the tool's output schema.
  const operations = [{ kind: "set", at: cell.at, color: pink }];
  const preview = await client.callTool({
    name: "preview_game",
    arguments: { brief_id, base_revision, operations, directions: [0, 4], compare_original: true, focus_changes: true },
  });
  assert.ok(!preview.isError, JSON.stringify(preview.content));
  assert.equal(preview.content.length, 5);
  for (const c of preview.content) assert.equal(c.mimeType, "image/png");
  assert.equal(preview.structuredContent.changed_voxels, 1);
  assert.deepEqual(preview.structuredContent.views.map((v) => v.direction), [0, 4]);
  assert.equal(preview.structuredContent.views[0].changed_pixels, 64);
  const refused = await client.callTool({ name: "preview_game", arguments: { brief_id, base_revision, ink: 9 } });
  assert.equal(refused.isError, true);
  assert.equal(refused.content[0].text, "ink must be 0..8");

  const board = await client.callTool({
    name: "direct_art",
    arguments: { brief_id, base_revision, action: "start", goal: "a pink nose that reads at game size", directions: [0, 4] },
  });
  assert.ok(!board.isError, JSON.stringify(board.content));
  assert.equal(board.structuredContent.rows.length, 4);
  assert.equal(board.structuredContent.state, "review");
  assert.equal(board.content[0].type, "image");

  const proposal = await client.callTool({
    name: "submit_proposal",
    arguments: { brief_id, base_revision, operations: [{ kind: "set", at: cell.at, color: pink }] },
  });
  assert.ok(!proposal.isError, JSON.stringify(proposal.content));
  assert.equal(proposal.structuredContent.changed_voxels, 1);
  assert.equal(proposal.structuredContent.applied, false);
  assert.equal(proposal.content[0].type, "image");
  assert.equal(proposal.content[0].mimeType, "image/png");
  assert.equal(Buffer.from(proposal.content[0].data, "base64").subarray(1, 4).toString(), "PNG");

  const after = await client.callTool({ name: "read_active_brief", arguments: {} });
  assert.equal(after.structuredContent.status, "proposed");
  await client.close();
});

host.stdin.end();
const code = await new Promise((resolve) => host.once("exit", resolve));
await check("the agent host stops cleanly", async () => assert.equal(code, 0));
finish();
