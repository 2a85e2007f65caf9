#!/usr/bin/env bash
# First step inside the private network namespace: bring up loopback, give
# "ip netns" a private directory, then run the command.
set -e
ip link set lo up
mkdir -p /run/netns 2>/dev/null && mount -t tmpfs tmpfs /run/netns 2>/dev/null || true
exec "$@"
