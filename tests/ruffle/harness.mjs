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
// TARN_CHROMIUM names the browser (default /usr/bin/chromium);
// TARN_RUFFLE_DEBUG=1 echoes the page's console to stderr.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve, extname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const ruffleDir = join(here, "node_modules", "@ruffle-rs", "ruffle");
export const chromiumPath = process.env.TARN_CHROMIUM || "/usr/bin/chromium";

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
  // Replaces the previous player, if any, with a new one playing url.
  window.tarnLoad = async function (url) {
    window.tarnTrace = [];
    window.tarnCalls = [];
    window.tarnLoaded = false;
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
    await player.ruffle().load({ url: url });
    player.ruffle().traceObserver = function (text) { window.tarnTrace.push(String(text)); };
    return true;
  };
</script>
</body></html>`;

class BrowserUnavailable extends Error {}
export { BrowserUnavailable };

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
      const movie = movies.get(url.pathname.slice("/movie/".length));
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

  // Runs one movie and returns { lines, calls, errors }. It stops when
  // until(lines) holds and nothing more came for extraMs, or when the movie
  // has been quiet for quietMs after its first frame, or after timeoutMs.
  // prepare(page), when given, runs before the movie is loaded (to put
  // functions on the page for the movie to call); query is appended to the
  // movie's URL, where the player reads it as FlashVars.
  async function run(swfBytes, { quietMs = 1000, extraMs = 200, timeoutMs = 15000, until, prepare, query = "" } = {}) {
    const id = `${nextId++}.swf`;
    let arm;
    movies.set(id, { bytes: swfBytes, armed: new Promise((ok) => (arm = ok)) });
    errors = [];
    try {
      if (!page || page.isClosed()) await freshPage();
      if (prepare) await prepare(page);
      await page.evaluate((u) => window.tarnLoad(u), `/movie/${id}${query}`);
      arm();
      const started = Date.now();
      let last = 0;
      let seen = 0;
      let state = { trace: [], loaded: false };
      for (;;) {
        await new Promise((ok) => setTimeout(ok, 25));
        state = await page.evaluate(() => ({ trace: window.tarnTrace.slice(), loaded: window.tarnLoaded }));
        if (state.loaded && !last) last = Date.now();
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
      const calls = await page.evaluate(() => window.tarnCalls.slice());
      const result = { lines: state.trace, calls, errors };
      if (errors.length) await freshPage();
      return result;
    } catch (e) {
      errors.push(String(e.message || e));
      await freshPage().catch(() => {});
      return { lines: [], calls: [], errors };
    } finally {
      arm();
      movies.delete(id);
    }
  }

  async function close() {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }

  return { run, close };
}
