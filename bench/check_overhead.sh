#!/usr/bin/env bash
# What `zandrel check --format json` costs beyond the scan alone, end to end
# on a benchmark repository. Target: at most 10% more.
#
#   bench/check_overhead.sh [CORPUS_DIR]
#
# Builds a Release tree in build-release and the corpus (about 250 MB of real
# source) when missing; needs hyperfine (scripts/install-deps.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-corpus}
scripts/install-deps.sh --bench
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF >/dev/null
cmake --build build-release --target zandrel scan_only
[[ -f "$corpus/zandrel.toml" ]] || python3 bench/make-corpus.py "$corpus"
hyperfine --warmup 1 --runs 7 --ignore-failure \
  "build-release/scan_only $corpus" \
  "build-release/zandrel check --root $corpus --format json"
