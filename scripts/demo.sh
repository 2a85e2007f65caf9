#!/usr/bin/env bash
# Runs inside the private network and mount namespaces of ./run, so the
# names below cannot collide with anything outside: builds a small test network
# (a bridge with the application's address, one namespace per simulated
# device, each on its own veth pair), starts the simulated devices, then runs
# the given command (the application). Everything goes when it ends.
set -u
sim="${CARDELA_SIM:-$(dirname "$0")/../build/sim/vossa-devsim}"
prefix="demo"
hosts=()
pids=()

cleanup() {
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    for h in "${hosts[@]}"; do ip netns delete "$h" 2>/dev/null; done
    ip link delete "$prefix-br" 2>/dev/null
}
trap cleanup EXIT

ip link add "$prefix-br" type bridge mcast_snooping 0
ip addr add 10.77.0.1/24 dev "$prefix-br"
ip link set "$prefix-br" up

# model handle name: one simulated device per line
devices=(
    "Pelion 0x0101 Stage left"
    "ArcoL 0x0202 Front fill"
    "ArcoSF 0x0303 Delay tower"
)
n=10
for line in "${devices[@]}"; do
    read -r model handle name <<<"$line"
    n=$((n + 1))
    host="$prefix-h$n"
    ip netns add "$host"
    hosts+=("$host")
    ip link add "$prefix-v$n" type veth peer name eth0 netns "$host"
    ip link set "$prefix-v$n" master "$prefix-br" up
    ip -n "$host" addr add "10.77.0.$n/24" dev eth0
    ip -n "$host" link set lo up
    ip -n "$host" link set eth0 up
    ip netns exec "$host" "$sim" --model "$model" --handle "$handle" --name "$name" \
        2>>"${CARDELA_SIM_LOG:-/dev/null}" &
    pids+=($!)
done

"$@"
