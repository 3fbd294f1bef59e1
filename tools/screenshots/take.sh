#!/usr/bin/env bash
# Takes a screenshot of Vostral's main window under a virtual X server.
#
#   tools/screenshots/take.sh [program] [output.png]
#
# Starts the program (default: build/release/run/vostral) on Xvfb with an
# empty settings folder (or, with VOSTRAL_SCREENSHOT_LANG=DE, EN, IT or SP,
# one whose only setting is that language's tick in the menu "Sprache"), waits until it has drawn its window, grabs the whole
# screen with xwd and converts it to PNG with ImageMagick, cut to the window (Debian packages
# xvfb, x11-apps, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../.."
program="${1:-build/release/run/vostral}"
output="${2:-docs/screenshots/main-window.png}"
wait_seconds="${VOSTRAL_SCREENSHOT_WAIT:-3}"

for tool in xvfb-run xwd; do
    command -v "$tool" >/dev/null || { echo "take.sh: $tool is missing" >&2; exit 1; }
done
# /usr/bin/convert is ImageMagick's; another convert earlier on PATH may not be.
convert_tool=/usr/bin/convert
[ -x "$convert_tool" ] || { echo "take.sh: ImageMagick's convert is missing" >&2; exit 1; }

settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
source tools/screenshots/language_settings.sh
vostral_language_settings "$settings" "${VOSTRAL_SCREENSHOT_LANG:-}"
mkdir -p "$(dirname "$output")"
export XDG_CONFIG_HOME="$settings" QT_QPA_PLATFORM=xcb
xvfb-run --auto-servernum --server-args="-screen 0 900x840x24" bash -c '
    "$1" &
    pid=$!
    sleep "$2"
    xwd -root -silent | "$3" xwd:- -trim +repage png:"$4"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
' take "$program" "$wait_seconds" "$convert_tool" "$output"
echo "$output"
