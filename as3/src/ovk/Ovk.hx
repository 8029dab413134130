package ovk;

import flash.display.DisplayObject;
import flash.errors.ArgumentError;
import flash.errors.Error;
import flash.external.ExternalInterface;

/**
	The `ovk` object of an ActionScript 3 movie: the root of the class tree,
	plus the movie-side services that the tree's classes do not have
	(listeners for events, callbacks, the form list, the call markers).

	Start it once, from the movie's document class:

		var ovk:Dynamic = ovk.Ovk.start(root);

	It gives null when the movie does not run inside the projector.

	The library keeps to the player's own Array and String methods (not the
	ones that Haxe's start-up code adds), so a movie built without Haxe,
	linking ovk.swc, needs no Haxe start-up call before start().
**/
class Ovk extends Node {
	/** The object made by the last successful start(). **/
	public static var current(default, null):Ovk;

	/** Markers a call may end with; they are not sent. Every call is synchronous. **/
	public var SYNC(default, null):Dynamic = {marker: "sync"};

	public var ASYNC(default, null):Dynamic = {marker: "async"};

	/** The index of the form that plays this movie (0 is the main form). **/
	public var formIndex(default, null):Int;

	/** Every form of the program, in index order, and the one playing this movie. **/
	public var forms(default, null):Array<Dynamic> = [];

	public var thisForm(default, null):Dynamic;

	/**
		Where named callbacks (onFormResize, onMenuClick_Open, …) are looked
		up: this object when it has a function of that name, else the movie's
		root.
	**/
	public var callbackTarget:Dynamic;

	var movieRoot:Dynamic;
	var listeners:Map<String, Array<Dynamic>> = new Map();
	var classes:Map<String, Array<Markup.PropertyDeclaration>> = new Map();

	/**
		Connects the movie to the program: registers the callbacks through
		which the program calls in, asks whether the program is there,
		announces this movie as an ActionScript 3 movie and builds the tree
		from the program's class declarations and form list.

		The form index is `formIndex` when given, else the FlashVar
		"ovkFormIndex" of the movie, else 0.
	**/
	public static function start(root:DisplayObject, ?formIndex:Int):Ovk {
		if (!ExternalInterface.available)
			return null;
		var index = formIndex != null ? formIndex : indexFromParameters(root);
		var bridge = new Bridge(index);
		var ovk = new Ovk(bridge, root);
		try {
			ExternalInterface.addCallback("OVKAS3EVENTCALLBACK", ovk.runCallback);
			ExternalInterface.addCallback("ovk.__dispatchEvent", Reflect.makeVarArgs(ovk.dispatchRecord));
		} catch (e:Error) {
			return null;
		}
		var answer = bridge.request("ovk.hasEI");
		if (answer == null || answer == "null" || answer == "undefined")
			return null;
		// Announced before anything else is asked, so that every answer,
		// the declarations included, comes in the form meant for this movie.
		bridge.request("ovk.flash9ready");
		var declarations = bridge.request("ovk.initialise");
		if (declarations != null)
			ovk.declareClasses(Markup.classes(declarations));
		var formList = bridge.request("ovk.initforms");
		if (formList != null)
			ovk.declareForms(Markup.forms(formList));
		current = ovk;
		return ovk;
	}

	static function indexFromParameters(root:DisplayObject):Int {
		try {
			var value:Dynamic = Reflect.field(root.loaderInfo.parameters, "ovkFormIndex");
			if (value != null) {
				var n = Std.parseInt(Std.string(value));
				if (n != null && n >= 0)
					return n;
			}
		} catch (e:Error) {}
		return 0;
	}

	function new(bridge:Bridge, root:DisplayObject) {
		var markers:Array<Dynamic> = [];
		super("ovk", bridge, markers);
		markers.push(SYNC);
		markers.push(ASYNC);
		formIndex = bridge.formIndex;
		movieRoot = root;
	}

