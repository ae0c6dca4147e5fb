#!/usr/bin/env bash
# Takes a PNG of each page of the main window (and of the small windows)
# under Xvfb.  Usage: tools/screenshots.sh FOLDER [BUILD-DIR]
# UPDATE_HELP=1 also copies the pictures that the help pages show into
# resources/Help/images.
set -euo pipefail
if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 FOLDER [BUILD-DIR]" >&2
    exit 2
fi
folder="$1"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${2:-$source_dir/build}"

cmake -S "$source_dir" -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target v7screenshots
mkdir -p "$folder"
# A fresh settings and data home, so nothing of the user's leaks into the pictures.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build_dir/bin/v7screenshots" "$folder"

# With UPDATE_HELP=1, the pictures that the help pages show are copied into
# the help folder of the sources.
if [[ "${UPDATE_HELP:-}" == 1 ]]; then
    for picture in $(grep -ho 'images/[^"]*\.png' "$source_dir"/resources/Help/*.htm | sort -u); do
        mkdir -p "$source_dir/resources/Help/images"
        cp "$folder/$(basename "$picture")" "$source_dir/resources/Help/$picture"
    done
fi
