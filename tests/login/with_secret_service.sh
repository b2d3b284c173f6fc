#!/usr/bin/env bash
# Runs a test inside a D-Bus session of its own with a fresh, unlocked keyring answering as the
# Secret Service, as a Linux desktop has it; the seller's own keyrings are never touched.
set -euo pipefail
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data"
dbus-run-session -- bash -c '
    echo -n shopvane-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    SHOPVANE_SECRET_SERVICE=1 "$@"' bash "$@"
