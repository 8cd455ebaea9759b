# What the black-box scripts share; sourced by each of them:
#   . "$(dirname "$0")/common.sh"
#   bb_init "$1"        copies the tree named (the build's sample tree: bin/
#                       and Data/) into a scratch folder removed at the end,
#                       and sets $stage to the copy and $bin to its bin/: a
#                       run never writes into the tree it was given
#   check "what" 'test' a failed test prints "FAILED: what" and fails the script
#   bb_run DIR PROGRAM [ARGS...]
#                       runs PROGRAM from DIR headless for $BB_FRAMES frames
#                       (default 2), stopped after $BB_TIMEOUT seconds
#                       (default 30) times $bb_slow (4: the deadlines a
#                       script gives fit a quiet machine; this fits one ten
#                       times slower); sets $out (standard output and error)
#                       and $rc (124 when it was stopped); its clocks move
#                       by the fixed step of $BB_STEP_MS ms a frame (default
#                       $bb_step_ms; empty: the machine's clocks), so frame
#                       N is the same picture at any load
#   has_line "line"     whether $out holds exactly that line
#   png_is FILE W H RRGGBB
#                       whether FILE is a PNG of W x H pixels all of the
#                       colour RRGGBB (the reason goes to standard output)
#   bb_display TOOL...  skips the script (77) when a tool is missing, else makes
#                       $work, starts an X server of its own (Xvfb, $xvfb)
#                       and points DISPLAY at it for a real window; its
#                       screen is 1280 x 1024 unless BB_SCREEN says (WxH)
#   bb_wait SECONDS COMMAND...
#                       runs COMMAND every 0.2 s until it succeeds (0) or the
#                       seconds have passed (1): a wait for what can be
#                       observed, with a deadline, never for a duration;
#                       it gives up at once when the X server went away.
#                       At the deadline it says (on standard error, so that
#                       a check whose result a caller reads keeps it clean)
#                       what it waited for and what
#                       COMMAND saw last ($bb_seen, which a condition may
#                       set: the colour, the count it read)
#   check_months "what" 'python'
#                       the city's month lines of $out, parsed, then the
#                       python lines given, which see `money` (month, year,
#                       treasury before, taxes, upkeep, treasury after) and
#                       `people` (month, year, residents, homeless,
#                       population): lists of number tuples, one a month,
#                       at least three months; a failure exits with its reason
#   bb_level LEVEL ARGS...
#                       $mklevel writes $work/LEVEL.zip from the copy's data
#                       with ARGS (the check fails when it cannot)
#   bb_shot FACE LEVEL  the face (WENDREL or WENDRELGAME) opens
#                       $work/LEVEL.zip headless, 30 frames, and leaves its
#                       last frame in $work/FACE-LEVEL.png (the check fails
#                       on another exit code than 0)
#   $village            the saved camera over the sample village (eye, then
#                       target) that the picture checks share
#   bb_ran DIR [FILE]   says that $rc (and $out, or FILE when given) hold
#                       a run made by hand from DIR (bb_run says it itself)
#   bb_tell             shows the last run: its exit status, the end of its
#                       output and of the log file it wrote (ErrorLog.txt),
#                       and any crash report of its folder; once a run, and
#                       by itself when a check fails, a run dies of a
#                       signal or a window script ends failed
#   bb_finish           ends the script with its verdict
set -u
fail=0
# The checks call python3 often (a window check several times a second): the
# interpreter is looked up once, since a python3 found on the PATH can be a
# version manager's script that takes a second to start it.
bb_python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null)
if [ -x "${bb_python:-}" ]; then
  python3() { "$bb_python" "$@"; }
fi
# The fixed step of the headless runs (WENDREL_FIXED_STEP_MS), in ms.
bb_step_ms=33
# How many times a headless run's own deadline is stretched (BB_SLOW).
bb_slow=${BB_SLOW:-4}

bb_init() {
  bb_copy=$(mktemp -d "${TMPDIR:-/tmp}/wendrel-tree.XXXXXX")
  trap 'rm -rf "$bb_copy"' EXIT
  cp -a "$1/bin" "$1/Data" "$bb_copy/" || { echo "FAILED: cannot copy $1"; exit 1; }
  stage=$bb_copy
  bin=$stage/bin
}

check() {
  if ! eval "$2"; then
    echo "FAILED: $1"
    fail=1
    bb_tell
  fi
}

bb_run() {
  _dir=$1
  shift
  out=$(cd "$_dir" && WENDREL_HEADLESS=1 WENDREL_FRAMES="${BB_FRAMES:-2}" \
    WENDREL_FIXED_STEP_MS="${BB_STEP_MS-$bb_step_ms}" timeout -k 5 $((${BB_TIMEOUT:-30} * bb_slow)) "$@" 2>&1)
  rc=$?
  bb_ran "$_dir"
}

