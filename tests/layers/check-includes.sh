#!/usr/bin/env bash
# Fails when a source file includes a project folder above its own layer. The layers, lowest
# first: base, media, tags, settings, filelist, convert, core, gui, app. A folder may include
# itself and the folders below it.
set -uo pipefail
src=${1:?usage: check-includes.sh SRC_DIR}
layers=(base media tags settings filelist convert core gui app)
rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}
bad=0
while IFS= read -r file; do
    own=$(basename "$(dirname "$file")")
    own_rank=$(rank "$own")
    if [ "$own_rank" -lt 0 ]; then
        echo "$file: folder '$own' is no known layer"
        bad=1
        continue
    fi
    while IFS= read -r line; do
        inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+)\/.*/\1/' <<<"$line")
        inc_rank=$(rank "$inc")
        if [ "$inc_rank" -lt 0 ] || [ "$inc_rank" -gt "$own_rank" ]; then
            echo "$file: '$own' must not include $line"
            bad=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp' | sort)
if [ "$bad" -ne 0 ]; then
    exit 1
fi
echo "layers: every include points down"
