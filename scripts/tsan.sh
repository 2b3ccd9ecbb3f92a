#!/usr/bin/env bash
# Builds Quelvo with the thread sanitizer in its own folder and runs the tests of the code that
# works across threads: the conversion job with several ffmpeg at once and its driver, the console
# runner and its launcher thread, the progress tracker, the probe helper's client and its helper
# processes, adding files (bulk add, the window's adder, dropped items), MediaInfo from several
# threads. Only the test programs that hold these tests are built (and the program itself,
# which the tests start).
#
# CI's third pass when time allows (scripts/test.sh). On the 2-core build machine, shared with
# other builds, the cold instrumented build took about 20 minutes (a rebuild after a change in
# src/core, a minute or two) and the 90 tests about a minute and a half. The script prints both
# times at the end.
#
# Only Qt's uninstrumented internals are suppressed (tests/sanitizers/tsan.supp). QProcess starts
# children with clone(CLONE_VM), which blinds the sanitizer for the rest of the process; the tests
# therefore run with tests/sanitizers/tsan-clone-novm.c preloaded (see there).
#
#   scripts/tsan.sh [ctest -R pattern]
#   QUELVO_TSAN_BUILD_DIR  build folder (default build-tsan in the source tree)
#   QUELVO_TSAN_JOBS       parallel compile and test jobs (default 2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELVO_TSAN_BUILD_DIR:-$here/build-tsan}
jobs=${QUELVO_TSAN_JOBS:-2}
pattern=${1:-'ConversionJob|Driver|ConsoleRunner|ProgressTracker|Probe|FileAdder|FileListBulkAdd|DroppedItems|MediaInfoFromSeveralThreads'}
# Left out: the death tests, whose forked child cannot start threads under the sanitizer.
exclude='UnloadableLibrary'
started=$SECONDS

# halt_on_error=0: a run shows every report; the sanitizer still ends the process with exit code
# 66 when it reported anything, so the test fails. Test discovery runs the test programs during
# the build, so the options hold for it too.
export TSAN_OPTIONS="suppressions=$here/tests/sanitizers/tsan.supp halt_on_error=0 second_deadlock_stack=1"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVO_WERROR=ON \
  -DQUELVO_SANITIZE=thread -DQUELVO_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs" --target quelvo_base_tests quelvo_media_tests quelvo_tags_tests quelvo_convert_tests \
  quelvo_filelist_tests quelvo_core_tests
cc -shared -fPIC -O2 -Wall -Werror -o "$build/tsan-clone-novm.so" \
  "$here/tests/sanitizers/tsan-clone-novm.c" -ldl
built=$SECONDS

cd "$build"
status=0
LD_PRELOAD="$build/tsan-clone-novm.so" \
  ctest --output-on-failure -j "$jobs" --timeout 1800 -R "$pattern" -E "$exclude" || status=$?
echo "tsan.sh: build $((built - started)) s, tests $((SECONDS - built)) s"
exit "$status"
