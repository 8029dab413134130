#!/usr/bin/env bash
# as2c's command line: what it writes, its exit codes and its error format.
#   as2c_cli_test.sh AS2C
set -u
as2c=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0
fail=0
check() {
  local name=$1
  shift
  if "$@"; then pass=$((pass + 1)); else echo "FAIL $name"; fail=$((fail + 1)); fi
}
hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

printf 'var a = 1;\nvar b = @;\n' > "$work/bad.as"
"$as2c" "$work/bad.as" -o "$work/bad.swf" 2> "$work/err"
check "compile error exits 1" test $? -eq 1
check "compile error names file, line and column" \
  grep -qx "$work/bad.as:2:9: error: unexpected character '@'" "$work/err"
check "nothing written on error" test ! -e "$work/bad.swf"

printf 'trace(1);\n' > "$work/ok.as"
"$as2c" "$work/ok.as" -o "$work/ok.swf" --swf-version 9 --width 100 --height 50 --background 102030
check "movie exits 0" test $? -eq 0
# FWS, version 9, 46 bytes; 12-bit frame fields (2000 and 1000 twips),
# 24 fps, one frame, then FileAttributes (version 8 on).
check "movie header" test "$(head -c 21 "$work/ok.swf" | od -An -tx1 -v | tr -d ' \n')" \
  = "465753092e00000060003e80001f40001801004411"
"$as2c" "$work/ok.as" -o "$work/ok.tag" --doaction
# DoAction, 10 bytes: push integer 1, Trace, End.
check "DoAction tag alone" test "$(hex "$work/ok.tag")" = "0a0396050007010000002600"

"$as2c" "$work/ok.as" -o "$work/x.swf" --background 12345 2> /dev/null
check "bad colour exits 2" test $? -eq 2
"$as2c" "$work/ok.as" -o "$work/x.swf" --swf-version 6 2> /dev/null
check "version below 7 refused" test $? -ne 0
"$as2c" "$work/missing.as" -o "$work/x.swf" 2> "$work/err"
check "missing input exits 1" test $? -eq 1
check "missing input named" grep -q "cannot read $work/missing.as" "$work/err"
check "no stray output" test ! -e "$work/x.swf"

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
