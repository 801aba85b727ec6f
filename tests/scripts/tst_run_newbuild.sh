#!/usr/bin/env bash
# scripts/run, run again after a change while the app runs, runs the program it has just built:
# the running copy is asked to quit (and quits cleanly, as on SIGTERM) and the new build takes its
# place, while a copy on another display is left alone. So it is from a shell that spells the
# display otherwise or has another runtime folder, or none: one copy runs on the display
# throughout. "scripts/run --help", "--version", "--check-args …" and arguments the program refuses
# (an unknown option, an empty argument, a picture that is not there) leave the running copy
# alone. The build folder keeps the build type it was given once, for scripts/run and scripts/test
# alike, and scripts/test names every case that was skipped.
# Usage: tst_run_newbuild.sh QUILLET. The scripts run on a copy of themselves in a small tree whose
# "build" is QUILLET with a stamp appended, written aside and moved into place as a linker does:
# each build is a program of its own, told by its stamp, and nothing of the project is rebuilt.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
real=${1:?usage: tst_run_newbuild.sh QUILLET}
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-runtest.XXXXXX")
logs() { local f; for f in "$work"/*.log; do echo "--- $(basename "$f")"; tail -n 15 "$f"; done; }
apps=()
cleanup() {
  local p
  for p in "${apps[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${apps[@]}"; do wait "$p" 2>/dev/null; done
  xserver_stop 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/resources/MeltIcons"
cp "$root"/scripts/{run,test,deps,configure.sh,desktop-entry.sh} "$tree/scripts/"
cp "$root/resources/quillet.desktop" "$tree/resources/"
cp "$root/resources/MeltIcons/melt-0.png" "$tree/resources/MeltIcons/"
echo 'mkdir -p "$(dirname "$3")" && cat "$1" "$2" >"$3.new" && chmod +x "$3.new" && mv "$3.new" "$3"' \
  >"$tree/stamp-build.sh"
cat >"$tree/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(RunTree NONE)
add_custom_command(OUTPUT \${CMAKE_BINARY_DIR}/src/quillet
  COMMAND sh \${CMAKE_SOURCE_DIR}/stamp-build.sh "$real" \${CMAKE_SOURCE_DIR}/stamp.txt \${CMAKE_BINARY_DIR}/src/quillet
  DEPENDS \${CMAKE_SOURCE_DIR}/stamp.txt VERBATIM)
add_custom_target(quillet ALL DEPENDS \${CMAKE_BINARY_DIR}/src/quillet)
enable_testing()
add_test(NAME nothing COMMAND true)
# A test that passes with a case skipped late in a long output.
add_test(NAME skips COMMAND sh -c "for i in \$(seq 1 60); do echo 'PASS   : TestLong::aCaseWhoseNameFillsTheOutput()'; done; echo 'SKIP   : TestLong::late() the display has one monitor'; echo '   Loc: [tst_long.cpp(1)]'")
EOF

# A home, XDG folders and runtime folder of the test's own.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_STATE_HOME=$work/home/state XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= LC_ALL=C.UTF-8
export QUILLET_BUILD_DIR=$work/build
unset QUILLET_CMAKE_ARGS
build_type() { sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$QUILLET_BUILD_DIR/CMakeCache.txt"; }

# Waits until the app's log says it has been launched $1 times in all (its quit handling is then
# in place), at most 60 s, while process $2 lives.
launched() {
  local i
  for i in $(seq 1 600); do
    [ "$(cat "$XDG_STATE_HOME"/Quillet/app*.log 2>/dev/null | grep -c "launch: started")" -ge "$1" ] && return 0
    alive "$2" || return 1
    sleep 0.1
  done
  return 1
}
alive() { local s; s=$(cat "/proc/$1/stat" 2>/dev/null) || return 1; s=${s##*) }; [ "${s%% *}" != Z ]; }
stamp_of() { tail -c 10 "/proc/$1/exe" 2>/dev/null | head -c 9; }
# The live copies with this test's state folder (the copy on the other display has its own).
copies() {
  local p n=0
  for p in /proc/[0-9]*; do
    case $(readlink "$p/exe" 2>/dev/null) in */src/quillet | */src/quillet" (deleted)") ;; *) continue ;; esac
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "XDG_STATE_HOME=$XDG_STATE_HOME" || continue
    alive "${p#/proc/}" && n=$((n + 1))
  done
  echo "$n"
}

