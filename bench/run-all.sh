#!/usr/bin/env bash
# Every benchmark on one benchmark repository, and a table of ratios:
# `zandrel check --format json` with one thread and with the default threads
# against the one-core floor (walking the tree and reading the same files on
# one thread), and against `rg -uuu` searching the tag pattern with its own
# default threads; then the tree scan, the 100,000-requirement trace and
# render with time and peak memory against the document size, and the
# manifest load. Targets: check --jobs 1 at most 1.2x the floor; check with
# the default threads at most 0.8x the floor on two cores, and faster than rg.
#
#   bench/run-all.sh [CORPUS_DIR] [--scale N]
#
# Builds a Release tree in build-release and the corpus (about 250 MB of real
# source per scale step, from bench/make-corpus.py) when missing; needs
# hyperfine and ripgrep (scripts/install-deps.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-corpus}
scale=1
if [[ "${2:-}" == "--scale" ]]; then scale=${3:?--scale needs a number}; fi
for tool in hyperfine rg python3; do
  command -v "$tool" >/dev/null || { echo "run-all.sh: $tool is missing; run scripts/install-deps.sh --bench" >&2; exit 2; }
done
# Warnings are not errors here: some compilers warn only at -O3, falsely.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF \
  -DZANDREL_WERROR=OFF >/dev/null
cmake --build build-release --target zandrel read_floor scan_bench trace_bench manifest_bench
[[ -f "$corpus/zandrel.toml" ]] || python3 bench/make-corpus.py "$corpus" --scale "$scale"

bin=build-release
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
hyperfine --warmup 1 --runs 7 --ignore-failure --export-json "$results/check.json" \
  -n floor "$bin/read_floor $corpus" \
  -n "check --jobs 1" "$bin/zandrel check --root $corpus --format json --jobs 1" \
  -n "check (default jobs)" "$bin/zandrel check --root $corpus --format json" \
  -n "rg -uuu" "rg -uuu '\\[[a-z][a-z0-9_-]*->' $corpus"

# Peak memory of each, from one more run apiece.
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n1; }
peaks=$(printf '%s\n' \
  "$(peak "$bin/read_floor" "$corpus")" \
  "$(peak "$bin/zandrel" check --root "$corpus" --format json --jobs 1)" \
  "$(peak "$bin/zandrel" check --root "$corpus" --format json)" \
  "$(peak rg -uuu '\[[a-z][a-z0-9_-]*->' "$corpus")")

python3 - "$results/check.json" "$peaks" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
peaks = sys.argv[2].split()
floor = runs[0]["median"]
rg = runs[3]["median"]
print()
print(f"{'command':<24}{'median s':>10}{'x floor':>10}{'x rg':>8}{'peak MiB':>10}")
for run, peak in zip(runs, peaks):
    m = run["median"]
    print(f"{run['command']:<24}{m:>10.3f}{m / floor:>10.2f}{m / rg:>8.2f}{int(peak) / 1024:>10.1f}")
print("targets: check --jobs 1 <= 1.2 x floor; default jobs <= 0.8 x floor (2 cores) and < 1 x rg")
PY

echo
echo "== tree scan (scan_bench) =="
"$bin/scan_bench" "$corpus"
echo
echo "== 100,000 requirements, 1,000,000 tags: trace and render (trace_bench) =="
"$bin/trace_bench"
echo
echo "== manifest load (manifest_bench) =="
"$bin/manifest_bench"
