#!/usr/bin/env bash
# The project's scripts, run from a copy whose path holds blanks, with fake cmake,
# ctest, dpkg-query, apt-get, apt-config and the cross strip early on PATH: a failed build must
# stop scripts/run, the scripts' own messages must stay off the program's output,
# scripts/setup must wait for apt's lock for a bounded time, and scripts/test must
# report every run and its closing line.
#
#   scripts_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d)
holder=  # the process that holds a lock of apt's (flock, a shell and its sleep)
kill_tree() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do kill_tree "$child"; done
  kill "$1" 2>/dev/null
}
stop_holder() {
  [ -n "$holder" ] || return 0
  kill_tree "$holder"
  wait "$holder" 2>/dev/null
  holder=
}
cleanup() {
  stop_holder
  rm -rf "$tmp"
}
trap cleanup EXIT

root="$tmp/a checkout with 'blanks'"
mkdir -p "$root" "$tmp/fake bin" "$tmp/apt/lists" "$tmp/apt/archives" "$tmp/apt/dpkg"
# scripts/windows reads the version from CMakeLists.txt and packs windows/README.txt
# and the manual pages; its installer test runs under Wine, here a fake.
cp -r "$source_dir/scripts" "$source_dir/windows" "$source_dir/man" "$source_dir/CMakeLists.txt" "$root/"
mkdir -p "$root/tests/windows"
cp "$here/fake-msi_test" "$root/tests/windows/msi_test"
for tool in cmake ctest dpkg-query apt-get apt-config id x86_64-w64-mingw32-strip wixl msibuild faketime; do
  cp "$here/fake-$tool" "$tmp/fake bin/$tool"
done
export PATH="$tmp/fake bin:$PATH" FAKE_APT="$tmp/apt" FAKE_LOG="$tmp/log"
unset FAKE_BUILD FAKE_MISSING FAKE_RELEASED FAKE_CTEST_FAIL LOCK_WAIT_SECONDS

failures=0
bad() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
# Runs a script with the input given; its status, output and messages are left in
# $status, $tmp/out and $tmp/err.
run() {  # input script args...
  local input=$1; shift
  rm -rf "$FAKE_LOG"; mkdir -p "$FAKE_LOG"
  printf '%s' "$input" | "$@" >"$tmp/out" 2>"$tmp/err"
  status=$?
}
has() { grep -qF -- "$2" "$1"; }

# ---- scripts/run ----------------------------------------------------------------

case="run: a failed build"
mkdir -p "$root/build/release/loadcalc"
printf '#!/bin/sh\necho old\n' >"$root/build/release/loadcalc/loadcalc"
chmod +x "$root/build/release/loadcalc/loadcalc"
FAKE_BUILD=fail run "" "$root/scripts/run" loadcalc
[ "$status" != 0 ] || bad "status 0"
[ ! -s "$tmp/out" ] || bad "standard output: $(cat "$tmp/out")"
has "$tmp/err" "error: expected ';'" || bad "no compiler message: $(cat "$tmp/err")"
has "$tmp/err" "build of loadcalc failed" || bad "no word of the failure: $(cat "$tmp/err")"
has "$tmp/err" "old" && bad "the old program ran"

case="run: a batch through the program, with packages to install"
FAKE_MISSING=1 run $'0.01\n10\n' "$root/scripts/run" loadcalc
[ "$status" = 0 ] || bad "status $status: $(cat "$tmp/err")"
[ "$(cat "$tmp/out")" = $'new\n0.01\n10' ] || bad "standard output is not the program's: $(cat "$tmp/out")"
has "$tmp/err" "Installing: cmake" || bad "no word of the install: $(cat "$tmp/err")"
has "$tmp/err" "Reading package lists" || bad "apt's messages are lost: $(cat "$tmp/err")"
has "$tmp/err" "[ 50%]" && bad "progress lines shown"
# The build folder is the copy's own, path and all.
grep -qxF -- "$root" "$FAKE_LOG/cmake" || bad "cmake did not get the root as one argument: $(cat "$FAKE_LOG/cmake")"

case="run: no such program"
run "" "$root/scripts/run" nothing
[ "$status" = 2 ] || bad "status $status"
[ ! -s "$tmp/out" ] || bad "standard output: $(cat "$tmp/out")"
has "$tmp/err" "usage: scripts/run" || bad "no usage: $(cat "$tmp/err")"

# ---- scripts/setup and apt's lock -------------------------------------------------

case="setup: everything installed"
run "" "$root/scripts/setup"
[ "$status" = 0 ] || bad "status $status"
[ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] || bad "said something: $(cat "$tmp/out" "$tmp/err")"
[ ! -e "$FAKE_LOG/apt-get" ] || bad "apt-get ran"

