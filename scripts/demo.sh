#!/usr/bin/env bash
# Runs inside the private network and mount namespaces of ./run, so the
# names below cannot collide with anything outside: builds a small test network
# (a bridge with the application's address, one namespace per simulated
# device, each on its own veth pair), starts the simulated devices, then runs
# the given command (the application). A simulated device that does not come
# up stops the demo with its log. Everything goes when it ends, also on
# SIGINT and SIGTERM.
set -uo pipefail
sim="${CARDELA_SIM:-$(dirname "$0")/../build/sim/vossa-devsim}"
prefix="demo"
hosts=()
pids=()
logs=$(mktemp -d /tmp/cardela-demo.XXXXXX) || exit 1

cleanup() {
    trap - EXIT INT TERM HUP
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    for h in "${hosts[@]}"; do ip netns delete "$h" 2>/dev/null; done
    ip link delete "$prefix-br" 2>/dev/null
    [ -z "${CARDELA_SIM_LOG:-}" ] || cat "$logs"/*.log >>"$CARDELA_SIM_LOG" 2>/dev/null
    rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() {
    echo "demo: $*" >&2
    exit 1
}

# Waits until the simulator listens for the application, or says why not.
wait_listening() {
    local host=$1 pid=$2 what=$3 log=$4 i
    for i in $(seq 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            fail "the simulated $what did not start (exit status $?):"$'\n'"$(tail -n 5 "$log")"
        fi
        [ -n "$(ip netns exec "$host" ss -Hltn 'sport = :63489' 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    fail "the simulated $what did not start listening within 10 s:"$'\n'"$(tail -n 5 "$log")"
}

[ -x "$sim" ] || fail "the simulator $sim is missing (build it first)."

ip link add "$prefix-br" type bridge mcast_snooping 0 &&
    ip addr add 10.77.0.1/24 dev "$prefix-br" &&
    ip link set "$prefix-br" up ||
    fail "cannot build the demo network (bridge $prefix-br)."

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
    ip netns add "$host" || fail "cannot create the network namespace $host."
    hosts+=("$host")
    ip link add "$prefix-v$n" type veth peer name eth0 netns "$host" &&
        ip link set "$prefix-v$n" master "$prefix-br" up &&
        ip -n "$host" addr add "10.77.0.$n/24" dev eth0 &&
        ip -n "$host" link set lo up &&
        ip -n "$host" link set eth0 up ||
        fail "cannot link $host to the demo network."
    log="$logs/$host.log"
    ip netns exec "$host" "$sim" --model "$model" --handle "$handle" --name "$name" 2>"$log" &
    pids+=($!)
    wait_listening "$host" "$!" "$model \"$name\"" "$log"
    echo "  simulated $model \"$name\" at 10.77.0.$n"
done

# In the background, so that a signal reaches the traps at once.
"$@" &
app=$!
pids+=("$app")
wait "$app"
