# A string table: a few texts added (one under a chosen ID), listed, one
# read back, one removed, and the pair of files it lives in.
set -euo pipefail
vantstr="$VANT_DEMO_BIN/vantstr"
work="$VANT_DEMO_WORK/vantstr"
rm -rf "$work"; mkdir -p "$work"
cd "$work"

echo "-- vantstr add texts ..."
"$vantstr" add texts "Welcome, traveller."
"$vantstr" add texts "The gate opens at dawn."
"$vantstr" add texts "Quest complete!" --id 50000
"$vantstr" add texts "You cannot carry more."
echo "-- vantstr list texts"
"$vantstr" list texts
echo "-- vantstr get texts 50000"
"$vantstr" get texts 50000
echo "-- vantstr rm texts 10001"
"$vantstr" rm texts 10001
"$vantstr" list texts
echo "-- the files"
ls -l texts.shf texts.sdf | awk '{print $5, $9}'
