#!/usr/bin/env bash
# From real audio to transcript segments: two recorded voices played into a private PulseAudio,
# captured by the host's command runner, streamed by the web client to the speech-to-text stand-in.
#   tests/e2e/transcription-audio.sh [KV_CLI]
set -euo pipefail
racine=$(cd "$(dirname "$0")/../.." && pwd)
KV_CLI=${1:-${KV_CLI:-$racine/build-tests/kestrava-cli}}
export KV_CLI=$(realpath "$KV_CLI")
exec "$racine/tests/pulse/avec-pulse.sh" bash -c \
  'cd "$0/web" && npx vitest run --config vitest.bout-en-bout.config.ts' "$racine"
