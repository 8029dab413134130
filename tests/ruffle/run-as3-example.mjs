// Runs the ActionScript 3 example movie (as3/example) in Ruffle, with the
// page answering for the program, and compares everything it said and asked
// with what the library must do: the opening calls in order, the tree built
// from the class catalogue, arguments escaped, answers decoded, callbacks and
// events delivered. Also checks that both compiled movies are ActionScript 3
// movies for player 9 or later, and that the example asks for no network
// access (a movie played from memory runs in the local-file sandbox).
//
//   node run-as3-example.mjs EXAMPLE_SWF LIBRARY_SWF CATALOGUE
//
// Exits 0 when all matched, 1 when any did not, 77 when Chromium cannot start.
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";
import { startHarnessOrSkip } from "./harness.mjs";
import { stubProgram, noProgram } from "./stub-answers.mjs";

const [exampleSwf, librarySwf, catalogueFile] = process.argv.slice(2);
if (!exampleSwf || !librarySwf || !catalogueFile) {
  console.error("usage: node run-as3-example.mjs EXAMPLE_SWF LIBRARY_SWF CATALOGUE");
  process.exit(2);
}

let failed = 0;
const fail = (what) => { console.log(`FAIL ${what}`); failed++; };

// The header's version, and the flags of the FileAttributes tag, which must
// be the first tag of a version 8+ movie.
function movieFacts(file) {
  let bytes = readFileSync(file);
  const sig = bytes.toString("latin1", 0, 3);
  if (sig !== "FWS" && sig !== "CWS") return { error: `not a SWF movie (${JSON.stringify(sig)})` };
  const version = bytes[3];
  if (sig === "CWS") bytes = Buffer.concat([bytes.subarray(0, 8), inflateSync(bytes.subarray(8))]);
  const rectBits = bytes[8] >> 3;
  let pos = 8 + Math.ceil((5 + 4 * rectBits) / 8) + 4;
  const code = bytes.readUInt16LE(pos) >> 6;
  if (code !== 69) return { version, error: "the first tag is not FileAttributes" };
  const flags = bytes[pos + 2];
  return { version, actionScript3: (flags & 0x08) !== 0, useNetwork: (flags & 0x01) !== 0 };
}

for (const [name, file, checkNetwork] of [["library", librarySwf, false], ["example", exampleSwf, true]]) {
  const facts = movieFacts(file);
  if (facts.error) fail(`${name} movie: ${facts.error}`);
  else if (facts.version < 9) fail(`${name} movie: version ${facts.version}, not 9 or later`);
  else if (!facts.actionScript3) fail(`${name} movie: not marked as ActionScript 3`);
  else if (checkNetwork && facts.useNetwork) fail(`${name} movie: asks for network access`);
  else console.log(`PASS ${name} movie: version ${facts.version}, ActionScript 3${checkNetwork ? ", no network access" : ""}`);
}

// Answers as the program writes them for an ActionScript 3 form: the XML
// entities that the player turns back into characters, no doubled
// backslashes, quotes around strings as "@q@".
const asAnswer = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const answers = {
  "ovk.hasEI": "000000",
  "ovk.initialise": asAnswer(readFileSync(catalogueFile, "utf8")),
  "ovk.initforms": asAnswer("main<{!z!}>standard<{!z!}>thisForm<{!z!!}>popup<{!z!}>transparent<{!z!!}>"),
  "ovk.Application.getisMinimized": "false",
  "ovk.Application.getEnvVar": '@q@C:\\Users\\x &quot;y&quot;@q@',
  "ovk.Application.getFormNames": "[@q@main@q@,@q@popup@q@]",
};
// What the program raises once the movie has enabled its exit handler: the
// named callbacks go through OVKAS3EVENTCALLBACK, event records through
// ovk.__dispatchEvent. onNothing has no function in the movie.
const raise = [
  ["OVKAS3EVENTCALLBACK", "onFormResize!}}v{}!main!}}v{}!400!}}v{}!300!}}v{}!408!}}v{}!334"],
  ["ovk.__dispatchEvent", "FormResize{}Application{}{}formname<{z}>main<{!z!}>clientWidth<{z}>400" +
                          "<{!z!}>clientHeight<{z}>300<{!z!}>width<{z}>408<{!z!}>height<{z}>334"],
  ["OVKAS3EVENTCALLBACK", "onNothing!}}v{}!x"],
  ["ovk.__dispatchEvent", 'DragDrop{}Application{}{}files<{z}>["C:\\\\a.txt","C:\\\\b c.txt"]'],
  ["OVKAS3EVENTCALLBACK", "onAppExit!}}v{}!true"],
];
const program = stubProgram({ answers, raise, after: "ovk.Application.enableExitHandler" });

const call = (name, form, args = "") => `ovk: ${JSON.stringify([name, form, args])}`;
const session = (form, index) => [
  call("ovk.hasEI", form),
  call("ovk.flash9ready", form),
  call("ovk.initialise", form),
  call("ovk.initforms", form),
  `form ${index} is main (standard), one of 2`,
  "windows folder C:\\Windows\\",
  "program file demo.exe",
  call("ovk.Application.getisMinimized", form),
  "minimized false (boolean)",
  call("ovk.Application.settitle", form, '<{tarn}>"Example"'),
  call("ovk.Application.say", form, '<{tarn}>"one@co@ two","say @dq@hi@dq@ @amp@ go","<b>"'),
  call("ovk.Application.getEnvVar", form, '<{tarn}>"HOME"'),
  'HOME is C:\\Users\\x "y" (string)',
  call("ovk.Application.getFormNames", form),
  "form names main | popup",
  call("ovk.Application.enableExitHandler", form),
  "onFormResize main 400 300",
  "FormResize of main to 400 x 300 (number)",
  "dropped 2: C:\\a.txt and C:\\b c.txt",
  "onAppExit true",
  call("ovk.Application.exit", form),
];

const cases = [
  { name: "with the program, no form index given", prepare: program, expected: session("000000", 0) },
  { name: "with the form index as FlashVar", prepare: program, query: "?ovkFormIndex=12", expected: session("000012", 12) },
  { name: "outside the projector", prepare: noProgram, expected: ["not running in the projector"] },
];

const harness = await startHarnessOrSkip();
try {
  const movie = readFileSync(exampleSwf);
  for (const c of cases) {
    const r = await harness.run(movie, {
      prepare: c.prepare, query: c.query, until: (lines) => lines.length >= c.expected.length, quietMs: 3000,
    });
    const actual = r.lines;
    if (actual.join("\n") === c.expected.join("\n") && r.errors.length === 0) {
      console.log(`PASS ${c.name}`);
      continue;
    }
    fail(c.name);
    const at = c.expected.findIndex((line, i) => actual[i] !== line);
    if (at >= 0) console.log(`  first difference at line ${at + 1}: expected ${JSON.stringify(c.expected[at])}, got ${JSON.stringify(actual[at])}`);
    for (const line of actual) console.log(`  | ${line}`);
    for (const e of r.errors) console.log(`  error: ${e}`);
  }
} finally {
  await harness.close();
}
process.exit(failed === 0 ? 0 : 1);
