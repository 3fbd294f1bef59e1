#!/usr/bin/env bash
# Pictures of the device windows, each opened fresh from the main window's
# button and filled by a read from the simulated QL730.
#
#   tools/screenshots/editors/take.sh [build folder] [output folder]
#
# Builds the picture program in the build folder (default: build/release),
# runs it on a virtual X server (xvfb-run) with an empty settings folder and
# writes editor-display.png, editor-printout.png, editor-settings.png,
# editor-footer.png, device-fuel.png, device-screen.png, device-info.png and
# print-device-info.png to the output folder (default: docs/screenshots).
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build/release}"
output="${2:-docs/screenshots}"

command -v xvfb-run >/dev/null || { echo "take.sh: xvfb-run is missing" >&2; exit 1; }
[ -d "$build" ] || cmake --preset release
cmake --build "$build" --target editor_screenshots vostral
program="$build/tools/screenshots/editors/editor_screenshots"

settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
mkdir -p "$output"
XDG_CONFIG_HOME="$settings" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$program" "$output" \
    "$build/run"
