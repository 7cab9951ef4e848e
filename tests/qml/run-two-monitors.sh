#!/usr/bin/env bash
# Runs a command on a private X server with two monitors joined by Xinerama:
# monitor 1 is 1920x1040, monitor 2 2560x1440. Xvfb puts every monitor at the
# origin, so monitor 2 reaches past monitor 1 to the right and below. RandR is
# off, so that Qt takes the Xinerama monitors as its screens.
#   run-two-monitors.sh <command> [args...]
set -u
dir=$(mktemp -d /tmp/ocl-twomonitors-XXXXXX)
Xvfb -displayfd 3 -screen 0 1920x1040x24 -screen 1 2560x1440x24 +xinerama -extension RANDR \
  -dpi 96 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM INT

for _ in $(seq 1 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "run-two-monitors.sh: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi

DISPLAY=":$(head -n1 "$dir/display")" QT_QPA_PLATFORM=xcb "$@"
