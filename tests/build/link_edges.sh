#!/usr/bin/env bash
# Checks that a part's library calls into no part it does not link: every symbol the library
# needs and another part defines (strongly: functions and data, not the inline code every user
# carries) must come from the library itself or from a part in its link closure. This catches
# what the include check cannot: a function declared by hand instead of through its part's header.
#   link_edges.sh LIBRARY "CLOSURE LIBRARIES..." "ALL PART LIBRARIES..." [LIST_FOLDER]
# With LIST_FOLDER, each library's strong symbols are listed there once per build of it and
# read back by the other parts' checks: nm on every part for every part was most of their time.
set -euo pipefail
library=$1
read -r -a closure <<<"$2"
read -r -a parts <<<"$3"
lists=${4:-}

list_strong() { nm --defined-only -g --format=posix "$1" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $1}' | sort -u; }
strong() {
    if [[ -z "$lists" ]]; then
        list_strong "$1"
        return
    fi
    # Named by the library's time and size, so that a rebuilt library gets a new list; written
    # aside and moved into place, so that a check running beside this one never reads half.
    local list
    list="$lists/$(basename "$1").$(stat -c %Y.%s "$1")"
    if [[ ! -f "$list" ]]; then
        mkdir -p "$lists"
        list_strong "$1" >"$list.$$"
        mv "$list.$$" "$list"
    fi
    cat "$list"
}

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
