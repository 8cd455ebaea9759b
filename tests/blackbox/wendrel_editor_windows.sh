#!/bin/sh
# The editor's windows on a display of their own (Xvfb): the main window
# shows its menu bar and the controllers window its tab and rollout; a click
# on a rollout's title opens it, typing into its fields changes what they
# show; the script editor's file dialog shows the folder and closes on
# Cancel; a click on the File menu opens it, where "Exit" ends the program
# through its normal shut-down. Each step waits for what the screen shows
# (a window, a colour, ink in a rectangle) with a generous deadline, never
# for a fixed time, so a loaded machine only makes it slower.
#   wendrel_editor_windows.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
editor_run
tools=$(find_window '^controllers$')
check "the main window appears" '[ -n "$main" ]'
check "the controllers window appears" '[ -n "$tools" ]'

if [ -n "$main" ] && [ -n "$tools" ]; then
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # Both windows drawn: the menu bar's grey and the panel's titles.
  bb_wait "$deadline" colour_is $((X + WIDTH - 20)) $((Y + 9)) f0f0f0
  eval "$(xdotool getwindowgeometry --shell "$tools")"
  bb_wait "$deadline" ink_above "$X" "$Y" "$WIDTH" 60 40
  # A clean start raises no message box: the editor's two windows are all.
  others=$(for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do xdotool getwindowname "$w"; done |
    grep -vx -e Tarnholt -e controllers | tr '\n' ' ')
  check "no other window shows at start (got: $others)" '[ -z "$others" ]'
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y mw=$WIDTH
  eval "$(xdotool getwindowgeometry --shell "$tools")"
  tx=$X ty=$Y tw=$WIDTH th=$HEIGHT
  shot
  bar=$(ask colour $((mx + mw - 20)) $((my + 9)))
  check "the main window's menu bar is drawn (f0f0f0, got $bar)" '[ "$bar" = f0f0f0 ]'
  barInk=$(ask ink "$mx" "$my" 300 19)
  check "the menu bar shows its titles ($barInk dark pixels)" '[ "$barInk" -gt 40 ]'
  tabInk=$(ask ink "$tx" "$ty" "$tw" 60)
  check "the controllers window shows its tab and rollout titles ($tabInk dark pixels)" '[ "$tabInk" -gt 40 ]'
  closed=$(ask ink "$tx" $((ty + 80)) "$tw" 400)

  # The rollout's title is the button across the top of its frame.
  xdotool mousemove $((tx + tw / 4)) $((ty + 43)) click 1
  bb_wait "$deadline" ink_above "$tx" $((ty + 80)) "$tw" 400 $((closed + 500))
  shot
  opened=$(ask ink "$tx" $((ty + 80)) "$tw" 400)
  check "a click on the rollout's title opens it ($closed then $opened dark pixels)" '[ "$opened" -gt $((closed + 500)) ]'
  cp "$work/screen.xwd" "$work/opened.xwd"

  # The fields are the white runs down the right part of the panel; the
  # properties' group starts after the widest gap between them (its title).
  col=$((tx + tw * 3 / 4))
  fields=$(ask fields "$col" "$ty" "$th")
  count=$(echo "$fields" | wc -w)
  check "the rollout shows its fields (white runs: $fields)" '[ "$count" -ge 4 ]'
  if [ "$count" -ge 4 ]; then
    near=$(echo "$fields" | tr ' ' '\n' | awk -F: 'NR > 1 && $1 - last > gap { gap = $1 - last; pick = $0 } { last = $1 + $2 } END { print pick }')
    ny=${near%%:*} nh=${near##*:}
    before=$(ask ink $((tx + tw / 2)) "$ny" $((tw / 2 - 12)) "$nh")
    # A click at the field's right end puts the caret after the value.
    xdotool mousemove $((tx + tw - 24)) $((ny + nh / 2)) click 1
    xdotool type --delay 60 "255"
    xdotool key Return
    bb_wait "$deadline" ink_above $((tx + tw / 2)) "$ny" $((tw / 2 - 12)) "$nh" $((before + 15))
    shot
    after=$(ask ink $((tx + tw / 2)) "$ny" $((tw / 2 - 12)) "$nh")
    check "typing into a property field shows the new value ($before then $after dark pixels)" \
      '[ "$after" -gt $((before + 15)) ]'
  fi

  # View > Script Editor, then the script editor's File > Open script: the
  # file dialog lists the folder and waits; a click on Cancel closes it.
  labels=$(ask labels "$mx" $((my + 2)) 300 15)
  view=$(echo "$labels" | cut -d' ' -f2)
  if [ -n "$view" ]; then
    shot
    below=$(ask ink "$mx" $((my + 19)) 200 60)
    xdotool mousemove $(((${view%%:*} + ${view##*:}) / 2)) $((my + 9)) click 1
    # The menu drops: text below the bar.
    bb_wait "$deadline" ink_above "$mx" $((my + 19)) 200 60 $((below + 10))
    xdotool mousemove $(((${view%%:*} + ${view##*:}) / 2 + 10)) $((my + 19 + 10)) click 1
  fi
  editor=$(find_window '^Script Editor$')
  check "View > Script Editor opens the script editor" '[ -n "$editor" ]'
  if [ -n "$editor" ]; then
    eval "$(xdotool getwindowgeometry --shell "$editor")"
    # The editor's menu bar drawn, then its File menu dropped.
    bb_wait "$deadline" colour_is $((X + WIDTH - 20)) $((Y + 9)) f0f0f0
    shot
    below=$(ask ink "$X" $((Y + 19)) 120 60)
    xdotool mousemove $((X + 14)) $((Y + 9)) click 1
    bb_wait "$deadline" ink_above "$X" $((Y + 19)) 120 60 $((below + 10))
    xdotool mousemove $((X + 40)) $((Y + 19 + 19 + 10)) click 1
    dialog=$(find_window '^Open File$')
    check "File > Open script shows the file dialog" '[ -n "$dialog" ]'
    if [ -n "$dialog" ]; then
      eval "$(xdotool getwindowgeometry --shell "$dialog")"
      bb_wait "$deadline" ink_above $((X + 10)) $((Y + 30)) $((WIDTH - 20)) $((HEIGHT / 2)) 200
      shot
      listInk=$(ask ink $((X + 10)) $((Y + 30)) $((WIDTH - 20)) $((HEIGHT / 2)))
      check "the file dialog lists the folder ($listInk dark pixels)" '[ "$listInk" -gt 200 ]'
      # Cancel sits at the bottom right of the dialog's layout (230 x 176 units).
      xdotool mousemove $((X + WIDTH * 198 / 230)) $((Y + HEIGHT * 163 / 176)) click 1
      gone=no
      bb_wait "$deadline" window_gone '^Open File$' && gone=yes
      check "a click on Cancel closes the file dialog" '[ "$gone" = yes ]'
    fi
  fi

  # The File menu opens under its title; its first item is "Exit".
  file_menu "$mx" "$my"
  shot
  menu=$(ask colour $((mx + 60)) $((my + 19 + 11)))
  menuInk=$(ask ink "$mx" $((my + 19)) 120 22)
  check "a click on File opens its menu (f0f0f0 with text, got $menu and $menuInk dark pixels)" \
    '[ "$menu" = f0f0f0 ] && [ "$menuInk" -gt 10 ]'
  xdotool mousemove $((mx + 30)) $((my + 19 + 11)) click 1
fi
program_rc
out=$(cat "$work/out.txt")
check "File > Exit ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
check "the normal shut-down ran" 'has_line "[STATIC SHUTDOWN] End"'
window_finish
