#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and holds it to
# Debian's rules: lintian must report no error and no warning. Lists what the
# package installs.
# Usage: scripts/check-deb.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: scripts/check-deb.sh BUILD_DIR}
rm -f "$build"/zandrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zandrel_*.deb)
dpkg -c "$deb"
dpkg -I "$deb" control
# Root runs lintian in CI's containers; lintian only warns about that.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "check-deb: $deb passes lintian"
