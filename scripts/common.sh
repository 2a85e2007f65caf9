# Shared by ./run and ./test: Debian packages, the build, and the private
# network namespace everything networked runs in.

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${CARDELA_BUILD_DIR:-$ROOT_DIR/build}

CARDELA_PACKAGES=(
    cmake g++ make pkg-config
    qtbase5-dev qtdeclarative5-dev qtquickcontrols2-5-dev
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls2
    qml-module-qtquick-templates2 qml-module-qtquick-layouts qml-module-qtquick-dialogs
    qml-module-qtquick-controls qml-module-qtquick-privatewidgets qml-module-qtgraphicaleffects
    qml-module-qttest qml-module-qt-labs-folderlistmodel qml-module-qt-labs-settings
    libbenchmark-dev zlib1g-dev liblo-dev liblo-tools libqt5websockets5-dev libqrencode-dev chromium nodejs
    fonts-liberation2 python3-pil
    xvfb xauth iproute2 util-linux procps
    python3 python3-pyftpdlib
    desktop-file-utils valgrind
    qtkeychain-qt5-dev libsecret-1-0 dbus-daemon
    libqt5sql5-sqlite
)
# What scripts/package.sh needs beyond CARDELA_PACKAGES to build and check the
# Debian packages.
CARDELA_PACKAGE_TOOLS=(debhelper dpkg-dev lintian appstream)

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# The packages named (by default CARDELA_PACKAGES) that are not installed,
# one per line.
missing_packages() {
    local p
    [ $# -gt 0 ] || set -- "${CARDELA_PACKAGES[@]}"
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done
}

# Why this user cannot install packages here, in a few words; nothing when
# root, or when sudo works (it asks for the password on a terminal).
no_root_reason() {
    [ "$(id -u)" = 0 ] && return 0
    command -v sudo >/dev/null || { echo "sudo is not installed"; return 0; }
    sudo -n true 2>/dev/null && return 0
    if [ -t 0 ]; then
        sudo -v && return 0
        echo "sudo refused"
    else
        echo "sudo needs a password and there is no terminal to ask for it"
    fi
}

# Installs what is missing of the packages named (by default
# CARDELA_PACKAGES). A normal user without a working sudo gets one sentence
# and the command for an administrator, before anything is changed.
ensure_packages() {
    local missing=()
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    local why
    why=$(no_root_reason)
    if [ -n "$why" ]; then
        echo "$0: Debian packages are missing and installing them needs root, but $why; ask an administrator to run as root:" >&2
        echo "    apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${#missing[@]} missing Debian packages: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# CARDELA_JOBS caps the compile jobs (default: every processor).
build_all() {
    cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_DIR" -j "${CARDELA_JOBS:-$(nproc)}"
}

# Only the application and the simulator, quietly: the output of cmake goes
# to $BUILD_DIR/run-build.log and is shown only when the build fails.
build_app() {
    mkdir -p "$BUILD_DIR"
    local log=$BUILD_DIR/run-build.log
    if ! { cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
        cmake --build "$BUILD_DIR" -j "${CARDELA_JOBS:-$(nproc)}" --target vossa-cardela vossa-devsim; } >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "$0: the build failed (the whole output is in $log)." >&2
        return 1
    fi
}

# The address and undefined-behaviour sanitizer build of the test suite, in
# build-asan/ (no benchmarks). Sets BUILD_DIR to it and exports the options
# the sanitizers run with (suppressions of third-party leaks in
# scripts/sanitizers/). CARDELA_ASAN_TARGETS, when set, names the only tests
# to build (their programs come with them), for a run of just those.
# The sanitizer runtimes (libasan, libubsan) come with Debian's g++.
build_sanitized() {
    BUILD_DIR=${CARDELA_ASAN_BUILD_DIR:-$ROOT_DIR/build-asan}
    local flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    local targets=()
    [ -n "${CARDELA_ASAN_TARGETS:-}" ] && read -r -a targets <<<"$CARDELA_ASAN_TARGETS"
    cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DCARDELA_BENCHMARKS=OFF \
        -DCMAKE_CXX_FLAGS="-O1 $flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build "$BUILD_DIR" -j "${CARDELA_JOBS:-$(nproc)}" ${targets[@]:+--target "${targets[@]}"}
    local supp=$ROOT_DIR/scripts/sanitizers
    # intercept_tls_get_addr=0: this runtime's own record of the threads'
    # dynamic TLS blocks can hold a made-up range by the end of a run that
    # drew windows (seen: a block at 0x45ce, 32 GiB long), and the leak check
    # at exit then crashes scanning it, in its own tracer ("Tracer caught
    # signal 11", tst_mainwindow, in some builds and not others). Static TLS,
    # where Qt and the application keep theirs, is still scanned.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp:${UBSAN_OPTIONS:-}"
    # Mesa unloads its software renderer when the X connection closes, before
    # the leak check runs: its few blocks would be reported from an unknown
    # module that no suppression can name. Kept loaded, they stay reachable.
    local dri
    dri=/usr/lib/$(gcc -print-multiarch 2>/dev/null)/dri/swrast_dri.so
    if [ -f "$dri" ]; then
        export LD_PRELOAD="$dri${LD_PRELOAD:+:$LD_PRELOAD}"
        export ASAN_OPTIONS="verify_asan_link_order=0:$ASAN_OPTIONS"
    fi
}

# Why no private network namespace can be made here, in one sentence (with
# what to enable); nothing when one can. ./run and ./test stop on it.
# With "before-packages" the ip program may still be missing: ensure_packages
# brings it (iproute2), so that the check can come before any install.
private_netns_problem() {
    local userns=() out
    command -v unshare >/dev/null || { echo "the unshare program is missing (install util-linux)."; return; }
    [ "${1:-}" = before-packages ] || command -v ip >/dev/null ||
        { echo "the ip program is missing (install iproute2)."; return; }
    [ "$(id -u)" = 0 ] || userns=(--user --map-root-user)
    out=$(unshare "${userns[@]}" --net --mount -- true 2>&1) && return 0
    out=${out##*: }
    if [ "$(id -u)" = 0 ]; then
        echo "cannot create a private network namespace as root ($out): run it where root may create namespaces (in a container that needs CAP_SYS_ADMIN)."
        return
    fi
    local why="unprivileged user namespaces are not allowed here ($out)" fix="allow them"
    if [ "$(cat /proc/sys/kernel/unprivileged_userns_clone 2>/dev/null)" = 0 ]; then
        why="unprivileged user namespaces are disabled (kernel.unprivileged_userns_clone = 0)"
        fix="enable them as root with: sysctl -w kernel.unprivileged_userns_clone=1"
    elif [ "$(cat /proc/sys/user/max_user_namespaces 2>/dev/null)" = 0 ]; then
        why="user namespaces are disabled (user.max_user_namespaces = 0)"
        fix="enable them as root with: sysctl -w user.max_user_namespaces=10000"
    elif [ "$(cat /proc/sys/kernel/apparmor_restrict_unprivileged_userns 2>/dev/null)" = 1 ]; then
        why="AppArmor forbids unprivileged user namespaces (kernel.apparmor_restrict_unprivileged_userns = 1)"
        fix="allow them as root with: sysctl -w kernel.apparmor_restrict_unprivileged_userns=0"
    fi
    echo "cannot create a private network namespace as a normal user, because $why; $fix, or run as root."
}

# Stops the calling script with that sentence when no namespace can be made
# (argument: as for private_netns_problem).
require_private_netns() {
    local problem
    problem=$(private_netns_problem "$@")
    [ -z "$problem" ] && return 0
    echo "$0: $problem" >&2
    exit 1
}

# Runs "$@" inside a fresh network namespace (loopback only) with a private
# mount namespace, so named test namespaces never leak to the host; as a
# normal user inside a user namespace of its own. Returns the command's exit
# status; SIGINT, SIGTERM and SIGHUP end every process of the namespace, and
# the namespace with them (run_process_group).
in_private_netns() {
    local userns=()
    [ "$(id -u)" = 0 ] || userns=(--user --map-root-user)
    run_process_group unshare "${userns[@]}" --net --mount --propagation private -- \
        bash "$ROOT_DIR/scripts/netns-init.sh" "$@"
}

# Runs "$@" in a process group of its own and waits for it. SIGINT, SIGTERM
# and SIGHUP end the whole group (SIGTERM, then SIGKILL after 5 s), so nothing
# it started is left behind. Returns the command's exit status.
run_process_group() {
    setsid "$@" &
    local pid=$! rc=0 signalled=
    # shellcheck disable=SC2064
    trap "signalled=1; stop_process_group $pid" INT TERM HUP
    while :; do
        wait "$pid" && rc=0 || rc=$?
        kill -0 "$pid" 2>/dev/null || break
    done
    trap - INT TERM HUP
    if [ -n "$signalled" ]; then
        [ "$rc" != 0 ] || rc=130
        exit "$rc"
    fi
    return "$rc"
}

stop_process_group() {
    kill -TERM -- "-$1" 2>/dev/null || return 0
    local i
    for i in $(seq 50); do
        kill -0 -- "-$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL -- "-$1" 2>/dev/null || true
}
