#!/usr/bin/env bash
# Installs the official SARIF validator (the npm package @microsoft/sarif-multitool)
# into .tools/node of this repository, where the test suite looks for it.
# Quick when the pinned version is already there. Needs npm (scripts/install-deps.sh
# installs Debian's when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."

version=5.7.0
prefix=.tools/node
package="$prefix/node_modules/@microsoft/sarif-multitool"

installed_version() {
  node -p "require(process.argv[1]).version" "$PWD/$package/package.json" 2>/dev/null || true
}

if [[ "$(installed_version)" != "$version" ]]; then
  echo "installing @microsoft/sarif-multitool@$version into $prefix" >&2
  mkdir -p "$prefix"
  npm install --prefix "$prefix" --no-audit --no-fund --loglevel=error \
    "@microsoft/sarif-multitool@$version" >/dev/null
fi

# The package resolves to the validator built for this platform; its own
# install step only marks it executable, which some npm versions skip.
validator=$(node -p "require(process.argv[1])" "$PWD/$package")
[[ -x "$validator" ]] || chmod u+x "$validator"
