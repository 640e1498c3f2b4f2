#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and runs the installed program.
#   test_install.sh <build folder>
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/Tandrel lib/libqandex.so include/qandex/qandex.h lib/pkgconfig/qandex.pc \
         share/applications/tandrel.desktop share/icons/hicolor/48x48/apps/tandrel.png \
         share/doc/tandrel/README.md share/doc/tandrel/examples/sine.csv \
         bin/tandrel-view share/applications/tandrel-view.desktop share/man/man1/tandrel-view.1.gz \
         bin/tandrel-run share/man/man1/tandrel-run.1.gz; do
    [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
# The interface builds a program on its own, through pkg-config.
sanitize=$(sed -n 's/^TANDREL_SANITIZE:STRING=//p' "$build/CMakeCache.txt")
printf '#include <qandex.h>\nint main(void) { char t[256]; return QanGetErrorString(0, t); }\n' > "$prefix/use.c"
cc ${sanitize:+-fsanitize=$sanitize} "$prefix/use.c" -o "$prefix/use" $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs qandex) \
   -Wl,-rpath,"$prefix/lib"
"$prefix/use"
"$here/run_installed.sh" "$prefix/bin/Tandrel"
# The installed viewer finds its libraries and reads the installed example.
(cd / && env -u LD_LIBRARY_PATH "$prefix/bin/tandrel-view" --stats "$prefix/share/doc/tandrel/examples/sine.csv") | grep -qx "samples: 100"
"$here/run_viewer.sh" "$prefix/bin/tandrel-view" "$prefix/share/doc/tandrel/examples/sine.csv"
# The installed runner plays the installed example on the simulated board, checked.
(cd / && env -u LD_LIBRARY_PATH "$prefix/bin/tandrel-run" "$prefix/share/doc/tandrel/examples/sine.csv" \
     --device QAN000 --range 1 --clock 100 --verify --json) | grep -q '"result": "completed"'
