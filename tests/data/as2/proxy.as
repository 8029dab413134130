// An object whose undeclared methods turn into calls to the page, the way a
// movie-side bridge object forwards them.
function makeProxy(path) {
    var o = {};
    o.__resolve = function (name) {
        return function () {
            var args = [];
            for (var i = 0; i < arguments.length; i++) args.push(String(arguments[i]));
            return flash.external.ExternalInterface.call("tarnRecord", path + "." + name, args.join("|"));
        };
    };
    o.declared = "plain";
    return o;
}
var app = makeProxy("ovk.Application");
trace(app.declared);
trace(app.getVersion(1, "two", true));
var answer = app.quit();
trace("answer " + answer);
