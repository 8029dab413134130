// The second form's own movie (~swd2.dat), loaded by the real bootstrap movie
// into level 1: what it sees of ovk, a call whose arguments need escaping,
// and the program's calls into it, as events and as legacy callbacks.
trace("path " + ovk.Application.path);
trace("own form " + ovk.thisForm.name + " " + ovk.thisForm.isThisForm + " " + ovk.forms.second.isThisForm);
trace("main form " + ovk.forms.main.isThisForm + " " + ovk.forms.main.type);
trace("echo " + ovk.Extensions.Probe.echo("comma, double quote\", ampersand& and <", "x", ovk.SYNC));
ovk.Application.addEventListener("FormResize", function (e) {
    trace("event " + e.type + " on Application " + (e.target == ovk.Application) + ": formname " + e.formname +
          ", clientWidth " + e.clientWidth + " (" + typeof e.clientWidth + "), clientHeight " + e.clientHeight +
          ", width " + e.width + ", height " + e.height);
});
ovk.addEventListener("DragDrop", {
    DragDrop: function (e) {
        trace("dropped " + e.files.length + ": " + e.files.join(" | "));
    }
});
function onFormResize(name, width, height) {
    trace("onFormResize " + name + " " + width + " " + height);
}
function onMenuClick_Save_As___(status) {
    trace("onMenuClick_Save_As___ " + status);
}
trace("ready");
