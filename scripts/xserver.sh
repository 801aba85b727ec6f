# Starts and stops a private Xvfb display with openbox for tests and benchmarks (source this).
# Screen 0 spans two monitors of different sizes (1920x1080 and 1280x1024, side by side): RandR 1.5
# monitors, the first on Xvfb's one output (so its display id is that output's id), the second on
# none (its display id is its name's atom). `xserver_start WxH` starts one monitor of that size.
#
# xserver_start exports DISPLAY and XAUTHORITY for the server it started and returns non-zero when
# it could not start one; callers must then stop rather than run on whatever display they had.
# xserver_stop stops only what this shell's xserver_start started, removes only the key file it
# made, and gives the caller its DISPLAY and XAUTHORITY back.
xserver_pids=()
xserver_made_auth=()
xserver_made_dirs=()
xserver_saved_display=()
xserver_saved_auth=()

# QUILLET_TEST_DISPLAY=N (or :N) names the display to start; without it the first free one
# from :90 up is taken. The variable is used once: a script started under this server (the
# self-check, say) that starts a server of its own takes a free display instead.
# xserver_given_display prints the number, or says why it cannot be used and returns non-zero
# (a script may ask before it starts anything, as scripts/test does before it builds).
xserver_given_display() {
  local given=${QUILLET_TEST_DISPLAY#:}
  if ! [[ "$given" =~ ^[0-9]+$ ]]; then
    echo "xserver: QUILLET_TEST_DISPLAY=$QUILLET_TEST_DISPLAY is no display number" >&2
    return 1
  fi
  if xserver_display_taken "$given"; then
    echo "xserver: display :$given (QUILLET_TEST_DISPLAY) is in use" >&2
    return 1
  fi
  echo "$given"
}

xserver_display_taken() {
  [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ]
}

xserver_start() {
  local size=${1:-}
  local n given=0
  if [ -n "${QUILLET_TEST_DISPLAY:-}" ]; then
    n=$(xserver_given_display) || return 1
    given=1
    unset QUILLET_TEST_DISPLAY
  else
    n=90
  fi
  local auth pid started=0 try i
  auth=$(mktemp /tmp/quillet-xauth.XXXXXX) || return 1
  # Another script may take the same free display at the same moment: Xvfb then refuses it (its
  # lock file), and the next number is tried.
  for try in $(seq 1 50); do
    if [ "$given" -eq 0 ]; then
      while xserver_display_taken "$n"; do n=$((n + 1)); done
    fi
    xauth -f "$auth" add ":$n" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" >/dev/null 2>&1
    # -noreset: the monitors set below must outlive the xrandr clients that set them.
    Xvfb ":$n" -screen 0 "${size:-3200x1080}x24" -noreset +extension RANDR +extension MIT-SHM -nolisten tcp \
      -auth "$auth" >"/tmp/quillet-xvfb-${n}.log" 2>&1 &
    pid=$!
    for i in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || break
      if DISPLAY=":$n" XAUTHORITY="$auth" xrandr -q >/dev/null 2>&1; then started=1; break; fi
      sleep 0.05
    done
    [ "$started" -eq 1 ] && break
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    if [ "$given" -eq 1 ]; then break; fi
    n=$((n + 1))
  done
  if [ "$started" -ne 1 ]; then
    echo "xserver: could not start an X server (see /tmp/quillet-xvfb-${n}.log)" >&2
    rm -f "$auth"
    return 1
  fi
  xserver_saved_display+=("${DISPLAY-}")
  xserver_saved_auth+=("${XAUTHORITY-}")
  xserver_made_auth+=("$auth")
  xserver_pids+=("$pid")
  export DISPLAY=":${n}" XAUTHORITY="$auth"
  # Two monitors of different sizes on the one screen.
  if [ -z "$size" ]; then
    xrandr --setmonitor QUILLET-A 1920/508x1080/286+0+0 screen >/dev/null 2>&1 || true
    xrandr --setmonitor QUILLET-B 1280/338x1024/270+1920+0 none >/dev/null 2>&1 || true
  fi
  # Openbox can lose a window mapped while it is still starting (it then stays unmapped and
  # unmanaged): wait until it runs the command it runs once it manages windows (at most 20 s).
  # It keeps its log in a cache folder of its own, not in the caller's home.
  local ready=/tmp/quillet-openbox-${n}.ready cache
  rm -f "$ready"
  cache=$(mktemp -d /tmp/quillet-openbox-cache.XXXXXX) || cache=
  [ -n "$cache" ] && xserver_made_dirs+=("$cache")
  XDG_CACHE_HOME=${cache:-/tmp} openbox --sm-disable --startup "touch $ready" >"/tmp/quillet-openbox-${n}.log" 2>&1 &
  xserver_pids+=($!)
  for i in $(seq 1 400); do
    [ -e "$ready" ] && break
    sleep 0.05
  done
  if [ -e "$ready" ]; then
    rm -f "$ready"
  else
    echo "xserver: openbox did not start on :$n within 20 s (see /tmp/quillet-openbox-${n}.log)" >&2
  fi
}

xserver_stop() {
  local p
  for p in "${xserver_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${xserver_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  xserver_pids=()
  for p in "${xserver_made_auth[@]}"; do rm -f "$p"; done
  xserver_made_auth=()
  for p in "${xserver_made_dirs[@]}"; do rm -rf "$p"; done
  xserver_made_dirs=()
  if [ "${#xserver_saved_display[@]}" -gt 0 ]; then
    if [ -n "${xserver_saved_display[0]}" ]; then export DISPLAY="${xserver_saved_display[0]}"; else unset DISPLAY; fi
    if [ -n "${xserver_saved_auth[0]}" ]; then export XAUTHORITY="${xserver_saved_auth[0]}"; else unset XAUTHORITY; fi
  fi
  xserver_saved_display=()
  xserver_saved_auth=()
}
