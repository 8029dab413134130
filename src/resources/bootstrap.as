// The bootstrap movie's ActionScript: the movie side of the bridge for forms
// whose movies are made for players up to version 8.
//
// The program writes one copy of this movie per form (~swdN.swf, N = form
// index + 1), with the six characters after "tarnform=" below replaced by
// the form's index in six digits, and the form's own movie beside it as
// ~swdN.dat. In the first frame this script
//
//   1. asks "ovk.hasEI" whether ExternalInterface reaches the program,
//   2. builds the ovk object tree from the class declarations that
//      "ovk.initialise" answers,
//   3. builds the form objects from the form list that "ovk.initforms"
//      answers, its own form marked,
//   4. watches ovk.__callFunction (and offers the ExternalInterface callback
//      tarnCallFunction) for the program's calls into the movie, and
//   5. loads ~swdN.dat into level 1.
//
// Movie authors' view of all this: docs/as2-movies.md. Built with as2c
// (docs/as2-subset.md) through bootstrap.txt.

(function () {
    var EI = flash.external.ExternalInterface;

    // The form index, six digits. The program writes it over the six
    // characters after the prefix; the stand-in control's script finds it by
    // the same prefix.
    var formText = "tarnform=!}id}!".substr(9);
    var formIndex = Number(formText);

    // Separators of the bridge's texts.
    var CLASS_END = "<{!z!!}>";
    var CLASS_OPEN = "<{!!z!!}>";
    var ITEM_END = "<{!z!}>";
    var FIELD = "<{z}>";
    var CALL_SEPARATOR = "!}}v{}!";

    var ovk = {};
    _global.ovk = ovk;
    // The program sets "ovk.__callFunction" on the main timeline.
    _root.ovk = ovk;

    // A last argument equal to one of these is left out of the request:
    // every call is synchronous here.
    ovk.SYNC = "ovk.SYNC";
    ovk.ASYNC = "ovk.ASYNC";
    ovk.formIndex = formIndex;
    ovk.forms = {};
    ovk.thisForm = undefined;
    ovk.isConnected = false;

    // ------------------------------------------------------------------
    // Texts

    function trim(text) {
        var from = 0;
        var to = text.length;
        while (from < to && text.charCodeAt(from) <= 32) from++;
        while (to > from && text.charCodeAt(to - 1) <= 32) to--;
        return text.substring(from, to);
    }

    function replaceAll(text, what, by) {
        return text.split(what).join(by);
    }

    // Answers come with every backslash doubled; this undoes it.
    function halveBackslashes(text) {
        return replaceAll(text, "\\\\", "\\");
    }

    // An argument as the program decodes it: "," "\"" and "&" escaped, in
    // this order.
    function escapeArgument(value) {
        var text = String(value);
        text = replaceAll(text, ",", "@co@");
        text = replaceAll(text, "\"", "@dq@");
        return replaceAll(text, "&", "@amp@");
    }

    function argumentText(args) {
        if (args.length == 0) return "";
        var escaped = [];
        for (var i = 0; i < args.length; i++) escaped.push(escapeArgument(args[i]));
        return "<{tarn}>\"" + escaped.join("\",\"") + "\"";
    }

    // A bare word of a literal: true, false, a number; undefined for null,
    // undefined and nothing; otherwise the word itself.
    function bareValue(word) {
        if (word == "true") return true;
        if (word == "false") return false;
        if (word == "" || word == "null" || word == "undefined") return undefined;
        var n = Number(word);
        if (!isNaN(n)) return n;
        return word;
    }

    // Reads one value of an array literal from text at state.at. Strings are
    // taken as they stand between their quotes: a string ends at the quote
    // that is followed by "," or "]" or the end of the text.
    function readValue(text, state) {
        while (state.at < text.length && text.charCodeAt(state.at) <= 32) state.at++;
        var c = text.charAt(state.at);
        if (c == "[") {
            state.at++;
            var list = [];
            while (state.at < text.length && text.charCodeAt(state.at) <= 32) state.at++;
            if (text.charAt(state.at) == "]") {
                state.at++;
                return list;
            }
            for (;;) {
                list.push(readValue(text, state));
                while (state.at < text.length && text.charCodeAt(state.at) <= 32) state.at++;
                c = text.charAt(state.at);
                state.at++;
                if (c == "]") return list;
                if (c != ",") {
                    state.failed = true;
                    return list;
                }
            }
        }
        if (c == "\"") {
            var start = state.at + 1;
            var end = start;
            for (;;) {
                end = text.indexOf("\"", end);
                if (end < 0) {
                    state.failed = true;
                    state.at = text.length;
                    return text.substr(start);
                }
                var next = end + 1;
                while (next < text.length && text.charCodeAt(next) <= 32) next++;
                var after = text.charAt(next);
                if (after == "" || after == "," || after == "]") break;
                end++;
            }
            state.at = end + 1;
            return text.substring(start, end);
        }
        var stop = state.at;
        while (stop < text.length && text.charAt(stop) != "," && text.charAt(stop) != "]") stop++;
        var word = trim(text.substring(state.at, stop));
        state.at = stop;
        return bareValue(word);
    }

    function readArray(text, fixString) {
        var state = {at: 0, failed: false};
        var list = readValue(text, state);
        if (state.failed || trim(text.substr(state.at)) != "") return text;
        return fixStrings(list, fixString);
    }

    function fixStrings(list, fixString) {
        for (var i = 0; i < list.length; i++) {
            if (typeof list[i] == "string") list[i] = fixString(list[i]);
            else if (list[i] instanceof Array) fixStrings(list[i], fixString);
        }
        return list;
    }

    function same(text) {
        return text;
    }

    // A module call's answer: backslashes halved, "@q@" back to double
    // quotes, then read as a literal (a string in quotes, a number, true or
    // false, an array in brackets). Anything else comes back as text.
    function decodeAnswer(answer) {
        if (answer === undefined || answer === null) return undefined;
        var text = replaceAll(halveBackslashes(String(answer)), "@q@", "\"");
        var t = trim(text);
        if (t.length >= 2 && t.charAt(0) == "\"" && t.charAt(t.length - 1) == "\"") return t.substring(1, t.length - 1);
        if (t.charAt(0) == "[" && t.charAt(t.length - 1) == "]") return readArray(t, same);
        return bareValue(t);
    }

    // ------------------------------------------------------------------
    // Calls to the program

    function send(name, args) {
        if (!ovk.isConnected) return undefined;
        var last = args[args.length - 1];
        if (args.length > 0 && (last === ovk.SYNC || last === ovk.ASYNC)) args.pop();
        return decodeAnswer(EI.call(name, formText, argumentText(args)));
    }

    // A handshake: its answer is used as text.
    function handshake(name) {
        var answer = EI.call(name, formText, "");
        if (answer === undefined || answer === null) return undefined;
        return halveBackslashes(String(answer));
    }

    // A function that sends its arguments as the request NAME; an instance's
    // id goes first.
    function method(name, instance) {
        return function () {
            var args = [];
            if (instance !== undefined) args.push(instance.id);
            for (var i = 0; i < arguments.length; i++) args.push(arguments[i]);
            return send(name, args);
        };
    }

    // ------------------------------------------------------------------
    // Listeners

    function addListenerMethods(target) {
        var listeners = {};
        target.addEventListener = function (type, listener) {
            if (listener == undefined) return;
            var list = listeners[type];
            if (list == undefined) list = listeners[type] = [];
            for (var i = 0; i < list.length; i++) if (list[i] == listener) return;
            list.push(listener);
        };
        target.removeEventListener = function (type, listener) {
            var list = listeners[type];
            if (list == undefined) return;
            for (var i = 0; i < list.length; i++) {
                if (list[i] == listener) {
                    list.splice(i, 1);
                    return;
                }
            }
        };
        // A function listener is called with the event; an object gets it in
        // its method named after the event type, or else in handleEvent.
        target.__notify = function (event) {
            var list = listeners[event.type];
            if (list == undefined) return;
            list = list.slice();
            for (var i = 0; i < list.length; i++) {
                var l = list[i];
                try {
                    if (typeof l == "function") l.call(target, event);
                    else if (typeof l[event.type] == "function") l[event.type](event);
                    else if (typeof l.handleEvent == "function") l.handleEvent(event);
                } catch (e) {
                    trace("ovk: a listener for " + event.type + " failed: " + e);
                }
            }
        };
        ASSetPropFlags(target, "addEventListener,removeEventListener,__notify", 1);
    }

    // ------------------------------------------------------------------
    // The object tree

    // A property of the class declarations, by its access word. get, set
    // and getset reach the program as get/set + name; ppsv is the value
    // that the declaration carries. "@set" is kept on the movie side, "@getset"
    // is getset. owner.id, when the owner is an instance, goes first.
    function valueOfType(type, text) {
        if (type == "integer" || type == "number") {
            var n = Number(text);
            return isNaN(n) ? text : n;
        }
        if (type == "boolean") return text == "true";
        if (type == "array") return decodeAnswer(text);
        return text;
    }

    function declareProperty(owner, path, instance, p) {
        var name = p.name;
        var access = p.access;
        if (access == "ppsv" || access == "@set") {
            owner[name] = valueOfType(p.type, p.value);
            return;
        }
        var getter = null;
        var setter = null;
        var kept = valueOfType(p.type, p.value);
        if (access == "get" || access == "getset" || access == "@getset") {
            var read = method(path + ".get" + name, instance);
            getter = function () {
                return read();
            };
        } else {
            getter = function () {
                return kept;
            };
        }
        if (access == "set" || access == "getset" || access == "@getset") {
            var write = method(path + ".set" + name, instance);
            setter = function (value) {
                kept = value;
                write(value);
            };
        }
        owner.addProperty(name, getter, setter);
    }

    // Any other name read on a class object is a method of the program.
    function makeCallable(target, path, instance) {
        target.__resolve = function (name) {
            return method(path + "." + name, instance);
        };
        ASSetPropFlags(target, "__resolve", 1);
        addListenerMethods(target);
    }

    function child(parent, name) {
        return parent.hasOwnProperty(name) ? parent[name] : undefined;
    }

    // The object for a dotted class name ("Application.Timer"), made with its
    // parents as needed.
    function classObject(dotted) {
        var names = dotted.split(".");
        var parent = ovk;
        var path = "ovk";
        for (var i = 0; i < names.length; i++) {
            path += "." + names[i];
            var node = child(parent, names[i]);
            if (node == undefined) {
                node = {};
                makeCallable(node, path, undefined);
                parent[names[i]] = node;
            }
            parent = node;
        }
        return parent;
    }

    function staticClass(dotted, properties) {
        var node = classObject(dotted);
        for (var i = 0; i < properties.length; i++) declareProperty(node, "ovk." + dotted, undefined, properties[i]);
    }

    // A class whose name starts with "@": a constructor. new ovk.Browser()
    // makes an instance with the next free id (from 0), new ovk.Browser(7)
    // one with id 7. Calls on an instance send its id first.
    function instanceClass(dotted, properties) {
        var names = dotted.split(".");
        var last = names.pop();
        var parent = names.length > 0 ? classObject(names.join(".")) : ovk;
        var path = "ovk." + dotted;
        var instances = {};
        var nextId = 0;
        var make = function (id, fixed) {
            var self = this;
            self.id = id === undefined ? nextId++ : id;
            instances[self.id] = self;
            makeCallable(self, path, self);
            for (var i = 0; i < properties.length; i++) {
                var p = properties[i];
                if (p.name == "id") continue;
                if (fixed != undefined && fixed[p.name] !== undefined) self[p.name] = fixed[p.name];
                else declareProperty(self, path, self, p);
            }
        };
        makeCallable(make, path, undefined);
        make.__instances = instances;
        ASSetPropFlags(make, "__instances", 1);
        parent[last] = make;
        return make;
    }

    // "ovk.initialise": class entries, each the name, "<{!!z!!}>" and the
    // properties (name, type, access, value) or the name alone, ended by
    // "<{!z!!}>".
    function buildClasses(declarations) {
        var entries = declarations.split(CLASS_END);
        for (var i = 0; i < entries.length; i++) {
            var entry = entries[i];
            if (entry == "") continue;
            var open = entry.indexOf(CLASS_OPEN);
            var name = open < 0 ? entry : entry.substr(0, open);
            var properties = [];
            if (open >= 0) {
                var items = entry.substr(open + CLASS_OPEN.length).split(ITEM_END);
                for (var j = 0; j < items.length; j++) {
                    var fields = items[j].split(FIELD);
                    if (fields.length < 3 || fields[0] == "") continue;
                    properties.push({name: fields[0], type: fields[1], access: fields[2],
                                     value: fields.length > 3 ? fields[3] : ""});
                }
            }
            if (name == "") continue;
            if (name.charAt(0) == "@") instanceClass(name.substr(1), properties);
            else staticClass(name, properties);
        }
    }

    // "ovk.initforms": per form its name, "standard" or "transparent", and
    // "thisForm" for the calling form. Form objects are instances of
    // ovk.Forms whose id is the form's name.
    function buildForms(list) {
        var entries = list.split(CLASS_END);
        for (var i = 0; i < entries.length; i++) {
            if (entries[i] == "") continue;
            var fields = entries[i].split(ITEM_END);
            var name = fields[0];
            var fixed = {name: name, type: fields[1]};
            var form;
            if (typeof child(ovk, "Forms") == "function") {
                form = new ovk.Forms(name, fixed);
            } else {
                form = {id: name, name: name, type: fields[1]};
                makeCallable(form, "ovk.Forms", form);
            }
            form.isThisForm = fields[2] == "thisForm";
            ovk.forms[name] = form;
            if (form.isThisForm) ovk.thisForm = form;
        }
    }

    // ------------------------------------------------------------------
    // Calls into the movie

    // An event field's value: an array text (strings with doubled
    // backslashes and "@q@" for double quotes), true or false, a number, or
    // text. The form name stays text.
    function eventValue(key, text) {
        if (key == "formname") return text;
        if (text.charAt(0) == "[" && text.charAt(text.length - 1) == "]") {
            return readArray(text, function (s) {
                return replaceAll(halveBackslashes(s), "@q@", "\"");
            });
        }
        var v = bareValue(trim(text));
        return v === undefined ? text : v;
    }

    // The event dispatcher: type, class name, instance id and the fields
    // (key "<{z}>" value, pairs separated by "<{!z!}>"). Listeners of the
    // class object (or the instance) hear it, then listeners of ovk itself.
    ovk.__dispatchEvent = function (type, className, instanceId, fields) {
        var target = ovk;
        if (className != undefined && className != "") {
            var names = String(className).split(".");
            for (var i = 0; i < names.length && target != undefined; i++) target = child(target, names[i]);
        }
        if (target != undefined && instanceId != undefined && instanceId != "" && target.__instances != undefined &&
            target.__instances[instanceId] != undefined) {
            target = target.__instances[instanceId];
        }
        var event = {type: type, target: target, className: className, instanceId: instanceId};
        var pairs = fields == undefined ? [] : String(fields).split(ITEM_END);
        for (var j = 0; j < pairs.length; j++) {
            var at = pairs[j].indexOf(FIELD);
            if (at <= 0) continue;
            var key = pairs[j].substr(0, at);
            event[key] = eventValue(key, pairs[j].substr(at + FIELD.length));
        }
        if (target != undefined && target != ovk && typeof target.__notify == "function") target.__notify(event);
        ovk.__notify(event);
        return event;
    };

    // Where a named callback is looked up, first match wins: the form's own
    // movie (level 1), then _global, then the bootstrap's timeline. A dotted
    // name is followed from each of them; a name under "ovk." only in the
    // ovk tree.
    function findCallback(name) {
        var names = name.split(".");
        var roots;
        if (names[0] == "ovk") {
            names.shift();
            roots = [ovk];
        } else {
            roots = [_level1, _global, _level0];
        }
        for (var r = 0; r < roots.length; r++) {
            var owner = undefined;
            var value = roots[r];
            for (var i = 0; i < names.length && value != undefined; i++) {
                owner = value;
                value = roots[r] == ovk ? child(value, names[i]) : value[names[i]];
            }
            if (typeof value == "function") return {owner: owner, fn: value};
        }
        return undefined;
    }

    // A call into the movie: the function's name and its arguments, joined
    // by "!}}v{}!". A function that is not there is not called.
    function callIntoMovie(text) {
        if (text == undefined) return;
        var parts = String(text).split(CALL_SEPARATOR);
        var name = parts.shift();
        if (name == "") return;
        var found = findCallback(name);
        if (found == undefined) return;
        try {
            found.fn.apply(found.owner, parts);
        } catch (e) {
            trace("ovk: " + name + " failed: " + e);
        }
    }

    addListenerMethods(ovk);
    ovk.__callFunction = "";
    ovk.watch("__callFunction", function (property, before, after) {
        callIntoMovie(after);
        return after;
    });
    ASSetPropFlags(ovk, "__dispatchEvent,__callFunction", 1);

    // ------------------------------------------------------------------
    // Start-up

    var hasEI = String(EI.call("ovk.hasEI", formText, ""));
    if (hasEI != "undefined" && hasEI != "null") {
        ovk.isConnected = true;
        // For hosts that cannot set the call variable.
        EI.addCallback("tarnCallFunction", null, function (text) {
            callIntoMovie(text);
        });
        var declarations = handshake("ovk.initialise");
        if (declarations != undefined) buildClasses(declarations);
        var forms = handshake("ovk.initforms");
        if (forms != undefined) buildForms(forms);
    } else {
        trace("ovk: no ExternalInterface; calls to the program do nothing");
    }

    // The form's own movie plays in level 1 (where findCallback looks first),
    // so that its _root is its own main timeline.
    loadMovieNum("~swd" + (formIndex + 1) + ".dat", 1);
})();
