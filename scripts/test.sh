#!/usr/bin/env bash
# Checks the layout of the sources, builds everything and runs every test: the
# unit tests and the host test on a
# release-type build, then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the race tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
LOG_DIR=build/test-logs
mkdir -p "$LOG_DIR"

run_ctest () {
    local dir=$1 name=$2; shift 2
    local log="$LOG_DIR/$name.log"
    # Tests with windows run under a virtual X server.
    xvfb-run -a -s "-screen 0 2560x1600x24" \
        ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    # JUCE only prints its assertions; a printed assertion fails the run.
    if grep -q "JUCE Assertion failure" "$log"; then
        echo "FAILED: a JUCE assertion was raised (see $log)"
        return 1
    fi
    return "$rc"
}

# Tests that move the X pointer (real XTest events into a window) or need the
# keyboard focus (a popup menu closes when it loses it) run after the others,
# one at a time, so no other test's window can take a click or the focus.
POINTER_TESTS='^Host|PresetBrowserUserTest|DesktopTest'

run_ctest_split () {
    local dir=$1 name=$2
    run_ctest "$dir" "$name" -E "$POINTER_TESTS"
    run_ctest "$dir" "$name-pointer" -R "$POINTER_TESTS" -j 1
}

echo "== layout of the sources (.clang-format) and the folders' includes"
bash scripts/check-format.sh
bash scripts/check-includes.sh

echo "== unit and host tests"
cmake -S . -B build/tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK417_LOG_ASSERTIONS=ON
cmake --build build/tests -j "$JOBS"
run_ctest_split build/tests tests

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DK417_TESTS_ONLY=ON -DK417_BUILD_BENCHMARKS=OFF \
      "-DK417_SANITIZE=address;undefined"
cmake --build build/asan -j "$JOBS" --target k417_unit_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest_split build/asan asan

echo "== race tests under ThreadSanitizer"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK417_TESTS_ONLY=ON -DK417_BUILD_BENCHMARKS=OFF \
      -DK417_SANITIZE=thread
cmake --build build/tsan -j "$JOBS" --target k417_unit_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan tsan -R 'Race|Threads'

echo "== fuzzing the state, preset-file and settings-file readers (libFuzzer, about 30 s per target)"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DK417_FUZZ=ON -DK417_TESTS_ONLY=ON -DK417_BUILD_TESTS=OFF -DK417_BUILD_BENCHMARKS=OFF
cmake --build build/fuzz -j "$JOBS" --target k417_fuzz
bash tests/fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-30}"

# One closing line over every ctest run above (each one's count is in its log).
total=0
for log in "$LOG_DIR"/tests.log "$LOG_DIR"/tests-pointer.log "$LOG_DIR"/asan.log "$LOG_DIR"/asan-pointer.log "$LOG_DIR"/tsan.log; do
    n=$(grep -Eo 'tests passed, 0 tests failed out of [0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -n 1 || true)
    total=$((total + ${n:-0}))
done
echo "== all tests passed"
echo "tests: $total passed, 0 failed"
