try {
    throw "boom";
} catch (e) {
    trace("caught " + e);
}

function risky(v) {
    if (v > 1) throw { code: v };
    return "fine";
}
try {
    trace(risky(1));
    trace(risky(5));
    trace("not reached");
} catch (err) {
    trace("code " + err.code);
}

var r = "";
try {
    r += "a";
} catch (e2) {
    r += "b";
} finally {
    r += "c";
}
trace(r);

// in a function, the caught value lands in a register
function safeDivide(x, y) {
    try {
        if (y == 0) throw "division by zero";
        return x / y;
    } catch (problem) {
        return "error: " + problem;
    }
}
trace(safeDivide(6, 3));
trace(safeDivide(1, 0));

try {
    try {
        throw 1;
    } catch (first) {
        throw first + 1;
    }
} catch (second) {
    trace(second);
}

function cleanup() {
    var log = "";
    try {
        log += "body ";
    } finally {
        log += "finally";
    }
    return log;
}
trace(cleanup());
