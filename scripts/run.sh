#!/usr/bin/env bash
# Installs what is missing, builds the desktop program and starts it.
# Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

korvane_ensure_packages "${korvane_packages[@]}"
korvane_configure build
cmake --build build -j"$(korvane_jobs)" --target korvane
exec build/bin/korvane "$@"
