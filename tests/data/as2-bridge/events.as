// An ActionScript 2 form: what the runtime raises arrives as the value of the
// call variable. The probe gets arguments escaped as the bootstrap escapes
// them and answers a text holding a backslash and double quotes.
var EI = flash.external.ExternalInterface;
var form = "000000";
EI.addCallback("tarnCallFunction", null, function (value) { trace("callFunction " + value); });
function escapeArgument(s) {
    return s.split(",").join("@co@").split("\"").join("@dq@").split("&").join("@amp@");
}
var args = "<{tarn}>\"" + escapeArgument("comma, double quote\", ampersand& and <") + "\",\"" +
    escapeArgument("x") + "\"";
trace("echo " + EI.call("ovk.Extensions.Probe.echo", form, args));
trace("ready");
