// A stand-in for the program on the test page: the movie's ExternalInterface
// calls to "ovk.…" names are answered from a table instead of by Tarn.
//
//   harness.run(swf, { prepare: stubProgram({ answers, raise, after }) })
//
// answers maps a call name to the answer text as the program writes it
// between "<string>" and "</string>"; like the player, the stub turns the XML
// entities back into characters before the movie sees it. Names without an
// answer get an empty one, as actions do. Every call shows in the movie's
// lines as 'ovk: ["name","000000","<{tarn}>…"]', in order with its traces.
//
// raise lists calls into the movie, [callback name, text], such as
// ["OVKAS3EVENTCALLBACK", "onFormResize!}}v{}!main!}}v{}!400"]; they are made
// one after another as soon as the movie has returned from the call named
// after, the way the program raises events after the movie has started.
//
// noProgram removes any stub: ExternalInterface calls then find nothing.

export function stubProgram({ answers = {}, raise = [], after = null }) {
  return (page) => page.evaluate(installStub, { answers, raise, after });
}

export function noProgram(page) {
  return page.evaluate(() => { delete window.ovk; });
}

// Runs in the page.
function installStub({ answers, raise, after }) {
  const fromXml = (text) => text.replace(/&(lt|gt|quot|apos|amp);/g,
    (_, e) => ({ lt: "<", gt: ">", quot: '"', apos: "'", amp: "&" })[e]);
  const raiseAll = () => {
    const player = document.getElementById("stage").firstChild;
    for (const [name, text] of raise) player.ruffle().callExternalInterface(name, text);
  };
  const call = (name, args) => {
    window.tarnTrace.push("ovk: " + JSON.stringify([name, ...args]));
    if (name === after) setTimeout(raiseAll, 0);
    return name in answers ? fromXml(answers[name]) : "";
  };
  // ovk, ovk.Application, ovk.Application.say …: every path is callable.
  const node = (path) => new Proxy(function () {}, {
    get: (target, key) => (typeof key === "string" ? node(`${path}.${key}`) : undefined),
    apply: (target, self, args) => call(path, args),
  });
  window.ovk = node("ovk");
}
