// A form's own movie under the bootstrap, shaping its form and building a
// menu through the form object and ovk.Menu.Main, then hearing a click.
ovk.thisForm.alpha = 50;
trace("alpha " + ovk.thisForm.alpha + " " + typeof ovk.thisForm.alpha);
ovk.thisForm.width = 320;
ovk.thisForm.x = 40;
trace("width " + ovk.thisForm.width + " x " + ovk.thisForm.x);
ovk.thisForm.title = "Renamed";
trace("title " + ovk.thisForm.title);
trace("created " + ovk.thisForm.isCreated + ", other " + (new ovk.Forms("later")).isCreated);
ovk.Menu.Main.addMenu("File");
ovk.Menu.Main.addItem("File", "Open");
ovk.thisForm.addItem("File", "Save As...");
ovk.Menu.Main.addEventListener("MenuClick_Open", function (e) {
    trace("event " + e.type + " on Menu.Main " + (e.target == ovk.Menu.Main) + ", status " + e.status);
});
function onMenuClick_Open(status) {
    trace("onMenuClick_Open " + status);
}
trace("ready");
