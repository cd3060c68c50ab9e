#!/usr/bin/env bash
# Checks every `#include "folder/..."` of the sources against the floors in layers.txt:
# a folder may include its own headers and those of the folders its line names, nothing
# from a higher floor. Ends with status 1 and one line a breach when any include breaks
# that, or when a folder with sources has no floor.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A may_use
while IFS= read -r line; do
    line=${line%%#*}
    [[ $line == *:* ]] || continue
    folder=${line%%:*}
    folder=${folder//[[:space:]]/}
    read -ra names <<<"${line#*:}"
    may_use[$folder]=" $folder ${names[*]} "
done <layers.txt

# The floor of a folder: the longest folder named in layers.txt that holds it (none: empty).
floor_of() {
    local dir=$1
    while [[ -n $dir ]]; do
        if [[ -n ${may_use[$dir]+set} ]]; then
            echo "$dir"
            return
        fi
        [[ $dir == */* ]] && dir=${dir%/*} || dir=
    done
}

breaches=0
breach() {
    echo "layers: $*" >&2
    breaches=$((breaches + 1))
}

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- \
    '*.cpp' '*.h' '*.hpp' '*.cc')
for source in "${sources[@]}"; do
    [[ -f $source && $source == */* ]] || continue
    from=$(floor_of "${source%/*}")
    if [[ -z $from ]]; then
        breach "$source: folder ${source%%/*}/ has no floor in layers.txt"
        continue
    fi
    [[ ${may_use[$from]} == *" * "* ]] && continue
    while IFS=: read -r number target; do
        [[ $target == */* ]] || continue
        to=$(floor_of "${target%/*}")
        if [[ -z $to ]]; then
            # Not one of ours (a generated header, say) unless a folder of ours holds it.
            [[ -d ${target%%/*} ]] || continue
            breach "$source:$number: includes $target, whose folder has no floor in layers.txt"
        elif [[ ${may_use[$from]} != *" $to "* ]]; then
            breach "$source:$number: $from/ includes $target from $to/, which it may not use"
        fi
    done < <(awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
        target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target); print FNR ":" target
    }' "$source")
done

if ((breaches > 0)); then
    echo "layers: $breaches include(s) break the floors of layers.txt" >&2
    exit 1
fi
echo "layers: every include keeps to the floors of layers.txt (${#sources[@]} files)"
