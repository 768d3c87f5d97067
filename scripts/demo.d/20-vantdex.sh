# The packer over the sample resources: a new library, the folder added,
# listed, packed and verified, unpacked into a second library whose every
# item is compared byte for byte with the first, summed and checked against
# the sums, updated after a change, and the ID header written.
set -euo pipefail
vantdex="$VANT_DEMO_BIN/vantdex"
work="$VANT_DEMO_WORK/vantdex"
rm -rf "$work"; mkdir -p "$work"
cd "$work"

echo "-- vantdex new game.lib"
"$vantdex" new game.lib
echo "-- vantdex add game.lib examples/resources"
"$vantdex" add game.lib "$VANT_EXAMPLES/resources"
echo "-- vantdex list game.lib"
"$vantdex" list game.lib
echo "-- vantdex pack game.lib game.pak"
"$vantdex" pack game.lib game.pak
echo "-- vantdex verify game.pak"
"$vantdex" verify game.pak
echo "-- vantdex unpack game.pak copy.lib"
"$vantdex" unpack game.pak copy.lib
"$vantdex" verify copy.lib

echo "-- every item of copy.lib against game.lib"
ids=$("$vantdex" list game.lib --json | sed -n 's/.*"id": \([0-9]*\),.*/\1/p')
count=0
for id in $ids; do
  if ! cmp -s <("$vantdex" cat game.lib "$id") <("$vantdex" cat copy.lib "$id"); then
    echo "item $id differs" >&2
    exit 1
  fi
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "no items compared" >&2; exit 1; }
echo "$count items, all identical"

echo "-- vantdex sum game.pak > game.md5; vantdex verify copy.lib --sums game.md5"
"$vantdex" sum game.pak > game.md5
head -3 game.md5
"$vantdex" verify copy.lib --sums game.md5

echo "-- vantdex update game.lib assets (one file changed, one new)"
cp -R "$VANT_EXAMPLES/resources" assets
first=$(ls assets | head -1)
printf 'changed\n' >> "assets/$first"
printf 'new\n' > assets/new-item.txt
"$vantdex" update game.lib assets
echo "-- vantdex pack game.lib game.pak (again: only when something changed)"
"$vantdex" --yes pack game.lib game.pak
"$vantdex" pack game.lib game.pak
if "$vantdex" verify game.pak --sums game.md5 > /dev/null 2>&1; then
  echo "the old sums should no longer match" >&2
  exit 1
fi
echo "the old sums name the changed item:"
"$vantdex" verify game.pak --sums game.md5 2> /dev/null | head -3 || true

echo "-- vantdex header game.lib game.lib.h"
"$vantdex" header game.lib game.lib.h
tr -d '\r' < game.lib.h
echo
