package ovk;

using StringTools;

/**
	Reads the literal texts that the program answers with: a string in double
	quotes, a number, true or false, an array in brackets. Anything else comes
	back as the text itself; an empty text as null.

	Strings in answers are taken as they stand: the program does not escape
	what is inside the quotes, and it leaves backslashes alone for
	ActionScript 3 movies. Event values are different: the program doubles the
	backslashes of the paths it puts into them and writes double quotes inside
	them as "@q@", so `escaped` undoes both for strings found there.
**/
class Literal {
	static var numberPattern = ~/^-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$/;

	public static function parse(text:String, escaped:Bool = false):Dynamic {
		if (text == null || text.length == 0)
			return null;
		if (text.length >= 2 && text.charAt(0) == '"' && text.charAt(text.length - 1) == '"')
			return unquote(text.substr(1, text.length - 2), escaped);
		if (text == "true")
			return true;
		if (text == "false")
			return false;
		if (numberPattern.match(text))
			return Std.parseFloat(text);
		if (text.charAt(0) == "[" && text.charAt(text.length - 1) == "]") {
			var items = parseArray(text, escaped);
			if (items != null)
				return items;
		}
		return text;
	}

	static function unquote(body:String, escaped:Bool):String {
		if (!escaped)
			return body;
		var out = new StringBuf();
		var i = 0;
		while (i < body.length) {
			var c = body.charAt(i);
			if (c == "\\" && i + 1 < body.length) {
				var next = body.charAt(i + 1);
				out.add(next == "\\" || next == '"' ? next : c + next);
				i += 2;
			} else {
				out.add(c);
				i++;
			}
		}
		return out.toString().split("@q@").join('"');
	}

	/**
		An array text: items separated by commas, each a quoted string, a
		nested array or a bare literal. The program does not escape double
		quotes inside quoted items, so a double quote closes an item only when
		the next character (after blanks) is a comma, the closing bracket or
		the end. Gives null when the brackets do not match.
	**/
	static function parseArray(text:String, escaped:Bool):Array<Dynamic> {
		var items:Array<Dynamic> = [];
		var pos = 1;
		var end = text.length - 1;
		pos = skipBlanks(text, pos, end);
		if (pos == end)
			return items;
		while (pos <= end) {
			pos = skipBlanks(text, pos, end);
			var start = pos;
			var c = text.charAt(pos);
			if (c == '"') {
				var close = pos + 1;
				while (close < end) {
					if (text.charAt(close) == '"') {
						var after = skipBlanks(text, close + 1, end);
						if (after == end || text.charAt(after) == ",")
							break;
					}
					close++;
				}
				if (close >= end)
					return null;
				items.push(unquote(text.substr(pos + 1, close - pos - 1), escaped));
				pos = skipBlanks(text, close + 1, end);
			} else if (c == "[") {
				var depth = 0;
				var quoted = false;
				var i = pos;
				while (i < end) {
					var d = text.charAt(i);
					if (d == '"')
						quoted = !quoted;
					else if (!quoted && d == "[")
						depth++;
					else if (!quoted && d == "]" && --depth == 0)
						break;
					i++;
				}
				if (i >= end)
					return null;
				var inner = parseArray(text.substr(pos, i - pos + 1), escaped);
				if (inner == null)
					return null;
				items.push(inner);
				pos = skipBlanks(text, i + 1, end);
			} else {
				var comma = text.indexOf(",", pos);
				if (comma < 0 || comma > end)
					comma = end;
				items.push(parse(text.substr(start, comma - start).trim(), escaped));
				pos = comma;
			}
			if (pos == end)
				return items;
			if (text.charAt(pos) != ",")
				return null;
			pos++;
		}
		return items;
	}

	static function skipBlanks(text:String, pos:Int, end:Int):Int {
		while (pos < end && text.isSpace(pos))
			pos++;
		return pos;
	}
}
