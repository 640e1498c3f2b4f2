# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the install tests before they run the installed Python package.
# Debian's Python is not built with the sanitizers: a module built with
# AddressSanitizer needs its runtime (and libstdc++, for its exceptions)
# loaded first, and one built with ThreadSanitizer cannot be loaded at all,
# so python_runs is 0 there and the Python step is left out.
sanitize=$(sed -n 's/^TANDREL_SANITIZE:STRING=//p' "$build/CMakeCache.txt")
python_env=()
python_runs=1
case "$sanitize" in
*thread*) python_runs=0 ;;
*address*)
    python_env=("LD_PRELOAD=$(c++ -print-file-name=libasan.so):$(c++ -print-file-name=libstdc++.so.6)"
                "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    ;;
esac
