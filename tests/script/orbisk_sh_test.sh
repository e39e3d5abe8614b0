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
# A process that has ended; one killed with the script may wait as a zombie
# for a parent that never reaps.
ended() { ! kill -0 "$1" 2>/dev/null || grep -q "^State:.*zombie" "/proc/$1/status" 2>/dev/null; }
gone() { [ -s "$1" ] && ended "$(cat "$1")"; }
eventually() { # eventually <command...>: true within 10 s
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    "$@"
}
not() { ! "$@"; }
removed() { [ -s "$1" ] && [ ! -e "$(cat "$1")" ]; }

mkdir -p "$work/bin" "$work/build/src"
echo "console keys" >"$work/keys"
stub() { # stub <path> <body>; the body has `after <option> "$@"` for an option's value
    printf '#!/usr/bin/env bash\n%s\n%s\n' \
        'after() { local o="$1"; shift; while [ $# -gt 1 ]; do [ "$1" = "$o" ] && echo "$2"; shift; done; }' \
        "$2" >"$1"
    chmod +x "$1"
}
# The mode and size of a server's file, the mode of its folder, and a copy.
keep() { # keep <file> <name>
    stat -c "%a %s" "$1" >"$STUB_LOG/$2.mode"
    stat -c %a "$(dirname "$1")" >"$STUB_LOG/$2.folder"
    cp "$1" "$STUB_LOG/$2"
}
stub "$work/bin/dpkg-query" 'echo "install ok installed"'
stub "$work/bin/cmake" 'echo "$*" >>"$STUB_LOG/cmake"; id -u >>"$STUB_LOG/cmake.uid"'
stub "$work/bin/ctest" 'echo "$*" >>"$STUB_LOG/ctest"'
stub "$work/bin/Xvfb" 'echo "$*" >"$STUB_LOG/xvfb"; echo $$ >"$STUB_LOG/xvfb.pid"
dirname "$(readlink /proc/$$/fd/3)" >"$STUB_LOG/folder"
'"$(declare -f keep)"'
auth="$(after -auth "$@")"; [ -n "$auth" ] && keep "$auth" cookie
[ -n "${STUB_XVFB_FAILS:-}" ] && { echo "cannot open display" >&2; exit 1; }
echo 7 >&3; exec sleep 60'
stub "$work/bin/x11vnc" 'echo "$*" >"$STUB_LOG/x11vnc"; echo $$ >"$STUB_LOG/x11vnc.pid"
'"$(declare -f keep)"'
file="$(after -passwdfile "$@")"; [ -n "$file" ] && keep "$file" password
[ -n "${STUB_VNC_FAILS:-}" ] && { echo "ListenOnTCPPort: Address already in use"; exit 1; }
args="$*"; port="${args##*-rfbport }"; echo "PORT=${port%% *}"; exec sleep 60'
stub "$work/build/src/orbisk" 'echo "DISPLAY=${DISPLAY:-} QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-} args=$*" >"$STUB_LOG/orbisk"
echo "${ORBISK_TABLES-unset}" >"$STUB_LOG/tables"
echo "${XAUTHORITY:-}" >"$STUB_LOG/xauthority"
echo "${XDG_RUNTIME_DIR:-}" >"$STUB_LOG/runtime"
readlink /proc/$$/fd/0 >"$STUB_LOG/input"
[ -n "${STUB_HANG_UP:-}" ] && kill -HUP $PPID
echo $$ >"$STUB_LOG/orbisk.pid"
[ -n "${STUB_STAYS:-}" ] && exec sleep 60
exit 3'

