// What the SDK-driven checks share: loading the official SDK with a clear message when it is
// missing, and numbered ok / not ok lines with a closing count.

// Loads the SDK's client and the named transport ("stdio" or "streamableHttp").
export async function loadSdk(transportModule) {
  try {
    const { Client } = await import("@modelcontextprotocol/sdk/client/index.js");
    const transports = await import(`@modelcontextprotocol/sdk/client/${transportModule}.js`);
    return { Client, ...transports };
  } catch {
    console.error("@modelcontextprotocol/sdk is not installed: run tools/install-deps (npm ci in tests/mcp)");
    process.exit(1);
  }
}

let failed = 0;
let passed = 0;

// Runs one named check; a failure is printed with its stack and the next check still runs.
export async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok - ${name}`);
  } catch (err) {
    failed++;
    console.log(`not ok - ${name}\n${err.stack}`);
  }
}

// Prints the count and ends the process, failing when any check failed.
export function finish() {
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}
