#!/usr/bin/env bash
# Builds Quelvo with the thread sanitizer in its own folder and runs the tests of the code that
# works across threads (conversion driver and jobs, adding files, the file list, the console
# runner, the probe helper's client). Not part of CI: the instrumented build is slow. Only Qt's
# uninstrumented internals are suppressed (tests/sanitizers/tsan.supp).
#   scripts/tsan.sh [ctest -R pattern, default 'Driver|Job|Adding|FileList|ConsoleRunner|Probe']
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELVO_TSAN_BUILD_DIR:-$here/build-tsan}
pattern=${1:-'Driver|Job|Adding|FileList|ConsoleRunner|Probe'}

# Test discovery runs the test programs during the build, so the options hold for it too.
export TSAN_OPTIONS="suppressions=$here/tests/sanitizers/tsan.supp halt_on_error=1 second_deadlock_stack=1"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_WERROR=ON \
  -DQUELVO_SANITIZE=thread -DQUELVO_BUILD_BENCH=OFF
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j2 --timeout 1800 -R "$pattern"
