#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (clang, address and undefined-behaviour checks) and runs
# each one: first over its seeds in fuzz/corpus/<target>/ (former crashers among them), then for
# a while on new inputs. Exit status 0 when no harness found a fault.
#   scripts/fuzz.sh [seconds per target, default 20] [target ...]
# QUELVO_FUZZ_BUILD_DIR names the build folder (default build-fuzz); an existing folder configured
# with QUELVO_FUZZ=ON (e.g. the sanitizer build of scripts/test.sh) is reused as it is.
# New inputs a run finds go to the build folder's fuzz-work/<target>/, crashes to
# fuzz-artifacts/; copy an input worth keeping into fuzz/corpus/<target>/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELVO_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$here/fuzz/corpus" && ls -d -- */ | tr -d /)
fi

if ! grep -qs '^QUELVO_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUELVO_WERROR=ON -DQUELVO_FUZZ=ON -DQUELVO_BUILD_TESTS=OFF -DQUELVO_BUILD_BENCH=OFF
fi
cmake --build "$build" --target quelvo_fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/sanitizers/lsan.supp}
export QT_LOGGING_RULES="*=false"

failed=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  seeds="$here/fuzz/corpus/$t"
  work="$build/fuzz-work/$t"
  artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$t: seeds, then ${seconds} s"
  log="$build/fuzz-artifacts/$t.log"
  if "$exe" -runs=0 -artifact_prefix="$artifacts" "$seeds" >"$log" 2>&1 &&
    "$exe" -max_total_time="$seconds" -timeout=25 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$work" "$seeds" >>"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" | tr '\n' ' ' || true
    echo
  else
    echo "fuzz_$t FAILED; the log follows (inputs in $artifacts)"
    tail -n 60 "$log"
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: faults in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} harnesses ran clean"
