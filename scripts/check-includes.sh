#!/usr/bin/env bash
# Fails when two source folders include each other. The identifiers header
# (processor/Identifiers.h) includes nothing of ours and is the one header of
# the processor that the engine and the widgets may include, so includes of it
# are left out of the folder graph.
set -euo pipefail
cd "$(dirname "$0")/.."

edges=$(git ls-files -- 'src/*/*.h' 'src/*/*.cpp' | while read -r file; do
    from=$(echo "$file" | cut -d/ -f2)
    { grep -ho '^#include "[a-z]*/[A-Za-z0-9_]*\.h"' "$file" || true; } | sed 's/^#include "//; s/"$//' |
        { grep -v '^processor/Identifiers\.h$' || true; } | cut -d/ -f1 | sort -u |
        while read -r to; do [ "$to" != "$from" ] && echo "$from $to"; done
done | sort -u)

if grep -q '#include "' src/processor/Identifiers.h; then
    echo "FAILED: processor/Identifiers.h must include nothing of ours"
    exit 1
fi

status=0
while read -r from to; do
    [ -n "$from" ] || continue
    if echo "$edges" | grep -qx "$to $from"; then
        echo "FAILED: $from/ and $to/ include each other:"
        grep -l "^#include \"$to/" src/"$from"/* | sed 's/^/  /'
        status=1
    fi
done <<< "$edges"

[ $status -eq 0 ] && echo "includes: no two folders include each other ($(echo "$edges" | wc -l) folder edges)"
exit $status
