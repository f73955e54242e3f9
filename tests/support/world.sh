#!/usr/bin/env bash
# Runs one test program in a world of its own: a fresh folder holding its TMPDIR, HOME, XDG folders and
# openMSX home, made before the program starts and removed when it ends, however it ends. Nothing of the
# user's (the launcher's temporary and staging folders, ~/.openMSX, DOSBox's settings, the session bus) is
# seen by the program or by the children it starts. Exits with the program's status.
#
#   world.sh PROGRAM [ARGS...]
set -u

base=/tmp
[[ -d ${PINORUN_TEST_WORLD_BASE:-} ]] && base=$PINORUN_TEST_WORLD_BASE

# Worlds left behind by runs that were killed outright (a timeout's SIGKILL): each holds the process ids
# of its wrapper and its test; a world whose both are gone goes.
for stale in "$base"/pinorun-test.*; do
    [[ -d $stale && -O $stale && -s $stale/pids ]] || continue
    alive=
    while read -r pid; do
        [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && alive=1
    done <"$stale/pids"
    if [[ -z $alive ]]; then
        chmod -R u+rwx "$stale" 2>/dev/null
        rm -rf "$stale"
    fi
done

root=$(mktemp -d "$base/pinorun-test.XXXXXX") || {
    echo "world.sh: cannot make a test world under $base" >&2
    exit 1
}
cleanup() {
    # Tests may leave read-only files or folders behind; the world goes whole.
    chmod -R u+rwx "$root" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
# Written whole before it appears, so that a sweep never reads it half made.
echo $$ >"$root/pids.new" && mv "$root/pids.new" "$root/pids" || exit 1
for d in tmp home config data state cache runtime openmsx; do
    mkdir -m 0700 "$root/$d" || exit 1
done

export PINORUN_TEST_WORLD="$root"
export TMPDIR="$root/tmp"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_STATE_HOME="$root/state"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export OPENMSX_HOME="$root/openmsx"
# The user's own choice of folders and the session's bus stay out. Windows go to Qt's offscreen platform
# and emulators started by a test draw nowhere and play nothing, unless the one running the test asks
# for more (QT_QPA_PLATFORM=xcb to watch).
unset PINORUN_TEMP OPENMSX_USER_DATA WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# One locale for every run, with UTF-8 file names: the launcher does not depend on it (Qt takes file names
# as UTF-8 whatever the locale), but the programs the tests judge by do (jlha, a Java program, cannot
# name a file in a folder called ゲーム in the POSIX locale that a login without LANG has).
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
# Java (jlha) keeps its performance data in /tmp/hsperfdata_USER whatever TMPDIR says; it keeps none.
export JAVA_TOOL_OPTIONS="-XX:-UsePerfData${JAVA_TOOL_OPTIONS:+ $JAVA_TOOL_OPTIONS}"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

"$@" &
child=$!
echo "$child" >>"$root/pids"
# A stop asked of the wrapper (CTest's, a Ctrl-C) goes to the test, and the world is still removed.
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
    wait "$child"
    status=$?
    kill -0 "$child" 2>/dev/null || break
done
exit "$status"
