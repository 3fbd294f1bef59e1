#!/usr/bin/env bash
# Pictures of the heating-check window's two pages at its default size and
# of the two pages of its protocol, over a sample check.
#
#   tools/screenshots/records/take_hcheck.sh [build folder] [output folder]
#
# Builds the picture program and the main database in the build folder
# (default: build/release), runs it offscreen: it saves both pages of the
# window and writes the protocol as PDF; pdftoppm turns each PDF page into
# heating-check-protocol-<n>.png.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build/release}"
output="${2:-docs/screenshots}"

command -v pdftoppm >/dev/null || { echo "take_hcheck.sh: pdftoppm is missing" >&2; exit 1; }
[ -d "$build" ] || cmake --preset release
cmake --build "$build" --target records_screenshots delivered_databases
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$output"
XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$build/tools/screenshots/records/records_screenshots" "$build/run/Daten/Vostral23.vdb" \
    "$work/heating-check" hcheck
mv "$work/heating-check-1.png" "$work/heating-check-2.png" "$output/"
pdftoppm -r 60 -png "$work/heating-check.pdf" "$output/heating-check-protocol"
