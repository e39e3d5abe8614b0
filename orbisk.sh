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
ORBISK_LIVE=1 with system reads this computer's embedded controller, firmware
memory and PM timer, read-only (see the README).
  ORBISK_TABLES=system ./orbisk.sh run
  ORBISK_TABLES=laptop.acpidump.txt ./orbisk.sh run
With system, run builds as you and asks sudo only to start the program, with
the display's variables; Orbisk gives up root for you once the tables are read.

Without a display, run serves the window over VNC on localhost, port 5900 or
the next free one, with a password made for the run, and prints both and how to
reach it through ssh (ORBISK_VNC_OPEN=1: on every interface, still with the
password).
ORBISK_TOOLKIT_MESSAGES=1 lets Qt's own messages reach the console, which
otherwise holds only the program's report (for debugging the window layer).
ORBISK_UACPI_SOURCE names a local copy of the uACPI 4.0.0 sources (the release
archive or a folder) for a build without internet; the copy in
../shared/third_party beside the clone is used when it is there.
TEXT
}

top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${ORBISK_BUILD_DIR:-$top/build}"
# acpica-tools: iasl compiles the table fixtures and disassembles the tables for the
# source view, acpiexec is the tests' reference;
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

# Started through sudo by a user: the clone and its build stay that user's.
as_user=()
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ] && [ "${SUDO_UID}" != 0 ]; then
    as_user=(setpriv --reuid="$SUDO_UID" --regid="${SUDO_GID:-$SUDO_UID}" --init-groups
             env HOME="$(getent passwd "$SUDO_UID" | cut -d: -f6)")
fi

# compile [cmake --build options]: configure, then build (everything by default).
compile() {
    "${as_user[@]}" cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    "${as_user[@]}" cmake --build "$build" -j"$(nproc)" "$@"
}

# launch: how the program is started. This computer's tables need root: a
# user's run asks sudo for the program alone, passing the display's and
# Orbisk's variables through its reset environment. sudo asks for the
# password before any server starts, so the prompt stands alone.
launch=()
root_asked=""
ask_root() {
    [ "${ORBISK_TABLES:-}" = system ] && [ "$(id -u)" -ne 0 ] || return 0
    if ! command -v sudo >/dev/null 2>&1; then
        echo "orbisk: ORBISK_TABLES=system needs root, and there is no sudo to start Orbisk with" >&2
        exit 1
    fi
    echo "orbisk: this computer's tables need root: sudo starts Orbisk, which then gives it up"
    sudo -v
    root_asked=1
}
root_start() {
    [ -n "$root_asked" ] || return 0
    local vars=() name
    for name in DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_RUNTIME_DIR QT_QPA_PLATFORM \
        $(compgen -e | grep '^ORBISK_' || true); do
        [ -n "${!name+set}" ] && vars+=("$name=${!name}")
    done
    launch=(sudo env "${vars[@]}")
}

# started <command...>: in the background with this standard input (not the
# empty one bash gives), ended by the kernel (TERM) once this script is gone,
# even if it is killed outright.
started() {
    setpriv --pdeathsig TERM -- "$@" <&0 &
    children+=($!)
}

