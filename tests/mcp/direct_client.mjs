// Drives the direct command with the official TypeScript SDK over standard input and output,
// headless: the identity and schema, a board from catalog through four rounds to a saved
// take, a refusal and the end of the run; then malformed lines on a raw pipe.
// Usage: node direct_client.mjs EDITOR SCENE WORK_DIR
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { check, finish, loadSdk } from "./harness.mjs";

const { Client, StdioClientTransport } = await loadSdk("stdio");

const [editor, scene, work] = process.argv.slice(2);
fs.rmSync(work, { recursive: true, force: true });
const tmp = path.join(work, "tmp");
fs.mkdirSync(tmp, { recursive: true });
const out = path.join(work, "chosen.kubscene");
const env = { ...process.env, SDL_VIDEODRIVER: "offscreen", TMPDIR: tmp };
const leftovers = () => fs.readdirSync(tmp).filter((n) => n.startsWith("kubra-direct-"));

const reviewsOf = (board, scores) =>
  board.takes.map((take, i) => ({
    intent: scores[i][0],
    clarity: scores[i][1],
    timing: scores[i][2],
    tick: take.samples[2],
    critique: `take ${"ABC"[i]} reads at tick ${take.samples[2]}`,
  }));

await check("an assistant directs a motion from catalog to a saved take", async () => {
  const transport = new StdioClientTransport({
    command: editor,
    args: ["direct", "--scene", scene, "--out", out],
    env,
    stderr: "pipe",
  });
  let log = "";
  transport.stderr?.on("data", (chunk) => (log += chunk));
  const client = new Client({ name: "kubra-direct-check", version: "1.0.0" });
  await client.connect(transport);
  try {
    assert.deepEqual(client.getServerVersion(), { name: "kubra-direct", version: "0.1.0" });
    const { tools } = await client.listTools();
    assert.equal(tools.length, 1);
    const [tool] = tools;
    assert.equal(tool.name, "direct_motion");
    assert.equal(tool.description.length, 423);
    assert.deepEqual(tool.inputSchema.required, ["action"]);
    assert.equal(tool.inputSchema.additionalProperties, false);
    assert.deepEqual(tool.outputSchema, { type: "object" });

    const catalog = await client.callTool({ name: "direct_motion", arguments: { action: "catalog" } });
    assert.ok(!catalog.isError, JSON.stringify(catalog.content));
    assert.equal(catalog.structuredContent.board, undefined);
    const sequence = catalog.structuredContent.catalog.sequences[0];
    assert.ok(sequence, "the scene has a sequence");

    let result = await client.callTool({
      name: "direct_motion",
      arguments: { action: "start", target: sequence.id, goal: "the bolt lands with weight", video: true },
    });
    assert.ok(!result.isError, JSON.stringify(result.content));
    assert.equal(result.content[0].type, "image");
    assert.equal(result.content[0].mimeType, "image/png");
    assert.equal(result.structuredContent.round, 1);
    assert.equal(result.structuredContent.video, true);
    const movie = result.content[1];
    assert.equal(movie.type, "resource");
    assert.equal(movie.resource.uri, `kubra://direct/${result.structuredContent.board}.mp4`);
    assert.equal(movie.resource.mimeType, "video/mp4");
    const mp4 = path.join(work, "round1.mp4");
    fs.writeFileSync(mp4, Buffer.from(movie.resource.blob, "base64"));
    const longest = Math.max(...result.structuredContent.takes.map((t) => t.duration));
    const probe = spawnSync("ffprobe", ["-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
      "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0", mp4], { encoding: "utf8" });
    assert.equal(probe.status, 0, probe.stderr);
    assert.equal(probe.stdout.trim(), `h264,960,196,60/1,${longest}`);
    const boards = [result.structuredContent.board];

    for (let round = 2; round <= 4; round++) {
      const board = result.structuredContent;
      result = await client.callTool({
        name: "direct_motion",
        arguments: { action: "revise", board: board.board, reviews: reviewsOf(board, [[3, 3, 3], [4, 4, 3], [3, 4, 4]]) },
      });
      assert.ok(!result.isError, JSON.stringify(result.content));
      assert.equal(result.structuredContent.round, round);
      assert.ok(!boards.includes(result.structuredContent.board));
      boards.push(result.structuredContent.board);
    }

    const board = result.structuredContent;
    const refused = await client.callTool({
      name: "direct_motion",
      arguments: { action: "revise", board: board.board, reviews: reviewsOf(board, [[4, 4, 4], [4, 4, 4], [4, 4, 4]]) },
    });
    assert.equal(refused.isError, true);
    assert.deepEqual(refused.content, [
      { type: "text", text: "比較は4回までです。採用条件を満たさなければ stop してください" },
    ]);

    const finished = await client.callTool({
      name: "direct_motion",
      arguments: {
        action: "finish",
        board: board.board,
        save: true,
        reviews: reviewsOf(board, [[4, 4, 4], [5, 4, 4], [4, 4, 4]]),
      },
    });
    assert.ok(!finished.isError, JSON.stringify(finished.content));
    assert.equal(finished.structuredContent.saved, true);
    assert.equal(finished.structuredContent.winner, "B");
    assert.equal(finished.structuredContent.history.length, 4);
    assert.ok(fs.existsSync(out), "the chosen take was written");

    const again = await client.callTool({ name: "direct_motion", arguments: { action: "catalog" } });
    assert.equal(again.structuredContent.board, undefined, "finishing closed the board");
  } finally {
    const closed = Date.now();
    const exited = new Promise((resolve) => transport._process?.once("exit", (code) => resolve(code)));
    await client.close();
    const code = await exited;
    assert.ok(Date.now() - closed < 2000, `the run took ${Date.now() - closed} ms to end`);
    assert.equal(code, 0, log);
    assert.deepEqual(leftovers(), []);
  }
  // The saved scene is one the motion command reads.
  const motion = spawnSync(editor, ["motion", "--file", out], { env, encoding: "utf8" });
  assert.equal(motion.status, 0, motion.stderr);
  assert.equal(JSON.parse(motion.stdout).schema, "kubra-motion-plan/v1");
});

