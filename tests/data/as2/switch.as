// switch compares with strict equality and falls through until break.
function describe(v) {
    var out = "";
    switch (v) {
        case 1:
            out += "one ";
        case 2:
            out += "two";
            break;
        case "1":
            out = "string one";
            break;
        default:
            out = "other";
    }
    return out;
}
trace(describe(1));
trace(describe(2));
trace(describe("1"));
trace(describe(3));

// default first, reached only when nothing matches
var hits = "";
for (var i = 0; i < 4; i++) {
    switch (i) {
        default:
            hits += "d";
            break;
        case 1:
            hits += "a";
            continue;
        case 2:
            hits += "b";
    }
    hits += i;
}
trace(hits);

// no case matches and there is no default
switch ("x") {
    case "y":
        trace("wrong");
}
trace("end");
