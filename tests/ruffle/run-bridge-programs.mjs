// Runs ActionScript 2 programs in Ruffle with the page wired to
// tarn-bridge-server: each tests/data/as2-bridge/NAME.as is compiled with
// as2c and played in a form of a fresh server started as NAME.json says, and
// what it traced is compared with NAME.expected, exactly.
//
//   node run-bridge-programs.mjs [--bootstrap BOOTSTRAP.swf] AS2C SERVER DATA_DIR [NAME...]
//
// NAME.json: { "server": [server arguments], "form": index the movie plays in,
//   "raise": [bodies for POST /raise, sent once the first frame has run],
//   "state": { key: value that GET /state must hold afterwards },
//   "bootstrap": true to play the program as a form's own movie: the page
//     plays the bootstrap movie as ~swdN.swf (N = form + 1, the placeholder
//     replaced by the form index as the program does) and the compiled
//     NAME.as beside it as ~swdN.dat, which the bootstrap loads,
//   "calls": the names that the first bridge calls must have, in order,
//     each sent from the movie's form,
//   "raiseAfter": a trace line to wait for before raising }
//
// Exits 0 when every program matched, 1 when any did not, and 77 (the skip
// code CTest is told about) when Chromium cannot be started.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { isDeepStrictEqual } from "node:util";
import { tmpdir } from "node:os";
import { join, basename } from "node:path";
import { programNames, startHarnessOrSkip, startBridgeServer } from "./harness.mjs";

const argv = process.argv.slice(2);
let bootstrapPath = null;
if (argv[0] === "--bootstrap") {
  bootstrapPath = argv[1];
  argv.splice(0, 2);
}
const [as2c, serverPath, dataDir, ...only] = argv;
if (!as2c || !serverPath || !dataDir) {
  console.error("usage: node run-bridge-programs.mjs [--bootstrap BOOTSTRAP.swf] AS2C SERVER DATA_DIR [NAME...]");
  process.exit(2);
}

const names = programNames(dataDir, only);

const harness = await startHarnessOrSkip();

const work = mkdtempSync(join(tmpdir(), "tarn-as2-bridge-"));
let passed = 0;
let failed = 0;
try {
  for (const name of names) {
    const problems = [];
    const setup = JSON.parse(readFileSync(join(dataDir, `${name}.json`), "utf8"));
    const expected = readFileSync(join(dataDir, `${name}.expected`), "utf8").replace(/\r\n/g, "\n").replace(/\n$/, "");
    const expectedLines = expected === "" ? 0 : expected.split("\n").length;
    const movie = join(work, `${name}.swf`);
    try {
      execFileSync(as2c, [join(dataDir, `${name}.as`), "-o", movie], { stdio: ["ignore", "pipe", "pipe"] });
    } catch (e) {
      console.log(`FAIL ${name}: as2c failed\n${e.stderr}`);
      failed++;
      continue;
    }
    const form = setup.form || 0;
    const formText = String(form).padStart(6, "0");
    let played = readFileSync(movie);
    let served = {};
    if (setup.bootstrap) {
      if (!bootstrapPath) {
        console.log(`FAIL ${name}: needs --bootstrap`);
        failed++;
        continue;
      }
      // The form's copy of the bootstrap, as the program writes it.
      const copy = Buffer.from(readFileSync(bootstrapPath));
      const at = copy.indexOf("!}id}!", 0, "latin1");
      if (at < 0) problems.push("the bootstrap movie has no placeholder");
      else copy.write(formText, at, "latin1");
      served = { name: `~swd${form + 1}.swf`, files: { [`~swd${form + 1}.dat`]: played } };
      played = copy;
    }
    const server = await startBridgeServer(serverPath, setup.server || []);
    let r;
    try {
      r = await harness.run(played, {
        ...served,
        bridge: { url: server.url, form },
        until: (lines) => lines.length >= expectedLines, extraMs: 300, quietMs: 3000,
        afterLoad: async ({ lines }) => {
          // A loaded movie runs a little later than the first frame: the
          // events wait for the line it traces when it is ready.
          for (const until = Date.now() + 10000; setup.raiseAfter && Date.now() < until;) {
            if ((await lines()).includes(setup.raiseAfter)) break;
            await new Promise((ok) => setTimeout(ok, 25));
          }
          for (const body of setup.raise || []) {
            const res = await fetch(`${server.url}/raise?form=${form}`, { method: "POST", body: JSON.stringify(body) });
            if (!res.ok) problems.push(`raise ${JSON.stringify(body)}: HTTP ${res.status} ${await res.text()}`);
          }
        },
      });
      const state = await (await fetch(`${server.url}/state`)).json();
      for (const [key, value] of Object.entries(setup.state || {})) {
        if (!isDeepStrictEqual(state[key], value))
          problems.push(`state.${key}: expected ${JSON.stringify(value)}, got ${JSON.stringify(state[key])}`);
      }
    } finally {
      await server.stop();
    }
    if (setup.calls) {
      const sent = r.bridgeCalls.slice(0, setup.calls.length).map((c) => {
        const m = /^<invoke name="([^"]*)" returntype="xml"><arguments><string>([^<]*)<\/string>/.exec(c.request);
        return m ? `${m[1]} from ${m[2]}` : c.request;
      });
      const wanted = setup.calls.map((n) => `${n} from ${formText}`);
      if (!isDeepStrictEqual(sent, wanted))
        problems.push(`first calls: expected ${JSON.stringify(wanted)}, got ${JSON.stringify(sent)}`);
    }
    const actual = r.lines.join("\n");
    if (actual !== expected) problems.push(`expected ${expectedLines} lines:\n${expected.split("\n").map((l) => `  > ${l}`).join("\n")}`);
    problems.push(...r.errors.map((e) => `error: ${e}`));
    if (problems.length === 0) {
      console.log(`PASS ${name}`);
      passed++;
    } else {
      failed++;
      console.log(`FAIL ${name}`);
      for (const line of r.lines) console.log(`  | ${line}`);
      for (const p of problems) console.log(`  ${p}`);
    }
  }
} finally {
  await harness.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
