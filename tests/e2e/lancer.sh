#!/usr/bin/env bash
# Runs the end-to-end tests inside a virtual display and a private session bus.
set -euo pipefail
cd "$(dirname "$0")"
export KV_BINAIRE=${KV_BINAIRE:-$(cd ../.. && pwd)/build-tests/kestrava}
tmp=$(mktemp -d)
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
export XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The desktop's default handlers for web, mail and telephone links: a stand-in that records.
export KV_OUVREUR_JOURNAL=$tmp/ouvertures.txt
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat > "$XDG_DATA_HOME/applications/ouvreur-factice.desktop" <<FIN
[Desktop Entry]
Type=Application
Name=Ouvreur factice
Exec=$(pwd)/ouvreur-factice.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;
FIN
{
  echo "[Default Applications]"
  for s in http https mailto tel; do echo "x-scheme-handler/$s=ouvreur-factice.desktop"; done
} > "$XDG_CONFIG_HOME/mimeapps.list"
# Nothing started here may outlive the tests (a copy left running would keep node waiting).
trap 'pkill -KILL -f "^$KV_BINAIRE( |\$)" 2>/dev/null || true; rm -rf "$tmp"' EXIT
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node --test --test-concurrency=1 --test-timeout=300000 "${@:-.}" 2> >(grep -v -E '^dbus-daemon|SpiRegistry' >&2)
