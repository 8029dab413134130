var p = { x: 1, y: 2 };
p.z = 3;
p["w"] = 4;
trace(p.x + p.y + p.z + p.w);
delete p.z;
trace(p.z);
var key = "y";
trace(p[key]);
var nested = { inner: { deep: "yes" } };
trace(nested.inner.deep);
trace({ "quoted key": 1, 2: "two" }["quoted key"]);

function Point(x, y) {
    this.x = x;
    this.y = y;
}
Point.prototype.sum = function () { return this.x + this.y; };
var pt = new Point(3, 4);
trace(pt.sum());
trace(pt instanceof Point);
trace(pt.hasOwnProperty("x"));
trace(pt.hasOwnProperty("sum"));

var shapes = { Point: Point };
var q = new shapes.Point(10, 20);
trace(q.sum());

_global.shared = "global value";
trace(shared);
_root.onRoot = 5;
trace(onRoot);
var o2 = new Object();
o2.v = 1;
trace(o2.v);
trace(o2.missing);
