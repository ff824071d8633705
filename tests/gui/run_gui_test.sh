#!/usr/bin/env bash
# Runs one end-to-end script inside a private D-Bus session with the system
# Python (where Debian's pyatspi lives): run_gui_test.sh APP SCRIPT [ARGS...]
set -euo pipefail
app="$1"; script="$2"; shift 2
if ! command -v dbus-run-session >/dev/null; then
  echo "SKIP: dbus-run-session is not installed"; exit 77
fi
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
exec dbus-run-session -- /usr/bin/python3 "$script" "$app" "$@"
