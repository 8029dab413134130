// Runs ActionScript 3 movies built on the ovk library (as3/) in Ruffle, each
// in a form of a fresh tarn-bridge-server: the real dispatcher answers the
// library's calls and the runtime's own event raising calls into the movie.
//
//   node run-as3-bridge.mjs SERVER BRIDGE_CHECK_SWF EXAMPLE_SWF
//
// The test movie (as3/test/BridgeCheck.hx) plays in the main form and, with
// the FlashVar ovkFormIndex=1, in the second one; the example movie plays in
// the main form. For each the test compares, exactly: the movie's lines, the
// calls as the server saw and answered them, and the server's state
// afterwards (which form is marked ActionScript 3, what the probe module
// received, message boxes, exit code).
//
// Exits 0 when all matched, 1 when any did not, 77 when Chromium cannot start.
import { readFileSync } from "node:fs";
import { isDeepStrictEqual } from "node:util";
import { startHarnessOrSkip, startBridgeServer } from "./harness.mjs";

const [serverPath, checkSwf, exampleSwf] = process.argv.slice(2);
if (!serverPath || !checkSwf || !exampleSwf) {
  console.error("usage: node run-as3-bridge.mjs SERVER BRIDGE_CHECK_SWF EXAMPLE_SWF");
  process.exit(2);
}

// The probe's answer: a string literal holding backslashes and double quotes.
const probeAnswer = String.raw`"C:\Temp\a "b" c"`;
const server = ["--form", "main", "--form", "second", "--probe-answer", probeAnswer];
// Arguments with every character the argument text must carry through.
const probeArguments = ["one, two", 'say "hi"', "fish & chips", "<b>it's</b>"];

// What the runtime raises for a resize and for a drop, in its order: the
// named callback first, then the event text for the dispatcher.
const resize = (form) => [
  { function: "onFormResize", arguments: `${form},400,300,408,334`, separator: "," },
  { function: "ovk.__dispatchEvent", separator: "{}", arguments: `FormResize{}Application{}{}formname<{z}>${form}` +
    "<{!z!}>clientWidth<{z}>400<{!z!}>clientHeight<{z}>300<{!z!}>width<{z}>408<{!z!}>height<{z}>334" },
];
const drop = [
  { function: "onDragDrop", arguments: String.raw`C:\in\say "hi".txt|D:\b.txt`, separator: "@:@{}@" },
  { function: "ovk.__dispatchEvent", separator: "{}",
    arguments: String.raw`DragDrop{}Application{}{}files<{z}>["C:\\in\\say @q@hi@q@.txt","D:\\b.txt"]` },
];

// A request as the control sends it, and an answer as the dispatcher gives
// it for an ActionScript 3 form.
const request = (name, index, args = "") =>
  `<invoke name="${name}" returntype="xml"><arguments><string>${String(index).padStart(6, "0")}</string>` +
  `<string>${args}</string></arguments></invoke>`;
const answer = (text) => `<string>${text.replace(/</g, "&lt;").replace(/>/g, "&gt;")}</string>`;

const forms = (playing) => ["main", "second"].map((name, index) =>
  ({ index, name, transparent: false, actionScript3: index === playing }));

