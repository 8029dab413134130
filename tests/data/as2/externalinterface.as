// ExternalInterface calls reach the page; their answers come back.
var r = flash.external.ExternalInterface.call("tarnRecord", "hello", 42, true);
trace("returned " + r);
trace(flash.external.ExternalInterface.available);
