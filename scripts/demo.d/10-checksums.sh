# CRC-32 of the sample files, and the dated log the example wrote.
set -euo pipefail
logdir="$VANT_DEMO_WORK/log/"
mkdir -p "$logdir"
find "$VANT_EXAMPLES" -type f | LC_ALL=C sort | xargs "$VANT_DEMO_BIN/example_checksums" "$logdir"
for f in "$logdir"*.log; do
  echo "-- $(basename "$f")"
  cat "$f"
done
