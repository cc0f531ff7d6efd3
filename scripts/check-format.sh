#!/usr/bin/env bash
# Fails when a C++ source of ours is not laid out as .clang-format says.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'tools/*.h' 'tools/*.cpp' 'bench/*.h' 'bench/*.cpp')

if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi

if ! clang-format --dry-run -Werror "${files[@]}" 2> build-format.log; then
    grep -E '^[^ ].*: (error|warning):' build-format.log | cut -d: -f1 | sort -u | sed 's/^/unformatted: /'
    rm -f build-format.log
    echo "FAILED: run 'bash scripts/check-format.sh --fix'"
    exit 1
fi
rm -f build-format.log
echo "format: ${#files[@]} sources match .clang-format"
