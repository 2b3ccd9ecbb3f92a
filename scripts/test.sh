#!/usr/bin/env bash
# Installs what is missing, builds Quelvo and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELVO_BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j2 --timeout 900
