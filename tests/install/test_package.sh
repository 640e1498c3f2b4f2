#!/usr/bin/env bash
# Builds the Debian package, checks its control fields, its manual page and
# lintian's verdict, extracts it and runs the program it holds.
#   test_package.sh <build folder>
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack --config CPackConfig.cmake -B "$work" >/dev/null)
package=$(ls "$work"/tandrel_*.deb)
# The version is the one the build read from the program's version resource.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$package" Package)" = tandrel ] || { echo "not the tandrel package"; exit 1; }
[ "$(dpkg-deb -f "$package" Version)" = "$version" ] || { echo "package version is not $version"; exit 1; }
dpkg-deb -f "$package" Depends | grep -q "libqt6widgets6" || { echo "no dependency on Qt Widgets"; exit 1; }
# The long description: lines of text, none begun by a list separator.
description=$(dpkg-deb -f "$package" Description)
if [ "$(printf '%s\n' "$description" | wc -l)" -lt 2 ] || printf '%s\n' "$description" | tail -n +2 | grep -q '^ *;'; then
    echo "malformed description:"; printf '%s\n' "$description"; exit 1
fi
dpkg-deb -x "$package" "$work/root"
zcat "$work/root/usr/share/man/man1/Tandrel.1.gz" | head -n 1 | grep -qF "\"Tandrel $version\"" ||
    { echo "the manual page is not of version $version"; exit 1; }
# Every error and warning is either mended or overridden with its reason.
if ! findings=$(lintian --fail-on error,warning "$package" 2>&1); then
    echo "lintian:"; printf '%s\n' "$findings"; exit 1
fi
"$here/run_installed.sh" "$work/root/usr/bin/Tandrel"
