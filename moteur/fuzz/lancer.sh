#!/usr/bin/env bash
# Builds the Engine's fuzz targets with clang and runs each for a bounded time.
# Usage: bash moteur/fuzz/lancer.sh [seconds per target, default 20]
set -euo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
duree=${1:-20}
dossier="$racine/build-fuzz"
CC=clang CXX=clang++ cmake -S "$racine" -B "$dossier" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF >/dev/null
ninja -C "$dossier" -j2 fuzz_charger_etat
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# Seeds: the demonstration states and a few small documents.
"$dossier/moteur/fuzz/fuzz_charger_etat" -runs=0 >/dev/null 2>&1 || true
for f in "$racine"/moteur/donnees/demo.*.json; do cp "$f" "$corpus/"; done
printf '{"reglages":{"souffleur":null},"contacts":[{"id":"ct_1","nom":"\\u00e9"}]}' > "$corpus/petit.json"
printf '[1e400,-0,"\\ud800",{"a":1,"a":2}]' > "$corpus/nombres.json"
ASAN_OPTIONS=detect_leaks=0 "$dossier/moteur/fuzz/fuzz_charger_etat" "$corpus" -max_total_time="$duree" -max_len=65536 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
