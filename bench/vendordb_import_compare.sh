#!/usr/bin/env bash
# Applying the shipped sample vendors and products into an empty database, side by side with the
# sqlite3 shell's .import of the same rows into the same schema, round by round in one run.
# Target: the update step takes at most 1.5 times as long as .import (medians).
#
#   bench/vendordb_import_compare.sh [build-dir] [rounds]
#
# The build directory needs -DVENDLINK_BUILD_BENCH=ON (and the sample data, from pci.ids and
# usb.ids). The .import time is the shell's run less the run of an empty statement on the same
# file, so that starting the shell does not count against it.
set -euo pipefail
build=${1:-build}
rounds=${2:-9}
bench=$build/bench/vendordb_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same rows and the same schema: those of a database the update step filled.
"$bench" --export-db="$work/ref"
sqlite3 "$work/ref/VENDORS.DB" .schema >"$work/schema.sql"
for table in vendors products; do
  sqlite3 -csv "$work/ref/VENDORS.DB" "SELECT * FROM $table" >"$work/$table.csv"
done
rows=$(cat "$work/vendors.csv" "$work/products.csv" | wc -l)

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

imports=() applies=()
for ((i = 0; i < rounds; i++)); do
  rm -f "$work/import.db"
  sqlite3 "$work/import.db" <"$work/schema.sql"
  t0=$(now)
  sqlite3 "$work/import.db" "SELECT 1" >/dev/null
  t1=$(now)
  sqlite3 "$work/import.db" ".import --csv $work/vendors.csv vendors" \
    ".import --csv $work/products.csv products"
  t2=$(now)
  imports+=("$(((t2 - t1) - (t1 - t0)))")
  # real_time of the manual-time benchmark, in milliseconds, as nanoseconds.
  ms=$("$bench" --benchmark_filter=BM_ApplySampleVendorsAndProducts --benchmark_format=csv \
    2>/dev/null | awk -F, '/BM_ApplySample/ { print $3 }')
  applies+=("$(awk -v ms="$ms" 'BEGIN { printf "%d", ms * 1e6 }')")
done

imported=$(sqlite3 "$work/import.db" \
  'SELECT (SELECT count(*) FROM vendors) + (SELECT count(*) FROM products)')
if [ "$imported" != "$rows" ]; then
  echo ".import took $imported of $rows rows: not a fair comparison" >&2
  exit 1
fi
import_ms=$(printf '%s\n' "${imports[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }')
apply_ms=$(printf '%s\n' "${applies[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }')
ratio=$(awk -v a="$apply_ms" -v b="$import_ms" 'BEGIN { printf "%.2f", a / b }')
echo "rows: $rows (vendors and products), rounds: $rounds"
echo "sqlite3 .import:           $import_ms ms (median)"
echo "update step (CheckForUpdates): $apply_ms ms (median)"
echo "ratio: $ratio (target: at most 1.5)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }'
