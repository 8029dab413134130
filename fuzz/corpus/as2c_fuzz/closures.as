// Closures capture the scope chain: each call gets its own activation.
function makeCounter() {
    var n = 0;
    return function () {
        n++;
        return n;
    };
}
var a = makeCounter();
var b = makeCounter();
trace(a());
trace(a());
trace(b());
trace(a());

function adder(x) {
    return function (y) { return x + y; };
}
var add5 = adder(5);
trace(add5(10));

// Closures made in a loop share the one variable.
function makeAll() {
    var fs = [];
    for (var i = 0; i < 3; i++) {
        fs.push(function () { return i; });
    }
    return fs;
}
var all = makeAll();
trace(all[0]() + " " + all[2]());

// A nested function declaration changes a local of the outer one.
function outer() {
    var total = 0;
    function addTo(v) { total += v; }
    addTo(4);
    addTo(5);
    return total;
}
trace(outer());

function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); }
trace(fact(10));

// Declarations are hoisted.
trace(later(2));
function later(v) { return v * 2; }

function count() { return arguments.length; }
trace(count(1, 2, 3));

var box = { name: "box", get: function () { return this.name; } };
trace(box.get());

// Three levels: the innermost sees both outer locals.
function level1(p) {
    var q = p + 1;
    return function (r) {
        return function () { return p + "," + q + "," + r; };
    };
}
trace(level1(1)(5)());
