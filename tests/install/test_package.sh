#!/usr/bin/env bash
# Builds the Debian package, extracts it and runs the program it holds.
#   test_package.sh <build folder>
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack --config CPackConfig.cmake -B "$work" >/dev/null)
package=$(ls "$work"/tandrel_*.deb)
dpkg-deb --info "$package" | grep -q "Package: tandrel"
dpkg-deb --info "$package" | grep -q "Version: 1.0.0.0"
dpkg-deb --info "$package" | grep -q "Depends:.*libqt6widgets6"
dpkg-deb -x "$package" "$work/root"
"$here/run_installed.sh" "$work/root/usr/bin/Tandrel"
