#!/usr/bin/env bash
# orbisk.sh with the build, the package checks, the X and VNC servers and the
# program itself replaced by stubs that record how they were called.
#   orbisk_sh_test.sh <source folder>
set -uo pipefail
source_dir="$1"
work="$(mktemp -d /tmp/orbisk-sh-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() { # check <what> <command...>
    local what="$1"
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
        echo "FAILED: $what" >&2
    fi
}
has() { grep -qF -- "$2" "$1"; }
lacks() { [ -e "$1" ] && ! grep -qF -- "$2" "$1"; }
gone() { [ -s "$1" ] && ! kill -0 "$(cat "$1")" 2>/dev/null; }
removed() { [ -s "$1" ] && [ ! -e "$(cat "$1")" ]; }

mkdir -p "$work/bin" "$work/build/src"
stub() { # stub <path> <body>
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
    chmod +x "$1"
}
stub "$work/bin/dpkg-query" 'echo "install ok installed"'
stub "$work/bin/cmake" 'echo "$*" >>"$STUB_LOG/cmake"'
stub "$work/bin/ctest" 'echo "$*" >>"$STUB_LOG/ctest"'
stub "$work/bin/Xvfb" 'echo "$*" >"$STUB_LOG/xvfb"; echo $$ >"$STUB_LOG/xvfb.pid"
dirname "$(readlink /proc/$$/fd/3)" >"$STUB_LOG/folder"
[ -n "${STUB_XVFB_FAILS:-}" ] && { echo "cannot open display" >&2; exit 1; }
echo 7 >&3; exec sleep 60'
stub "$work/bin/x11vnc" 'echo "$*" >"$STUB_LOG/x11vnc"; echo $$ >"$STUB_LOG/x11vnc.pid"
[ -n "${STUB_VNC_FAILS:-}" ] && { echo "ListenOnTCPPort: Address already in use"; exit 1; }
args="$*"; port="${args##*-rfbport }"; echo "PORT=${port%% *}"; exec sleep 60'
stub "$work/build/src/orbisk" 'echo "DISPLAY=${DISPLAY:-} QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-} args=$*" >"$STUB_LOG/orbisk"
echo "${ORBISK_TABLES-unset}" >"$STUB_LOG/tables"
[ -n "${STUB_HANG_UP:-}" ] && kill -HUP $PPID
exit 3'

# run <name> [VAR=value...]: orbisk.sh run /ro x, without a display unless given.
run() {
    local name="$1"
    shift
    mkdir -p "$work/$name"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ORBISK_VNC_OPEN \
        PATH="$work/bin:$PATH" ORBISK_BUILD_DIR="$work/build" STUB_LOG="$work/$name" "$@" \
        bash "$source_dir/orbisk.sh" run /ro x >"$work/$name/out" 2>&1 </dev/null
    echo $? >"$work/$name/status"
}

# Without a display: a virtual X server, VNC on the loopback interface only,
# and how to reach it; only the program is built; the servers end with it.
run loopback
d="$work/loopback"
check "headless: only the program is built" has "$d/cmake" "--build $work/build"
check "headless: only the program is built" grep -qE -- "--target orbisk$" "$d/cmake"
# The port is 5900 unless something on this machine answers there already.
port="$(sed -n 's/.*-rfbport \([0-9]*\).*/\1/p' "$d/x11vnc")"
check "headless: VNC on loopback" has "$d/x11vnc" "-display :7 -localhost -noipv6 -rfbport $port "
check "headless: a VNC port" test "${port:-0}" -ge 5900 -a "${port:-0}" -lt 6000
check "headless: no TCP on the X server" has "$d/xvfb" "-nolisten tcp"
check "headless: how to connect" has "$d/out" "ssh -L 5900:localhost:$port "
check "headless: the program on the virtual display" \
    has "$d/orbisk" "DISPLAY=:7 QT_QPA_PLATFORM=xcb args=/ro x"
