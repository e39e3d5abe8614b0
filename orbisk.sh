#!/usr/bin/env bash
# Set up, build, test or run Orbisk; `./orbisk.sh help` tells how.
set -euo pipefail

usage() {
    cat <<'TEXT'
Usage: ./orbisk.sh run [Orbisk options] | test | help
  run    build and start Orbisk (in ./run); `./orbisk.sh run /?` lists its options
  test   build and run the tests
Both install what the build needs on a Debian 12 machine first (as root) and
can be repeated: they only do what is still missing.

What run inspects, from ORBISK_TABLES:
  unset, empty or builtin   the built-in machine
  system                    this computer's tables (/sys/firmware/acpi/tables; needs root)
  a folder                  its binary tables, as acpixtract -a or acpidump -b write them
  a file                    acpidump's text output, or one binary table
A relative path is taken from the folder the command is given in. The tables
run in a sandbox: hardware reads as zero and nothing is written to it.
  sudo env ORBISK_TABLES=system ./orbisk.sh run
  ORBISK_TABLES=laptop.acpidump.txt ./orbisk.sh run

Without a display, run serves the window over VNC on localhost, port 5900 or
the next free one, and prints how to reach it through ssh (ORBISK_VNC_OPEN=1:
on every interface, without a password).
ORBISK_UACPI_SOURCE names a local copy of the uACPI 4.0.0 sources (the release
archive or a folder) for a build without internet; the copy in
../shared/third_party beside the clone is used when it is there.
TEXT
}

top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${ORBISK_BUILD_DIR:-$top/build}"
# acpica-tools: iasl compiles the table fixtures, acpiexec is the tests' reference;
# patch, git and ca-certificates take and mend uACPI.
packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-qpa-plugins
          libgl-dev pkg-config acpica-tools patch git ca-certificates)

# Without internet, uACPI comes from the offline copy beside the clone.
offline_uacpi="$top/../shared/third_party/uACPI-4.0.0.tar.gz"
if [ -z "${ORBISK_UACPI_SOURCE:-}" ] && [ -f "$offline_uacpi" ]; then
    export ORBISK_UACPI_SOURCE="$(cd "$(dirname "$offline_uacpi")" && pwd)/uACPI-4.0.0.tar.gz"
fi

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

# compile [cmake --build options]: configure, then build (everything by default).
compile() {
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)" "$@"
}

# Without a display the window is drawn on a virtual X server and served over
# VNC, by default on the loopback interface only: the program evaluates
# firmware methods and sets processor throttling, and the VNC server has no
# password. ORBISK_VNC_OPEN=1 serves it on every interface instead.
headless() {
    work="$(mktemp -d /tmp/orbisk-vnc-XXXXXX)"
    trap 'kill "${servers[@]}" 2>/dev/null || true; wait "${servers[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
    # A signal ends the run through the same clean-up.
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    servers=()
    # Xvfb picks a free display and writes its number when it is ready.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    servers+=($!)
    local display=""
    for _ in $(seq 100); do
        display="$(tr -dc 0-9 <"$work/display")"
        [ -n "$display" ] && break
        kill -0 "${servers[0]}" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$display" ]; then
        echo "orbisk: the virtual X server did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    # The first VNC port that nothing answers on; a server that cannot have
    # it ends the run, so a viewer never reaches someone else's server.
    local port=5900
    while [ "$port" -lt 6000 ] && (: <>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
        port=$((port + 1))
    done
    local where=(-localhost)
    if [ "${ORBISK_VNC_OPEN:-}" = 1 ]; then where=(); fi
    x11vnc -display ":$display" "${where[@]}" -noipv6 -rfbport "$port" -forever -shared -nopw \
        >"$work/x11vnc.log" 2>&1 &
    servers+=($!)
    local ready=""
    for _ in $(seq 100); do
        grep -q "^PORT=$port\$" "$work/x11vnc.log" && ready=1 && break
        kill -0 "${servers[1]}" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$ready" ]; then
        echo "orbisk: the VNC server did not start on port $port:" >&2
        tail -n 20 "$work/x11vnc.log" >&2
        exit 1
    fi
    if [ ${#where[@]} -eq 0 ]; then
        echo "orbisk: no display; ORBISK_VNC_OPEN=1: serving the window over VNC on port $port of" \
             "every network interface, without a password: anyone who reaches this machine" \
             "can use it"
    else
        echo "orbisk: no display; serving the window over VNC on localhost:$port only. To connect"
        echo "  from another computer: ssh -L 5900:localhost:$port $(id -un)@${HOSTNAME:-this-machine}"
        echo "  then point a VNC viewer there at localhost:5900"
    fi
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
}

case "${1:-}" in
run)
    shift
    if [ "${1:-}" = "--help" ]; then usage; exit 0; fi
    # run/ is where Orbisk works: a relative table path is the caller's.
    case "${ORBISK_TABLES:-}" in
    "" | builtin | system | /*) ;;
    *) export ORBISK_TABLES="$PWD/$ORBISK_TABLES" ;;
    esac
    serve=""
    if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        serve=1
        packages+=(xvfb x11vnc)
    fi
    setup
    compile --target orbisk
    mkdir -p "$top/run"
    cd "$top/run"
    if [ -n "$serve" ]; then headless; fi
    # Qt wants a private runtime folder; a root shell often has none.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        export XDG_RUNTIME_DIR="/tmp/orbisk-runtime-$(id -u)"
        mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    fi
    if [ -z "$serve" ]; then
        exec "$build/src/orbisk" "$@"
    fi
    # The servers end with the program.
    status=0
    "$build/src/orbisk" "$@" || status=$?
    exit "$status"
    ;;
test)
    setup
    compile
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
    ;;
help | -h | --help)
    usage
    ;;
*)
    usage >&2
    exit 2
    ;;
esac
