#!/usr/bin/env bash
# A picture of the output window showing a sample measurement report at the
# window's own size.
#
#   tools/screenshots/print/take.sh [build folder] [output.png]
#
# Builds the picture program in the build folder (default: build/release),
# runs it on a virtual X server (xvfb-run) with an empty settings folder and
# writes the picture (default: docs/screenshots/print-preview.png).
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build/release}"
output="${2:-docs/screenshots/print-preview.png}"

command -v xvfb-run >/dev/null || { echo "take.sh: xvfb-run is missing" >&2; exit 1; }
[ -d "$build" ] || cmake --preset release
cmake --build "$build" --target print_screenshot
settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
mkdir -p "$(dirname "$output")"
XDG_CONFIG_HOME="$settings" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    "$build/tools/screenshots/print/print_screenshot" "$output"
