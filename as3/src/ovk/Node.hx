package ovk;

import flash.utils.Proxy;
import ovk.Markup.PropertyDeclaration;

/**
	One object of the `ovk` tree, such as ovk.Application or
	ovk.System.Paths. Nested classes are its properties; any method called on
	it is sent to the program as a request named after the object's dotted
	path and the method; declared properties are reached by their access word:
	"get", "set" and "getset" through the program's get… and set… methods,
	"ppsv" and the form class's "@set"/"@getset" values kept here. An object
	of a class declared with "@" (a form object) sends its "id" before the
	arguments of every call.

	Its own members all begin with "__ovk", so that they cannot hide a class
	or property of the same name.
**/
class Node extends Proxy {
	public var __ovkPath(default, null):String;

	var __ovkBridge:Bridge;
	var __ovkSync:Array<Dynamic>;
	var __ovkChildren:Map<String, Node> = new Map();
	var __ovkDeclared:Map<String, PropertyDeclaration> = new Map();
	var __ovkValues:Map<String, Dynamic> = new Map();
	var __ovkInstance = false;

	public function new(path:String, bridge:Bridge, syncMarkers:Array<Dynamic>) {
		super();
		__ovkPath = path;
		__ovkBridge = bridge;
		__ovkSync = syncMarkers;
	}

	public function __ovkChild(name:String):Node {
		var child = __ovkChildren.get(name);
		if (child == null) {
			child = new Node(__ovkPath + "." + name, __ovkBridge, __ovkSync);
			__ovkChildren.set(name, child);
		}
		return child;
	}

	public function __ovkDeclare(p:PropertyDeclaration):Void {
		__ovkDeclared.set(p.name, p);
		if (p.value != null)
			__ovkValues.set(p.name, typed(p.type, p.value));
	}

	public function __ovkSetLocal(name:String, value:Dynamic):Void {
		__ovkValues.set(name, value);
	}

	/** Makes this node an object of a class declared with "@": its calls send its "id" first. **/
	public function __ovkMakeInstance():Void {
		__ovkInstance = true;
	}

	/** Sends `method` with `args`; a last argument equal to ovk.SYNC or ovk.ASYNC is left out. **/
	public function __ovkCall(method:String, args:Array<Dynamic>):Dynamic {
		if (args.length > 0 && __ovkSync.indexOf(args[args.length - 1]) >= 0)
			args = args.slice(0, args.length - 1);
		if (__ovkInstance)
			args = [__ovkValues.get("id")].concat(args);
		return __ovkBridge.call(__ovkPath + "." + method, args);
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy")
	override function getProperty(name:Dynamic):Dynamic {
		var key = localName(name);
		var child = __ovkChildren.get(key);
		if (child != null)
			return child;
		var p = __ovkDeclared.get(key);
		if (p != null && (p.access == "get" || p.access == "getset"))
			return __ovkCall("get" + key, []);
		return __ovkValues.get(key);
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy")
	override function setProperty(name:Dynamic, value:Dynamic):Void {
		var key = localName(name);
		var p = __ovkDeclared.get(key);
		if (p != null && p.access == "get")
			return;
		if (p != null && (p.access == "set" || p.access == "getset"))
			__ovkCall("set" + key, [value]);
		__ovkValues.set(key, value);
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy")
	override function callProperty(name:Dynamic, rest:haxe.extern.Rest<Dynamic>):Dynamic {
		var args:Array<Dynamic> = cast rest;
		var key = localName(name);
		var local:Dynamic = __ovkValues.get(key);
		if (Reflect.isFunction(local))
			return Reflect.callMethod(this, local, args);
		return __ovkCall(key, args.slice(0));
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy")
	override function hasProperty(name:Dynamic):Bool {
		var key = localName(name);
		return __ovkChildren.exists(key) || __ovkDeclared.exists(key) || __ovkValues.exists(key);
	}

	@:ns("http://www.adobe.com/2006/actionscript/flash/proxy")
	override function deleteProperty(name:Dynamic):Bool {
		return __ovkValues.remove(localName(name));
	}

	/** A declared default or ppsv value, read by its declared type. **/
	static function typed(type:String, text:String):Dynamic {
		switch (type) {
			case "integer", "number":
				var n = Std.parseFloat(text);
				return Math.isNaN(n) ? text : n;
			case "boolean":
				return text == "true";
			case "array":
				var a = Literal.parse(text);
				return Std.isOfType(a, Array) ? a : [];
			default:
				return text;
		}
	}

	static function localName(name:Dynamic):String {
		var s = Std.string(name);
		var cut = s.lastIndexOf("::");
		return cut < 0 ? s : s.substr(cut + 2);
	}
}
