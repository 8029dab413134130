// Runs movies in Ruffle inside headless Chromium and hands back what they
// said: their trace lines and the ExternalInterface calls they made, in one
// ordered list of lines (a call to "tarnRecord" shows as
// 'ei: ["arg",2,true]', the arguments as JSON).
//
// The movies and Ruffle itself are served over HTTP from 127.0.0.1 (Ruffle
// loads nothing from file: URLs). One browser and one page serve a whole run;
// each movie gets a new player in that page, and a page that reported an
// error is replaced before the next movie.
//
// With run(..., { bridge }) the page is wired to a tarn-bridge-server (see
// README.md): every ExternalInterface.call of an "ovk..." name goes to the
// server as the request XML the real control sends, and the calls the runtime
// raises into the form's movie are fetched from the server and delivered to
// the movie's ExternalInterface callbacks.
//
// TARN_CHROMIUM names the browser (default /usr/bin/chromium);
// TARN_RUFFLE_DEBUG=1 echoes the page's console to stderr.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { createInterface } from "node:readline";
import { mkdtempSync, readdirSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve, extname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const ruffleDir = join(here, "node_modules", "@ruffle-rs", "ruffle");
export const chromiumPath = process.env.TARN_CHROMIUM || "/usr/bin/chromium";

// The programs of a test table: the NAME of every NAME.as in dataDir, sorted,
// or only those named in `only` when it names any.
export function programNames(dataDir, only = []) {
  return readdirSync(dataDir)
    .filter((f) => f.endsWith(".as"))
    .map((f) => basename(f, ".as"))
    .filter((n) => only.length === 0 || only.includes(n))
    .sort();
}

const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".swf": "application/x-shockwave-flash",
                ".html": "text/html", ".map": "application/json" };

