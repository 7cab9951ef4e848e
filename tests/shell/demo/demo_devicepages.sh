#!/usr/bin/env bash
# demo_devicepages.sh <source dir> <build dir>
# Runs scripts/demo twice in a folder of its own, each time opening a page by
# clicks once tile 1 streams and taking the picture when the page is there:
# --page lan-search (the LAN search window lists the demo LAN cameras with
# their address and MAC) and --page settings (the first camera's network page
# shows the network its MQTT responder sent). Each run must log its mark and
# no missing item, and each picture must be a PNG of more than one colour.
set -uo pipefail
src=$1
build=$2
work=$(mktemp -d /tmp/ocl-demo-pages-XXXXXX)
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

fail() {
  echo "demo_devicepages: $*" >&2
  echo "demo_devicepages: the demo folders stay for a look: $work" >&2
  exit 1
}

# The number of colours of a PNG (8-bit grey, RGB, grey+alpha or RGBA), up to 2.
colours() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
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
    seen.update(bytes(line[i:i + bpp]) for i in range(0, stride, bpp * 37))
    if len(seen) > 1:
        break
    prev = line
print(min(len(seen), 2))
PY
}

run_page() { # page: runs the demo with it; its folder is $work/<page>
  local page=$1 demo="$work/$1" shot="$work/$1.png"
  # Without DISPLAY the demo starts an X server of its own, so the picture
  # holds only the demo's windows.
  env -u DISPLAY "$src/scripts/demo" --no-build --build-dir "$build" --dir "$demo" --for 40 --page "$page" \
    --shot "$shot" >"$work/$page.out" 2>&1
  local code=$?
  cat "$work/$page.out"
  [ "$code" = 0 ] || fail "scripts/demo --page $page ended with $code"
  local log="$demo/log/logFile.log"
  [ -s "$log" ] || fail "no client log at $log"
  grep -qF "demo: tile 1 streaming" "$log" || fail "$page: no \"demo: tile 1 streaming\""
  ! grep -q "demo: item .* not found" "$log" || fail "$page: $(grep -m1 -o "demo: item .* not found" "$log")"
  grep -qF "demo: page $page shown after" "$work/$page.out" || fail "$page: the picture was not taken on the mark"
  [ -s "$shot" ] || fail "$page: no screenshot at $shot"
  [ "$(colours "$shot")" = 2 ] || fail "$page: $shot is no PNG or of one colour"
  mkdir -p "$build/demo-shots" && cp "$shot" "$build/demo-shots/$page.png" || fail "cannot keep the screenshot"
}

run_page lan-search
log="$work/lan-search/log/logFile.log"
done_line=$(grep -m1 -o "demo: lan search done: .*" "$log") || fail "no \"demo: lan search done\""
for row in "DEMOLAN0000000000001 127.0.0.10 00:11:22:33:44:55" "DEMOLAN0000000000002 127.0.0.11 00:11:22:33:66:77"; do
  [[ "$done_line" == *"$row"* ]] || fail "the LAN search did not list $row: $done_line"
done
grep -qF "demo: clicking addDeviceButton" "$log" && grep -qF "demo: clicking searchButton" "$log" \
  || fail "the LAN search was not opened by its buttons"

run_page settings
log="$work/settings/log/logFile.log"
grep -qF "demo: first managed camera DEMO0000000000000001 is an online account camera" "$log" \
  || fail "the first managed camera is not the online account camera DEMO0000000000000001"
# The first demo camera's network (sim/camera/demo-cameras.json): -48 dBm shows 52 %.
grep -qxF "demo: network shown: living-room-wifi 52%" <(grep -o "demo: network shown: .*" "$log") \
  || fail "the network page did not show living-room-wifi at 52%: $(grep -o "demo: network shown: .*" "$log")"

rm -rf "$work"
echo "demo_devicepages: the LAN search listed both demo LAN cameras, the network page showed the camera's network, both pictures saved"
