// Not ActionScript: the compiler stops at the third line.
var a = 1;
var b = @;
