#!/usr/bin/env bash
# Installs zandrel into a temporary prefix, once with the static library and
# once with the shared one, and uses each install the way another project
# would: builds examples/consumer with find_package and runs it on
# examples/demo, and compiles examples/consumer/render_report.cc with
# `pkg-config --cflags --libs zandrel` and runs that too. Also checks that
# only the public headers are installed.
#
# usage: scripts/check-install.sh [WORK_DIR]   (default: a new temporary dir)
# Extra arguments for the zandrel configure step may be given in
# ZANDREL_CMAKE_ARGS (e.g. "-DZANDREL_WERROR=ON").
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=${1:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)  # absolute: the consumer's build runs elsewhere
read -r -a extra_args <<<"${ZANDREL_CMAKE_ARGS:-}"

fail() {
  echo "check-install: $*" >&2
  exit 1
}

for kind in static shared; do
  echo "-- $kind library"
  shared=OFF
  [[ $kind == shared ]] && shared=ON
  build="$work/build-$kind"
  prefix="$work/prefix-$kind"
  rm -rf "$prefix"
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=$shared -DZANDREL_TESTS=OFF -DZANDREL_BENCH=OFF \
    "${extra_args[@]}" >/dev/null
  cmake --build "$build"
  cmake --install "$build" --prefix "$prefix" >/dev/null

  # What was installed: the command, the library, the public headers only.
  [[ -x "$prefix/bin/zandrel" ]] || fail "no bin/zandrel under $prefix"
  "$prefix/bin/zandrel" --version
  libdir=$(dirname "$(find "$prefix" -name zandrel.pc)")/..
  if [[ $kind == shared ]]; then
    ls "$libdir"/libzandrel.so.* >/dev/null || fail "no shared library in $libdir"
    # Only the public interface is exported: its entry points are there, an
    # internal function (the JSON renderer, the glob matcher) is not.
    symbols=$(nm -DC --defined-only "$libdir/libzandrel.so")
    for name in 'zandrel::load(' 'zandrel::build_trace(' 'zandrel::version()'; do
      grep -qF "$name" <<<"$symbols" || fail "libzandrel.so does not export $name"
    done
    for name in 'zandrel::render_json(' 'zandrel::Glob::matches'; do
      if grep -F "$name" <<<"$symbols"; then fail "libzandrel.so exports the internal $name"; fi
    done
    echo "exported symbols: $(grep -c ' zandrel::' <<<"$symbols") in namespace zandrel"
  else
    [[ -f "$libdir/libzandrel.a" ]] || fail "no static library in $libdir"
  fi
  (cd "$prefix/include" && find . -type f | sort) >"$work/headers-$kind.txt"
  (cd "$source_dir/include" && find . -type f -name '*.h' | sort; echo ./zandrel/version.h) |
    sort >"$work/expected-headers.txt"
  diff -u "$work/expected-headers.txt" "$work/headers-$kind.txt" ||
    fail "the installed headers are not the public ones"

  # find_package.
  consumer="$work/consumer-$kind"
  cmake -S examples/consumer -B "$consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$consumer" >/dev/null
  "$consumer/trace_summary" examples/demo

  # pkg-config, one file.
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  # shellcheck disable=SC2046  # the flags are words
  c++ -o "$work/render_report-$kind" examples/consumer/render_report.cc \
    $(pkg-config --cflags --libs zandrel)
  LD_LIBRARY_PATH="$libdir" "$work/render_report-$kind" examples/demo text >/dev/null
  echo "pkg-config program: ok"
  unset PKG_CONFIG_PATH
done
echo "check-install: all green ($work)"
