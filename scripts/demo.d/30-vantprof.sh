# The profiler: a synthetic game loop profiled and saved, its summary, one
# node's frames and a user data column, a chart of the busiest leaves with a
# frame budget, the run exported as a trace and as CSV, and two runs compared.
set -euo pipefail
prof="$VANT_DEMO_BIN/vantprof"
work="$VANT_DEMO_WORK/vantprof"
mkdir -p "$work"
"$prof" demo "$work/demo.pfl"
"$prof" summary "$work/demo.pfl"
echo "-- frames of Frame/Render (last lines)"
"$prof" frames "$work/demo.pfl" Frame/Render | tail -n 4
echo "-- user data 'objects' (last lines)"
"$prof" frames "$work/demo.pfl" --user objects | tail -n 3
"$prof" chart "$work/demo.pfl" "$work/demo.svg" --top 6 --budget 0.1
"$prof" export "$work/demo.pfl" --format chrome "$work/demo.trace.json"
"$prof" export "$work/demo.pfl" --format csv "$work/demo.csv"
echo "-- demo.csv (first lines)"
head -n 3 "$work/demo.csv"
echo "-- a second run compared with the first"
"$prof" demo "$work/again.pfl"
"$prof" compare "$work/demo.pfl" "$work/again.pfl"
