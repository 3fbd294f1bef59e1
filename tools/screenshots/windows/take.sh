#!/usr/bin/env bash
# Pictures of the running program's work windows, each in every language
# asked for, taken as a user opens them: mouse clicks (xdotool) on the main
# window at its default size, on a virtual X server, over a few customers,
# three measurements and a heating check.
#
#   tools/screenshots/windows/take.sh [build folder] [output folder]
#
# The build folder (default: build/release) gives the program and its run
# folder; the output folder (default: docs/screenshots) receives
# <window>-<lang>.png. VOSTRAL_SCREENSHOT_LANGS names the languages (default
# "DE EN"); each runs with a settings folder whose only setting is that
# language's tick in the menu "Sprache", as the program keeps a user's choice.
# Needs the Debian packages xvfb, x11-apps, xdotool and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build/release}"
output="${2:-docs/screenshots}"
languages="${VOSTRAL_SCREENSHOT_LANGS:-DE EN}"
source tools/screenshots/language_settings.sh

for tool in xvfb-run xwd xdotool; do
    command -v "$tool" >/dev/null || { echo "take.sh: $tool is missing" >&2; exit 1; }
done
# /usr/bin/convert is ImageMagick's; another convert earlier on PATH may not be.
[ -x /usr/bin/convert ] || { echo "take.sh: ImageMagick's convert is missing" >&2; exit 1; }

[ -d "$build" ] || cmake --preset release
cmake --build "$build" --target vostral records_screenshots delivered_databases
mkdir -p "$output"
output="$(cd "$output" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for lang in $languages; do
    # A program folder of its own: the customers and measurements go into a
    # copy of the delivered main database, never into the build's.
    program="$work/program-$lang"
    mkdir -p "$program"
    cp -a "$build/run/." "$program/"
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
        "$build/tools/screenshots/records/records_screenshots" "$program/Daten/Vostral23.vdb" - seed
    settings="$work/settings-$lang"
    mkdir -p "$settings"
    vostral_language_settings "$settings" "$lang"
    XDG_CONFIG_HOME="$settings" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        xvfb-run --auto-servernum --server-args="-screen 0 1024x900x24" \
        bash tools/screenshots/windows/clicks.sh "$program/vostral" "$output" "$lang"
done
