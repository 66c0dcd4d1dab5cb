#!/usr/bin/env bash
# bench_first_paint against programs whose windows come and go, under a private
# Xvfb: it must measure the real window, and leave no process of the program
# behind on any way out.
#
#   first_paint_test.sh BENCH_FIRST_PAINT PAINT_FIXTURE
set -uo pipefail
first_paint=$1 fixture=$2
command -v Xvfb >/dev/null || { echo "no Xvfb here"; exit 77; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 200; i++)); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

failures=0
bad() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# Every pid the fixture wrote must be gone (a zombie waiting for init counts as gone).
gone() {
  local pid state
  while read -r pid; do
    for ((i = 0; i < 100; i++)); do
      state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) || break
      [ "$state" = Z ] && break
      sleep 0.05
    done
    state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) || continue
    [ "$state" = Z ] && continue
    bad "process $pid is still running"
    kill -KILL "$pid" 2>/dev/null
  done <"$work/pids"
}

# mode | status | whether a measurement line is printed
cases=(
  "plain       0 yes"
  "input-only  0 yes"
  "destroyed   0 yes"
  "helper      0 yes"
  "stubborn    0 yes"
  "no-paint    1 no"
)
for entry in "${cases[@]}"; do
  read -r case status printed <<<"$entry"
  rm -f "$work/pids"
  # A tool that hangs is a failure of its own, not a hung test.
  timeout -k 5 60 "$first_paint" "$fixture" "$case" "$work/pids" >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" = "$status" ] || bad "status $got, not $status; stderr: $(cat "$work/err")"
  if [ "$printed" = yes ]; then
    # map time, paint time, colours: the paint comes at or after the map.
    awk 'NR == 1 && NF == 3 && $1 >= 0 && $2 >= $1 && $3 >= 1 { ok = 1 } END { exit !ok }' "$work/out" ||
      bad "no measurement: '$(cat "$work/out")'"
  else
    [ ! -s "$work/out" ] || bad "a measurement although nothing was painted: $(cat "$work/out")"
  fi
  [ -s "$work/pids" ] || bad "the fixture did not start"
  [ -s "$work/pids" ] && gone
done

# Ended by a signal while it waits for a window that never comes.
for signal in TERM INT HUP; do
  case="hidden, SIG$signal"
  rm -f "$work/pids"
  "$first_paint" "$fixture" hidden "$work/pids" >"$work/out" 2>"$work/err" &
  watcher=$!
  for ((i = 0; i < 200; i++)); do [ -s "$work/pids" ] && break; sleep 0.05; done
  kill -"$signal" "$watcher"
  wait "$watcher"
  got=$?
  want=$((128 + $(kill -l "$signal")))
  [ "$got" = "$want" ] || bad "status $got, not $want"
  [ -s "$work/pids" ] && gone
done

[ "$failures" = 0 ] || exit 1
echo "all cases passed"
