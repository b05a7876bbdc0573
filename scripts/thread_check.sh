#!/usr/bin/env bash
# The audio device is the program's only second thread: builds the tests of the audio, the
# platform and the SDL backend (SDL's dummy and disk audio drivers) with ThreadSanitizer in
# build-tsan/ and runs them. Any race report fails the run, but for those inside system
# libraries that scripts/tsan_suppressions.txt names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/setup.sh"
dustup_setup test
targets=(audio_tests host_tests pc_tests headless_tests sdl_tests)
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSTUP_SANITIZE=thread \
  -DBUILD_TESTING=ON -DDUSTUP_BENCH=OFF -DDUSTUP_WERROR="${DUSTUP_WERROR:-OFF}" \
  -DDUSTUP_TESTDATA="${DUSTUP_TESTDATA:-$root/../shared/testdata}" >/dev/null
cmake --build "$root/build-tsan" -j "$(dustup_jobs)" --target "${targets[@]}"
cd "$root/build-tsan"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan_suppressions.txt}"
labels="^($(IFS='|'; echo "${targets[*]}"))\$"
ctest --output-on-failure -j "$(dustup_jobs)" -L "$labels"
