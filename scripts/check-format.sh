#!/usr/bin/env bash
# Checks that every C++ file of the tree is as clang-format 14 (Debian 12's)
# formats it with the repository's .clang-format; with --fix, formats them.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

tool=clang-format-14
command -v "$tool" >/dev/null || tool=clang-format
version=$("$tool" --version)
if [[ "$version" != *"version 14."* ]]; then
  echo "check-format: clang-format 14 is needed (found: $version)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- '*.cc' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
  "$tool" -i "${files[@]}"
  exit 0
fi
if ! "$tool" --dry-run --Werror "${files[@]}"; then
  echo "check-format: the files above are not formatted; run scripts/check-format.sh --fix" >&2
  exit 1
fi
