#!/usr/bin/env bash
# Installs what is missing, builds Quelvo and runs every test; then builds again with the address
# and undefined-behaviour sanitizers (clang) and runs the unit tests and the fuzz harnesses there;
# a third pass runs the threaded code under the thread sanitizer when the first two left time.
# QUELVO_SANITIZER_PASS=0 skips the second and third passes, QUELVO_TSAN_PASS=0 the third.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELVO_BUILD_DIR:-$here/build}
asan_build=${QUELVO_ASAN_BUILD_DIR:-$here/build-asan}
bash "$here/scripts/setup.sh"

echo "== pass 1: warnings as errors, every test"
SECONDS=0
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_WERROR=ON
cmake --build "$build"
(cd "$build" && ctest --output-on-failure -j2 --timeout 900)
echo "== pass 1 took ${SECONDS} s"
pass1=$SECONDS

if [ "${QUELVO_SANITIZER_PASS:-1}" = 0 ]; then
  exit 0
fi

echo "== pass 2: address and undefined-behaviour sanitizers, unit tests and fuzz harnesses"
SECONDS=0
# The test programs run already while they are built (test discovery), so the options hold for
# the build too. Leaks are reported at exit; only third-party code is suppressed.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/tests/sanitizers/lsan.supp
CC=clang CXX=clang++ cmake -S "$here" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELVO_WERROR=ON -DQUELVO_SANITIZE=address -DQUELVO_FUZZ=ON -DQUELVO_BUILD_BENCH=OFF
cmake --build "$asan_build"
# The layer and format checks are scripts that pass 1 ran already.
(cd "$asan_build" && ctest --output-on-failure -j2 --timeout 1800 -E '^(Layers|Format)\.')
QUELVO_FUZZ_BUILD_DIR=$asan_build bash "$here/scripts/fuzz.sh" "${QUELVO_FUZZ_SECONDS:-20}"
echo "== pass 2 took ${SECONDS} s"
pass2=$SECONDS

# The thread sanitizer over the code that works across threads (see scripts/tsan.sh). Its cold
# build takes about 20 minutes on two cores, so it runs only while the whole run stays within an
# hour; QUELVO_TSAN_PASS=0 skips it, =1 runs it whatever the time.
total=$((pass1 + pass2))
budget=${QUELVO_TSAN_BUDGET:-1900}
if [ "${QUELVO_TSAN_PASS:-auto}" = 0 ]; then
  exit 0
fi
if [ "${QUELVO_TSAN_PASS:-auto}" = auto ] && [ "$total" -gt "$budget" ]; then
  echo "== pass 3 left out: passes 1 and 2 took ${total} s, more than ${budget} s"
  exit 0
fi
echo "== pass 3: thread sanitizer over the job, the adder, the runner and the progress tracker"
SECONDS=0
bash "$here/scripts/tsan.sh"
echo "== pass 3 took ${SECONDS} s"
