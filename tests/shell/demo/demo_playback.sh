#!/usr/bin/env bash
# demo_playback.sh <source dir> <build dir>
# Runs scripts/demo twice in a folder of its own, each time opening a playback
# page by clicks once tile 1 streams and taking the picture on the page's
# mark: --page card-playback (the time line clicked inside a recording of
# tile 1's camera, its card recording playing) and --page cloud-playback (the
# first cloud event double-clicked, its clip playing). Each run must log its
# mark and no missing item, and each picture's video area (the rectangle the
# mark gives) must hold more than one colour.
set -uo pipefail
src=$1
build=$2
work=$(mktemp -d /tmp/ocl-demo-playback-XXXXXX)
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

fail() {
  echo "demo_playback: $*" >&2
  echo "demo_playback: the demo folders stay for a look: $work" >&2
  exit 1
}

# The number of colours (up to 2) of a PNG (8-bit grey, RGB, grey+alpha or
# RGBA) inside the rectangle x,y w x h.
colours_in() { # png x y w h
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, rx, ry, rw, rh = sys.argv[1], *map(int, sys.argv[2:6])
data = open(path, "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    print(0); sys.exit()
pos, idat, head = 8, b"", None
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        head = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
width, height, depth, ctype, _, _, interlace = head
if depth != 8 or interlace or ctype not in (0, 2, 4, 6):
    print(0); sys.exit()
bpp = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
raw = zlib.decompress(idat)
stride = width * bpp
prev = bytearray(stride)
x0, x1 = max(0, rx), min(width, rx + rw)
y0, y1 = max(0, ry), min(height, ry + rh)
seen = set()
for y in range(height):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    if y0 <= y < y1:
        seen.update(bytes(line[x * bpp:(x + 1) * bpp]) for x in range(x0, x1, 7))
        if len(seen) > 1:
            break
    if y >= y1:
        break
    prev = line
print(min(len(seen), 2))
PY
}

run_page() { # page mark: runs the demo with the page; its folder is $work/<page>
  local page=$1 mark=$2 demo="$work/$1" shot="$work/$1.png"
  # Without DISPLAY the demo starts an X server of its own, so the picture
  # holds only the demo's windows.
  env -u DISPLAY "$src/scripts/demo" --no-build --build-dir "$build" --dir "$demo" --for 60 --page "$page" \
    --shot "$shot" >"$work/$page.out" 2>&1
  local code=$?
  cat "$work/$page.out"
  [ "$code" = 0 ] || fail "scripts/demo --page $page ended with $code"
  local log="$demo/log/logFile.log"
  [ -s "$log" ] || fail "no client log at $log"
  grep -qF "demo: tile 1 streaming" "$log" || fail "$page: no \"demo: tile 1 streaming\""
  ! grep -q "demo: item .* not found" "$log" || fail "$page: $(grep -m1 -o "demo: item .* not found" "$log")"
  local line
  line=$(grep -m1 -o "$mark: .*" "$log") || fail "$page: no \"$mark\" in the log"
  grep -qF "demo: page $page shown after" "$work/$page.out" || fail "$page: the picture was not taken on the mark"
  [ -s "$shot" ] || fail "$page: no screenshot at $shot"
  [[ "$line" =~ video\ area\ (-?[0-9]+),(-?[0-9]+)\ ([0-9]+)x([0-9]+) ]] || fail "$page: no video area in \"$line\""
  local x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]} w=${BASH_REMATCH[3]} h=${BASH_REMATCH[4]}
  [ "$w" -gt 16 ] && [ "$h" -gt 16 ] || fail "$page: the video area is ${w}x$h"
  [ "$(colours_in "$shot" "$x" "$y" "$w" "$h")" = 2 ] \
    || fail "$page: the video area of $shot ($x,$y ${w}x$h) is of one colour"
  mkdir -p "$build/demo-shots" && cp "$shot" "$build/demo-shots/$page.png" || fail "cannot keep the screenshot"
  echo "demo_playback: $line"
}

run_page card-playback "demo: card playing"
log="$work/card-playback/log/logFile.log"
grep -qF "demo: card playing: DEMO0000000000000001" "$log" || fail "the card page did not play DEMO0000000000000001"
grep -q "demo: time line clicked at $(date +%Y-%m-%d) " "$log" \
  || fail "the time line was not clicked inside one of today's recordings"

run_page cloud-playback "demo: cloud playing"
log="$work/cloud-playback/log/logFile.log"
grep -qF "demo: cloud playing: DEMO0000000000000001" "$log" || fail "the cloud page did not play DEMO0000000000000001"
grep -qF "demo: clicking cloudPill" "$log" && grep -qF "demo: double-clicking thumbnail_0" "$log" \
  || fail "the cloud page was not reached by its clicks"

rm -rf "$work"
echo "demo_playback: the card page played a recording from its time line, the cloud page the first event, both pictures saved"
