// A form whose movie announced ActionScript 3: named callbacks arrive through
// the single event callback, the event record as a call of the movie's own
// event dispatcher (such a movie cannot watch a variable).
var EI = flash.external.ExternalInterface;
var form = "000000";
EI.addCallback("OVKAS3EVENTCALLBACK", null, function (value) { trace("event callback " + value); });
EI.addCallback("ovk.__dispatchEvent", null, function (value) { trace("dispatchEvent " + value); });
EI.addCallback("tarnCallFunction", null, function (value) { trace("callFunction " + value); });
// (Ruffle hands an empty answer to the movie as the text "null".)
EI.call("ovk.flash9ready", form);
trace("flash9ready sent");
