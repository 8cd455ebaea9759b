#!/bin/sh
# The staged program run headless with an option it knows and one it does
# not: it must end normally, report the unknown option, create the user
# folders beside the data folder and write its log lines. Then with sizes out
# of range or not numbers: each is reported and refused, the defaults stay.
# A situation named on the command line that cannot be opened is said on
# standard output, and the program ends with the code of a missing file.
# The game face's start resolution comes from its option file.
#   wendrel_options.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"

rm -rf "$stage/save" "$stage/scenarios" "$stage/users" "$bin/ErrorLog.txt"
BB_FRAMES=5 bb_run "$bin" "$bin/WENDREL.EXE" -width 800 -bogus
echo "$out"

check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "unknown option on standard output" \
  'has_line "\$\$ warning: [main] error while decoding command line: optval=?, optarg=\"bogus\""'
check "the editor face, windowed, takes the width" 'has_line "change resolution to window 800x768... "'
for folder in save scenarios users users/scripts users/localisation; do
  check "user folder $folder" '[ -d "$stage/$folder" ]'
done
log=$bin/ErrorLog.txt
check "ErrorLog.txt written" '[ -f "$log" ]'
check "log line of the unknown option" \
  'grep -qE "^[0-9]{2}:[0-9]{2}:[0-9]{2} +wkMain\.cpp\([ 0-9]{3}\) : \([0-9]+\) : \[w\\\$W\] -> \[main\] error while decoding command line: optval=\?, optarg=\"bogus\"$" "$log"'
check "log line of the version" \
  'grep -qE "^[0-9]{2}:[0-9]{2}:[0-9]{2} +wkMain\.cpp\([ 0-9]{3}\) : \([0-9]+\) : \[wt\] -> \[VERSION\] 1\.01 - " "$log"'
check "the shut-down ran" 'grep -qF "[wt] -> [STATIC SHUTDOWN] End" "$log"'

bb_run "$bin" "$bin/WENDREL.EXE" -width 99999999 -height 2147483647 -width 0 -height 600x -width 4294967296
echo "$out"
check "exit code 0 with bad sizes (got $rc)" '[ "$rc" -eq 0 ]'
for refused in 'width "99999999"' 'height "2147483647"' 'width "0"' 'height "600x"' 'width "4294967296"'; do
  option=${refused%% *}
  stays=1024
  [ "$option" = height ] && stays=768
  check "size refused, naming the option and its range: $refused" \
    'has_line "\$\$ warning: [main] -$refused refused: a whole number from 1 to 4096 is expected; the $option stays $stays"'
done
check "the default size stays" \
  'has_line "change resolution to window 1024x768... "'
check "the device works at the default size" 'has_line "create 3D device... OK"'

# The device makes no back buffer with a side beyond 4096: larger sizes are
# refused like any bad size, and the largest it makes starts.
bb_run "$bin" "$bin/WENDREL.EXE" -width 8000 -height 4097
check "exit code 0 with sizes beyond the device (got $rc)" '[ "$rc" -eq 0 ]'
check "width beyond the device refused" \
  'has_line "\$\$ warning: [main] -width \"8000\" refused: a whole number from 1 to 4096 is expected; the width stays 1024"'
check "height beyond the device refused" \
  'has_line "\$\$ warning: [main] -height \"4097\" refused: a whole number from 1 to 4096 is expected; the height stays 768"'
check "the device starts at the default size" 'has_line "create 3D device... OK"'
bb_run "$bin" "$bin/WENDREL.EXE" -width 4096 -height 4096
check "the largest size starts (got $rc)" '[ "$rc" -eq 0 ] && has_line "change resolution to window 4096x4096... "'
bb_run "$bin" "$bin/WENDREL.EXE" -situation '..\Data\Nowhere.zip'
check "a situation that cannot be opened ends the program with code 2 (got $rc)" '[ "$rc" -eq 2 ]'
check "and is said on standard output" \
  'has_line "The situation \"..\\Data\\Nowhere.zip\" cannot be opened: the program ends."'

# The game face starts at the option file's resolution, unless the command
# line gives a size; a resolution it does not offer, or a file of bad
# letters and sizes, leaves 800 x 600 and is said.
options=$stage/Data/Config/GraphicOption.ini
sed -i 's/^ResolutionX=.*/ResolutionX=1600/; s/^ResolutionY=.*/ResolutionY=1200/' "$options"
bb_run "$bin" "$bin/WENDRELGAME.EXE"
check "the game starts at the option file's resolution (got $rc)" \
  '[ "$rc" -eq 0 ] && has_line "change resolution to fullscreen 1600x1200... "'
bb_run "$bin" "$bin/WENDRELGAME.EXE" -width 800
check "a size on the command line wins" 'has_line "change resolution to fullscreen 800x768... "'
printf '[SETTINGS]\nGeometry=zz\nShadow=\nResolutionX=12x\nResolutionY=99999999999\n[GFX]\nGFXQUALITY=?\n' >"$options"
bb_run "$bin" "$bin/WENDRELGAME.EXE"
check "a bad option file: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "its resolution is said" 'printf "%s\n" "$out" | grep -q "\[gmoOptionsScreen\] the resolution .* is not offered"'
check "and 800 x 600 is used" 'has_line "change resolution to fullscreen 800x600... "'
bb_finish