check "headless: the program's exit status" [ "$(cat "$d/status")" = 3 ]
check "headless: X server ended" gone "$d/xvfb.pid"
check "headless: VNC server ended" gone "$d/x11vnc.pid"
check "headless: its files removed" removed "$d/folder"

# A hang-up ends the run through the same clean-up.
run hangup STUB_HANG_UP=1
d="$work/hangup"
check "hang-up: exit status" [ "$(cat "$d/status")" = 129 ]
check "hang-up: X server ended" gone "$d/xvfb.pid"
check "hang-up: VNC server ended" gone "$d/x11vnc.pid"
check "hang-up: files removed" removed "$d/folder"

# Every interface only when asked for by name, with a warning.
run open ORBISK_VNC_OPEN=1
d="$work/open"
check "open: VNC on every interface" lacks "$d/x11vnc" "-localhost"
check "open: warned" has "$d/out" "every network interface, without a password"
check "open: no loopback hint" lacks "$d/out" "ssh -L"
run other ORBISK_VNC_OPEN=yes
check "open: only by its value 1" has "$work/other/x11vnc" "-localhost"

# An X server that does not start ends the run before the program.
run broken STUB_XVFB_FAILS=1
d="$work/broken"
check "broken X server: exit 1" [ "$(cat "$d/status")" = 1 ]
check "broken X server: says why" has "$d/out" "cannot open display"
check "broken X server: program not run" [ ! -e "$d/orbisk" ]
check "broken X server: files removed" removed "$d/folder"

# A VNC server that does not start ends the run before the program, and says why.
run vncbroken STUB_VNC_FAILS=1
d="$work/vncbroken"
check "broken VNC server: exit 1" [ "$(cat "$d/status")" = 1 ]
check "broken VNC server: says why" has "$d/out" "Address already in use"
check "broken VNC server: program not run" [ ! -e "$d/orbisk" ]
check "broken VNC server: X server ended" gone "$d/xvfb.pid"

# With a display nothing is served.
run display DISPLAY=:5
d="$work/display"
check "display: no X server" [ ! -e "$d/xvfb" ]
check "display: no VNC server" [ ! -e "$d/x11vnc" ]
check "display: program as started" has "$d/orbisk" "DISPLAY=:5 QT_QPA_PLATFORM= args=/ro x"
check "display: only the program is built" grep -qE -- "--target orbisk$" "$d/cmake"

# A table path is the caller's: relative ones are made absolute before run/;
# the keywords and absolute paths pass unchanged.
mkdir -p "$work/caller"
while read -r given expected; do
    [ "$given" = '""' ] && given=""
    (cd "$work/caller" && run "tables-${expected//\//_}" DISPLAY=:5 ORBISK_TABLES="$given")
    check "tables: $given" [ "$(cat "$work/tables-${expected//\//_}/tables")" = "$expected" ]
done <<TABLES
dumps/laptop.txt $work/caller/dumps/laptop.txt
system system
builtin builtin
/abs/dsdt.dat /abs/dsdt.dat
TABLES
run tables-unset DISPLAY=:5
check "tables: unset stays unset" [ "$(cat "$work/tables-unset/tables")" = unset ]

# The help tells of the table sources.
bash "$source_dir/orbisk.sh" run --help >"$work/help" 2>&1
check "help: ORBISK_TABLES" has "$work/help" "ORBISK_TABLES"
check "help: sandbox" has "$work/help" "hardware reads as zero"

# The tests still build everything.
mkdir -p "$work/test"
PATH="$work/bin:$PATH" ORBISK_BUILD_DIR="$work/build" STUB_LOG="$work/test" \
    bash "$source_dir/orbisk.sh" test >"$work/test/out" 2>&1 </dev/null
check "test: everything is built" lacks "$work/test/cmake" "--target"
check "test: the tests run" [ -s "$work/test/ctest" ]

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
