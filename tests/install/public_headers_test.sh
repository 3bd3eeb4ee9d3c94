#!/usr/bin/env bash
# Compiles every public header alone, with nothing but the public include
# directories on the path, and fails when one does not compile by itself or
# reaches a third-party header (toml++, ICU, CLI11, nlohmann, GoogleTest) or
# anything of the source tree.
#
# usage: public_headers_test.sh COMPILER INCLUDE_DIR [INCLUDE_DIR...]
# The headers checked are the *.h files under the first INCLUDE_DIR.
set -euo pipefail
compiler=$1
shift
include_flags=()
for dir in "$@"; do include_flags+=(-I "$dir"); done
third_party='/(toml\+\+|unicode|CLI|nlohmann|gtest|gmock)/|/src/'

status=0
count=0
while IFS= read -r header; do
  name=${header#"$1"/}
  count=$((count + 1))
  source=$(printf '#include "%s"\n' "$name")
  if ! errors=$("$compiler" -std=c++20 -Wall -Wextra -Werror -fsyntax-only "${include_flags[@]}" \
    -x c++ - <<<"$source" 2>&1); then
    echo "$name does not compile alone:" >&2
    echo "$errors" >&2
    status=1
    continue
  fi
  deps=$("$compiler" -std=c++20 -M "${include_flags[@]}" -x c++ - <<<"$source")
  leak=$(tr ' \\' '\n\n' <<<"$deps" | grep -E "$third_party" | head -1 || true)
  if [[ -n "$leak" ]]; then
    echo "$name reaches a third-party header: $leak" >&2
    status=1
  fi
done < <(find "$1" -name '*.h' | sort)

if ((count == 0)); then
  echo "no headers under $1" >&2
  exit 1
fi
exit $status
