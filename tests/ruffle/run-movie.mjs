// node run-movie.mjs movie.swf: runs one movie and prints what it said.
import { readFileSync } from "node:fs";
import { startHarness } from "./harness.mjs";

const h = await startHarness();
try {
  const t0 = Date.now();
  const r = await h.run(readFileSync(process.argv[2]));
  for (const line of r.lines) console.log(line);
  for (const e of r.errors) console.error("error: " + e);
  console.error(`(${Date.now() - t0} ms)`);
} finally {
  await h.close();
}
