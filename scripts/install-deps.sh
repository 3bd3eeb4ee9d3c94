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
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(ripgrep hyperfine)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm installs the SARIF validator the tests run; Debian's serves when there is none.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "installing: ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$(dirname "$0")/install-sarif-validator.sh"
