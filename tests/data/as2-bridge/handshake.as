// The bootstrap's first three calls, from the second form, and what the
// movie gets back through the player.
var EI = flash.external.ExternalInterface;
var form = "000001";
trace("hasEI " + EI.call("ovk.hasEI", form));
trace("hasEI " + EI.call("ovk.hasEI", form));
var catalogue = EI.call("ovk.initialise", form);
trace("initialise starts " + catalogue.substr(0, 27));
var at = catalogue.indexOf("Application<{!!z!!}>");
trace("Application declared " + (at >= 0));
var path = catalogue.indexOf("path<{z}>");
trace("path " + catalogue.substring(path, catalogue.indexOf("<{!z!}>", path)));
trace("initforms " + EI.call("ovk.initforms", form));
