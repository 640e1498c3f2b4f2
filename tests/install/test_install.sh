#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and runs the installed program.
#   test_install.sh <build folder>
set -eu
build=$1
source "$(dirname "$0")/python_env.sh"
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
# The libraries in Debian's multiarch folder, as GNUInstallDirs names it.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
case "$libdir" in lib/*-linux-gnu) ;; *) echo "the libraries go to $libdir, not a multiarch folder"; exit 1 ;; esac
for f in bin/Tandrel bin/tandrel $libdir/libqandex.so include/qandex/qandex.h $libdir/pkgconfig/qandex.pc \
         share/applications/tandrel.desktop share/doc/tandrel/README.md share/doc/tandrel/examples/sine.csv \
         share/man/man1/Tandrel.1.gz share/man/man1/tandrel.1.gz \
         bin/tandrel-view share/applications/tandrel-view.desktop share/man/man1/tandrel-view.1.gz \
         bin/tandrel-run share/man/man1/tandrel-run.1.gz; do
    [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
# Every example waveform, as the source holds it, where the README says.
diff -r "$here/../../examples" "$prefix/share/doc/tandrel/examples" || { echo "the examples are not installed as they are"; exit 1; }
# The lower-case command is the program, under its own name beside it.
[ "$(readlink "$prefix/bin/tandrel")" = Tandrel ] || { echo "bin/tandrel does not lead to Tandrel"; exit 1; }
[ "$(readlink "$prefix/share/man/man1/tandrel.1.gz")" = Tandrel.1.gz ] || { echo "man tandrel is not Tandrel's page"; exit 1; }
# The desktop entries run installed commands, in the menus where engineers look.
for entry in tandrel tandrel-view; do
    desktop=$prefix/share/applications/$entry.desktop
    grep -qx 'Categories=Science;Electronics;' "$desktop" || { echo "$entry.desktop: $(grep Categories "$desktop")"; exit 1; }
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$prefix/bin/$command" ] || { echo "$entry.desktop runs $command, which is not installed"; exit 1; }
done
python3 "$here/check_icons.py" "$prefix/share/icons/hicolor" tandrel
# pkg-config's file names the prefix it was installed under.
grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/qandex.pc" || { echo "qandex.pc:"; cat "$prefix/$libdir/pkgconfig/qandex.pc"; exit 1; }
[ "$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags qandex | sed "s/ *$//")" = "-I$prefix/include/qandex" ] ||
    { echo "pkg-config --cflags qandex: $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags qandex)"; exit 1; }
# The interface builds a program on its own, through pkg-config.
printf '#include <qandex.h>\nint main(void) { char t[256]; return QanGetErrorString(0, t); }\n' > "$prefix/use.c"
cc ${sanitize:+-fsanitize=$sanitize} "$prefix/use.c" -o "$prefix/use" $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs qandex) \
   -Wl,-rpath,"$prefix/$libdir"
"$prefix/use"
# Typed as a user types it, the lower-case command starts the console.
"$here/run_installed.sh" "$(PATH="$prefix/bin:$PATH" command -v tandrel)"
# The installed viewer finds its libraries and reads the installed example.
(cd / && env -u LD_LIBRARY_PATH "$prefix/bin/tandrel-view" --stats "$prefix/share/doc/tandrel/examples/sine.csv") | grep -qx "samples: 100"
# It keeps its settings in the folder XDG_CONFIG_HOME names, the test's own,
# never under the home: here one standing for the user's.
home=$prefix/home
mkdir "$home"
HOME=$home "$here/run_viewer.sh" "$prefix/bin/tandrel-view" "$prefix/share/doc/tandrel/examples/sine.csv"
[ ! -e "$home/.config" ] || { echo "the viewer wrote its settings into the home:"; find "$home/.config"; exit 1; }
[ -f "${XDG_CONFIG_HOME:?the tests run with a settings folder of their own}/tandrel-view.conf" ] ||
    { echo "the viewer kept no settings in $XDG_CONFIG_HOME"; exit 1; }
# The installed runner plays the installed example on the simulated board, checked.
(cd / && env -u LD_LIBRARY_PATH "$prefix/bin/tandrel-run" "$prefix/share/doc/tandrel/examples/sine.csv" \
     --device QAN000 --range 1 --clock 100 --verify --json) | grep -q '"result": "completed"'
# The installed Python package, from any folder, finds the installed library and plays on the simulated board.
[ $python_runs -eq 0 ] || (cd / && env -u LD_LIBRARY_PATH "${python_env[@]}" PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c '
import tandrel
with tandrel.open("QAN000") as board:
    task = board.output(range=1, clock_us=100)
    task.write([0.5, -0.5])
    task.start(repeat=2)
    task.wait_until_done(timeout=10)
    assert task.passes_done == 2
')