source "$root/scripts/xserver.sh"
# 0. A copy on another display, with folders of its own but the same runtime folder, which no run
# below may touch.
xserver_start 800x600 || { echo "FAIL: no X server"; exit 1; }
XDG_CONFIG_HOME=$work/other/config XDG_DATA_HOME=$work/other/data XDG_STATE_HOME=$work/other/state \
  XDG_CACHE_HOME=$work/other/cache "$real" >"$work/other.log" 2>&1 &
other=$!
apps+=("$other")
XDG_STATE_HOME=$work/other/state launched 1 "$other" || fail "the copy on the other display did not start"
xserver_start 1024x768 || { echo "FAIL: no second X server"; exit 1; }

# 1. The first run, with the build type given once.
echo "build one" >"$tree/stamp.txt"
QUILLET_CMAKE_ARGS=-DCMAKE_BUILD_TYPE=RelWithDebInfo bash "$tree/scripts/run" >"$work/run1.log" 2>&1 &
first=$!
apps+=("$first")
launched 1 "$first" || { echo "FAIL: the first run's app did not start"; logs; exit 1; }
[ "$(stamp_of "$first")" = "build one" ] || fail "the first run runs '$(stamp_of "$first")', not build one"
[ "$(build_type)" = RelWithDebInfo ] || fail "the given build type was not kept: $(build_type)"

# Runs scripts/run for a new build, stamped $1, in the environment the words after $3 make (as
# env takes them), while the copy $2 runs; $3 names the run's log. That copy must quit cleanly and
# the new build take its place as the one copy on the display, whose process id is left in $next.
replace_copy() {
  local stamp=$1 previous=$2 log=$3 status i
  shift 3
  echo "$stamp" >"$tree/stamp.txt"
  env "$@" bash "$tree/scripts/run" >"$work/$log" 2>&1 &
  next=$!
  apps+=("$next")
  for i in $(seq 1 900); do alive "$previous" || break; sleep 0.1; done
  if alive "$previous"; then
    fail "the run ($*) did not make the running copy quit"
  else
    wait "$previous"
    status=$?
    [ "$status" -eq 0 ] || fail "the copy did not quit cleanly for the run ($*) (status $status)"
  fi
  launched "$((++started))" "$next" || { fail "the run ($*) did not start its build"; return; }
  [ "$(stamp_of "$next")" = "$stamp" ] || fail "the run ($*) runs '$(stamp_of "$next")', not $stamp"
  grep -q "asking it to quit" "$work/$log" || fail "the run ($*) did not say that it asks the running copy to quit"
  [ "$(copies)" -eq 1 ] || fail "$(copies) copies run on the display after the run ($*)"
}
started=1

# 2. A change, and a plain run: the running copy quits and the new build runs in its place.
replace_copy "build two" "$first" run2.log
second=$next
[ "/proc/$second/exe" -ef "$QUILLET_BUILD_DIR/src/quillet" ] || fail "the running program is not the one just built"
grep -q "quit: SIGTERM" "$XDG_STATE_HOME"/Quillet/app*.log 2>/dev/null || fail "the first copy did not go through its quit"
[ "$(build_type)" = RelWithDebInfo ] || fail "a plain scripts/run reset the build type to $(build_type)"
alive "$other" || fail "the copy on the other display was made to quit"

