#!/bin/sh
# The city's information panels in the game face on the sample level, in
# the real window (an X server of its own, Xvfb) and in a copy of the tree
# whose months last one second, played at x5 until some months have gone:
# the city button shows the month's budget over the bar (its texts, from
# the log, match the city's month line); the residents'
# view writes its labels over the houses (the first house's place from the
# level's data and camera, selection_view.py); the population graph draws
# its curve; the transport button opens the technology tree
# with its icons in the grid. The widgets'
# places come from the staged
# definitions (hud_view.py). Every wait is for what the screen or the log
# shows, with a generous deadline.
#   wendrel_info_panels.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
overlay=$stage/Data/Overlay/overlay.ini
hud() { python3 "$(dirname "$0")/hud_view.py" "$overlay" 1024 768 "$@"; }
info() { python3 "$(dirname "$0")/info_view.py" "$work/screen.xwd" "$@"; }

BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-180}
. "$(dirname "$0")/screen.sh"
sed -i 's/^TimeMonth = .*/TimeMonth = 1/' "$stage/Data/Sim/city.ini"
# shellcheck disable=SC2086
"$mklevel" "$work/info.zip" -data "$stage/Data" -speed 3 -camera $village
check "mklevel writes the level" '[ $? -eq 0 ]'
mv "$work/info.zip" "$stage/Data/info.zip"
# shellcheck disable=SC2046
set -- $(python3 "$(dirname "$0")/selection_view.py" "$stage/Data/info.zip" "$stage/Data/Design" house) 0 0
hx=$1 hy=$2
check "the first house is in view ($hx $hy)" '[ "$hx" -ge 60 ] && [ "$hx" -lt 964 ] && [ "$hy" -ge 40 ] && [ "$hy" -lt 660 ]'
around_house="$((hx - 60)) $((hy - 40)) 120 80"
game_start '..\Data\info.zip'

press() {
  set -- $(hud centre "$1")
  xdotool mousemove "$1" "$2"
  sleep 0.1
  xdotool click 1
}
# The rectangles of the budget and of the tree's grid.
set -- $(hud rect LOW_SUP_DETAIL_BUDGET_MONTH)
budget="$1 $2 $3 $4"
set -- $(hud rect LOW_SUP_DETAIL_TECHNO_TREE)
grid="$(($1 + 80)) $(($2 + 30)) 518 350"

bar_drawn() { shot && [ "$(ask ink 100 720 600 4)" -gt 2000 ]; }
months_gone() { [ "$(grep -c '^\[simCity\] month ' "$work/out.txt")" -ge 3 ]; }
# The budget's texts (mkpanel's text colour) appear in its rectangle; the
# grid is drawn (mostly its dark back) with icons on it.
texts() { shot && info count $budget fff0c8 24; }
budget_shown() { [ "$(texts)" -gt "$((before + 50))" ]; }
# The budget writes its texts to the log when it shows a month (the log
# reaches the file in its own time): last month's incomes read "+<taxes>"
# of the city's month line before it.
budget_matches() {
  awk '/\[simCity\] month [0-9]+ of/ { t = $0; sub(/.*taxes /, "", t); sub(/,.*/, "", t); taxes = t }
       /\[gmoBudgetPanel\] month [0-9]+: LOW_SUP_DETAIL_BUDGET_MONTH_PAST_INCOMES_VALUE = / {
         s = $0; sub(/.* = /, "", s); shown = s; expected = "+" taxes; n++ }
       END { if (!n) exit 1; print shown " (city: " expected ")"; exit shown == expected ? 0 : 1 }' "$work/out.txt" \
    >"$work/budget.txt" || return 1
  bb_seen=$(cat "$work/budget.txt")
}
# The residents' labels: their colour (255, 255, 225) around the house.
labels() { shot && info count $around_house ffffe1 6; }
labels_shown() {
  _labels=$(labels) || return 1
  bb_seen="$_labels pixels of the labels' colour"
  [ "$_labels" -gt "$((labels_before + 8))" ]
}
# The population graph shows over the panel, above the bar in the graph
# widget's column: its curves in their colours, the houses' residents
# (drawn last, over the people's when no soldier counts) in 5eb759.
set -- $(hud rect LOW_SUP_DETAIL_POPULATION_GRAPH_POP_WORKERS)
column="$1 0 $3 710"
curve() { shot && info count $column 5eb759 8; }
curve_shown() {
  _curve=$(curve) || return 1
  bb_seen="$_curve pixels of the curve"
  [ "$_curve" -gt "$((graph_before + 40))" ]
}
icons_shown() {
  shot || return 1
  _dark=$(info count $grid 0a0a0a 24)
  _lit=$(info differ $grid 0a0a0a 24)
  bb_seen="$_dark dark and $_lit other pixels in the grid"
  [ "$_dark" -gt 90000 ] && [ "$_lit" -gt 200 ]
}

window=$(find_window '^Tarnholt$')
check "the game's window appears" '[ -n "$window" ]'
if [ -n "$window" ] && bb_wait "$deadline" bar_drawn; then
  press BUT_TIME_PLAY
  check "some months go by" 'bb_wait "$deadline" months_gone'
  before=$(texts)
  press LOW_BUTTON_CITY
  check "the city button shows the month's budget" 'bb_wait "$deadline" budget_shown'
  check "the budget's past incomes match the city's month line" 'bb_wait "$deadline" budget_matches'
  press LOW_BUTTON_POPULATION
  labels_before=$(labels)
  press LOW_SHORTCUT_BUTMAP_POPULATION
  check "the residents' view labels the houses ($labels_before before)" 'bb_wait "$deadline" labels_shown'
  graph_before=$(curve)
  press LOW_SHORTCUT_BUTGRAPH_POPULATION_WORKERS
  check "the population graph draws the houses' curve ($graph_before before)" 'bb_wait "$deadline" curve_shown'
  press LOW_BUTTON_TRANSPORT
  check "the technology tree opens with its icons" 'bb_wait "$deadline" icons_shown'
else
  check "the game's interface is drawn in the window" false
fi
game_finish