await check("malformed lines get protocol errors and the next request is answered", async () => {
  const child = spawn(editor, ["direct", "--scene", scene], { env, stdio: ["pipe", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (chunk) => (log += chunk));
  const lines = readline.createInterface({ input: child.stdout });
  const seen = [];
  const unread = [];
  const waiting = [];
  lines.on("line", (line) => {
    seen.push(line);
    const waiter = waiting.shift();
    if (waiter) waiter(line);
    else unread.push(line);
  });
  const next = () => new Promise((resolve) => (unread.length ? resolve(unread.shift()) : waiting.push(resolve)));
  const send = async (text) => {
    child.stdin.write(text);
    return JSON.parse(await next());
  };
  const exit = new Promise((resolve) => child.once("exit", resolve));
  try {
    assert.equal((await send("not json\n")).error.code, -32700);
    assert.equal((await send("[1]\n")).error.code, -32600);
    child.stdin.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n\n');
    assert.equal((await send('{"jsonrpc":"2.0","id":3,"method":"nope"}\n')).error.code, -32601);
    const call = await send(
      '{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"direct_motion","arguments":{"action":"fly"}}}\r\n',
    );
    assert.equal(call.result.isError, true);
    const pong = await send('{"jsonrpc":"2.0","id":5,"method":"ping"}\n');
    assert.deepEqual(pong, { jsonrpc: "2.0", id: 5, result: {} });
    for (const line of seen) assert.equal(JSON.parse(line).jsonrpc, "2.0", `only protocol messages on stdout: ${line}`);
  } finally {
    child.stdin.end();
  }
  assert.equal(await exit, 0, log);
  assert.deepEqual(leftovers(), []);
});

await check("an interrupt ends the run as a closed window does", async () => {
  const child = spawn(editor, ["direct", "--scene", scene], { env, stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const first = new Promise((resolve) => lines.once("line", resolve));
  child.stdin.write('{"jsonrpc":"2.0","id":1,"method":"ping"}\n');
  await first;
  const exit = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  child.kill("SIGTERM");
  assert.deepEqual(await exit, { code: 0, signal: null });
  assert.deepEqual(leftovers(), []);
});

finish();
