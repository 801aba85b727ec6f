#!/usr/bin/env bash
# The private X server scripts: a server started for a named display, a script started under it
# that starts a server of its own (the self-check), and what each leaves behind. The caller's
# display must still accept clients afterwards, its key file must still be there, and a display
# that is taken must be refused rather than borrowed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
work=$(mktemp -d /tmp/quillet-xservertest.XXXXXX)
trap 'xserver_stop 2>/dev/null; rm -rf "$work"' EXIT

free=200
while [ -e "/tmp/.X${free}-lock" ] || [ -e "/tmp/.X11-unix/X${free}" ]; do free=$((free + 1)); done

source "$root/scripts/xserver.sh"
before_display=${DISPLAY-}
before_auth=${XAUTHORITY-}

# 1. A server on the named display, as scripts/test starts it.
export QUILLET_TEST_DISPLAY=$free
xserver_start 640x480 || { echo "FAIL: no server on :$free"; exit 1; }
[ "$DISPLAY" = ":$free" ] || fail "the server is on $DISPLAY, not :$free"
[ -z "${QUILLET_TEST_DISPLAY:-}" ] || fail "QUILLET_TEST_DISPLAY is still set for the scripts started under the server"
caller_display=$DISPLAY
caller_auth=$XAUTHORITY

# 2. The self-check script started under it, with a stand-in for the application that records
# the display it was given and whether it could connect.
cat >"$work/app" <<'APP'
#!/usr/bin/env bash
echo "$DISPLAY $XAUTHORITY" >"$STANDIN_RECORD"
if xrandr -q >/dev/null 2>&1; then echo "connected" >>"$STANDIN_RECORD"; fi
echo "ok the stand-in ran"
echo "all checks passed"
APP
chmod +x "$work/app"
export STANDIN_RECORD=$work/record
# a) As scripts/test leaves it: the variable was used up by the caller's start.
QUILLET_APP=$work/app bash "$root/scripts/selfcheck" x11 "$work/out" >"$work/selfcheck.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "scripts/selfcheck exited $status: $(tail -n 5 "$work/selfcheck.log")"
if [ -f "$work/record" ]; then
  read -r app_display app_auth <"$work/record"
  [ "$app_display" != "$caller_display" ] || fail "the self-check ran on the caller's display $caller_display"
  [ "$app_auth" != "$caller_auth" ] || fail "the self-check used the caller's key file"
  grep -q connected "$work/record" || fail "the application could not connect to the self-check's display"
else
  fail "the stand-in application never ran"
fi
# b) A script that still sees the caller's display number must refuse it and stop, never run on it.
rm -f "$work/record"
QUILLET_TEST_DISPLAY=$free QUILLET_APP=$work/app bash "$root/scripts/selfcheck" x11 "$work/out" >"$work/refused.log" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "scripts/selfcheck passed on a display it could not start"
[ ! -f "$work/record" ] || fail "the application ran although the script's server did not start"
grep -q "in use" "$work/refused.log" || fail "the refusal gave no reason: $(tail -n 3 "$work/refused.log")"
[ -f "$caller_auth" ] || fail "the caller's key file $caller_auth was removed"
DISPLAY=$caller_display XAUTHORITY=$caller_auth xrandr -q >/dev/null 2>&1 ||
  fail "the caller's display no longer accepts a client"

# 3. A display that is taken is refused, and the caller's settings stay as they were.
export QUILLET_TEST_DISPLAY=$free
if xserver_start 640x480 2>"$work/taken.err"; then
  fail "a second server was started on the taken display :$free ($DISPLAY)"
  xserver_stop
fi
unset QUILLET_TEST_DISPLAY
grep -q "in use" "$work/taken.err" || fail "no word that :$free is in use: $(cat "$work/taken.err")"
# scripts/test says so before it installs or builds anything.
QUILLET_TEST_DISPLAY=$free QUILLET_BUILD_DIR=$work/build timeout 60 bash "$root/scripts/test" >"$work/test.out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "scripts/test passed with the taken display :$free"
grep -q "in use" "$work/test.out" || fail "scripts/test gave no reason: $(tail -n 3 "$work/test.out")"
[ ! -e "$work/build" ] || fail "scripts/test configured a build before it checked the display"
[ "$DISPLAY" = "$caller_display" ] && [ "$XAUTHORITY" = "$caller_auth" ] ||
  fail "a refused start changed DISPLAY/XAUTHORITY to $DISPLAY $XAUTHORITY"

# 4. Stopping removes only what was made and gives the caller its settings back.
xserver_stop
[ ! -f "$caller_auth" ] || fail "the key file this script made was left behind"
[ "${DISPLAY-}" = "$before_display" ] || fail "DISPLAY is $DISPLAY after the stop, was $before_display"
[ "${XAUTHORITY-}" = "$before_auth" ] || fail "XAUTHORITY is $XAUTHORITY after the stop, was $before_auth"
if [ -n "$before_display" ] && [ -n "$before_auth" ]; then
  [ -f "$before_auth" ] || fail "the outer key file $before_auth is gone"
fi
[ ! -e "/tmp/.X${free}-lock" ] || { sleep 1; [ ! -e "/tmp/.X${free}-lock" ] || fail "the server on :$free still runs"; }

if [ "$fails" -eq 0 ]; then echo "PASS: the X server scripts keep to what they made"; fi
exit $((fails > 0))
