#!/bin/sh
# The loading report: after start-up the editor writes "RasterLoading.txt"
# beside itself with one line per controller in creation order (the general
# controller's line times its modules' start-up), the post-ignite last,
# shares that add up to 100 and the total. It runs on a copy of the tree.
#   wendrel_rasters.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"

tree=$(mktemp -d)
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"
# The report times real work: the machine's clocks, not the fixed step.
BB_STEP_MS= bb_run "$tree/bin" ./WENDREL.EXE
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
report="$tree/bin/RasterLoading.txt"
check "the report is written" '[ -f "$report" ]'
check "one line per controller in order, the post-ignite last, then the total" 'python3 - "$report" <<PY
import re, sys
lines = open(sys.argv[1]).read().split("\n")
want = ["genGeneralController", "entController", "ovwOverlayWidgetController", "tcTerrainController",
        "secSectorController", "envEnvironmentController", "gmoGameModeController", "proPrototypeController",
        "uniUnitController", "simSimulationController", "disDisasterController",
        "wdWorldInstanceBase::m_vPostIgnite"]
rows = [re.fullmatch(r"(\S+) : ([0-9.]+) ms ([0-9.]+)%", l) for l in lines[:len(want)]]
if not all(rows) or [r.group(1) for r in rows] != want:
    sys.exit("rows: %r" % lines)
if abs(sum(float(r.group(3)) for r in rows) - 100.0) > 0.1:
    sys.exit("shares do not add up to 100")
total = re.fullmatch(r"Total: ([0-9.]+) ms ([0-9.]+) s", lines[len(want) + 1])
if lines[len(want)] != "" or not total:
    sys.exit("no total: %r" % lines[len(want):])
if abs(float(total.group(1)) - sum(float(r.group(2)) for r in rows)) > 0.01:
    sys.exit("the total is not the sum")
PY'
rm -rf "$tree"
bb_finish