function checkMovie(index) {
  const name = ["main", "second"][index];
  const list = index === 0 ? "main* (standard), second (standard)" : "main (standard), second* (standard)";
  return {
    name: `test movie in form ${index} (${name})`,
    movie: checkSwf,
    form: index,
    query: index === 0 ? "" : `?ovkFormIndex=${index}`,
    raise: [...resize(name), ...drop],
    lines: [
      `form ${index} is ${name}; forms ${list}`,
      // The program doubles the backslashes of this value in its catalogue,
      // and the movie gets it as it stands.
      String.raw`path C:\\Apps\\ (string)`,
      'probe answered C:\\Temp\\a "b" c (string)',
      `onFormResize ${name}:string 400:string 300:string 408:string 334:string`,
      `event className=Application:string clientHeight=300:number clientWidth=400:number formname=${name}:string ` +
        "height=334:number instance=:string type=FormResize:string width=408:number",
      'event className=Application:string files=[C:\\in\\say "hi".txt:string|D:\\b.txt:string] instance=:string ' +
        "type=DragDrop:string",
    ],
    calls: [
      [request("ovk.hasEI", index), answer("000000")],
      [request("ovk.flash9ready", index), answer("")],
      [request("ovk.initialise", index), null],
      [request("ovk.initforms", index),
       answer(index === 0 ? "main<{!z!}>standard<{!z!}>thisForm<{!z!!}>second<{!z!}>standard<{!z!!}>"
                          : "main<{!z!}>standard<{!z!!}>second<{!z!}>standard<{!z!}>thisForm<{!z!!}>")],
      [request("ovk.Extensions.Probe.echo", index, "&lt;{tarn}&gt;&quot;one@co@ two&quot;,&quot;say @dq@hi@dq@&quot;," +
               "&quot;fish @amp@ chips&quot;,&quot;&lt;b&gt;it&apos;s&lt;/b&gt;&quot;"),
       "<string>@q@C:\\Temp\\a &quot;b&quot; c@q@</string>"],
    ],
    state: { forms: forms(index), probeCalls: [{ form: name, arguments: probeArguments }], messages: [], exitCode: null },
  };
}

// The form object and the menu class: what the movie sets reaches the form,
// reads back, and a menu click raised as the runtime raises it arrives as the
// event object and the callback.
const formsCheck = {
  name: "form and menu classes in form 0 (main)",
  movie: checkSwf,
  form: 0,
  query: "?check=forms",
  raise: [
    { function: "ovk.__dispatchEvent", arguments: "MenuClick_Open{}Menu.Main{}{}status<{z}>true", separator: "{}" },
    { function: "onMenuClick_Open", arguments: "true", separator: "" },
  ],
  lines: [
    "alpha 50:number",
    "width 320:number",
    "event className=Menu.Main:string instance=:string status=true:boolean type=MenuClick_Open:string",
    "onMenuClick_Open true:string",
  ],
  calls: [
    ...["ovk.hasEI", "ovk.flash9ready", "ovk.initialise", "ovk.initforms"].map((name) => [request(name, 0), null]),
    [request("ovk.Forms.setalpha", 0, "&lt;{tarn}&gt;&quot;main&quot;,&quot;50&quot;"), answer("")],
    [request("ovk.Forms.getalpha", 0, "&lt;{tarn}&gt;&quot;main&quot;"), answer("50")],
    [request("ovk.Forms.setwidth", 0, "&lt;{tarn}&gt;&quot;main&quot;,&quot;320&quot;"), answer("")],
    [request("ovk.Forms.getwidth", 0, "&lt;{tarn}&gt;&quot;main&quot;"), answer("320")],
    [request("ovk.Menu.Main.addMenu", 0, "&lt;{tarn}&gt;&quot;File&quot;"), answer("")],
    [request("ovk.Menu.Main.addItem", 0, "&lt;{tarn}&gt;&quot;File&quot;,&quot;Open&quot;"), answer("")],
  ],
  state: {
    forms: forms(0),
    windows: [{ alpha: 50, x: 0, y: 0, width: 320, height: 400, title: "", menus: { File: ["Open"] } },
              { alpha: 255, x: 0, y: 0, width: 550, height: 400, title: "", menus: {} }],
    messages: [],
  },
};