# start <name> [VAR=value...]: orbisk.sh run /ro x in the background, without a
# display unless given, as from a terminal (SIGINT not ignored); its pid in $script.
start() {
    local name="$1"
    shift
    mkdir -p "$work/$name"
    env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ORBISK_VNC_OPEN \
        PATH="$work/bin:$PATH" ORBISK_BUILD_DIR="$work/build" STUB_LOG="$work/$name" "$@" \
        bash "$source_dir/orbisk.sh" run /ro x >"$work/$name/out" 2>&1 <"$work/keys" &
    script=$!
}
finish() { # finish <name>: wait for the script of start
    wait "$script" 2>/dev/null # (quiet about a script killed by a signal)
    echo $? >"$work/$1/status"
}
# run <name> [VAR=value...]: start and finish.
run() {
    start "$@"
    finish "$1"
}

# A runtime folder of the usual name that is not the user's own private one
# (made first by someone else) is not taken.
usual="/tmp/orbisk-runtime-$(id -u)"
if [ ! -e "$usual" ]; then
    mkdir -m 777 "$usual"
    run runtime DISPLAY=:5 XDG_RUNTIME_DIR=
    given="$(cat "$work/runtime/runtime")"
    check "runtime: not the open folder ($given)" [ -n "$given" -a "$given" != "$usual" ]
    check "runtime: a private one" [ "$(stat -c %u:%a "$given" 2>/dev/null)" = "$(id -u):700" ]
    rmdir "$usual"
    [ -n "$given" ] && rm -rf "$given"
else
    echo "skipped: $usual exists already, the runtime folder check needs it absent"
fi

# Without a display: a virtual X server, VNC on the loopback interface only,
# and how to reach it; only the program is built; the servers end with it.
run loopback
d="$work/loopback"
check "headless: only the program is built" has "$d/cmake" "--build $work/build"
check "headless: only the program is built" grep -qE -- "--target orbisk$" "$d/cmake"
# The port is 5900 unless something on this machine answers there already.
port="$(sed -n 's/.*-rfbport \([0-9]*\).*/\1/p' "$d/x11vnc")"
check "headless: VNC on loopback" has "$d/x11vnc" " -localhost -noipv6 -rfbport $port "
check "headless: a VNC port" test "${port:-0}" -ge 5900 -a "${port:-0}" -lt 6000
check "headless: no TCP on the X server" has "$d/xvfb" "-nolisten tcp"
check "headless: how to connect" has "$d/out" "ssh -L 5900:localhost:$port "
check "headless: the program on the virtual display" \
    has "$d/orbisk" "DISPLAY=:7 QT_QPA_PLATFORM=xcb args=/ro x"
check "headless: the program's exit status" [ "$(cat "$d/status")" = 3 ]
check "headless: the program keeps the console ($(cat "$d/input"))" [ "$(cat "$d/input")" = "$work/keys" ]
check "headless: X server ended" gone "$d/xvfb.pid"
check "headless: VNC server ended" gone "$d/x11vnc.pid"
check "headless: its files removed" removed "$d/folder"

# Only the user reaches the display and the VNC session: a cookie for the X
# server, its clients and the VNC server, and a password for this run shown
# once; both 0600 in the 0700 folder.
folder="$(cat "$d/folder")"
check "access: the X server wants the cookie" has "$d/xvfb" "-auth $folder/"
check "access: the cookie for the VNC server" has "$d/x11vnc" "-display :7 -auth $(cat "$d/xauthority") "
check "access: the cookie for the program" [ "$(dirname "$(cat "$d/xauthority")")" = "$folder" ]
check "access: a password for VNC" has "$d/x11vnc" "-passwdfile $folder/"
check "access: no VNC without it" lacks "$d/x11vnc" "-nopw"
for file in cookie password; do
    check "access: $file file 0600" grep -qx "600 [0-9]*" "$d/$file.mode"
    check "access: $file folder 0700" [ "$(cat "$d/$file.folder")" = 700 ]
done
# An authority entry for any display: MIT-MAGIC-COOKIE-1 and 16 bytes.
check "access: the cookie's entry" [ "$(head -c 28 "$d/cookie" | od -An -tx1 -w28 | tr -d ' ')" = \
    "ffff000000000012$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')0010" ]
