#!/usr/bin/env bash
# Runs the end-to-end tests inside a virtual display and a private session bus.
set -euo pipefail
cd "$(dirname "$0")"
export KV_BINAIRE=${KV_BINAIRE:-$(cd ../.. && pwd)/build-tests/kestrava}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
export XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node --test --test-concurrency=1 "${@:-.}" 2> >(grep -v -E '^dbus-daemon|SpiRegistry' >&2)
