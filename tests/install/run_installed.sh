#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts an installed Tandrel on a virtual display, from another folder and
# with no library path, waits for its console, presses Esc, and passes if
# the program then ends with status 0.
#   run_installed.sh <path of Tandrel>
set -u
program=$1
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
cd /
unset LD_LIBRARY_PATH QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    program=$1
    "$program" & pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "波形データファイルの読み込みと出力" | head -n 1)
    if [ -z "$window" ]; then
        echo "the console did not open"; kill $pid; exit 1
    fi
    xdotool windowfocus --sync "$window" key Escape
    for i in $(seq 300); do  # up to 30 s, for a loaded machine
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 $pid 2>/dev/null; then
        echo "the console did not close on Esc"; kill $pid; exit 1
    fi
    wait $pid
    status=$?
    echo "exit status $status"
    exit $status' bash "$program"
