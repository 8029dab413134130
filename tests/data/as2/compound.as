var x = 10;
x += 5; trace(x);
x -= 3; trace(x);
x *= 2; trace(x);
x /= 4; trace(x);
x %= 4; trace(x);
x <<= 3; trace(x);
x >>= 1; trace(x);
x |= 3; trace(x);
x &= 6; trace(x);
x ^= 7; trace(x);
var neg = -32;
neg >>>= 28;
trace(neg);
var s = "a";
s += "b";
s += 1;
trace(s);
var o = { v: 1 };
o.v += 10;
o["v"] *= 2;
trace(o.v);
x = 15;
var y = (x += 1);
trace(y);
var c1;
var c2;
c1 = c2 = 7;
trace(c1 + c2);
function inFunction() {
    var a = 1;
    a += 2;
    var b = [5];
    b[0] += a;
    return b[0];
}
trace(inFunction());
// the target object is worked out once
var calls = 0;
function target() {
    calls++;
    return o;
}
target().v += 1;
trace(o.v + " " + calls);
