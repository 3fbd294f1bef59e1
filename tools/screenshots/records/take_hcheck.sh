#!/usr/bin/env bash
# Pictures of the heating-check window's two pages at its default size and
# of the two pages of its protocol, over a sample check.
#
#   tools/screenshots/records/take_hcheck.sh [build folder] [output folder]
#
# Builds the picture program and the main database in the build folder
# (default: build/release) and runs it on a virtual X server (xvfb): it saves
# both pages of the window and writes the protocol as PDF; pdftoppm turns
# each PDF page into heating-check-protocol-<n>.png.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build/release}"
output="${2:-docs/screenshots}"

for tool in pdftoppm xvfb-run; do
    command -v "$tool" >/dev/null || { echo "take_hcheck.sh: $tool is missing" >&2; exit 1; }
done
[ -d "$build" ] || cmake --preset release
cmake --build "$build" --target records_screenshots delivered_databases
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$output"
# A screen larger than the window, so it opens at its default size (the
# offscreen platform's screen of 800 x 600 would bound it).
XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run --auto-servernum --server-args="-screen 0 1024x900x24" \
    "$build/tools/screenshots/records/records_screenshots" "$build/run/Daten/Vostral23.vdb" \
    "$work/heating-check" hcheck
mv "$work/heating-check-1.png" "$work/heating-check-2.png" "$output/"
pdftoppm -r 60 -png "$work/heating-check.pdf" "$output/heating-check-protocol"
