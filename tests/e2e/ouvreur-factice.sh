#!/bin/sh
# Stand-in for the desktop's browser and mail client: records what it was asked to open.
printf '%s\n' "$@" >> "${KV_OUVREUR_JOURNAL:?}"
