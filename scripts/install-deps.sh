#!/usr/bin/env bash
# Installs what building and running zandrel needs (Debian packages); with
# --test, also what the test suite and CI need (GoogleTest, clang, Chromium,
# Node and the npm packages the tests run, in the git-ignored .tools/node);
# with --bench, the tools and libraries the benchmarks compare against.
# Quick when everything is present: apt-get update runs only when a package is missing.
# Usage: scripts/install-deps.sh [--test] [--bench]
set -euo pipefail

with_tests=false
with_bench=false
for arg in "$@"; do
  case "$arg" in
    --test) with_tests=true ;;
    --bench) with_bench=true ;;
    *) echo "usage: scripts/install-deps.sh [--test] [--bench]" >&2; exit 2 ;;
  esac
done

packages=(
  g++ cmake ninja-build
  libtomlplusplus-dev nlohmann-json3-dev libcli11-dev libicu-dev
  libexpat1-dev  # the reader of test result files
  libssl-dev     # SHA-256 (libcrypto) for requirement fingerprints
  git  # git_tracked_only, the HTML report's revision and zandrel diff run it
)
if $with_tests; then
  packages+=(
    libgtest-dev python3
    clang libclang-rt-14-dev  # CI's clang, sanitizer and fuzz builds
    clang-format              # CI checks the tree's formatting (Debian 12: version 14)
    strace                    # a test watches the order of the command's system calls
    python3-pytest            # a test reads the result file real pytest writes
    chromium                  # the HTML report's browser test
    lintian                   # CI holds the Debian package to Debian's rules
  )
  # Node and npm for the browser and Markdown renderer tests, unless a Node is
  # already on the PATH.
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi
if $with_bench; then
  packages+=(ripgrep hyperfine
    libpugixml-dev)  # test_results_bench holds the reader's expat against it
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "installing: ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages for the tests, in a git-ignored folder of the repository
# (no package.json of ours; npm keeps its own in the folder).
node_dir="$(cd "$(dirname "$0")/.." && pwd)/.tools/node"
npm_package() {  # name version
  local installed="$node_dir/node_modules/$1/package.json"
  if [[ -f "$installed" ]] && grep -q "\"version\": \"$2\"" "$installed"; then return; fi
  echo "installing npm package $1@$2 into .tools/node" >&2
  npm install --prefix "$node_dir" --no-audit --no-fund --loglevel=error "$1@$2" >/dev/null
}
if $with_tests; then
  npm_package playwright-core 1.61.1
  npm_package markdown-it 15.0.3  # the Markdown summary's renderer test
  "$(dirname "$0")/install-sarif-validator.sh"
fi
