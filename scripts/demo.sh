#!/usr/bin/env bash
# Runs inside the private namespace of ./run: starts the simulated devices,
# then the application; stops the devices when the application ends.
set -u
app=("$@")
pids=()
cleanup() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
"${app[@]}"
