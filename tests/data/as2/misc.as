// Odds and ends: top-level this, getTimer, void, delete, the comma operator,
// new without arguments, semicolons left out at line ends.
trace(this == _root)
trace(typeof getTimer())
function C() { this.v = 9 }
var c = new C
trace(c.v)
var seq = (1, 2, 3)
trace(seq)
trace(void 0)
var obj = { a: 1 }
trace(delete obj.a)
trace(obj.a)
globalVar = 3
trace(delete globalVar)
trace(typeof globalVar)
var n:Number = 4
function typed(a:Number, b:String):String { return b + a }
trace(typed(n, "n="))
