# The profiler: a synthetic game loop profiled and saved, its summary, one
# node's frames, and a chart of the busiest nodes.
set -euo pipefail
prof="$VANT_DEMO_BIN/vantprof"
work="$VANT_DEMO_WORK/vantprof"
mkdir -p "$work"
"$prof" demo "$work/demo.pfl"
"$prof" summary "$work/demo.pfl"
echo "-- frames of Frame/Render (last lines)"
"$prof" frames "$work/demo.pfl" Frame/Render | tail -n 4
"$prof" chart "$work/demo.pfl" "$work/demo.svg" --nodes 6
