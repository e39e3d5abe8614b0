#!/usr/bin/env bash
# Set up, build, test or run Orbisk.
#   ./orbisk.sh run [options]   build and start Orbisk on its built-in machine (in ./run)
#   ./orbisk.sh test            build and run the tests
# Both install what the build needs on a Debian 12 machine first (as root) and
# can be repeated: they only do what is still missing.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${ORBISK_BUILD_DIR:-$top/build}"
packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-qpa-plugins
          libgl-dev pkg-config)

setup() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "orbisk: installing ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "orbisk: these packages are missing and installing them needs root: ${missing[*]}" >&2
            exit 1
        fi
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

compile() {
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)"
}

case "${1:-}" in
run)
    shift
    setup
    compile
    mkdir -p "$top/run"
    cd "$top/run"
    if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "orbisk: no display; serving the window over VNC on port 5900 (connect a VNC viewer)"
        export QT_QPA_PLATFORM="vnc:size=1280x800"
    fi
    # Qt wants a private runtime folder; a root shell often has none.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        export XDG_RUNTIME_DIR="/tmp/orbisk-runtime-$(id -u)"
        mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    fi
    exec "$build/src/orbisk" "$@"
    ;;
test)
    setup
    compile
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
    ;;
*)
    echo "usage: $0 run [options] | test" >&2
    exit 2
    ;;
esac
