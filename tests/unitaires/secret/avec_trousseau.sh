#!/usr/bin/env bash
# Runs a command inside a private session bus with a fresh keyring unlocked by a test password,
# every XDG folder in a temporary directory: nothing touches the real home or the user's keyring.
set -euo pipefail
d=$(mktemp -d /tmp/kv-trousseau-XXXXXX)
trap 'rm -rf "$d"' EXIT INT TERM
mkdir -p "$d/config" "$d/data" "$d/cache" "$d/run"
chmod 700 "$d/run"
export HOME="$d" XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/data" XDG_CACHE_HOME="$d/cache" \
  XDG_RUNTIME_DIR="$d/run"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
dbus-run-session -- sh -c '
  printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  i=0
  until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
    i=$((i + 1))
    if [ "$i" -gt 200 ]; then echo "avec_trousseau: the keyring did not start" >&2; exit 1; fi
    sleep 0.05
  done
  "$@"
' sh "$@" 2> >(grep -v -E '^dbus-daemon\[' >&2)