# Without a display the window is drawn on a virtual X server and served over
# VNC, by default on the loopback interface only: the program evaluates
# firmware methods and sets processor throttling. Only the user who starts it
# gets in: the X server wants a cookie and the VNC server a password, both
# made for the run in a folder only that user can open. ORBISK_VNC_OPEN=1
# serves it on every interface instead, with the same password.
headless() {
    work="$(mktemp -d /tmp/orbisk-vnc-XXXXXX)"
    children=()
    trap 'kill "${children[@]}" 2>/dev/null || true; wait "${children[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
    # A signal ends the run through the same clean-up.
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    # Should the script be killed outright, the folder goes once the script
    # and its children are gone, when the last of them closes this pipe. Its
    # reader leaves the process substitution at once, so that it is no child
    # that waiting for the children would wait for as well.
    exec {alive}> >( (trap '' HUP INT TERM; read -r _ || true; rm -rf "$work") <&0 & )
    local password="" alphabet=abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789 byte
    for byte in $(od -An -tu1 -N8 /dev/urandom); do
        password+="${alphabet:byte % ${#alphabet}:1}"
    done
    (
        umask 077
        # One X authority entry for any display: MIT-MAGIC-COOKIE-1 and 16 random bytes.
        { printf '\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10'; head -c 16 /dev/urandom; } \
            >"$work/xauthority"
        printf '%s\n' "$password" >"$work/vncpasswd"
    )
    # Xvfb picks a free display and writes its number when it is ready.
    started Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -auth "$work/xauthority" \
        3>"$work/display" 2>"$work/xvfb.log" </dev/null
    local display=""
    for _ in $(seq 100); do
        display="$(tr -dc 0-9 <"$work/display")"
        [ -n "$display" ] && break
        kill -0 "${children[0]}" 2>/dev/null || break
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
    started x11vnc -display ":$display" -auth "$work/xauthority" "${where[@]}" -noipv6 -rfbport "$port" \
        -forever -shared -passwdfile "$work/vncpasswd" >"$work/x11vnc.log" 2>&1 </dev/null
    local ready=""
    for _ in $(seq 100); do
        grep -q "^PORT=$port\$" "$work/x11vnc.log" && ready=1 && break
        kill -0 "${children[1]}" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$ready" ]; then
        echo "orbisk: the VNC server did not start on port $port:" >&2
        tail -n 20 "$work/x11vnc.log" >&2
        exit 1
    fi
    if [ ${#where[@]} -eq 0 ]; then
        echo "orbisk: no display; ORBISK_VNC_OPEN=1: serving the window over VNC on port $port of" \
             "every network interface: anyone who reaches this machine can try the password," \
             "and VNC sends the screen and keys unencrypted"
    else
        echo "orbisk: no display; serving the window over VNC on localhost:$port only. To connect"
        # Under sudo, the account to log in with is the one that called it.
        echo "  from another computer: ssh -L 5900:localhost:$port ${SUDO_USER:-$(id -un)}@${HOSTNAME:-this-machine}"
        echo "  then point a VNC viewer there at localhost:5900"
    fi
    echo "  VNC password for this run: $password"
    export DISPLAY=":$display" XAUTHORITY="$work/xauthority" QT_QPA_PLATFORM=xcb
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
        if [ ${#as_user[@]} -ne 0 ]; then
            echo "orbisk: sudo kept no display, so the window goes to VNC; to see it on yours," \
                 "run \`ORBISK_TABLES=system ./orbisk.sh run\` without sudo: it asks sudo itself"
        fi
    fi
    setup
    compile --target orbisk
    "${as_user[@]}" mkdir -p "$top/run"
    cd "$top/run"
    ask_root
    if [ -n "$serve" ]; then headless; fi
    # Qt wants a private runtime folder; a root shell often has none.
    # Another user may have made the usual name first: then a fresh one.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        runtime="/tmp/orbisk-runtime-$(id -u)"
        mkdir -p -m 700 "$runtime" 2>/dev/null || true
        if [ -L "$runtime" ] || [ ! -d "$runtime" ] ||
            [ "$(stat -c %u:%a "$runtime")" != "$(id -u):700" ]; then
            runtime="$(mktemp -d /tmp/orbisk-runtime-XXXXXX)"
        fi
        export XDG_RUNTIME_DIR="$runtime"
    fi
    root_start
    if [ -z "$serve" ]; then
        exec "${launch[@]}" "$build/src/orbisk" "$@"
    fi
    # In the background, so that a signal to the script ends it at once (a
    # foreground program would hold the traps until it returned), with the
    # terminal for its console keys. The servers end with it.
    started "${launch[@]}" "$build/src/orbisk" "$@"
    status=0
    wait "${children[-1]}" || status=$?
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