const cases = [
  checkMovie(0),
  checkMovie(1),
  formsCheck,
  // The example as a user would run it: the Application class answers every
  // call (this server's program has no minimized main form and no HOME), and
  // no call raises a RUNTIME ERROR box.
  {
    name: "example movie in form 0 (main)",
    movie: exampleSwf,
    form: 0,
    query: "",
    raise: [],
    lines: ["form 0 is main (standard), one of 2", "windows folder C:\\Windows\\", "program file demo.exe",
            "minimized null (object)", "HOME is null (object)", "form names main | second"],
    calls: [
      ...["ovk.hasEI", "ovk.flash9ready", "ovk.initialise", "ovk.initforms", "ovk.Application.getisMinimized"]
        .map((name) => [request(name, 0), null]),
      [request("ovk.Application.settitle", 0, "&lt;{tarn}&gt;&quot;Example&quot;"), answer("")],
      [request("ovk.Application.say", 0, "&lt;{tarn}&gt;&quot;one@co@ two&quot;,&quot;say @dq@hi@dq@ @amp@ go&quot;," +
               "&quot;&lt;b&gt;&quot;"), answer("")],
      [request("ovk.Application.getEnvVar", 0, "&lt;{tarn}&gt;&quot;HOME&quot;"), answer("")],
      [request("ovk.Application.getFormNames", 0), answer("[@q@main@q@,@q@second@q@]")],
      [request("ovk.Application.enableExitHandler", 0), answer("")],
    ],
    state: { forms: forms(0), messages: [], exitCode: null },
  },
];

const harness = await startHarnessOrSkip();

// Long texts (the class declarations) are shortened in reports.
const cut = (text) => (text.length > 300 ? `${text.slice(0, 300)}… (${text.length} characters)` : text);

let failed = 0;
try {
  for (const c of cases) {
    const problems = [];
    const bridge = await startBridgeServer(serverPath, server);
    let r, state;
    try {
      r = await harness.run(readFileSync(c.movie), {
        bridge: { url: bridge.url, form: c.form }, query: c.query,
        until: (lines) => lines.length >= c.lines.length, extraMs: 300, quietMs: 3000,
        afterLoad: async () => {
          for (const body of c.raise) {
            const res = await fetch(`${bridge.url}/raise?form=${c.form}`, { method: "POST", body: JSON.stringify(body) });
            if (!res.ok) problems.push(`raise ${JSON.stringify(body)}: HTTP ${res.status} ${await res.text()}`);
          }
        },
      });
      state = await (await fetch(`${bridge.url}/state`)).json();
    } finally {
      await bridge.stop();
    }
    const lines = r.lines;
    const calls = r.bridgeCalls;
    if (lines.join("\n") !== c.lines.join("\n")) {
      const at = c.lines.findIndex((line, i) => lines[i] !== line);
      problems.push(at >= 0 ? `line ${at + 1}: expected ${JSON.stringify(c.lines[at])}, got ${JSON.stringify(lines[at])}`
                            : `${lines.length - c.lines.length} lines more than expected`);
    }
    if (calls.length !== c.calls.length) problems.push(`${calls.length} calls reached the server, expected ${c.calls.length}`);
    c.calls.forEach(([req, ans], i) => {
      if (!calls[i]) return;
      if (calls[i].request !== req) problems.push(`call ${i + 1}: expected ${req}\n    got ${cut(calls[i].request)}`);
      if (ans !== null && calls[i].answer !== ans) problems.push(`answer ${i + 1}: expected ${ans}\n    got ${cut(calls[i].answer)}`);
    });
    for (const [key, value] of Object.entries(c.state)) {
      if (!isDeepStrictEqual(state[key], value))
        problems.push(`state.${key}: expected ${JSON.stringify(value)}, got ${JSON.stringify(state[key])}`);
    }
    problems.push(...r.errors.map((e) => `error: ${e}`));
    if (problems.length === 0) {
      console.log(`PASS ${c.name}`);
      continue;
    }
    failed++;
    console.log(`FAIL ${c.name}`);
    for (const line of r.lines) console.log(`  | ${line}`);
    for (const call of r.bridgeCalls) console.log(`  call ${cut(call.request)}\n    -> ${cut(call.answer)}`);
    for (const e of r.events) console.log(`  event ${JSON.stringify(e)}`);
    console.log(`  state ${JSON.stringify(state)}`);
    for (const p of problems) console.log(`  ${p}`);
  }
} finally {
  await harness.close();
}
process.exit(failed === 0 ? 0 : 1);
