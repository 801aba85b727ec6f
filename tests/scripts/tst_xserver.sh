#!/usr/bin/env bash
# The private X server scripts: a server started from :90 up, a script started under it that
# starts a server of its own (the self-check), a server that cannot start, and what each leaves
# behind. The caller's display must still accept clients afterwards, and the temporary folder must
# hold nothing of the servers once they are stopped.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-xservertest.XXXXXX")
trap 'xserver_stop 2>/dev/null; rm -rf "$work"' EXIT
# The servers keep their files in the temporary folder: an empty one of this test's own.
mkdir "$work/tmp"
export TMPDIR=$work/tmp
left() { (cd "$TMPDIR" && find . -mindepth 1 | sort | tr '\n' ' '); }

source "$root/scripts/xserver.sh"
before_display=${DISPLAY-}
before_auth=${XAUTHORITY-}

# 1. A server on the first free display from :90 up.
xserver_start 640x480 || { echo "FAIL: no server could be started"; exit 1; }
n=${DISPLAY#:}
server_pid=${xserver_pids[0]}
[ "$n" -ge 90 ] || fail "the server is on $DISPLAY, below :90"
DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY xrandr -q >/dev/null 2>&1 || fail "the server does not answer"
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
# The stand-in shows no window, so the stacking watch (which wants to see the run's) is not used.
QUILLET_APP=$work/app QUILLET_STACKWATCH= bash "$root/scripts/selfcheck" x11 "$work/out" >"$work/selfcheck.log" 2>&1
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
[ -f "$caller_auth" ] || fail "the caller's key file $caller_auth was removed"
DISPLAY=$caller_display XAUTHORITY=$caller_auth xrandr -q >/dev/null 2>&1 ||
  fail "the caller's display no longer accepts a client"

# 3. A server that cannot start says why in the server's own words, changes nothing of the
# caller's and leaves no file behind.
mkdir "$work/bin"
printf '#!/bin/sh\necho "Fatal server error: no screens found (stand-in)"\nexit 1\n' >"$work/bin/Xvfb"
chmod +x "$work/bin/Xvfb"
made_before=$(left)
if PATH=$work/bin:$PATH xserver_start 640x480 2>"$work/refused.err"; then
  fail "a server that cannot start was reported started ($DISPLAY)"
fi
grep -q "no screens found" "$work/refused.err" || fail "the server's own words were not said: $(cat "$work/refused.err")"
[ "$DISPLAY" = "$caller_display" ] && [ "$XAUTHORITY" = "$caller_auth" ] ||
  fail "a failed start changed DISPLAY/XAUTHORITY to $DISPLAY $XAUTHORITY"
[ "$(left)" = "$made_before" ] || fail "a failed start left files behind: $(left)"

# 4. Stopping removes what was made and gives the caller its settings back.
xserver_stop
[ -z "$(left)" ] || fail "the servers left files in the temporary folder: $(left)"
[ ! -f "$caller_auth" ] || fail "the key file this script made was left behind"
[ "${DISPLAY-}" = "$before_display" ] || fail "DISPLAY is $DISPLAY after the stop, was $before_display"
[ "${XAUTHORITY-}" = "$before_auth" ] || fail "XAUTHORITY is $XAUTHORITY after the stop, was $before_auth"
if [ -n "$before_display" ] && [ -n "$before_auth" ]; then
  [ -f "$before_auth" ] || fail "the outer key file $before_auth is gone"
fi
# Another test may start a server on the number this one freed at once: the server this script
# started must be gone, and a lock left on its number must be another server's.
! kill -0 "$server_pid" 2>/dev/null || fail "the server on :$n still runs after its stop"
if [ -e "/tmp/.X${n}-lock" ] && [ "$(tr -d ' \n' <"/tmp/.X${n}-lock" 2>/dev/null)" = "$server_pid" ]; then
  fail "the server on :$n left its lock behind"
fi

# 5. A server killed outright leaves its lock and socket: the display is free for the next one,
# and they are gone; a lock whose process lives keeps its display taken.
true &
dead=$!
wait "$dead"
m=600
while [ -e "/tmp/.X$m-lock" ] || [ -e "/tmp/.X11-unix/X$m" ]; do m=$((m + 1)); done
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
printf '%10d\n' "$dead" >"/tmp/.X$m-lock"
: >"/tmp/.X11-unix/X$m"
if xserver_display_taken "$m"; then fail "a lock of a process that is gone keeps :$m taken"; fi
[ ! -e "/tmp/.X$m-lock" ] && [ ! -e "/tmp/.X11-unix/X$m" ] || fail "the dead server's lock or socket on :$m was left"
printf '%10d\n' "$$" >"/tmp/.X$m-lock"
: >"/tmp/.X11-unix/X$m"
xserver_display_taken "$m" || fail "a lock of a live process does not keep :$m taken"
[ -e "/tmp/.X$m-lock" ] && [ -e "/tmp/.X11-unix/X$m" ] || fail "a live process's lock or socket on :$m was removed"
rm -f "/tmp/.X$m-lock" "/tmp/.X11-unix/X$m"

# 6. A FIFO left at a lock's place is not read (no writer would ever come): the display counts as
# taken and the FIFO stays. (The guard only keeps a hang from stopping the test.)
mkfifo "/tmp/.X$m-lock"
timeout 20 bash -c 'source "$1"; xserver_display_taken "$2"' _ "$root/scripts/xserver.sh" "$m"
status=$?
[ "$status" -eq 124 ] && fail "a FIFO at the lock of :$m hung the check"
[ "$status" -eq 0 ] || [ "$status" -eq 124 ] || fail "a FIFO at the lock of :$m left the display free"
[ -p "/tmp/.X$m-lock" ] || fail "the FIFO at the lock of :$m was removed"
rm -f "/tmp/.X$m-lock"

if [ "$fails" -eq 0 ]; then echo "PASS: the X server scripts keep to what they made"; fi
exit $((fails > 0))
