#!/usr/bin/env bash
# Installs the Debian packages that building and testing zandrel need, and the
# SARIF validator the tests run (scripts/install-sarif-validator.sh).
# Quick when everything is present: apt-get update runs only when a package is missing.
# Usage: scripts/install-deps.sh [--bench]   (--bench adds the tools the benchmarks compare against)
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build
  libtomlplusplus-dev nlohmann-json3-dev libcli11-dev libicu-dev libgtest-dev
  git python3
  strace  # a test watches the order of the command's system calls
  chromium  # the HTML report's browser test
)
# Node and npm for the browser test, unless a Node is already on the PATH.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(ripgrep hyperfine)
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
npm_package playwright-core 1.61.1
"$(dirname "$0")/install-sarif-validator.sh"
