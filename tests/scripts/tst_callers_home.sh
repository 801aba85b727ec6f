#!/usr/bin/env bash
# What the tests run besides the test programs leaves the caller's home and runtime folder as
# they were: the private X server with its window manager, and the spoken test files.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-callershome.XXXXXX")
trap 'xserver_stop 2>/dev/null; rm -rf "$work"' EXIT

# A caller whose home and runtime folder are empty, and who names no cache folder.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME QUILLET_TEST_DISPLAY
left() { (cd "$work" && find home run -mindepth 1 | sort | tr '\n' ' '); }

# 1. The X server and openbox, started and stopped as scripts/test does.
source "$root/scripts/xserver.sh"
if xserver_start 640x480; then
  # A window manager that is up has written its log by now.
  xrandr -q >/dev/null 2>&1 || fail "the server does not answer"
  xserver_stop
else
  fail "no X server could be started"
fi
[ -z "$(left)" ] || fail "the X server scripts wrote into the caller's folders: $(left)"

# 2. The spoken test files.
bash "$root/tests/talk/make_speech_files.sh" "$work/speech" >"$work/speech.log" 2>&1 ||
  fail "the spoken files were not made: $(tail -n 3 "$work/speech.log")"
[ -s "$work/speech/hello16k.wav" ] || fail "no hello16k.wav"
[ -z "$(left)" ] || fail "making the spoken files wrote into the caller's folders: $(left)"

if [ "$fails" -eq 0 ]; then echo "PASS: the caller's home and runtime folder are untouched"; fi
exit $((fails > 0))
