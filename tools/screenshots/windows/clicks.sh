#!/usr/bin/env bash
# The clicks of tools/screenshots/windows/take.sh, run on its virtual X
# server: starts the program, opens one window after the other with the
# mouse as a user does, and saves the screen (cut to the windows) as
# <output>/<window>-<lang>.png.
#
#   clicks.sh <program> <output folder> <lang>
#
# Places are in pixels from the top-left corner of the window clicked in, at
# the windows' default sizes, the same in every language.
set -euo pipefail
program="$1" output="$2" lang="$3"
pause="${VOSTRAL_SCREENSHOT_WAIT:-3}"

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# The program's first visible window is the main window.
main=""
for _ in $(seq 1 60); do
    main="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
    [ -n "$main" ] && break
    sleep 1
done
[ -n "$main" ] || { echo "clicks.sh: the program showed no window" >&2; exit 1; }
sleep "$pause"

# click X Y [WINDOW]: a left click at X, Y of WINDOW (default the main
# window), then time to draw.
click() {
    xdotool mousemove --window "${3:-$main}" "$1" "$2" click 1
    sleep "$pause"
}
# The window that has the keyboard now (a modal box or dialog).
front() { xdotool getactivewindow 2>/dev/null || xdotool getwindowfocus; }
key() {
    xdotool key "$@"
    sleep "$pause"
}
# shot NAME: the screen cut to the windows on it.
shot() {
    xwd -root -silent | /usr/bin/convert xwd:- -trim +repage png:"$output/$1-$lang.png"
    echo "$output/$1-$lang.png"
}

# Without a window manager the server's screen may keep a dialog's area
# black although the dialog has drawn itself, so each of the program's other
# windows is read on its own and laid over the screen where it stands.
shot() {
    local file="$output/$1-$lang.png" window x y
    xwd -root -silent | /usr/bin/convert xwd:- png:"$file"
    for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$window" = "$main" ] && continue
        eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=' | tr 'XY' 'xy')"
        xwd -id "$window" -silent | /usr/bin/convert "$file" xwd:- -geometry "+$x+$y" -composite \
            png:"$file"
    done
    /usr/bin/convert "$file" -trim +repage png:"$file"
    echo "$file"
}
# The window named NAME (a dialog of its own).
window() { xdotool search --onlyvisible --name "^$1\$" | head -1; }

# The customer window.
click 78 262
shot customers
click 681 31   # the window's close button

# The measurement window over the three measurements and the heating check.
click 78 236
shot measurements
# The flue-gas measurement already has a customer: assigning one again asks.
click 267 212
click 185 90
shot message-reassign
key Return
# The record picker over the customers.
shot picker
key Escape

# The heating check (a double click on its row) and its print preview.
xdotool mousemove --window "$main" 267 192 click --repeat 2 --delay 80 1
sleep "$pause"
shot heating-check
# The picker from the check's owner button: the check's own German column
# titles over the picker's texts in the interface language.
click 290 223 "$(window Heizungscheck)"   # Aus Kundenliste
shot picker-heating-check
key Escape
click 583 697 "$(window Heizungscheck)"   # Drucken
shot heating-check-print
key Escape
click 669 697 "$(window Heizungscheck)"   # Schliessen
click 718 31   # the measurement window's close button

# The device settings: without an instrument the read says so in a box,
# the window stays for the values kept.
click 78 80
shot message-error
key Return
shot settings
