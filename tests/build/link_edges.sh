#!/usr/bin/env bash
# Checks that a part's library calls into no part it does not link: every symbol the library
# needs and another part defines (strongly: functions and data, not the inline code every user
# carries) must come from the library itself or from a part in its link closure. This catches
# what the include check cannot: a function declared by hand instead of through its part's header.
#   link_edges.sh LIBRARY "CLOSURE LIBRARIES..." "ALL PART LIBRARIES..."
set -euo pipefail
library=$1
read -r -a closure <<<"$2"
read -r -a parts <<<"$3"

strong() { nm --defined-only -g --format=posix "$1" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $1}' | sort -u; }

needed=$(comm -23 <(nm --undefined-only -g --format=posix "$library" | awk '{print $1}' | sort -u) <(strong "$library"))
allowed=$(for l in "${closure[@]}"; do strong "$l"; done | sort -u)
status=0
for part in "${parts[@]}"; do
    [[ "$part" == "$library" ]] && continue
    wrong=$(comm -12 <(echo "$needed") <(strong "$part") | comm -23 - <(echo "$allowed"))
    if [[ -n "$wrong" ]]; then
        echo "$(basename "$library") uses $(basename "$part"), which it does not link:"
        echo "$wrong" | head -5 | c++filt | sed 's/^/  /'
        status=1
    fi
done
exit $status
