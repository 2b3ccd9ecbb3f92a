#!/usr/bin/env bash
# Each layer's include root (build/include/<layer>) must hold its own folder and the folders below
# it, and nothing above: a header of every higher layer, included through a lower layer's root,
# must not be found, and every header of the layer itself and those below must be.
#   upward-include.sh CXX INCLUDE_ROOTS SRC_DIR
set -uo pipefail
cxx=${1:?compiler}
roots=${2:?include roots folder}
src=${3:?source folder}
layers=(base media tags settings filelist convert core gui app)
bad=0
for ((i = 0; i < ${#layers[@]}; i++)); do
    layer=${layers[$i]}
    root=$roots/$layer
    if [ ! -d "$root" ]; then
        echo "no include root for $layer ($root)"
        bad=1
        continue
    fi
    for ((j = 0; j < ${#layers[@]}; j++)); do
        other=${layers[$j]}
        header=$(cd "$src/$other" && ls ./*.h 2>/dev/null | head -1)
        [ -n "$header" ] || continue
        header=$other/${header#./}
        out=$(printf '#include "%s"\n' "$header" |
            "$cxx" -E -MM -MG -I "$root" -x c++ - 2>&1 >/dev/null)
        found=$(printf '#include "%s"\n' "$header" | "$cxx" -E -M -MG -I "$root" -x c++ - 2>/dev/null |
            grep -c "$root/$header")
        if [ "$j" -gt "$i" ] && [ "$found" -ne 0 ]; then
            echo "$layer reaches $header above it"
            bad=1
        elif [ "$j" -le "$i" ] && [ "$found" -eq 0 ]; then
            echo "$layer does not reach $header below it ${out}"
            bad=1
        fi
    done
done
[ "$bad" -eq 0 ] && echo "include roots: no layer reaches a layer above it"
exit "$bad"
