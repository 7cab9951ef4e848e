#!/usr/bin/env bash
# demo_signin.sh <source dir> <build dir>
# Runs scripts/demo for 30 s in a folder of its own, with a screenshot after
# 15 s, and checks, against the demo files, that the client signed the demo
# account in, listed each demo camera once, skipped the doorbell, streamed the
# four demo lenses in tiles 1 to 4 without a load failure, saved the picture
# and wrote no secret into any log; and that the demo LAN cameras answer the
# search.
set -uo pipefail
src=$1
build=$2
work=$(mktemp -d /tmp/ocl-demo-signin-XXXXXX)
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
demo="$work/demo"

fail() {
  echo "demo_signin: $*" >&2
  echo "demo_signin: the demo folder stays for a look: $demo" >&2
  [ -f "$demo/log/logFile.log" ] && tail -40 "$demo/log/logFile.log" >&2
  exit 1
}

shot="$work/wall.png"
# Without DISPLAY the demo starts an X server of its own, so the picture holds
# only the demo's window, not those of tests running beside it.
env -u DISPLAY "$src/scripts/demo" --no-build --build-dir "$build" --dir "$demo" --for 30 --shot "$shot" --shot-after 15 \
  >"$work/demo.out" 2>&1
code=$?
cat "$work/demo.out"
[ "$code" = 0 ] || fail "scripts/demo ended with $code"

log="$demo/log/logFile.log"
[ -s "$log" ] || fail "no client log at $log"
# Line number of the first line holding text (fixed string), or 0.
first_line() { grep -nF -m1 -- "$1" "$log" | cut -d: -f1 | grep . || echo 0; }

init=$(first_line "KavSdk Init succeeded")
exchange=$(first_line "token exchange succeeded, user id stored")
page=$(first_line "request device list size 10 from 0 shareFrom 0")
clean=$(first_line "device list refresh ended clean, account uids: ")
[ "$init" -gt 0 ] || fail "no \"KavSdk Init succeeded\""
[ "$exchange" -gt 0 ] || fail "no \"token exchange succeeded, user id stored\""
[ "$page" -gt 0 ] || fail "no first page request (size 10 from 0 shareFrom 0)"
[ "$clean" -gt 0 ] || fail "no clean end of the device list refresh"
[ "$init" -lt "$exchange" ] && [ "$exchange" -lt "$page" ] && [ "$page" -lt "$clean" ] \
  || fail "SDK init, exchange, page request and refresh end are out of order ($init $exchange $page $clean)"
# Every clean end lists each demo camera once, and nothing else.
expected="device list refresh ended clean, account uids: DEMO0000000000000001,DEMO0000000000000002,DEMO0000000000000003"
while IFS= read -r line; do
  [ "${line##*"$expected"}" = "" ] || fail "unexpected refresh end: ${line#*refresh ended clean, }"
done < <(grep -F "device list refresh ended clean, account uids: " "$log")
grep -qF "device list skips doorbell uid DEMO0000000000000009" "$log" || fail "the doorbell was not skipped"
grep -qF "checkAppUpdate" "$log" || fail "no \"checkAppUpdate\""
grep -qF "=========application is latest==old version==" "$log" || fail "the update check did not end up to date"
! grep -qF "check application error" "$log" || fail "the update check failed: $(grep -F -m1 "check application error" "$log")"

# The launcher opened the four lenses, and each showed pictures.
for tile in 1 2 3 4; do
  grep -qF "demo: tile $tile streaming" "$log" || fail "no \"demo: tile $tile streaming\""
done
! grep -qF "加载视频失败" "$log" || fail "a tile failed to load: $(grep -F -m1 "加载视频失败" "$log")"
[ -s "$shot" ] || fail "no screenshot at $shot"
head -c 8 "$shot" | od -An -tx1 | tr -d ' \n' | grep -qx "89504e470d0a1a0a" || fail "$shot is not a PNG"
# Kept in the build folder for a look.
mkdir -p "$build/demo-shots" && cp "$shot" "$build/demo-shots/wall.png" || fail "cannot keep the screenshot"

# After the refresh, one broker lookup for the account's cameras; the client
# connected to the demo broker; it quit within 3 s of SIGTERM.
requests="$demo/cloudsim-requests.log"
lookups=$(grep -c " POST /v3/am/query_device_mqttcluster " "$requests")
[ "$lookups" = 1 ] || fail "expected one broker lookup, found $lookups"
last_page=$(grep -n " POST /v4/am/query_device_list " "$requests" | tail -n1 | cut -d: -f1)
lookup=$(grep -n " POST /v3/am/query_device_mqttcluster " "$requests" | cut -d: -f1)
[ "$lookup" -gt "${last_page:-0}" ] || fail "the broker lookup came before the last device-list page"
grep -qF "Connection success" "$demo/client.out" || fail "no \"Connection success\" in the client's console output"
quit_ms=$(sed -n 's/^demo: the client quit \([0-9]*\) ms after SIGTERM$/\1/p' "$work/demo.out")
[ -n "$quit_ms" ] && [ "$quit_ms" -lt 3000 ] || fail "the client took ${quit_ms:-more than 5000} ms to quit"

# The demo LAN cameras answer the search, each from its own address.
grep -qxF "demo: LAN camera 127.0.0.10 DEMOLAN0000000000001 JA-C5 00:11:22:33:44:55" "$work/demo.out" \
  || fail "the one-lens demo LAN camera did not answer the search"
grep -qxF "demo: LAN camera 127.0.0.11 DEMOLAN0000000000002 CJAX-D2 00:11:22:33:66:77" "$work/demo.out" \
  || fail "the two-lens demo LAN camera did not answer the search"
[ "$(stat -c %a "$demo/oclTools.ini")" = 600 ] || fail "oclTools.ini (with the cameras' user key) is not 0600"
lan_key=$(sed -n 's/^deviceWebUserKey=//p' "$demo/oclTools.ini")
[ ${#lan_key} = 32 ] || fail "no user key of the LAN cameras in oclTools.ini"

# No secret of the demo files in any log: the client's, the P2P stand-in's
# and the simulators'.
for secret in ST-demo-5b81e2c4 tok-demo-3d9f07aa demo1234 lan-demo-4f1a lan-demo-9b3e "$lan_key"; do
  hits=$(grep -rlF -- "$secret" "$demo/log" "$demo"/*.log "$demo"/*.out 2>/dev/null)
  [ -z "$hits" ] || fail "a secret of the demo files is in: $hits"
done

rm -rf "$work"
echo "demo_signin: signed in, three cameras listed, two LAN cameras answering, the doorbell skipped, four tiles streaming, one broker lookup, MQTT connected, picture saved, quit in $quit_ms ms, no secret logged"
