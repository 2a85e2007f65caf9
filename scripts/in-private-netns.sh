#!/usr/bin/env bash
# Runs a command inside a private network namespace (loopback only) with its
# own /run/netns, as ./test does, for root and for a normal user: for the
# networked benchmarks, or one test program run by hand.
#
#   scripts/in-private-netns.sh build/bench/system/bench_pelionrefresh 5
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -gt 0 ] || { sed -n '2,6p' "$0"; exit 2; }
require_private_netns
in_private_netns "$@"
