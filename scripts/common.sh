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
    libbenchmark-dev zlib1g-dev
    fonts-liberation2 python3-pil
    xvfb xauth iproute2 util-linux procps
)

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
    local missing=() p
    for p in "${CARDELA_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build_all() {
    cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# Runs "$@" inside a fresh network namespace (loopback only) with a private
# mount namespace, so named test namespaces never leak to the host.
in_private_netns() {
    local userns=()
    [ "$(id -u)" = 0 ] || userns=(--user --map-root-user)
    unshare "${userns[@]}" --net --mount --propagation private -- \
        bash "$ROOT_DIR/scripts/netns-init.sh" "$@"
}
