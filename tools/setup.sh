# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by tools/run and tools/test: installs what the build needs, and
# gives tandrel_configure and tandrel_build, which configure (and build) into
# the folder given as $1 with the CMake options after it.

packages=(cmake g++ make dpkg-dev libcomedi-dev qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic xvfb xauth xdotool lintian locales
          libqcustomplot-dev qt6-svg-dev libpng-dev  # the viewer's plotting widget, its SVG and PNG export
          python3)  # the install test's icon check
packages+=(libsndfile1-dev pkg-config python3-numpy)  # WAV files; numpy writes the formats tests' files
packages+=(libfftw3-dev libtomlplusplus-dev)  # the measurements' spectra; tandrel-measure's limits files
packages+=(qt6-tools-dev qt6-l10n-tools)  # the viewer's translations: CMake's LinguistTools, lupdate and lrelease
packages+=(pybind11-dev python3-dev python3-pytest python3-pytest-asyncio python3-mypy)  # the Python package and its tests
[ -n "${TANDREL_EXTRA_PACKAGES:-}" ] && packages+=($TANDREL_EXTRA_PACKAGES)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing ${missing[*]}"
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || exit 1
    else
        echo "Missing packages. Install them with:"
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}"
        exit 1
    fi
fi

# Qt wants a private runtime folder and warns on every start without one, as
# on a machine reached without a login session: give it one of the user's own.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR=${TMPDIR:-/tmp}/tandrel-runtime-$(id -u)
    mkdir -p -m 700 "$XDG_RUNTIME_DIR" 2>/dev/null
    # Only a folder of our own that nobody else may enter will do.
    if [ -L "$XDG_RUNTIME_DIR" ] || [ "$(stat -c '%u %a' "$XDG_RUNTIME_DIR" 2>/dev/null)" != "$(id -u) 700" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
    fi
    export XDG_RUNTIME_DIR
fi

# Tests also write and read numbers under a German locale, whose decimal mark is a comma.
if ! locale -a 2>/dev/null | grep -qx 'de_DE\.utf8'; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "Generating the locale de_DE.UTF-8"
        grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
        locale-gen >/dev/null || echo "Could not generate de_DE.UTF-8: the tests that need it skip"
    else
        echo "The locale de_DE.UTF-8 is missing, so the tests that need it skip. Generate it with:"
        echo "  sudo sh -c \"echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen && locale-gen\""
    fi
fi

tandrel_configure() {
    local dir=$1; shift
    cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null || exit 1
}

tandrel_build() {
    tandrel_configure "$@"
    cmake --build "$root/$1" -j "$(nproc)" || exit 1
}
