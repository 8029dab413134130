var x = 10;
x += 5; trace(x);
x -= 3; trace(x);
x *= 2; trace(x);
x /= 4; trace(x);
x %= 4; trace(x);
x <<= 3; trace(x);
x >>= 1; trace(x);
x |{
 22222222222222222222222222222222222222222222222222222222222222222222222222222222222222222   var a = 1;
    a += 2;
    var b = [5];
    b[0] += a;
     += 1;
trace(o&v + " " + calls);
