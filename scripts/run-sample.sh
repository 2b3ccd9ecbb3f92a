#!/usr/bin/env bash
# Installs what is missing, builds Quelvo and shows where it finds its tools.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELVO_BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quelvo
"$build/quelvo" --tools
