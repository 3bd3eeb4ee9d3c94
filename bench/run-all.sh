#!/usr/bin/env bash
# Every benchmark, and tables of ratios.
#
#   bench/run-all.sh [WORKDIR] [--quick]
#
# 1. The tree scan on the benchmark repository (about 250 MB of real source,
#    from bench/make-corpus.py) at 1/4, 1/2 and the full size: `zandrel check
#    --format json` with one thread and with the default threads against the
#    one-core floor (walking the tree and reading the same files on one
#    thread, bench/read_floor.cc) and against `rg -uuu` searching the tag
#    pattern with its own default threads.
# 2. End to end on a large synthetic repository (bench/make-large-repo.py:
#    100,000 requirements and 1,000,000 tags at full size) at 1/4, 1/2 and
#    the full size: `zandrel check --format json` with the default threads,
#    its time and its peak memory against the size of the document.
# 3. The library's own benchmarks: the tree scan, the trace and render in
#    memory, the manifest load, the baseline read (valid reports of 25, 50
#    and 100 MiB against reading their bytes alone, and 50 MiB of "["), and
#    the test result reader (100,000 cases, expat against pugixml, and
#    against walking and reading the full corpus).
#
# Targets: check --jobs 1 at most 1.2x the floor; with the default threads
# at most 0.8x the floor on two cores and faster than rg; the full large
# repository in at most 1.5 s with a peak of at most 2x the document.
#
# The repositories are made in WORKDIR (default bench-data, about 2 GB) when
# missing; --quick runs the full sizes only. Builds a Release tree in
# build-release. Needs hyperfine, ripgrep and pugixml (scripts/install-deps.sh
# --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
work=bench-data
quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    -*) echo "run-all.sh: unknown option $arg" >&2; exit 2 ;;
    *) work=$arg ;;
  esac
done
for tool in hyperfine rg python3; do
  command -v "$tool" >/dev/null || { echo "run-all.sh: $tool is missing; run scripts/install-deps.sh --bench" >&2; exit 2; }
done
# Warnings are not errors here: some compilers warn only at -O3, falsely.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF \
  -DZANDREL_WERROR=OFF >/dev/null
cmake --build build-release --target zandrel read_floor scan_bench trace_bench manifest_bench \
  baseline_bench test_results_bench
bin=$PWD/build-release
mkdir -p "$work"
parts=(4 2 1)
[[ $quick == 1 ]] && parts=(1)
for part in "${parts[@]}"; do
  [[ -f "$work/corpus-$part/zandrel.toml" ]] ||
    python3 bench/make-corpus.py "$work/corpus-$part" --part "$part"
  [[ -f "$work/large-$part/zandrel.toml" ]] ||
    python3 bench/make-large-repo.py "$work/large-$part" --divisor "$part"
done

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
# Peak resident memory of one run, in KiB, whatever its exit status (check
# exits 1 on these repositories: they have findings).
peak() { { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null || true; } | tail -n1; }

echo
echo "== 1. tree scan: check --format json against the one-core floor and rg =="
printf '%-6s %-22s %10s %9s %7s %10s\n' size command "median s" "x floor" "x rg" "peak MiB"
for part in "${parts[@]}"; do
  corpus=$work/corpus-$part
  hyperfine -N --warmup 2 --runs 10 --ignore-failure --export-json "$results/scan-$part.json" \
    -n floor "$bin/read_floor $corpus" \
    -n "check --jobs 1" "$bin/zandrel check --root $corpus --format json --jobs 1" \
    -n "check (default jobs)" "$bin/zandrel check --root $corpus --format json" \
    -n "rg -uuu" "rg -uuu '\\[[a-z][a-z0-9_-]*->' $corpus" >/dev/null 2>&1
  peaks="$(peak "$bin/read_floor" "$corpus") \
$(peak "$bin/zandrel" check --root "$corpus" --format json --jobs 1) \
$(peak "$bin/zandrel" check --root "$corpus" --format json) \
$(peak rg -uuu '\[[a-z][a-z0-9_-]*->' "$corpus")"
  python3 - "$results/scan-$part.json" "1/$part" $peaks <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
size, peaks = sys.argv[2].replace("1/1", "full"), sys.argv[3:]
floor, rg = runs[0]["median"], runs[3]["median"]
for run, peak in zip(runs, peaks):
    m = run["median"]
    print(f"{size:<6} {run['command']:<22} {m:>10.3f} {m / floor:>9.2f} {m / rg:>7.2f} {int(peak) / 1024:>10.1f}")
PY
done
echo "targets: check --jobs 1 <= 1.2 x floor; default jobs <= 0.8 x floor (2 cores) and < 1 x rg"

echo
echo "== 2. end to end: check --format json on 100,000 requirements and 1,000,000 tags =="
printf '%-6s %13s %10s %10s %12s\n' size "requirements" "median s" "peak MiB" "peak / doc"
for part in "${parts[@]}"; do
  large=$work/large-$part
  hyperfine -N --warmup 1 --runs 5 --ignore-failure --export-json "$results/large-$part.json" \
    "$bin/zandrel check --root $large --format json" >/dev/null 2>&1
  doc=$("$bin/zandrel" check --root "$large" --format json | wc -c) || true
  top=$(peak "$bin/zandrel" check --root "$large" --format json)
  python3 - "$results/large-$part.json" "1/$part" "$((100000 / part))" "$doc" "$top" <<'PY'
import json, sys
median = json.load(open(sys.argv[1]))["results"][0]["median"]
size, reqs, doc, peak = sys.argv[2].replace("1/1", "full"), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]) * 1024
print(f"{size:<6} {reqs:>13,} {median:>10.3f} {peak / 2**20:>10.1f} {peak / doc:>12.2f}")
PY
done
echo "targets: full size <= 1.5 s, peak <= 2 x the document"

echo
echo "== 3a. tree scan in the library (scan_bench) =="
"$bin/scan_bench" "$work/corpus-1"
echo
echo "== 3b. trace and render in memory, 100,000 requirements (trace_bench) =="
"$bin/trace_bench"
echo
echo "== 3c. manifest load (manifest_bench) =="
"$bin/manifest_bench"
echo
echo "== 3d. baseline read (baseline_bench) =="
"$bin/baseline_bench" "$work"
echo "targets: time linear in the size; memory <= 3 x the file; the brackets refused at once"

echo
echo "== 3e. test result files: 100,000 cases (test_results_bench) =="
"$bin/test_results_bench" "$work" "$work/corpus-1"
