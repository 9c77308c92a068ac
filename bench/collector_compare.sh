#!/usr/bin/env bash
# The collector's Default and Advanced collections on this machine, side by side with
# `lshw -short` and `hwinfo --short`, round by round in one run, and the size of the files it
# writes. Targets: a Default collection within the time of lshw -short, an Advanced one within
# twice that (medians); a Default DiagnosticFile under 64 KB.
#
#   bench/collector_compare.sh [build-dir] [rounds]
#
# lshw and hwinfo are installed here when they are missing (Debian packages; root or sudo), for
# this comparison only: Vendlink itself needs neither. All four run as the same user, without a
# display.
set -euo pipefail
build=${1:-build}
rounds=${2:-9}
collector=$build/share/main/WQXDATA.EXE
[ -x "$collector" ] || { echo "no collector at $collector (build first)" >&2; exit 2; }

missing=()
command -v lshw >/dev/null 2>&1 || missing+=(lshw)
command -v hwinfo >/dev/null 2>&1 || missing+=(hwinfo)
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/win" "$work/data"
unset DISPLAY WAYLAND_DISPLAY
settings() {  # level exclusion
  printf '[Collect]\nDescription=Benchmark\nLevel=%s\nExclusion=/E:%s\nData=%s\nFileName=VENDLINK.QX_\nParent=VENDLINK\nMethod=2\n' \
    "$1" "$2" "$work/data" >"$work/win/WQXDATA.INI"
}
default_areas='M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL'
advanced_areas='M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L='

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }

declare -a t_default t_advanced t_lshw t_hwinfo
for ((i = 0; i < rounds; i++)); do
  settings 1 "$default_areas"
  t0=$(now); "$collector" "/P:$work/win/VENDLINK" --no-window 2>/dev/null; t1=$(now)
  t_default+=("$((t1 - t0))")
  default_size=$(stat -c %s "$work/data/VENDLINK.QX_")
  settings 2 "$advanced_areas"
  t0=$(now); "$collector" "/P:$work/win/VENDLINK" --no-window 2>/dev/null; t1=$(now)
  t_advanced+=("$((t1 - t0))")
  advanced_size=$(stat -c %s "$work/data/VENDLINK.QX_")
  t0=$(now); lshw -short >/dev/null 2>&1; t1=$(now)
  t_lshw+=("$((t1 - t0))")
  t0=$(now); hwinfo --short >/dev/null 2>&1; t1=$(now)
  t_hwinfo+=("$((t1 - t0))")
done

d=$(printf '%s\n' "${t_default[@]}" | median)
a=$(printf '%s\n' "${t_advanced[@]}" | median)
l=$(printf '%s\n' "${t_lshw[@]}" | median)
h=$(printf '%s\n' "${t_hwinfo[@]}" | median)
echo "medians of $rounds rounds (ms), as user $(id -un):"
printf '  %-32s %8s\n' "WQXDATA Default collection" "$(ms "$d")" \
  "WQXDATA Advanced collection" "$(ms "$a")" "lshw -short" "$(ms "$l")" "hwinfo --short" "$(ms "$h")"
echo "DiagnosticFile: Default $default_size bytes, Advanced $advanced_size bytes"
awk -v d="$d" -v a="$a" -v l="$l" -v s="$default_size" 'BEGIN {
  printf "Default within lshw -short: %s (%.2f of it)\n", d <= l ? "yes" : "NO", d / l
  printf "Advanced within twice lshw -short: %s (%.2f of it)\n", a <= 2 * l ? "yes" : "NO", a / l
  printf "Default file under 64 KB: %s\n", s < 65536 ? "yes" : "NO"
  exit (d <= l && a <= 2 * l && s < 65536) ? 0 : 1
}'