# 2b. Runs from shells whose runtime folder is none or another, and whose DISPLAY is spelt
# otherwise, find the running copy all the same.
mkdir -p "$work/tmp" "$work/run2"
chmod 700 "$work/run2"
replace_copy "build 003" "$next" run3.log -u XDG_RUNTIME_DIR TMPDIR="$work/tmp" DISPLAY="unix/$DISPLAY"
replace_copy "build 004" "$next" run4.log XDG_RUNTIME_DIR="$work/run2" DISPLAY="$DISPLAY.0"
previous=$next

# 2c. "scripts/run --help" prints the new build's help and leaves the running copy alone; so do
# the version and arguments the program refuses, which end the run at once with its line and
# status 2: the running copy still runs and is the one copy on the display.
echo "build hlp" >"$tree/stamp.txt"
bash "$tree/scripts/run" --help >"$work/runhelp.log" 2>&1 || fail "scripts/run --help failed"
grep -q "^Usage: quillet" "$work/runhelp.log" || fail "scripts/run --help did not print the help"
alive "$previous" || fail "scripts/run --help made the running copy quit"
bash "$tree/scripts/run" --version >"$work/runversion.log" 2>&1 || fail "scripts/run --version failed"
grep -q "^Development build" "$work/runversion.log" || fail "scripts/run --version did not print the version: $(tail -n 1 "$work/runversion.log")"
refused() { # the arguments, then the line the program refuses them with
  local line=${*: -1} status=0
  bash "$tree/scripts/run" "${@:1:$#-1}" >"$work/refused.log" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "scripts/run ${*:1:$#-1} ended with status $status, not 2"
  grep -qxF "$line" "$work/refused.log" || fail "scripts/run ${*:1:$#-1} did not say: $line"
  ! grep -q "asking it to quit" "$work/refused.log" || fail "scripts/run ${*:1:$#-1} asked the running copy to quit"
  alive "$previous" || fail "scripts/run ${*:1:$#-1} made the running copy quit"
}
refused --bogus "quillet: unknown option --bogus (see quillet --help)"
refused --settings + "quillet: --settings \"+\" names no section (see quillet --help)"
# Arguments that would start nothing: slips the program refuses, and a check alone.
refused "" "quillet: an empty argument names nothing (see quillet --help)"
refused -- "quillet: -- is followed by no picture (see quillet --help)"
refused --settings "quillet: --settings needs a value (see quillet --help)"
refused "$work/missing.png" "quillet: cannot open $work/missing.png: there is no such file"
checked() { # the arguments of a check, which says nothing and ends with status 0
  local status=0
  bash "$tree/scripts/run" "$@" >"$work/checked.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "scripts/run $* ended with status $status, not 0"
  ! grep -q "asking it to quit" "$work/checked.log" || fail "scripts/run $* asked the running copy to quit"
  alive "$previous" || fail "scripts/run $* made the running copy quit"
}
checked --check-args
checked --check-args --settings general
[ "$(copies)" -eq 1 ] || fail "$(copies) copies run on the display after the refused runs"

# 3. scripts/test keeps the build type as well, and makes a new folder a Release build. It names
# every case that was skipped, however late in a test's output.
bash "$tree/scripts/test" >"$work/test.log" 2>&1 || fail "scripts/test failed"
grep -qxF "  TestLong::late() the display has one monitor" "$work/test.log" ||
  fail "scripts/test did not name the case skipped late in a test's output"
[ "$(build_type)" = RelWithDebInfo ] || fail "a plain scripts/test reset the build type to $(build_type)"
QUILLET_BUILD_DIR=$work/build2 bash "$tree/scripts/test" >"$work/test2.log" 2>&1 || fail "scripts/test failed in a new folder"
[ "$(QUILLET_BUILD_DIR=$work/build2 build_type)" = Release ] ||
  fail "a new folder was made $(QUILLET_BUILD_DIR=$work/build2 build_type)"

if [ "$fails" -eq 0 ]; then
  echo "PASS: scripts/run runs the build it made and keeps the build folder's options"
else
  logs
fi
exit $((fails > 0))