# Another process holds one of the locks for two seconds, then lets go.
hold() {  # lock-file seconds
  rm -f "$tmp/locked" "$tmp/released"
  flock "$1" sh -c "touch '$tmp/locked'; sleep $2; touch '$tmp/released'" &
  holder=$!
  for ((i = 0; i < 200; i++)); do [ -e "$tmp/locked" ] && break; sleep 0.02; done
}
for lock in dpkg/lock-frontend lists/lock; do
  case="setup: $lock held for a while"
  hold "$tmp/apt/$lock" 2
  FAKE_MISSING=1 FAKE_RELEASED="$tmp/released" run "" "$root/scripts/setup"
  wait "$holder"; holder=
  [ "$status" = 0 ] || bad "status $status: $(cat "$tmp/err")"
  [ ! -s "$tmp/out" ] || bad "standard output: $(cat "$tmp/out")"
  has "$tmp/err" "waiting up to 600 s" || bad "did not say that it waits: $(cat "$tmp/err")"
  grep -q "^update .*(released: yes)" "$FAKE_LOG/apt-get" || bad "update: $(cat "$FAKE_LOG/apt-get")"
  grep -q "^install .*DPkg::Lock::Timeout=[1-9].*(released: yes)" "$FAKE_LOG/apt-get" ||
    bad "install: $(cat "$FAKE_LOG/apt-get")"
done

case="setup: the lock is never let go"
hold "$tmp/apt/dpkg/lock-frontend" 60
SECONDS=0
LOCK_WAIT_SECONDS=1 FAKE_MISSING=1 run "" "$root/scripts/setup"
took=$SECONDS
[ "$status" != 0 ] || bad "status 0"
[ "$took" -le 10 ] || bad "waited $took s"
has "$tmp/err" "still held" || bad "did not say why: $(cat "$tmp/err")"
[ ! -e "$FAKE_LOG/apt-get" ] || bad "apt-get ran: $(cat "$FAKE_LOG/apt-get")"
stop_holder

# ---- scripts/test ---------------------------------------------------------------

case="test: every run passes"
run "" "$root/scripts/test"
[ "$status" = 0 ] || bad "status $status: $(cat "$tmp/out" "$tmp/err")"
[ "$(tail -n 1 "$tmp/out")" = "21 passed, 0 failed" ] || bad "closing line: $(tail -n 1 "$tmp/out")"
grep -qxF -- "$root" "$FAKE_LOG/cmake" || bad "cmake did not get the root as one argument"
grep -qF -- "--test-dir $root/build/asan" "$FAKE_LOG/ctest" || bad "ctest calls: $(cat "$FAKE_LOG/ctest")"
grep -qF -- "--test-dir $root/build/windows" "$FAKE_LOG/ctest" || bad "no Wine run: $(cat "$FAKE_LOG/ctest")"
[ -s "$root/dist/calculators-1.0.0.0-windows-x64.zip" ] || bad "no zip in dist: $(ls "$root/dist" 2>&1)"
[ -s "$root/dist/calculators-1.0.0.0-windows-x64.msi" ] || bad "no MSI in dist: $(ls "$root/dist" 2>&1)"
has "$FAKE_LOG/msi_test" "calculators-1.0.0.0-windows-x64.msi loadcalc sccalc" ||
  bad "the installer was not tried: $(cat "$FAKE_LOG/msi_test" 2>&1)"

case="test: the first run fails"
FAKE_CTEST_FAIL=test run "" "$root/scripts/test"
[ "$status" = 1 ] || bad "status $status"
[ "$(grep -c . "$FAKE_LOG/ctest")" = 3 ] || bad "the sanitizer run did not follow: $(cat "$FAKE_LOG/ctest")"
has "$tmp/out" "20 passed, 1 failed" || bad "closing line: $(tail -n 2 "$tmp/out")"
[ "$(tail -n 1 "$tmp/out")" = "Failed: tests" ] || bad "last line: $(tail -n 1 "$tmp/out")"

case="test: the Windows run fails"
FAKE_CTEST_FAIL=windows run "" "$root/scripts/test"
[ "$status" = 1 ] || bad "status $status"
[ "$(grep -c . "$FAKE_LOG/ctest")" = 3 ] || bad "the other runs did not follow: $(cat "$FAKE_LOG/ctest")"
has "$tmp/out" "20 passed, 1 failed" || bad "closing line: $(tail -n 2 "$tmp/out")"
[ "$(tail -n 1 "$tmp/out")" = "Failed: Windows build and tests" ] || bad "last line: $(tail -n 1 "$tmp/out")"

[ "$failures" = 0 ] || exit 1
echo "all cases passed"
