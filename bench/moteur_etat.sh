#!/usr/bin/env bash
# chargerEtat beside Node's JSON.parse of the same 20 MB text, in one run.
# Usage: bash bench/moteur_etat.sh [build folder]   (default build-bench)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
b="${1:-$racine/build-bench}/bench/bench_moteur"
f=$(mktemp --suffix=.json)
trap 'rm -f "$f"' EXIT
"$b" --ecrire "$f"
node -e '
const fs = require("fs");
const t = fs.readFileSync(process.argv[1], "utf8");
const n = Buffer.byteLength(t);
for (let i = 0; i < 3; i++) JSON.parse(t);
const d = process.hrtime.bigint();
const c = process.cpuUsage();
const k = 10;
for (let i = 0; i < k; i++) JSON.parse(t);
const s = Number(process.hrtime.bigint() - d) / 1e9 / k;
const u = process.cpuUsage(c);
const cpu = (u.user + u.system) / 1e6 / k;
// CPU time as well: the benchmark library rates by CPU time, and the machine may be shared.
console.log(`Node JSON.parse : ${(n / 1e6).toFixed(1)} Mo, ${(s * 1000).toFixed(1)} ms réel (${(n / 1e6 / s).toFixed(0)} Mo/s), ${(cpu * 1000).toFixed(1)} ms CPU (${(n / 1e6 / cpu).toFixed(0)} Mo/s)`);
' "$f"
"$b" --benchmark_min_time=0.5