bb_ran() {
  bb_dir=$1
  bb_out_file=${2:-}
  bb_told=
  # Above 128: the program (or timeout, 137) died of a signal; 124 is a
  # stop at the deadline, which the script's own check reports.
  [ "${rc:-0}" -gt 128 ] 2>/dev/null && bb_tell
  return 0
}

bb_tell() {
  [ -n "${bb_dir:-}" ] && [ -z "${bb_told:-}" ] || return 0
  bb_told=1
  _rc=${rc:-none}
  _how="exit status $_rc"
  [ "$_rc" -gt 128 ] 2>/dev/null && _how="$_how (signal $((_rc - 128)): $(kill -l "$_rc" 2>/dev/null))"
  echo "--- the run in $bb_dir: $_how; the end of its output:"
  if [ -n "${bb_out_file:-}" ]; then
    tail -n 40 "$bb_out_file" 2>/dev/null
  else
    printf '%s\n' "${out:-}" | tail -n 40
  fi
  if [ -f "$bb_dir/ErrorLog.txt" ]; then
    echo "--- the end of its ErrorLog.txt:"
    tail -n 20 "$bb_dir/ErrorLog.txt"
  fi
  for _report in "$bb_dir"/[Bb][Uu][Gg][Rr][Ee][Pp][Oo][Rr][Tt]*.[Tt][Xx][Tt]; do
    [ -f "$_report" ] || continue
    echo "--- $(basename "$_report"):"
    head -n 60 "$_report"
  done
  echo "---"
}

has_line() {
  printf '%s\n' "$out" | grep -qxF "$1"
}

png_is() {
  python3 "$(dirname "$0")/png.py" is "$@"
}

bb_wait() {
  _wait_s=$1
  _end=$(($(date +%s) + $1))
  shift
  bb_seen=
  until "$@"; do
    if [ "$(date +%s)" -ge "$_end" ]; then
      echo "waited ${_wait_s} s for: $*${bb_seen:+; saw: $bb_seen}" >&2
      return 1
    fi
    bb_display_alive || return 1
    sleep 0.2
  done
}

# Whether the X server bb_display started still runs (true without one). A
# server that went away is said once, with its log, and every later wait
# ends at once instead of running out its deadline.
bb_display_alive() {
  [ -z "${xvfb:-}" ] && return 0
  kill -0 "$xvfb" 2>/dev/null && return 0
  if [ -z "${bb_display_lost:-}" ]; then
    bb_display_lost=1
    echo "FAILED: the X server went away"
    cat "$work/xvfb.log" 2>/dev/null
    fail=1
  fi
  return 1
}

village="44000 27000 9000 44000 42000 4000"

bb_level() {
  _level=$1
  shift
  "$mklevel" "$work/$_level.zip" -data "$stage/Data" "$@"
  check "mklevel writes the level $_level ($*)" '[ $? -eq 0 ]'
}

bb_shot() {
  WENDREL_SCREENSHOT="$work/$1-$2.png" BB_FRAMES=30 BB_TIMEOUT=120 \
    bb_run "$bin" "./$1.EXE" -situation "..\\$(basename "$work")\\$2.zip"
  check "$1 on the level $2: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
}

bb_finish() {
  [ "$fail" -eq 0 ] || bb_tell
  rm -rf "$bb_copy"
  exit $fail
}

bb_display() {
  for tool in Xvfb "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; rm -rf "$bb_copy"; exit 77; }
  done
  work=$(mktemp -d)
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${BB_SCREEN:-1280x1024}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  # The server names its display once it listens; on a loaded machine that
  # can take a while.
  _end=$(($(date +%s) + ${BB_DEADLINE:-120}))
  until grep -q . "$work/display" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$_end" ] || ! kill -0 "$xvfb" 2>/dev/null; then
      echo "FAILED: the X server did not start"
      cat "$work/xvfb.log"
      rm -rf "$bb_copy" "$work"
      exit 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WENDREL_HEADLESS WAYLAND_DISPLAY
  # Every program started on the display says how many frames it has drawn
  # (screen.sh: frame_count, frames_after).
  export WENDREL_FRAME_COUNTER="$work/frame"
}

check_months() {
  bb_months=$(printf '%s\n' "$out" | grep '^\[simCity\] \(people at \)\?month ')
  bb_months_check=$2
  export bb_months bb_months_check
  if ! python3 - <<'PY'; then
import os, re, sys
text = os.environ["bb_months"]
money = [tuple(float(v) for v in m) for m in re.findall(
    r"month (\d+) of (\d+): treasury (-?[\d.]+), taxes (\d+), upkeep (-?[\d.]+), treasury (-?[\d.]+)", text)]
people = [tuple(int(v) for v in p) for p in re.findall(
    r"people at month (\d+) of (\d+): residents (\d+), homeless (\d+), population (\d+)", text)]
if len(money) < 3 or len(people) != len(money):
    sys.exit("month lines: %r" % text)
exec(os.environ["bb_months_check"])
PY
    echo "FAILED: $1"
    fail=1
  fi
}