check "access: a 16-byte cookie" grep -qx "600 44" "$d/cookie.mode"
password="$(cat "$d/password")"
check "access: an 8-character password" grep -qxE "[A-Za-z0-9]{8}" "$d/password"
check "access: the password shown once" [ "$(grep -cF -- "$password" "$d/out")" = 1 ]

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
check "open: still a password" has "$d/x11vnc" "-passwdfile "
check "open: warned" has "$d/out" "every network interface: anyone who reaches this machine"
check "open: the password shown" has "$d/out" "VNC password for this run: $(cat "$d/password")"
check "open: no loopback hint" lacks "$d/out" "ssh -L"
check "access: a new password every run" [ "$(cat "$d/password")" != "$password" ]
check "access: a new cookie every run" not cmp -s "$d/cookie" "$work/loopback/cookie"
run other ORBISK_VNC_OPEN=yes SUDO_USER=alice
check "open: only by its value 1" has "$work/other/x11vnc" "-localhost"
check "sudo: log in as its caller" has "$work/other/out" " alice@"

# TERM or INT to the script end the program and both servers at once; even
# KILL leaves neither server nor the program nor the folder behind.
while read -r signal status; do
    d="$work/signal-$signal"
    start "signal-$signal" STUB_STAYS=1
    eventually test -s "$d/orbisk.pid"
    check "$signal: the folder kept while serving" test -f "$(cat "$d/folder")/xauthority"
    began=$(date +%s%N)
    kill -"$signal" "$script"
    finish "signal-$signal"
    took=$((($(date +%s%N) - began) / 1000000))
    check "$signal: exit status" [ "$(cat "$d/status")" = "$status" ]
    if [ "$signal" = KILL ]; then
        wait_for=eventually
    else
        check "$signal: at once (${took} ms)" [ "$took" -lt 5000 ]
        wait_for=
    fi
    check "$signal: program ended" $wait_for gone "$d/orbisk.pid"
    check "$signal: X server ended" $wait_for gone "$d/xvfb.pid"
    check "$signal: VNC server ended" $wait_for gone "$d/x11vnc.pid"
    check "$signal: files removed" $wait_for removed "$d/folder"
done <<SIGNALS
TERM 143
INT 130
KILL 137
SIGNALS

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


