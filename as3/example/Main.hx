import flash.Lib;
import ovk.Ovk;

/**
	A movie that talks to the projector through the ovk library: it reads
	properties, calls methods, and answers the program's callbacks and events.
**/
class Main {
	var ovk:Dynamic;

	static function main() {
		new Main();
	}

	function new() {
		ovk = Ovk.start(Lib.current);
		if (ovk == null) {
			say("not running in the projector");
			return;
		}
		var form:Dynamic = ovk.thisForm;
		say("form " + ovk.formIndex + " is " + form.id + " (" + form.type + "), one of " + ovk.forms.length);

		// Values the program computed at start-up are read without a call.
		say("windows folder " + ovk.System.Paths.windows);
		say("program file " + ovk.Application.filename);

		// Declared properties go through the program's get… and set… methods.
		var minimized:Dynamic = ovk.Application.isMinimized;
		say("minimized " + minimized + " (" + kind(minimized) + ")");
		ovk.Application.title = "Example";

		// Methods are called by name; the arguments arrive as written.
		ovk.Application.say('one, two', 'say "hi" & go', "<b>", ovk.SYNC);
		var home:Dynamic = ovk.Application.getEnvVar("HOME");
		say("HOME is " + home + " (" + kind(home) + ")");
		var names:Array<Dynamic> = ovk.Application.getFormNames();
		say("form names " + names.join(" | "));

		// Named callbacks (onFormResize, onAppExit, onMenuClick_…) are public
		// methods of this object; without a callbackTarget they are looked up
		// on the movie's root.
		ovk.callbackTarget = this;

		// Events arrive as objects carrying the event's fields.
		ovk.addEventListener("FormResize", function(e:Dynamic) {
			say(e.type + " of " + e.formname + " to " + e.clientWidth + " x " + e.clientHeight + " (" + kind(e.clientWidth) + ")");
		});
		ovk.addEventListener("DragDrop", {
			onDragDrop: function(e:Dynamic) {
				var files:Array<Dynamic> = e.files;
				say("dropped " + files.length + ": " + files.join(" and "));
			}
		});

		// Closing the window now raises onAppExit instead of closing it.
		ovk.Application.enableExitHandler();
	}

	public function onFormResize(name:String, width:String, height:String) {
		say("onFormResize " + name + " " + width + " " + height);
	}

	public function onAppExit(status:String) {
		say("onAppExit " + status);
		ovk.Application.exit();
	}

	static function kind(v:Dynamic):String {
		return untyped __typeof__(v);
	}

	static function say(line:String) {
		Lib.trace(line);
	}
}
