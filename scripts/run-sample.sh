#!/usr/bin/env bash
# Installs what is missing, builds Quelvo and makes sample Flash videos with ffmpeg. With a display
# it opens the main window with three samples in the list; without one it converts a sample to
# MP3 unattended and shows where the output went.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELVO_BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quelvo

work=$(mktemp -d "${TMPDIR:-/tmp}/quelvo-sample.XXXXXX")
sample="$work/sample.flv"
# Ten seconds of a tone with a small moving picture, tagged like a real download.
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=440:duration=10" \
    -f lavfi -i "testsrc=size=160x120:rate=10:duration=10" \
    -c:v flv1 -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 \
    -metadata title="Quelvo sample" -metadata artist="Quelvo" \
    "$sample"
echo "Sample video: $sample"

# Settings of this demonstration stay in the temporary folder, away from the build's own.
mkdir -p "$work/settings"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    for name in talk music; do
        ffmpeg -hide_banner -loglevel error -y \
            -f lavfi -i "sine=frequency=330:duration=6" \
            -f lavfi -i "testsrc=size=160x120:rate=10:duration=6" \
            -c:v flv1 -c:a libmp3lame -b:a 96k -ar 44100 -ac 1 \
            -metadata title="Quelvo $name" "$work/$name.flv"
    done
    echo "Opening the main window with three samples from $work"
    exec env QUELVO_SETTINGS_DIR="$work/settings" "$build/quelvo" \
        "$sample" "$work/talk.flv" "$work/music.flv"
fi

QUELVO_SETTINGS_DIR="$work/settings" "$build/quelvo" \
    -AUTOCONVERT -AUTOCLOSE -PROFILE=DEFAULT -OUTDIR="$work/out" "$sample"

output="$work/out/sample.mp3"
if [ ! -s "$output" ]; then
    echo "No output was made." >&2
    exit 1
fi
echo "Output: $output"
ffprobe -hide_banner -loglevel error -show_entries format=format_name,duration:format_tags=title,artist \
    -of default=noprint_wrappers=1 "$output"
