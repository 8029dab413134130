# Sourced by the scripts: start_xvfb starts one Xvfb for the whole run and
# exports DISPLAY; stop_xvfb ends it and any Wine processes left.
start_xvfb() {
  local n
  for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  TARN_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${n}" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  return 1
}
stop_xvfb() {
  if command -v wineserver >/dev/null; then
    WINEPREFIX=${TARN_WINEPREFIX:-${root:-.}/build/wineprefix} wineserver -k >/dev/null 2>&1 || true
  fi
  [ -n "${TARN_XVFB_PID:-}" ] && kill "$TARN_XVFB_PID" 2>/dev/null || true
}
