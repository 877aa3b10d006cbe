// Validates every .glb file in a folder with the Khronos glTF validator and fails when any
// of them has an error (or when the folder holds none). The validator is installed from
// package-lock.json by tools/install-deps (npm ci in this folder).
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

let validator;
try {
  validator = (await import('gltf-validator')).default;
} catch (e) {
  console.error('gltf-validator is not installed: run tools/install-deps (npm ci in tests/glb)');
  process.exit(1);
}

const dir = process.argv[2];
const files = readdirSync(dir).filter((f) => f.endsWith('.glb')).sort();
if (files.length === 0) {
  console.error(`no .glb files in ${dir}`);
  process.exit(1);
}

let failed = 0;
for (const f of files) {
  const bytes = new Uint8Array(readFileSync(join(dir, f)));
  const report = await validator.validateBytes(bytes, { maxIssues: 50 });
  const { numErrors, numWarnings, numInfos } = report.issues;
  const info = report.info || {};
  console.log(`${f}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos; ` +
              `${info.totalVertexCount ?? '?'} vertices, ${info.totalTriangleCount ?? '?'} triangles`);
  for (const m of report.issues.messages) {
    console.log(`  [${['error', 'warning', 'info', 'hint'][m.severity] ?? m.severity}] ${m.code} ${m.pointer ?? ''}: ${m.message}`);
  }
  if (numErrors > 0 || numWarnings > 0) failed++;
}
console.log(`${files.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
