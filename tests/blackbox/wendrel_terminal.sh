#!/bin/sh
# What a user sees in the terminal: without a sound card one line says the
# program runs silent and the sound libraries' own reports stay out; started
# headless without WENDREL_FRAMES the program says how to end it, idles
# without spinning, and Ctrl+C (SIGINT) ends it through its normal shut-down.
#   wendrel_terminal.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
work=$(mktemp -d)

# No sound card: the sound library's only back end finds no device.
: >"$work/asound.conf"
out=$(cd "$bin" && env -u DISPLAY -u WAYLAND_DISPLAY -u WENDREL_HEADLESS -u ALSOFT_LOGLEVEL WENDREL_FRAMES=2 \
  ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH="$work/asound.conf" timeout -k 5 30 ./WENDREL.EXE 2>&1)
rc=$?
bb_ran "$bin"
check "no sound card: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
silent=$(printf '%s\n' "$out" | grep -c "runs silent")
check "no sound card: one line says so (got $silent)" '[ "$silent" -eq 1 ]'
check "no sound card: the libraries' own reports stay out" '! printf "%s\n" "$out" | grep -q "^ALSA lib\|^AL lib"'

# Headless, no frame limit: runs until interrupted.
(cd "$bin" && unset WENDREL_FRAMES && WENDREL_HEADLESS=1 exec ./WENDREL.EXE >"$work/out.txt" 2>&1) &
pid=$!
# Generous deadlines (tenths of a second): a loaded machine starts slowly.
for _ in $(seq 1200); do
  grep -q "Ctrl+C" "$work/out.txt" 2>/dev/null && break
  sleep 0.1
done
check "headless without a frame limit: says how to end it" 'grep -q "Running headless.*Ctrl+C" "$work/out.txt"'
check "headless without a frame limit: still running" 'kill -0 "$pid" 2>/dev/null'
if kill -0 "$pid" 2>/dev/null; then
  ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
  before=$(ticks "$pid")
  sleep 2
  after=$(ticks "$pid")
  hz=$(getconf CLK_TCK)
  # Spinning takes the 2 s whole (more with the worker threads).
  check "headless without a frame limit: idles (CPU $((after - before)) of $((2 * hz)) ticks)" \
    '[ $((after - before)) -lt "$hz" ]'
  kill -INT "$pid"
fi
# Stopped for good when the interrupt did not end it.
for _ in $(seq 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
rc=$?
out=$(cat "$work/out.txt")
bb_ran "$bin"
check "Ctrl+C: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "Ctrl+C: the normal shut-down ran" 'has_line "[STATIC SHUTDOWN] End"'
rm -rf "$work"
bb_finish
