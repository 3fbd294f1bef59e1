#!/usr/bin/env bash
# Pictures of the delivered report scripts' output and of the script editor.
#
#   tools/screenshots/script/take.sh [build folder] [output folder]
#
# Builds the picture program in the build folder (default: build/release),
# runs it on a virtual X server (xvfb-run): it writes a PDF of each chosen
# script's report and the editor's picture; pdftoppm turns the first page of
# each PDF into docs/screenshots/script-<lang>-<name>.png.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build/release}"
output="${2:-docs/screenshots}"

for tool in xvfb-run pdftoppm; do
  command -v "$tool" >/dev/null || { echo "take.sh: $tool is missing" >&2; exit 1; }
done
[ -d "$build" ] || cmake --preset release
cmake --build "$build" --target script_screenshots
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$output"
XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    "$build/tools/screenshots/script/script_screenshots" "$PWD" "$work"
mv "$work/script-editor.png" "$output/"
for pdf in "$work"/script-*.pdf; do
  name="$(basename "$pdf" .pdf)"
  pdftoppm -r 60 -png -f 1 -l 1 -singlefile "$pdf" "$output/$name"
done