	/** Adds `listener` for events of `type` ("FormResize", "MenuClick_Open", …): a function taking the event object, or an object with a method named "on" + type. **/
	public function addEventListener(type:String, listener:Dynamic):Void {
		var list = listeners.get(type);
		if (list == null)
			listeners.set(type, list = []);
		if (list.indexOf(listener) < 0)
			list.push(listener);
	}

	public function removeEventListener(type:String, listener:Dynamic):Void {
		var list = listeners.get(type);
		var at = list == null ? -1 : list.indexOf(listener);
		if (at >= 0)
			list.splice(at, 1);
	}

	/** An object of a class declared with a leading "@", such as the form class "@Forms". **/
	function newInstance(className:String):Node {
		var node = new Node("ovk." + className, __ovkBridge, __ovkSync);
		node.__ovkMakeInstance();
		var declared = classes.get(className);
		if (declared != null)
			for (p in declared)
				node.__ovkDeclare(p);
		return node;
	}

	function declareClasses(list:Array<Markup.ClassDeclaration>):Void {
		for (c in list) {
			var name = c.name;
			if (name.charAt(0) == "@") {
				name = name.substr(1);
				classes.set(name, c.properties);
			}
			var node:Node = this;
			for (part in name.split("."))
				node = node.__ovkChild(part);
			for (p in c.properties)
				node.__ovkDeclare(p);
		}
	}

	/** Form objects: instances of the form class whose "id" is the form's name and "type" its transparency. **/
	function declareForms(list:Array<Markup.FormEntry>):Void {
		for (f in list) {
			var form = newInstance("Forms");
			form.__ovkSetLocal("id", f.name);
			form.__ovkSetLocal("type", f.type);
			forms.push(form);
			if (f.isThisForm)
				thisForm = form;
		}
	}

	/** The program's named call: the function name and its arguments joined by the call separator. **/
	function runCallback(text:Dynamic):Void {
		var parts = Std.string(text).split(Markup.CALL_SEPARATOR);
		var name = parts.shift();
		var fn:Dynamic = null;
		for (target in [callbackTarget, movieRoot]) {
			if (target == null)
				continue;
			fn = lookUp(target, name);
			if (fn != null) {
				invoke(target, fn, parts);
				return;
			}
		}
	}

	/** An event record from the program, turned into an event object for the listeners of its type. **/
	function dispatchRecord(parts:Array<Dynamic>):Void {
		var record = Markup.event(parts);
		var event:Dynamic = {};
		for (f in record.fields)
			Reflect.setField(event, f.key, f.key == "formname" ? f.value : Literal.parse(f.value, true));
		event.type = record.type;
		event.className = record.className;
		event.instance = record.instance;
		var list = listeners.get(record.type);
		if (list == null)
			return;
		for (listener in list.slice(0)) {
			if (Reflect.isFunction(listener))
				invoke(null, listener, [event]);
			else {
				var fn = lookUp(listener, "on" + record.type);
				if (fn != null)
					invoke(listener, fn, [event]);
			}
		}
	}

	static function lookUp(target:Dynamic, name:String):Dynamic {
		var fn:Dynamic = null;
		try {
			fn = Reflect.field(target, name);
		} catch (e:Error) {}
		return Reflect.isFunction(fn) ? fn : null;
	}

	// A handler that fails must not stop the others, nor reach the program:
	// its error is traced instead. Haxe's own catch-all needs a player that
	// reports stack traces, which release players do not, so only the
	// player's errors are caught here.
	//
	// A function that declares fewer or more parameters than the call brings
	// is refused by the player before it runs (error 1063); it is then called
	// again with as many arguments as it declares, missing ones null.
	static function invoke(target:Dynamic, fn:Dynamic, args:Array<Dynamic>):Void {
		try {
			try {
				Reflect.callMethod(target, fn, args);
			} catch (e:ArgumentError) {
				var declared:Int = fn.length;
				if (e.errorID != 1063 || declared == args.length)
					throw e;
				var fitted = args.slice(0, declared);
				while (fitted.length < declared)
					fitted.push(null);
				Reflect.callMethod(target, fn, fitted);
			}
		} catch (e:Error) {
			flash.Lib.trace("ovk: a handler failed: " + e.message);
		}
	}
}
