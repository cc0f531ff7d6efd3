#!/usr/bin/env bash
# Runs each fuzz target for a fixed time, starting from the seed corpus kept in
# the repository (new inputs go to the build folder, never into the repository).
# A crash, a sanitizer report, an input that takes more than 5 s (a hang), a
# non-finite parameter after a load, or a saved state or settings file that
# does not read back fails the run; the input that did it is kept in the
# artifacts folder.
#
#   bash tests/fuzz/run.sh BUILD_DIR [SECONDS]
set -uo pipefail

build=$(cd "$1" && pwd)
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work/tmp"

status=0
for target in state:state preset_file:preset global_settings:global-settings presets_settings:presets-settings; do
    name=${target%%:*}
    seeds=$here/corpus/${target##*:}
    binary=$build/tests/fuzz/k417_fuzz_$name
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"

    if [ ! -x "$binary" ]; then
        echo "FAILED: $binary was not built"
        status=1
        continue
    fi

    TMPDIR=$work/tmp \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$binary" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 -print_final_stats=1 \
                  -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" "$seeds" \
                  > "$work/$name.log" 2>&1
    rc=$?

    if [ $rc -ne 0 ] || [ -n "$(ls -A "$work/$name/artifacts")" ]; then
        echo "FAILED: fuzz target $name (exit code $rc), log: $work/$name.log"
        tail -n 60 "$work/$name.log"
        status=1
    else
        echo "fuzz target $name: $(grep -m1 '^Done' "$work/$name.log")"
    fi
done

exit $status
