#!/usr/bin/env bash
# Pictures of the messages the program adds (message_screenshots.cpp), in
# every language asked for, over the main window at its default size.
#
#   tools/screenshots/messages/take.sh [build folder] [output folder]
#
# Builds the picture program in the build folder (default: build/release),
# runs it for each language of VOSTRAL_SCREENSHOT_LANGS (default "DE EN") on
# a virtual X server (xvfb-run, screen 1280 x 1024) over a copy of the run
# folder, with an empty settings folder, and writes message-nox-<lang>.png,
# message-garbled-<lang>.png, message-printer-<lang>.png,
# message-field-value-<lang>.png, customers-empty-search-<lang>.png and
# heating-check-building-<lang>.png to the output folder (default:
# docs/screenshots). The printer box needs a machine where
# no printer is set up. Needs the Debian package xvfb.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build/release}"
output="${2:-docs/screenshots}"
languages="${VOSTRAL_SCREENSHOT_LANGS:-DE EN}"

command -v xvfb-run >/dev/null || { echo "take.sh: xvfb-run is missing" >&2; exit 1; }
[ -d "$build" ] || cmake --preset release
cmake --build "$build" --target message_screenshots vostral delivered_databases
mkdir -p "$output"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for lang in $languages; do
    # A program folder of its own: the measurement window opens the copy's
    # main database, never the build's.
    program="$work/program-$lang"
    mkdir -p "$program" "$work/settings-$lang"
    cp -a "$build/run/." "$program/"
    VOSTRAL_SCREENSHOT_LANG="$lang" XDG_CONFIG_HOME="$work/settings-$lang" QT_QPA_PLATFORM=xcb \
        ASAN_OPTIONS=detect_leaks=0 \
        xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
        "$build/tools/screenshots/messages/message_screenshots" "$output" "$program"
done
