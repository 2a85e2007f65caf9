#!/usr/bin/env bash
# First step inside the private network and mount namespaces of ./run and
# ./test: brings up loopback, gives "ip netns" a directory of its own, then
# runs the command.
#
# "ip netns" keeps its namespaces in /run/netns. When the host has that
# directory, a tmpfs goes over it. When it has not, nothing is created on the
# host (a normal user could not, and root would leave an empty directory
# behind): a tmpfs goes over /run instead, and every entry of the host's /run
# is bound back into it, so sockets and runtime directories stay reachable.
# All of it lives in the private mount namespace and goes with it.
set -uo pipefail

fail() {
    echo "private network: $*" >&2
    exit 1
}

ip link set lo up || fail "cannot bring up loopback in the private network namespace."

if [ -d /run/netns ]; then
    mount -t tmpfs -o mode=755 cardela-netns /run/netns ||
        fail "cannot mount a private /run/netns for ip netns."
else
    # The host's /run stays reachable through this descriptor once covered.
    exec 9</run || fail "cannot open /run."
    host_run=/proc/$$/fd/9
    mount -t tmpfs -o mode=755 cardela-run /run ||
        fail "cannot mount a private /run for ip netns."
    shopt -s nullglob dotglob
    for entry in "$host_run"/*; do
        name=${entry##*/}
        target=/run/$name
        # mount keeps its own table in /run/mount: the private one stays private.
        [ "$name" = mount ] && continue
        # --no-canonicalize: resolved, the source would name the new /run.
        if [ -L "$entry" ]; then
            cp -P "$entry" "$target"
        elif [ -d "$entry" ]; then
            mkdir -p "$target" && mount --no-canonicalize --rbind "$entry" "$target"
        else
            : >"$target" && mount --no-canonicalize --bind "$entry" "$target"
        fi || echo "private network: /run/$name of the host is not reachable inside" >&2
    done
    shopt -u nullglob dotglob
    exec 9<&-
    mkdir /run/netns || fail "cannot create /run/netns in the private /run."
fi

exec "$@"
