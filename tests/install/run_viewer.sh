#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts an installed tandrel-view on a file, on a virtual display, from
# another folder and with no library path; waits for its window, presses
# Ctrl+Q, and passes if the program then ends with status 0.
#   run_viewer.sh <path of tandrel-view> <waveform file>
set -u
program=$1
file=$2
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
cd /
unset LD_LIBRARY_PATH QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" "$2" & pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "Tandrel waveform viewer" | head -n 1)
    if [ -z "$window" ]; then
        echo "the viewer did not open"; kill $pid; exit 1
    fi
    xdotool windowfocus --sync "$window" key ctrl+q
    for i in $(seq 100); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 $pid 2>/dev/null; then
        echo "the viewer did not close on Ctrl+Q"; kill $pid; exit 1
    fi
    wait $pid' bash "$program" "$file"
