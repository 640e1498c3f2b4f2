#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages, checks their control fields, what each holds, the
# manual page and lintian's verdict, extracts the program's and runs it.
#   test_package.sh <build folder>
set -eu
build=$1
source "$(dirname "$0")/python_env.sh"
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
dpkg-deb -f "$package" Depends | grep -q "libcomedi0" || { echo "no dependency on comedilib, which real boards need"; exit 1; }
dpkg-deb -f "$package" Depends | grep -q "libsndfile1" || { echo "no dependency on libsndfile, which WAV files need"; exit 1; }
# The long description: lines of text, none begun by a list separator.
description=$(dpkg-deb -f "$package" Description)
if [ "$(printf '%s\n' "$description" | wc -l)" -lt 2 ] || printf '%s\n' "$description" | tail -n +2 | grep -q '^ *;'; then
    echo "malformed description:"; printf '%s\n' "$description"; exit 1
fi
dpkg-deb -x "$package" "$work/root"
zcat "$work/root/usr/share/man/man1/Tandrel.1.gz" | head -n 1 | grep -qF "\"Tandrel $version\"" ||
    { echo "the manual page is not of version $version"; exit 1; }
# The development part: the header, the development link and pkg-config's
# file, for the libraries of the same version, which the program's package holds.
dev=$(ls "$work"/libqandex-dev_*.deb)
[ "$(dpkg-deb -f "$dev" Depends)" = "tandrel (= $version)" ] || { echo "libqandex-dev does not need tandrel $version"; exit 1; }
dpkg-deb -x "$dev" "$work/dev"
# The libraries lie in Debian's multiarch folder.
libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in usr/include/qandex/qandex.h $libdir/libqandex.so $libdir/pkgconfig/qandex.pc; do
    [ -e "$work/dev/$f" ] || [ -L "$work/dev/$f" ] || { echo "libqandex-dev lacks $f"; exit 1; }
    [ ! -e "$work/root/$f" ] && [ ! -L "$work/root/$f" ] || { echo "tandrel holds $f, which is libqandex-dev's"; exit 1; }
done
for f in $libdir/libqandex.so.1 $libdir/libwinpost.so.1 usr/bin/Tandrel usr/bin/tandrel usr/share/man/man1/tandrel.1.gz \
         usr/bin/tandrel-run usr/share/man/man1/tandrel-run.1.gz usr/bin/tandrel-measure usr/share/man/man1/tandrel-measure.1.gz \
         usr/bin/tandrel-scpi usr/share/man/man1/tandrel-scpi.1.gz; do
    [ -e "$work/root/$f" ] || { echo "tandrel lacks $f"; exit 1; }
done
# Every example waveform, as the source holds it, where the README says the package puts them.
diff -r "$here/../../examples" "$work/root/usr/share/doc/tandrel/examples" || { echo "the package holds other examples"; exit 1; }
grep -q '/usr/share/doc/tandrel/examples/sine.csv' "$work/root/usr/share/doc/tandrel/README.md" ||
    { echo "the packaged README does not say where the examples are"; exit 1; }
[ "$(readlink "$work/root/usr/bin/tandrel")" = Tandrel ] || { echo "usr/bin/tandrel does not lead to Tandrel"; exit 1; }
[ -z "$(find "$work/root/usr/lib" "$work/dev/usr/lib" -maxdepth 1 -name '*.so*' -o -maxdepth 1 -name pkgconfig)" ] ||
    { echo "libraries outside $libdir"; exit 1; }
# pkg-config's file names /usr plainly.
pc=$work/dev/$libdir/pkgconfig/qandex.pc
grep -qx 'prefix=/usr' "$pc" || { echo "qandex.pc:"; cat "$pc"; exit 1; }
[ "$(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags --libs qandex | sed "s/ *$//")" = "-I/usr/include/qandex -lqandex -lwinpost" ] ||
    { echo "pkg-config --cflags --libs qandex: $(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags --libs qandex)"; exit 1; }
grep -qx 'Categories=Science;Electronics;' "$work/root/usr/share/applications/tandrel.desktop" ||
    { echo "tandrel.desktop is not under Science and Electronics"; exit 1; }
python3 "$here/check_icons.py" "$work/root/usr/share/icons/hicolor" tandrel
# Every error and warning is either mended or overridden with its reason.
py=$(ls "$work"/python3-tandrel_*.deb)
for p in "$package" "$dev" "$py"; do
    if ! findings=$(lintian --fail-on error,warning "$p" 2>&1); then
        echo "lintian:"; printf '%s\n' "$findings"; exit 1
    fi
done
"$here/run_installed.sh" "$work/root/usr/bin/tandrel"
# The packaged runner finds its libraries in the package and plays the packaged example, checked.
(cd / && env -u LD_LIBRARY_PATH "$work/root/usr/bin/tandrel-run" "$work/root/usr/share/doc/tandrel/examples/sine.csv" \
     --device QAN000 --range 1 --clock 100 --verify --json) | grep -q '"result": "completed"'
# The Python package needs the library of its own version and Debian's Python and numpy; from
# the extracted packages, Debian's Python imports it and plays a sine, checked.
for dep in "tandrel (= $version)" "python3 (>= 3.11~)" "python3-numpy"; do
    dpkg-deb -f "$py" Depends | grep -qF "$dep" || { echo "python3-tandrel does not depend on $dep"; exit 1; }
done
dpkg-deb -x "$py" "$work/root"
site=$work/root/usr/lib/python3/dist-packages
for f in tandrel/__init__.py tandrel/py.typed tandrel/_qandex.pyi; do
    [ -e "$site/$f" ] || { echo "python3-tandrel lacks $f"; exit 1; }
done
[ $python_runs -eq 0 ] || (cd / && env "${python_env[@]}" LD_LIBRARY_PATH="$work/root/$libdir" PYTHONPATH="$site" /usr/bin/python3 -c '
import numpy as np, tandrel
assert tandrel.__file__.startswith("'"$site"'"), tandrel.__file__
with tandrel.open("QAN000") as board:
    task = board.output(range=1, clock_us=100, verify=True)
    task.write(np.sin(np.linspace(0, 6.28, 50)).astype(np.float32))
    task.start()
    task.wait_until_done(timeout=10)
    assert task.verification is not None and task.verification["mismatches"] == 0, task.verification
')