// Trace lines reach the page through the player's traceObserver. It can only
// be set once load() has made the player instance, so the server holds the
// movie back until the page says the observer is in place: no early line is
// lost.
const pageHtml = `<!doctype html>
<html><head><meta charset="utf-8"><title>movie</title>
<script>
  window.tarnCalls = [];
  window.tarnTrace = [];
  // Any ExternalInterface.call("tarnRecord", ...) lands here.
  window.tarnRecord = function () {
    var args = Array.prototype.slice.call(arguments);
    window.tarnCalls.push(args);
    window.tarnTrace.push("ei: " + JSON.stringify(args));
    return "ok";
  };
  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = {
    logLevel: "warn", autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
    allowScriptAccess: true, contextMenu: "off", warnOnUnsupportedContent: false, polyfills: false,
  };
</script>
<script src="/ruffle/ruffle.js"></script>
</head><body>
<div id="stage"></div>
<script>
  // The bridge: the movie's calls go to the server as the control's request
  // XML, synchronously, as the real control's calls are.
  window.tarnBridge = null;        // { url, form } while wired to a server
  window.tarnBridgeCalls = [];     // { request, answer } as they passed
  window.tarnEvents = [];          // what the server queued, and whether it reached the movie
  window.tarnErrors = [];
  var bridgeGeneration = 0;

  function xmlEscape(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;").replace(/'/g, "&apos;");
  }
  function xmlUnescape(text) {
    return text.replace(/&(lt|gt|quot|apos|amp|#[0-9]+|#x[0-9a-fA-F]+);/g, function (all, e) {
      switch (e) {
        case "lt": return "<";
        case "gt": return ">";
        case "quot": return '"';
        case "apos": return "'";
        case "amp": return "&";
      }
      var code = e[1] === "x" || e[1] === "X" ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return String.fromCodePoint(code);
    });
  }
  // A value as the player writes it into a request.
  function toXml(value) {
    if (value === null) return "<null/>";
    switch (typeof value) {
      case "undefined": return "<undefined/>";
      case "string": return "<string>" + xmlEscape(value) + "</string>";
      case "number": return "<number>" + value + "</number>";
      case "boolean": return value ? "<true/>" : "<false/>";
    }
    if (Array.isArray(value))
      return "<array>" + value.map(function (v, i) {
        return '<property id="' + i + '">' + toXml(v) + "</property>";
      }).join("") + "</array>";
    if (typeof value === "object")
      return "<object>" + Object.keys(value).map(function (k) {
        return '<property id="' + xmlEscape(k) + '">' + toXml(value[k]) + "</property>";
      }).join("") + "</object>";
    return "<undefined/>";
  }
  // A value as the player reads it from XML (the replies and the requests
  // the runtime sends into the movie).
  function fromXml(node) {
    switch (node.nodeName) {
      case "string": return node.textContent;
      case "number": return Number(node.textContent);
      case "true": return true;
      case "false": return false;
      case "null": return null;
      case "array": return Array.from(node.children).map(function (p) {
        return p.firstElementChild ? fromXml(p.firstElementChild) : undefined;
      });
      case "object": {
        var o = {};
        Array.from(node.children).forEach(function (p) {
          o[p.getAttribute("id")] = p.firstElementChild ? fromXml(p.firstElementChild) : undefined;
        });
        return o;
      }
    }
    return undefined;
  }
  function parseXml(text) {
    var doc = new DOMParser().parseFromString(text, "text/xml");
    return doc.getElementsByTagName("parsererror").length ? null : doc.documentElement;
  }
  // The reply "<string>...</string>" as the movie gets it. The bridge's
  // replies need not be well-formed XML (a "&" passes as it is), so a string
  // reply is unwrapped by hand.
  function fromReply(text) {
    var m = /^<string>([\\s\\S]*)<\\/string>$/.exec(text);
    if (m) return xmlUnescape(m[1]);
    if (text === "<string/>") return "";
    var node = parseXml(text);
    if (node) return fromXml(node);
    window.tarnErrors.push("bridge: unreadable reply " + JSON.stringify(text));
    return undefined;
  }
  function bridgeCall(name, args) {
    var b = window.tarnBridge;
    var request = '<invoke name="' + xmlEscape(name) + '" returntype="xml"><arguments>' +
      args.map(toXml).join("") + "</arguments></invoke>";
    var xhr = new XMLHttpRequest();
    try {
      xhr.open("POST", b.url + "/call?form=" + b.form, false);
      xhr.setRequestHeader("Content-Type", "text/plain;charset=UTF-8");
      xhr.send(request);
    } catch (e) {
      window.tarnErrors.push("bridge: " + name + ": " + e);
      return undefined;
    }
    if (xhr.status !== 200) {
      window.tarnErrors.push("bridge: " + name + ": HTTP " + xhr.status + " " + xhr.responseText.trim());
      return undefined;
    }
    window.tarnBridgeCalls.push({ request: request, answer: xhr.responseText });
    return fromReply(xhr.responseText);
  }
  // ExternalInterface.call(NAME, ...) evaluates NAME in the page: every
  // dotted name under ovk is a function that sends its own path.
  function ovkPath(path) {
    return new Proxy(function () {}, {
      get: function (target, key) { return typeof key === "string" ? ovkPath(path + "." + key) : undefined; },
      apply: function (target, self, args) { return bridgeCall(path, args); },
    });
  }
  // What the runtime raised into this form's movie: an ExternalInterface
  // request goes to the callback it names; the call variable, which Ruffle
  // cannot set (its player has no SetVariable), goes to the callback
  // "tarnCallFunction" with the variable's value as the one argument.
  function deliver(player, event) {
    var record = Object.assign({ delivered: false }, event);
    window.tarnEvents.push(record);
    var name, args;
    if (event.kind === "variable") {
      name = "tarnCallFunction";
      args = [event.value];
    } else {
      var invoke = parseXml(event.xml);
      if (!invoke || invoke.nodeName !== "invoke") {
        window.tarnErrors.push("bridge: unreadable request into the movie " + JSON.stringify(event.xml));
        return;
      }
      name = invoke.getAttribute("name");
      var list = invoke.getElementsByTagName("arguments")[0];
      args = list ? Array.from(list.children).map(fromXml) : [];
    }
    if (typeof player[name] === "function") {
      player[name].apply(player, args);
      record.delivered = true;
    }
  }
  function pollEvents(player, generation) {
    if (generation !== bridgeGeneration) return;
    var b = window.tarnBridge;
    fetch(b.url + "/events?form=" + b.form).then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.json();
    }).then(function (events) {
      if (generation !== bridgeGeneration) return;
      events.forEach(function (e) { deliver(player, e); });
    }).catch(function (e) {
      window.tarnErrors.push("bridge: events: " + e);
    }).finally(function () {
      setTimeout(function () { pollEvents(player, generation); }, 30);
    });
  }

  window.tarnStopBridge = function () { bridgeGeneration++; };

  // Replaces the previous player, if any, with a new one playing url.
  window.tarnLoad = async function (url, bridge) {
    window.tarnTrace = [];
    window.tarnCalls = [];
    window.tarnBridgeCalls = [];
    window.tarnEvents = [];
    window.tarnErrors = [];
    window.tarnLoaded = false;
    bridgeGeneration++;
    window.tarnBridge = bridge || null;
    // The bridge's own ovk goes with the bridge; one a test's prepare() put
    // on the page stays.
    if (bridge) window.ovk = window.tarnBridgeOvk = ovkPath("ovk");
    else if (window.ovk && window.ovk === window.tarnBridgeOvk) delete window.ovk;
    const stage = document.getElementById("stage");
    while (stage.firstChild) stage.removeChild(stage.firstChild);
    const player = window.RufflePlayer.newest().createPlayer();
    // The first frame's actions have run once the movie reports its data
    // loaded and one more frame has passed.
    player.addEventListener("loadeddata", function () {
      setTimeout(function () { window.tarnLoaded = true; }, 100);
    });
    player.style.width = "200px"; player.style.height = "150px";
    stage.appendChild(player);
    // Files the movie loads by a relative URL come from the movie's folder,
    // as they do for a player that plays a file.
    const folder = url.split("?")[0];
    await player.ruffle().load({ url: url, base: folder.substring(0, folder.lastIndexOf("/") + 1) });
    player.ruffle().traceObserver = function (text) { window.tarnTrace.push(String(text)); };
    if (bridge) pollEvents(player, bridgeGeneration);
    return true;
  };
</script>
</body></html>`;

