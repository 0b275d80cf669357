#!/usr/bin/env bash
# A long run, not part of CI: a simulated Ixo meter at 20 times its rate on a
# pseudo-terminal, recorded by `vantrel-cli acquire --rotate` for
# SOAK_SECONDS (default 600), a new file every SOAK_ROTATE seconds (default
# 60). Then:
#   - the files are named OUTPUT_YYYYMMDDTHHMMSSZ on multiples of SOAK_ROTATE;
#   - each data file processes alone;
#   - each data file's records equal the replay of its raw capture, and the
#     files in order hold every record the recorder counted, once;
#   - the recorder's memory grew by less than 100 bytes a record from its
#     30th second to its end.
# Usage: scripts/soak.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${SOAK_SECONDS:-600}
rate=${SOAK_RATE:-80}
rotate=${SOAK_ROTATE:-60}
out=${1:-$(mktemp -d /tmp/vantrel-soak.XXXXXX)}
mkdir -p "$out"
build=build-soak

bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target vantrel-cli
cli="$build/src/vantrel-cli"
device=examples/ixo_86.dev

"$cli" simulate --device "$device" --pty --rate "$rate" --records 100000000 >"$out/simulate.out" 2>"$out/simulate.err" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -s "$out/simulate.out" ] && break
  sleep 0.1
done
pty=$(head -n 1 "$out/simulate.out")

started=$(date +%s)
"$cli" acquire --device "$device" --port "$pty" -o "$out/D.dat" --raw "$out/R.bin" --rotate "$rotate" \
  --duration "$seconds" >"$out/acquire.log" 2>"$out/acquire.err" &
acq=$!

# Resident memory and records recorded, every 5 seconds.
printf 'seconds\trss_kib\trecords\n' >"$out/memory.tsv"
while kill -0 "$acq" 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$acq/status" 2>/dev/null || true)
  records=$(tail -n 1 "$out/acquire.log" 2>/dev/null | awk '$1 == "records:" {print $2}')
  [ -n "$rss" ] && [ -n "$records" ] && printf '%s\t%s\t%s\n' "$(($(date +%s) - started))" "$rss" "$records" >>"$out/memory.tsv"
  sleep 5
done
status=0
wait "$acq" || status=$?
kill "$sim" 2>/dev/null || true
echo "acquire exit status: $status"
tail -n 1 "$out/acquire.log"
[ "$status" -eq 0 ] || { cat "$out/acquire.err" >&2; exit 1; }

failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# Names on the rotation's instants, a raw capture beside every data file.
mapfile -t data < <(find "$out" -maxdepth 1 -name 'D_*Z.dat' | sort)
[ "${#data[@]}" -ge 2 ] || fail "fewer than two data files: ${data[*]:-none}"
total=0
for d in "${data[@]}"; do
  stamp=$(basename "$d" .dat)
  stamp=${stamp#D_}
  [[ $stamp =~ ^[0-9]{8}T[0-9]{6}Z$ ]] || fail "$d: not named D_YYYYMMDDTHHMMSSZ.dat"
  epoch=$(date -u -d "${stamp:0:4}-${stamp:4:2}-${stamp:6:2} ${stamp:9:2}:${stamp:11:2}:${stamp:13:2}" +%s)
  [ $((epoch % rotate)) -eq 0 ] || fail "$d: does not start on a multiple of $rotate s"
  raw="$out/R_$stamp.bin"
  [ -f "$raw" ] || fail "$d: no raw capture $raw beside it"

  "$cli" process "$d" -o "$out/P_$stamp.dat" >/dev/null || fail "$d: does not process alone"
  "$cli" replay "$raw" --device "$device" -o "$out/replay_$stamp.dat" >/dev/null || fail "$raw: does not replay"
  # The records, without the clock time column a replay cannot know.
  records() {
    awk -F '\t' -v OFS='\t' 'last { NF = last; print } /^Time\(ms\)/ { for (i = 1; i <= NF; i++) if ($i == "Pres") last = i }' "$1"
  }
  cmp -s <(records "$d") <(records "$out/replay_$stamp.dat") || fail "$d: records differ from the replay of $raw"
  total=$((total + $(records "$d" | wc -l)))
done
recorded=$(tail -n 1 "$out/acquire.log" | awk '{print $2}')
echo "data files: ${#data[@]}, records in them: $total, records the recorder counted: $recorded"
[ "$total" -eq "$recorded" ] || fail "the files hold $total records, the recorder counted $recorded"

# Memory: from the first sample at 30 s or later to the last.
read -r first_s first_rss first_records < <(awk -F '\t' 'NR > 1 && $1 >= 30 { print $1, $2, $3; exit }' "$out/memory.tsv")
read -r last_s last_rss last_records < <(tail -n 1 "$out/memory.tsv" | tr '\t' ' ')
grown=$(((last_rss - first_rss) * 1024))
between=$((last_records - first_records))
echo "memory: ${first_rss} KiB at ${first_s} s (${first_records} records), ${last_rss} KiB at ${last_s} s (${last_records} records)"
if [ "$between" -gt 0 ]; then
  echo "growth: $((grown / between)) bytes a record"
  [ "$grown" -lt $((100 * between)) ] || fail "memory grew by $grown bytes over $between records"
else
  fail "no records between the memory samples"
fi
echo "files in $out"
exit "$failed"
