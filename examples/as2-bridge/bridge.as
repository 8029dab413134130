// An ActionScript 2 movie that uses the program through ovk: it shows where
// the program runs and what the settings hold, follows the form's size
// through a listener, counts timer ticks, and ends the program itself when
// its window is closed. See docs/as2-movies.md.
//
// Compile it for a Flash 8 player (a movie up to version 8 starts through the
// bootstrap movie, which provides ovk):
//   as2c bridge.as -o bridge.swf --swf-version 8 --width 480 --height 320

var lines = [];
_root.createTextField("log", 1, 8, 8, 464, 304);
log.multiline = true;
log.wordWrap = true;

function say(text) {
    lines.push(text);
    if (lines.length > 14) lines.shift();
    log.text = lines.join("\n");
}

// Declared values are read without a call; path comes with its backslashes
// doubled.
say("running from " + ovk.Application.path);
say("this form: " + ovk.thisForm.name);

// A method call: arguments go as text, the answer comes back as a value.
var first = ovk.Application.getCMDParams(1);
say("first command-line argument: \"" + first + "\"");
say("greeting: " + ovk.Application.getGlobalVar("greeting"));

// Events as objects, through a listener on the class that raises them.
ovk.Application.addEventListener("FormResize", function (event) {
    say("resized to " + event.clientWidth + " x " + event.clientHeight + " (" + event.formname + ")");
});

// The same events through the legacy callbacks, looked up by name in this
// movie first.
function onAppExit() {
    say("closing");
    ovk.Application.exitWithCode(0);
}

ovk.Application.enableExitHandler();

// Timer 3 ticks every second: the callback onAppTimer3 gets the count, and
// listeners of ovk.Application.Timer hear the event Timer3.
function onAppTimer3(count) {
    if (count == 4) ovk.Application.Timer.stop(3);
}
ovk.Application.Timer.addEventListener("Timer3", function (event) {
    say("tick " + event.count);
});
ovk.Application.Timer.start(3, 1000, true);
