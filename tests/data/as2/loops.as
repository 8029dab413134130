var s = "";
for (var i = 0; i < 5; i++) {
    if (i == 3) continue;
    s += i;
}
trace(s);

var n = 0;
while (true) {
    n++;
    if (n >= 4) break;
}
trace(n);

var k = 10;
do {
    k -= 3;
} while (k > 0);
trace(k);

// break leaves only the inner loop
var pairs = "";
for (var a = 0; a < 3; a++) {
    for (var b = 0; b < 3; b++) {
        if (b > a) break;
        pairs += "(" + a + b + ")";
    }
}
trace(pairs);

function sum(limit) {
    var t = 0;
    for (var j = 1; j <= limit; j++) t += j;
    return t;
}
trace(sum(100));

var w = 0;
while (w < 3) w++;
trace(w);

for (;;) {
    break;
}
trace("done");
