package ovk;

typedef PropertyDeclaration = {
	var name:String;
	var type:String;
	var access:String;
	var value:String;
}

typedef ClassDeclaration = {
	var name:String;
	var properties:Array<PropertyDeclaration>;
}

typedef FormEntry = {
	var name:String;
	var type:String;
	var isThisForm:Bool;
}

typedef EventRecord = {
	var type:String;
	var className:String;
	var instance:String;
	var fields:Array<{key:String, value:String}>;
}

/** Reads the texts that the program sends: class declarations, the form list and event records. **/
class Markup {
	public static inline var CALL_SEPARATOR = "!}}v{}!";

	public static function classes(text:String):Array<ClassDeclaration> {
		var out = [];
		for (entry in text.split("<{!z!!}>")) {
			if (entry == "")
				continue;
			var open = entry.indexOf("<{!!z!!}>");
			var name = open < 0 ? entry : entry.substr(0, open);
			var properties = [];
			if (open >= 0) {
				for (record in entry.substr(open + "<{!!z!!}>".length).split("<{!z!}>")) {
					var f = record.split("<{z}>");
					// The catalogue has a placeholder record without a name; it declares nothing.
					if (f.length < 3 || f[0] == "")
						continue;
					properties.push({name: f[0], type: f[1], access: f[2], value: f.length > 3 ? f[3] : null});
				}
			}
			out.push({name: name, properties: properties});
		}
		return out;
	}

	public static function forms(text:String):Array<FormEntry> {
		var out = [];
		for (entry in text.split("<{!z!!}>")) {
			if (entry == "")
				continue;
			var f = entry.split("<{!z!}>");
			out.push({name: f[0], type: f.length > 1 ? f[1] : "standard", isThisForm: f.length > 2 && f[2] == "thisForm"});
		}
		return out;
	}

	/**
		An event record, given as the text itself or split into its parts
		(at "{}" or at the call separator): parts are joined again first.
	**/
	public static function event(parts:Array<Dynamic>):EventRecord {
		var text = [for (p in parts) Std.string(p)].join("{}").split(CALL_SEPARATOR).join("{}");
		var head = [];
		var rest = text;
		for (i in 0...3) {
			var cut = rest.indexOf("{}");
			if (cut < 0)
				break;
			head.push(rest.substr(0, cut));
			rest = rest.substr(cut + 2);
		}
		if (head.length < 3)
			return {type: head.length == 0 ? rest : head[0], className: head.length > 1 ? head[1] : "", instance: "", fields: []};
		var fields = [];
		if (rest != "") {
			for (pair in rest.split("<{!z!}>")) {
				var cut = pair.indexOf("<{z}>");
				if (cut < 0)
					fields.push({key: pair, value: ""});
				else
					fields.push({key: pair.substr(0, cut), value: pair.substr(cut + "<{z}>".length)});
			}
		}
		return {type: head[0], className: head[1], instance: head[2], fields: fields};
	}
}
