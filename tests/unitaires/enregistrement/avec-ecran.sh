#!/usr/bin/env bash
# Runs a command with a private PulseAudio and a 1920 × 1080 virtual display.
set -euo pipefail
ici=$(cd "$(dirname "$0")" && pwd)
exec "$ici/../../pulse/avec-pulse.sh" xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
