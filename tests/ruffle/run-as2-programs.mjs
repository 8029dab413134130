// Compiles each tests/data/as2/NAME.as with as2c, runs it in Ruffle and
// compares what it said with NAME.expected, exactly.
//
//   node run-as2-programs.mjs AS2C DATA_DIR [NAME...]
//
// Exits 0 when every program matched, 1 when any did not, and 77 (the skip
// code CTest is told about) when Chromium cannot be started.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, basename } from "node:path";
import { programNames, startHarnessOrSkip } from "./harness.mjs";

const [as2c, dataDir, ...only] = process.argv.slice(2);
if (!as2c || !dataDir) {
  console.error("usage: node run-as2-programs.mjs AS2C DATA_DIR [NAME...]");
  process.exit(2);
}

const names = programNames(dataDir, only);

const harness = await startHarnessOrSkip();

const work = mkdtempSync(join(tmpdir(), "tarn-as2-"));
let passed = 0;
let failed = 0;
try {
  for (const name of names) {
    const source = join(dataDir, `${name}.as`);
    const expectedFile = join(dataDir, `${name}.expected`);
    const movie = join(work, `${name}.swf`);
    if (!existsSync(expectedFile)) {
      console.log(`FAIL ${name}: no ${name}.expected`);
      failed++;
      continue;
    }
    try {
      execFileSync(as2c, [source, "-o", movie], { stdio: ["ignore", "pipe", "pipe"] });
    } catch (e) {
      console.log(`FAIL ${name}: as2c failed\n${e.stderr}`);
      failed++;
      continue;
    }
    const expected = readFileSync(expectedFile, "utf8").replace(/\r\n/g, "\n").replace(/\n$/, "");
    const expectedLines = expected === "" ? 0 : expected.split("\n").length;
    const t0 = Date.now();
    // Once the expected number of lines is in, a short wait catches any
    // extra ones; a movie that falls short is given a longer quiet time.
    const r = await harness.run(readFileSync(movie), {
      until: (lines) => lines.length >= expectedLines, extraMs: 200, quietMs: 3000,
    });
    const ms = Date.now() - t0;
    const actual = r.lines.join("\n");
    if (actual === expected && r.errors.length === 0) {
      console.log(`PASS ${name} (${ms} ms)`);
      passed++;
    } else {
      failed++;
      console.log(`FAIL ${name} (${ms} ms)`);
      const a = actual.split("\n");
      const x = expected.split("\n");
      for (let i = 0; i < Math.max(a.length, x.length); i++) {
        if (a[i] !== x[i]) {
          console.log(`  first difference at line ${i + 1}: expected ${JSON.stringify(x[i])}, got ${JSON.stringify(a[i])}`);
          break;
        }
      }
      console.log(`  expected ${expectedLines} lines, got ${a.length}:`);
      for (const line of r.lines) console.log(`  | ${line}`);
      for (const e of r.errors) console.log(`  error: ${e}`);
    }
  }
} finally {
  await harness.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
