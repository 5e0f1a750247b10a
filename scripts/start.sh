#!/usr/bin/env bash
# Installs what is missing, builds Tablora (release preset) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Tablora is built, but there is no display to show its window on (neither
DISPLAY nor WAYLAND_DISPLAY is set). Start it from a desktop session with
  build/release/app/tablora
or use the command-line exporter, for example:
MSG
  echo "  build/release/tools/tablora-export/tablora-export --list examples/table-second.hdf" >&2
  build/release/tools/tablora-export/tablora-export --list examples/table-second.hdf >&2
  exit 1
fi
exec build/release/app/tablora
