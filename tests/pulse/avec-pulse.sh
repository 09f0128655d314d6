#!/usr/bin/env bash
# Runs a command inside a private, headless PulseAudio and tears it down afterwards.
#
#   tests/pulse/avec-pulse.sh COMMAND [ARGS...]
#
# Devices (names exported to the command):
#   KV_PULSE_HP          null sink, the default speaker (48 kHz stereo); its monitor is the
#                        computer audio
#   KV_PULSE_MICRO_SINK  second null sink, where tests play what the microphone "hears"
#   KV_PULSE_MICRO       its monitor remapped as a real source (44.1 kHz mono), the default
#                        microphone
# PULSE_SERVER points the command at the private server; nothing touches the user's session.
set -euo pipefail

dossier=$(mktemp -d "${TMPDIR:-/tmp}/kv-pulse.XXXXXX")
pid_serveur=""
pids_lecteurs=()

nettoyer() {
    for p in "${pids_lecteurs[@]}"; do kill "$p" 2>/dev/null || true; done
    if [ -n "$pid_serveur" ]; then
        kill "$pid_serveur" 2>/dev/null || true
        wait "$pid_serveur" 2>/dev/null || true
    fi
    rm -rf "$dossier"
}
trap nettoyer EXIT

mkdir -p "$dossier/runtime" "$dossier/home"
chmod 700 "$dossier/runtime"
cat > "$dossier/config.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dossier/native
load-module module-null-sink sink_name=kv_hp rate=48000 channels=2 sink_properties=device.description=Haut-parleurs-test
load-module module-null-sink sink_name=kv_micro_src rate=48000 channels=2 sink_properties=device.description=Source-micro-test
load-module module-remap-source source_name=kv_micro master=kv_micro_src.monitor rate=44100 channels=1 channel_map=mono source_properties=device.description=Micro-test
set-default-sink kv_hp
set-default-source kv_micro
PA

# Root may run a per-user server only with its own HOME and runtime folders.
HOME="$dossier/home" XDG_RUNTIME_DIR="$dossier/runtime" PULSE_RUNTIME_PATH="$dossier/runtime" \
    PULSE_STATE_PATH="$dossier/home/state" DBUS_SESSION_BUS_ADDRESS=disabled: \
    pulseaudio -n -F "$dossier/config.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --disable-shm=no --log-target=file:"$dossier/pulse.log" --log-level=warn &
pid_serveur=$!

export PULSE_SERVER="unix:$dossier/native"
export KV_PULSE_HP=kv_hp KV_PULSE_MICRO_SINK=kv_micro_src KV_PULSE_MICRO=kv_micro
for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then break; fi
    if ! kill -0 "$pid_serveur" 2>/dev/null; then
        echo "avec-pulse: le serveur PulseAudio n'a pas démarré" >&2
        cat "$dossier/pulse.log" >&2 || true
        exit 1
    fi
    sleep 0.1
done
pactl info >/dev/null

# An idle null sink renders in large blocks and delivers its first buffer only after about 2 s;
# low-latency readers on both monitors keep it running in small blocks.
for m in kv_hp.monitor kv_micro_src.monitor kv_micro; do
    parec --latency-msec=10 -d "$m" >/dev/null 2>&1 &
    pids_lecteurs+=($!)
done
# Ready once every source delivers.
for m in kv_hp.monitor kv_micro; do
    timeout 10 bash -c "parec --latency-msec=10 -d $m 2>/dev/null | head -c 4096 >/dev/null"
done

set +e
"$@"
code=$?
set -e
exit $code
