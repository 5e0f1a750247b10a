#!/usr/bin/env bash
# Installs what is missing, builds Tablora (release preset) and starts it.
# Without a display it exports the provider table of a sample instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # No display (a server, a container, CI): do Tablora's job with the
  # command-line exporter that was just built.
  csv=build/release/providers.csv
  build/release/tools/tablora-export/tablora-export examples/providers.idd "$csv"
  cat <<MSG
Tablora is built. There is no display here (neither DISPLAY nor
WAYLAND_DISPLAY is set), so it exported the provider table of
examples/providers.idd with its command-line exporter instead:

  build/release/tools/tablora-export/tablora-export examples/providers.idd $csv

MSG
  head -n 5 "$csv" | tr -d '\r' | sed 's/^/  /'
  total=$(wc -l <"$csv")
  [ "$total" -le 5 ] || echo "  ... ($total lines)"
  cat <<MSG

The CSV file is $PWD/$csv
To work in Tablora's window, run scripts/start.sh again in a desktop
session, or start build/release/app/tablora [FILE] there.
MSG
  exit 0
fi
exec build/release/app/tablora
