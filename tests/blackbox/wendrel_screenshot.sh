#!/bin/sh
# The staged editor run headless for three frames with a screenshot of the
# last presented back buffer: it must end normally and write a PNG of the
# back buffer's size whose pixels are all the engine's grey background.
#   wendrel_screenshot.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
shot=$bin/blackbox_shot.png
rm -f "$shot"
export WENDREL_SCREENSHOT="$shot"
BB_FRAMES=3 bb_run "$bin" "$bin/WENDREL.EXE"
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
[ "$fail" -eq 0 ] || bb_finish
check "a PNG of 1024x768, all grey 808080" 'png_is "$shot" 1024 768 808080'
rm -f "$shot"
unset WENDREL_SCREENSHOT

# scripts/screenshot, run on a copy of the stage, writes its picture under
# build/screenshots and leaves the pictures kept in docs/ alone.
root=$(cd "$(dirname "$0")/../.." && pwd)
copy=$(mktemp -d)
cp -R "$stage/bin" "$stage/Data" "$copy/"
marker=$copy/started
touch "$marker"
"$root/scripts/screenshot" "$copy" >/dev/null 2>&1
check "scripts/screenshot writes build/screenshots/editor-headless.png" \
  '[ -n "$(find "$root/build/screenshots/editor-headless.png" -newer "$marker" 2>/dev/null)" ]'
check "scripts/screenshot leaves docs/ alone (changed: $(find "$root/docs" -newer "$marker" | tr "\n" " "))" \
  '[ -z "$(find "$root/docs" -newer "$marker")" ]'
rm -rf "$copy"
bb_finish
