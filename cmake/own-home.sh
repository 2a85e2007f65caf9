#!/bin/sh
# Runs one test with a home of its own when ./test asks for it
# (CARDELA_TEST_HOMES): tests that run side by side then never share a
# settings store, a data directory or a keyring file. Without it the test
# runs in the environment it was given.
#   own-home.sh NAME PROGRAM [ARGS...]
name=$1
shift
if [ -n "${CARDELA_TEST_HOMES:-}" ]; then
    home="$CARDELA_TEST_HOMES/$name"
    rm -rf "$home" && mkdir -p "$home/runtime" && chmod 700 "$home/runtime" || exit 1
    HOME="$home"
    XDG_RUNTIME_DIR="$home/runtime"
    XDG_CONFIG_HOME="$home/.config"
    XDG_DATA_HOME="$home/.local/share"
    XDG_CACHE_HOME="$home/.cache"
    export HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
fi
exec "$@"
