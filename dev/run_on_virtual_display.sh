#!/bin/bash
# Shows the program once where there is no display: starts PROGRAM [ARG] in
# the current folder on a virtual X display of its own (Xvfb, 1920x1080),
# waits until its full-screen window shows a settled picture, writes a
# screenshot of the whole screen to SHOT (PNG), and ends the program with
# SIGTERM.
#
#   dev/run_on_virtual_display.sh SHOT PROGRAM [ARG]
#
# Settled: the program's window is mapped at the screen's size, and the
# screen has not changed for 3 s (longer than the help box's 2 s) and holds
# more than one colour (a page still loading is one blank colour). When that
# does not come within 60 s, the screenshot is taken anyway and says so.
# Exits with 0 when the program ran and ended cleanly; with the program's
# status when it ended by itself first; 1 otherwise.
# Needs Xvfb (xvfb), xwininfo (x11-utils), import and convert (imagemagick).
set -uo pipefail

shot="${1:?SHOT: where the screenshot goes}"
program="${2:?PROGRAM: the program to start}"
shift 2
width=1920 height=1080
settle_seconds=3 deadline_seconds=60

scratch="$(mktemp -d "${TMPDIR:-/tmp}/lumenpane-virtual.XXXXXX")" || exit 1
server="" client=""
finish() {
  [ -z "$client" ] || { kill -TERM "$client" 2>/dev/null && wait "$client"; }
  [ -z "$server" ] || { kill -TERM "$server" 2>/dev/null && wait "$server"; }
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

# Xvfb picks a free display number itself and writes it to fd 3; it accepts
# local clients without an authorization file.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -br -noreset \
  3>"$scratch/display" </dev/null >"$scratch/xvfb.log" 2>&1 &
server=$!
for ((tries = 0; tries < 300; tries++)); do
  grep -q . "$scratch/display" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q . "$scratch/display" 2>/dev/null; then
  echo "The virtual display (Xvfb) did not start:" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$scratch/display")"
unset WAYLAND_DISPLAY
echo "Started a virtual display $DISPLAY (${width}x${height}); starting $program there"

"$program" "$@" &
client=$!

# True when a viewable window of the program covers the whole screen.
window_shown() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null |
    awk -v size="${width}x${height}+" '/ "org\.lumenpane\.Lumenpane"\)/ && index($0, size) {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
  done
  return 1
}

picture() { import -window root rgb:- 2>/dev/null | cksum; }
colours() { import -window root png:- 2>/dev/null | convert png:- -format %k info: 2>/dev/null; }

started=$SECONDS last="" same_since=$SECONDS settled=""
while [ $((SECONDS - started)) -lt $deadline_seconds ]; do
  if ! kill -0 "$client" 2>/dev/null; then
    wait "$client"
    status=$?
    client=""
    echo "$program ended by itself (exit code $status) before its page was shown" >&2
    exit $((status == 0 ? 1 : status))
  fi
  if window_shown; then
    now="$(picture)"
    if [ "$now" != "$last" ]; then
      last="$now"
      same_since=$SECONDS
    elif [ $((SECONDS - same_since)) -ge $settle_seconds ] && [ "$(colours)" -gt 1 ]; then
      settled=yes
      break
    fi
  fi
  sleep 0.5
done

if ! window_shown; then
  echo "$program showed no full-screen window within $deadline_seconds s" >&2
  exit 1
fi
import -window root "$shot" || { echo "The screenshot could not be written to $shot" >&2; exit 1; }
if [ -n "$settled" ]; then
  echo "The page has been shown; a screenshot of the screen is in $shot"
else
  echo "The screen still changed after $deadline_seconds s; a screenshot as it was then is in $shot"
fi

kill -TERM "$client"
wait "$client"
status=$?
client=""
if [ $status -ne 0 ]; then
  echo "$program ended with exit code $status on SIGTERM, where 0 was expected" >&2
  exit 1
fi
echo "Ended $program (exit code 0)"