class BrowserUnavailable extends Error {}
export { BrowserUnavailable };

// startHarness(), or the skip code 77 with the reason printed when Chromium
// is missing or cannot start: what every test program starts with.
export async function startHarnessOrSkip() {
  if (!existsSync(chromiumPath)) {
    console.log(`SKIP: no Chromium at ${chromiumPath}`);
    process.exit(77);
  }
  try {
    return await startHarness();
  } catch (e) {
    if (e instanceof BrowserUnavailable) {
      console.log(`SKIP: ${e.message}`);
      process.exit(77);
    }
    throw e;
  }
}

export async function startHarness() {
  const movies = new Map();  // id -> { bytes, armed: Promise }
  let nextId = 0;
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    let body = null;
    let type = "application/octet-stream";
    if (url.pathname === "/") {
      body = pageHtml;
      type = types[".html"];
    } else if (url.pathname.startsWith("/ruffle/")) {
      const file = resolve(ruffleDir, "." + url.pathname.slice("/ruffle".length));
      if (file.startsWith(ruffleDir) && existsSync(file)) {
        body = readFileSync(file);
        type = types[extname(file)] || type;
      }
    } else if (url.pathname.startsWith("/movie/")) {
      const movie = movies.get(decodeURIComponent(url.pathname.slice("/movie/".length)));
      if (movie) {
        await movie.armed;
        body = movie.bytes;
      }
      type = types[".swf"];
    } else if (url.pathname === "/favicon.ico") {
      res.writeHead(204).end();
      return;
    }
    if (body === null) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": type, "cache-control": "no-store" }).end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const base = `http://127.0.0.1:${server.address().port}`;

  const profile = mkdtempSync(join(tmpdir(), "tarn-ruffle-"));
  let browser;
  try {
    // A persistent context is how Playwright takes --user-data-dir: a fresh
    // profile folder per run.
    browser = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath,
      headless: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync"],
      timeout: 30000,
    });
  } catch (e) {
    server.close();
    rmSync(profile, { recursive: true, force: true });
    throw new BrowserUnavailable(`cannot start Chromium (${chromiumPath}): ${String(e.message).split("\n")[0]}`);
  }

  // One page serves movie after movie (Ruffle is set up once per page); a
  // page that failed is replaced.
  let page = null;
  let errors = [];
  async function freshPage() {
    if (page) await page.close().catch(() => {});
    page = await browser.newPage();
    page.on("console", (msg) => {
      if (process.env.TARN_RUFFLE_DEBUG) console.error(`[console.${msg.type()}] ${msg.text()}`);
      if (msg.type() === "error") errors.push(msg.text());
    });
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(`${base}/`, { timeout: 30000 });
  }

  // Runs one movie and returns { lines, calls, errors, bridgeCalls, events }.
  // It stops when until(lines) holds and nothing more came for extraMs, or
  // when the movie has been quiet for quietMs after its first frame, or after
  // timeoutMs. prepare(page), when given, runs before the movie is loaded (to
  // put functions on the page for the movie to call); query is appended to
  // the movie's URL, where the player reads it as FlashVars. bridge:
  // { url, form } wires the page to a bridge server, the movie playing in
  // form `form`; afterLoad({ lines }), when given, is awaited once the first
  // frame has run (a test raises events from there; lines() gives the trace
  // so far). name is the movie's file name and
  // files ({ name: bytes }) are served beside it.
  async function run(swfBytes, { quietMs = 1000, extraMs = 200, timeoutMs = 15000, until, prepare, query = "",
                                 bridge, afterLoad, name = "movie.swf", files = {} } = {}) {
    const folder = `${nextId++}`;
    const id = `${folder}/${name}`;
    let arm;
    movies.set(id, { bytes: swfBytes, armed: new Promise((ok) => (arm = ok)) });
    for (const [file, bytes] of Object.entries(files)) movies.set(`${folder}/${file}`, { bytes, armed: Promise.resolve() });
    errors = [];
    try {
      if (!page || page.isClosed()) await freshPage();
      if (prepare) await prepare(page);
      await page.evaluate(([u, b]) => window.tarnLoad(u, b), [`/movie/${id}${query}`, bridge || null]);
      arm();
      const started = Date.now();
      let last = 0;
      let seen = 0;
      let state = { trace: [], loaded: false };
      for (;;) {
        await new Promise((ok) => setTimeout(ok, 25));
        state = await page.evaluate(() => ({ trace: window.tarnTrace.slice(), loaded: window.tarnLoaded }));
        if (state.loaded && !last) last = Date.now();
        if (state.loaded && afterLoad) {
          const hook = afterLoad;
          afterLoad = null;
          await hook({ lines: () => page.evaluate(() => window.tarnTrace.slice()) });
          last = Date.now();
        }
        if (state.trace.length !== seen) {
          seen = state.trace.length;
          last = Date.now();
        }
        const quiet = last ? Date.now() - last : 0;
        if (last && until && until(state.trace) && quiet >= extraMs) break;
        if (last && quiet >= quietMs) break;
        if (Date.now() - started > timeoutMs) {
          errors.push(`timed out after ${timeoutMs} ms`);
          break;
        }
      }
      const extra = await page.evaluate(() => ({
        calls: window.tarnCalls.slice(), bridgeCalls: window.tarnBridgeCalls.slice(),
        events: window.tarnEvents.slice(), errors: window.tarnErrors.slice(),
      }));
      // A new load stops the event polling; this stops it now.
      await page.evaluate(() => window.tarnStopBridge());
      errors.push(...extra.errors);
      const result = { lines: state.trace, calls: extra.calls, errors, bridgeCalls: extra.bridgeCalls,
                       events: extra.events };
      if (errors.length) await freshPage();
      return result;
    } catch (e) {
      errors.push(String(e.message || e));
      await freshPage().catch(() => {});
      return { lines: [], calls: [], errors, bridgeCalls: [], events: [] };
    } finally {
      arm();
      for (const key of [...movies.keys()]) if (key.startsWith(`${folder}/`)) movies.delete(key);
    }
  }

  async function close() {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }

  return { run, close };
}

// Starts tarn-bridge-server (the program at serverPath) with args and
// resolves with { url, stop } once it has said where it listens; a server
// that does not say so within 10 s, or says something else, is stopped and
// the promise fails.
export function startBridgeServer(serverPath, args) {
  const child = spawn(serverPath, args, { stdio: ["ignore", "pipe", "inherit"] });
  const stop = () => new Promise((done) => {
    child.removeAllListeners("exit");
    if (child.exitCode !== null || child.signalCode !== null) return done();
    child.on("exit", done);
    child.kill("SIGTERM");
  });
  return new Promise((ok, fail) => {
    const give = (error) => stop().then(() => fail(error));
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => give(new Error("the server did not say where it listens")), 10000);
    child.on("error", (e) => { clearTimeout(timer); fail(e); });
    child.on("exit", (code) => { clearTimeout(timer); fail(new Error(`the server ended (${code})`)); });
    lines.once("line", (line) => {
      clearTimeout(timer);
      const m = /^listening (127\.0\.0\.1:\d+)$/.exec(line);
      if (!m) return give(new Error(`unexpected first line from the server: ${line}`));
      ok({ url: `http://${m[1]}`, stop });
    });
  });
}
