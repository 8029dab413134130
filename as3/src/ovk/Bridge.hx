package ovk;

import flash.errors.Error;
import flash.external.ExternalInterface;

/**
	The movie's end of the call channel: requests go to the program through
	ExternalInterface as (name, form index, argument text), and the program's
	answer comes back as the call's result.
**/
class Bridge {
	public var formIndex(default, null):Int;

	var formText:String;

	public function new(formIndex:Int) {
		this.formIndex = formIndex;
		formText = StringTools.lpad(Std.string(formIndex), "0", 6);
	}

	/** The raw answer, or null when the call did not reach the program. **/
	public function request(name:String, ?args:Array<Dynamic>):String {
		var answer:Dynamic = null;
		try {
			answer = ExternalInterface.call(name, formText, encodeArguments(args == null ? [] : args));
		} catch (e:Error) {
			return null;
		}
		return answer == null ? null : Std.string(answer);
	}

	/** A method call: its answer read as a literal. **/
	public function call(name:String, args:Array<Dynamic>):Dynamic {
		return decodeAnswer(request(name, args));
	}

	public static function decodeAnswer(answer:String):Dynamic {
		if (answer == null)
			return null;
		return Literal.parse(answer.split("@q@").join('"'));
	}

	/**
		The argument text: empty without arguments, otherwise the list marker
		and the arguments in double quotes, separated by commas. Every argument
		is escaped after its conversion to text, numbers and arrays included,
		so that no comma or double quote in it can split it.
	**/
	public static function encodeArguments(args:Array<Dynamic>):String {
		if (args.length == 0)
			return "";
		return '<{tarn}>"' + [for (a in args) escape(Std.string(a))].join('","') + '"';
	}

	public static function escape(text:String):String {
		return text.split(",").join("@co@").split('"').join("@dq@").split("&").join("@amp@");
	}
}
