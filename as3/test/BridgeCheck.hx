import flash.Lib;
import ovk.Ovk;

/**
	A test movie for the library against the program itself: it says what
	the tree holds, makes one call whose arguments and answer need every
	escape, and reports each callback and event it receives with all their
	values and types. The test compares its lines with what the program
	must give.
**/
class BridgeCheck {
	var ovk:Dynamic;

	static function main() {
		new BridgeCheck();
	}

	function new() {
		ovk = Ovk.start(Lib.current);
		if (ovk == null) {
			say("not running in the projector");
			return;
		}
		if (Reflect.field(Lib.current.loaderInfo.parameters, "check") == "forms") {
			checkForms();
			return;
		}
		var forms:Array<Dynamic> = ovk.forms;
		say("form " + ovk.formIndex + " is " + ovk.thisForm.id + "; forms "
			+ [for (f in forms) f.id + (f == ovk.thisForm ? "*" : "") + " (" + f.type + ")"].join(", "));
		say("path " + ovk.Application.path + " (" + kind(ovk.Application.path) + ")");

		var answer:Dynamic = ovk.Extensions.Probe.echo("one, two", 'say "hi"', "fish & chips", "<b>it's</b>");
		say("probe answered " + answer + " (" + kind(answer) + ")");

		ovk.callbackTarget = this;
		for (type in ["FormResize", "DragDrop"])
			ovk.addEventListener(type, report);
	}

	/**
		The form and its menu bar through the form object and ovk.Menu.Main,
		then a menu click heard both ways.
	**/
	function checkForms() {
		ovk.thisForm.alpha = 50;
		say("alpha " + show(ovk.thisForm.alpha));
		ovk.thisForm.width = 320;
		say("width " + show(ovk.thisForm.width));
		ovk.Menu.Main.addMenu("File");
		ovk.Menu.Main.addItem("File", "Open");
		ovk.callbackTarget = this;
		ovk.addEventListener("MenuClick_Open", report);
	}

	public function onMenuClick_Open(status:String) {
		say("onMenuClick_Open " + show(status));
	}

	function report(e:Dynamic) {
		var fields = [for (key in Reflect.fields(e)) key];
		fields.sort(function(a, b) return a < b ? -1 : a > b ? 1 : 0);
		say("event " + [for (key in fields) key + "=" + show(Reflect.field(e, key))].join(" "));
	}

	public function onFormResize(name:String, clientWidth:String, clientHeight:String, width:String, height:String) {
		say("onFormResize " + [for (v in [name, clientWidth, clientHeight, width, height]) show(v)].join(" "));
	}

	static function show(v:Dynamic):String {
		if (Std.isOfType(v, Array))
			return "[" + [for (item in (v : Array<Dynamic>)) show(item)].join("|") + "]";
		return Std.string(v) + ":" + kind(v);
	}

	static function kind(v:Dynamic):String {
		return untyped __typeof__(v);
	}

	static function say(line:String) {
		Lib.trace(line);
	}
}