# With the real servers, when this machine has them (xvfb, x11vnc): a VNC
# viewer is offered password authentication only, an X client without the
# cookie is refused, and TERM ends both servers.
serving() { # serving <folder>: a process has a file of the folder on its command line
    local f arg
    for f in /proc/[0-9]*/cmdline; do
        while IFS= read -r -d '' arg; do
            [[ "$arg" == "$1"/* ]] && return 0
        done 2>/dev/null <"$f"
    done
    return 1
}
real_servers() {
    mkdir -p "$work/realbin"
    ln -s "$work/bin/dpkg-query" "$work/bin/cmake" "$work/realbin/"
    local d="$work/real" try
    # Another run may take the free port between the script's look and x11vnc.
    for try in 1 2 3; do
        start real STUB_STAYS=1 PATH="$work/realbin:$PATH"
        for _ in $(seq 300); do
            [ -s "$d/orbisk.pid" ] || ! kill -0 "$script" 2>/dev/null && break
            sleep 0.1
        done
        [ -s "$d/orbisk.pid" ] && break
        finish real
        grep -q "did not start on port" "$d/out" || break
    done
    check "real: started" test -s "$d/orbisk.pid" || {
        kill "$script" 2>/dev/null
        cat "$d/out" >&2
        return
    }
    local port display folder types
    port="$(sed -n 's/.*localhost:\([0-9]*\) only.*/\1/p' "$d/out")"
    display="$(sed -n 's/^DISPLAY=:\([0-9]*\) .*/\1/p' "$d/orbisk")"
    folder="$(dirname "$(cat "$d/xauthority")")"
    # RFB 3.8: the server's version, ours, then the security types it offers.
    types="$(timeout 5 bash -c 'exec 5<>"/dev/tcp/127.0.0.1/$1" && head -c 12 <&5 >/dev/null &&
        printf "RFB 003.008\n" >&5 && count="$(head -c 1 <&5 | od -An -tu1)" &&
        head -c "$count" <&5 | od -An -tu1' _ "$port" | xargs)"
    check "real VNC: password authentication only ($types)" [ "$types" = 2 ]
    XAUTHORITY=/dev/null timeout 10 x11vnc -display ":$display" -auth /dev/null -localhost -nopw -once \
        >"$d/probe" 2>&1
    check "real X: no client without the cookie" has "$d/probe" "Authorization required"
    check "real: servers up" serving "$folder"
    kill -TERM "$script"
    finish real
    check "real TERM: servers ended" not serving "$folder"
    check "real TERM: files removed" [ ! -e "$folder" ]
}
if command -v Xvfb >/dev/null && command -v x11vnc >/dev/null; then
    real_servers
else
    echo "real servers: skipped (no Xvfb or x11vnc here)"
fi

# This computer's tables need root: a user's run builds as the user and asks
# sudo only for the program, with the display's and Orbisk's variables.
mkdir -p "$work/sudobin"
stub "$work/sudobin/id" '[ "${1:-}" = -u ] && [ $# -eq 1 ] && { echo 1000; exit 0; }; exec /usr/bin/id "$@"'
stub "$work/sudobin/sudo" 'echo "$*" >>"$STUB_LOG/sudo"; [ "$1" = -v ] && exit 0; exec "$@"'
as_user_path="$work/sudobin:$work/bin:$PATH"
run asks DISPLAY=:5 XAUTHORITY=/home/u/.Xauthority ORBISK_TABLES=system ORBISK_LIVE=1 \
    PATH="$as_user_path"
d="$work/asks"
check "sudo: the password first, then the program alone" [ "$(head -n 1 "$d/sudo")" = -v ]
check "sudo: two calls" [ "$(wc -l <"$d/sudo")" = 2 ]
check "sudo: the program" grep -qE -- " $work/build/src/orbisk /ro x\$" "$d/sudo"
for var in DISPLAY=:5 XAUTHORITY=/home/u/.Xauthority ORBISK_TABLES=system ORBISK_LIVE=1 \
    XDG_RUNTIME_DIR=/; do
    check "sudo: passes $var" has "$d/sudo" " $var"
done
check "sudo: the program on the user's display" has "$d/orbisk" "DISPLAY=:5 "
check "sudo: the build was not asked for" has "$d/cmake" "--target orbisk"
check "sudo: the program's exit status" [ "$(cat "$d/status")" = 3 ]
run asks_headless ORBISK_TABLES=system PATH="$as_user_path"
d="$work/asks_headless"
check "sudo headless: the virtual display passed" has "$d/sudo" "DISPLAY=:7 XAUTHORITY=$(cat "$d/xauthority")"
check "sudo headless: the program there" has "$d/orbisk" "DISPLAY=:7 QT_QPA_PLATFORM=xcb"
run no_root_needed DISPLAY=:5 PATH="$as_user_path"
check "sudo: not for other tables" [ ! -e "$work/no_root_needed/sudo" ]

# Started through sudo itself: the build is the invoking user's, not root's.
if [ "$(id -u)" -eq 0 ] && getent passwd 65534 >/dev/null; then
    chmod 755 "$work"
    mkdir -p -m 777 "$work/via_sudo" "$work/via_sudo_headless"
    run via_sudo DISPLAY=:5 SUDO_UID=65534 SUDO_GID=65534
    check "through sudo: built as the user" [ "$(sort -u "$work/via_sudo/cmake.uid")" = 65534 ]
    check "through sudo: the program started" [ "$(cat "$work/via_sudo/status")" = 3 ]
    run via_sudo_headless SUDO_UID=65534 SUDO_GID=65534
    check "through sudo: says why the window goes to VNC" has "$work/via_sudo_headless/out" \
        "without sudo: it asks sudo itself"
else
    echo "through sudo: skipped (needs root and the user nobody)"
fi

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
