// for...in: the enumeration order is the player's, so keys are sorted.
var o = { a: 1, b: 2, c: 3 };
var keys = [];
for (var k in o) keys.push(k);
keys.sort();
trace(keys.join(","));

var total = 0;
for (k in o) total += o[k];
trace(total);

var nums = { a: 1, b: 2, c: 3, d: 4 };
var oddSum = 0;
for (var key in nums) {
    if (nums[key] % 2 == 0) continue;
    oddSum += nums[key];
}
trace(oddSum);

// break in an inner loop leaves no names behind for the outer one
var outerKeys = [];
for (var ok in { p: 1, q: 2 }) {
    for (var ik in { x: 1, y: 2, z: 3 }) {
        break;
    }
    outerKeys.push(ok);
}
outerKeys.sort();
trace(outerKeys.join(","));

// return from inside for...in, nested twice
function firstPair(obj) {
    for (var i in obj) {
        for (var j in obj) {
            return "has " + i;
        }
    }
    return "empty";
}
trace(firstPair({ only: 1 }));
trace(firstPair({}));
trace("after " + firstPair({ one: 1, two: 2 }).length);

function countUntil(obj) {
    var n = 0;
    for (var name in obj) {
        n++;
        if (n == 2) break;
    }
    return n;
}
trace(countUntil({ p: 1, q: 2, r: 3, s: 4 }));

var arr = [10, 20, 30];
var arrSum = 0;
for (var idx in arr) arrSum += arr[idx];
trace(arrSum);
