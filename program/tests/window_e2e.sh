#!/usr/bin/env bash
# End-to-end check of the real executable in a real X server (Xvfb, with or without a window
# manager): finds the window by its caption, checks its client geometry, its place and the
# task-bar label, checks the two buttons' places on a screenshot, clicks Abort and sees it grey,
# then closes the window and expects exit code 0: without a window manager by WM_DELETE_WINDOW
# with a click on Start queued right behind it (the click must start nothing), under a window
# manager by Alt+F4, which the window manager turns into its close request.
#
#   window_e2e.sh DORVINA WM_DELETE [AS_NAME]
#
# DORVINA    the executable to run
# WM_DELETE  the tool that sends WM_DELETE_WINDOW (wm_delete.c)
# AS_NAME    run a copy under this file name (e.g. CASE.REPAIR.EXE: title "Case"; .hidden: an
#            empty title)
# Environment:
#   E2E_CONFIG_HOME=DIR  the program's XDG_CONFIG_HOME (e.g. a registry prepared by the caller);
#                        else a fresh temporary folder. The caller's own XDG_CONFIG_HOME is never
#                        used, since it may be a real user's. HOME is always a temporary folder.
#   E2E_EXPECT_BOXES=N   exactly N failure boxes must come up before the window (default: any
#                        number, each dismissed with Return).
#   E2E_SCREENSHOT=FILE  keeps the screenshot taken before the click on Abort.
#   E2E_SCREEN=WxH       the screen's size (default 1024x768).
#   E2E_WINDOW_MANAGER=openbox  runs the program under openbox: then the frame's outer edge, not
#                        the client area, stands at the centring rule's place.
set -euo pipefail

exe=$1
wm_delete=$2
as_name=${3:-}

source "$(dirname "${BASH_SOURCE[0]}")/e2e_support.sh"

if [ -n "$as_name" ]; then
    mkdir "$work/bin"
    cp "$exe" "$work/bin/$as_name"
    exe="$work/bin/$as_name"
fi
name=$(basename "$exe")
base=${name%%.*}
title="${base:0:1}$(printf '%s' "${base:1}" | tr '[:upper:]' '[:lower:]')"

screen=${E2E_SCREEN:-1024x768}
start_xvfb "$screen"
case ${E2E_WINDOW_MANAGER:-} in
"") ;;
openbox) start_openbox ;;
*) fail "unknown window manager ${E2E_WINDOW_MANAGER}" ;;
esac

mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home"
export XDG_CONFIG_HOME="${E2E_CONFIG_HOME:-$work/config}"
export XDG_RUNTIME_DIR="$work/runtime"

# The program takes no command line: were these arguments read, no X window would come up.
"$exe" -platform offscreen >"$work/app.log" 2>&1 &
app_pid=$!


# The title bar as the window system shows it to the user.
title_of() { xprop -id "$1" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p'; }
# The program's windows are found by its process, whatever their titles. The window is the one
# with the 462x88 client area and the caption Dorvina; a failure box carries the application
# title, and comes up alone: the window is not on screen behind it.
window=
boxes=0
for attempt in $(seq 20); do
    # A search fails outright when a window it looks at (a box just dismissed) is destroyed
    # meanwhile: that is no verdict while the program still runs.
    if ! ids=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null); then
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window came up"
        ids=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null) ||
            fail "no window came up; program output: $(cat "$work/app.log")"
    fi
    for id in $ids; do
        read -r x y w h <<<"$(client "$id")"
        name=$(title_of "$id")
        if [ "$w $h" = "462 88" ] && [ "$name" = Dorvina ]; then
            window=$id
        else
            [ "$(echo "$ids" | wc -w)" -eq 1 ] || fail "a failure box with other windows on screen: $ids"
            [ "$name" = "$title" ] || fail "a failure box titled '$name', not '$title'"
            echo "dismissing a box: '$name' ${w}x${h}"
            boxes=$((boxes + 1))
            timeout 10 xdotool windowfocus --sync "$id" key --clearmodifiers Return || true
            # Counted once: wait until the box has left the screen.
            for wait in $(seq 200); do
                xwininfo -id "$id" 2>/dev/null | grep -q IsViewable || break
                sleep 0.05
            done
        fi
    done
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window came up"
done
[ -n "$window" ] || fail "the window never came up"
[ -z "${E2E_EXPECT_BOXES:-}" ] || [ "$boxes" -eq "$E2E_EXPECT_BOXES" ] ||
    fail "$boxes failure boxes before the window, not $E2E_EXPECT_BOXES"

read -r x y w h <<<"$(client "$window")"
read -r fx fy fw fh <<<"$(frame "$window")"
echo "window $window: client ${w}x${h} at $x,$y, frame ${fw}x${fh} at $fx,$fy"
# Centred by its outer size 470x115, at 0 where the screen is the smaller. Without a window
# manager the window has no frame and its client area stands there.
read -r sw sh <<<"${screen/x/ }"
cx=$(((sw - 470) / 2)) cy=$(((sh - 115) / 2))
[ "$cx" -ge 0 ] || cx=0
[ "$cy" -ge 0 ] || cy=0
[ "$fx $fy" = "$cx $cy" ] || fail "window's outer edge at $fx,$fy, not centred at $cx,$cy"
if [ -n "${E2E_WINDOW_MANAGER:-}" ]; then
    # The title bar above the client area and a border around it, all inside the frame.
    [ "$y" -gt "$fy" ] && [ "$x" -ge "$fx" ] || fail "client area at $x,$y, not inside the frame at $fx,$fy"
    [ $((x + w)) -le $((fx + fw)) ] && [ $((y + h)) -le $((fy + fh)) ] ||
        fail "client area ${w}x${h} at $x,$y is not inside the frame ${fw}x${fh} at $fx,$fy"
else
    [ "$x $y $fw $fh" = "$fx $fy $w $h" ] || fail "a frame ${fw}x${fh} at $fx,$fy without a window manager"
fi
icon_name=$(xprop -id "$window" _NET_WM_ICON_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')
[ "$icon_name" = "$title" ] || fail "task-bar label '$icon_name', not '$title'"
wm_name=$(title_of "$window")
[ "$wm_name" = Dorvina ] || fail "title bar '$wm_name', not 'Dorvina'"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32x32 window icon"

shot() { import -window root "$1"; }
# Pixels darker than the caption threshold in a client rectangle: the black caption text.
dark() { # FILE LEFT TOP WIDTH HEIGHT
    convert "$1" -crop "$4x$5+$((x + $2))+$((y + $3))" +repage -colorspace Gray -threshold 25% -negate \
        -format '%[fx:round(mean*w*h)]' info:
}
colour() { # FILE LEFT TOP -> hex of one client pixel
    convert "$1" -crop "1x1+$((x + $2))+$((y + $3))" -depth 8 -format '%[hex:u.p{0,0}]' info:
}

shot "$work/before.png"
[ -n "${E2E_SCREENSHOT:-}" ] && cp "$work/before.png" "$E2E_SCREENSHOT"
face=$(colour "$work/before.png" 20 50)
[ "$face" != 000000 ] || fail "no window face at the client area's lower left"
[ "$(colour "$work/before.png" 120 52)" = "$face" ] || fail "the face is not even between the buttons' rows"
# Start spans 152..227 and Abort 240..315 across, both 40..65 down; the captions are dark.
start_dark=$(dark "$work/before.png" 156 44 67 17)
abort_dark=$(dark "$work/before.png" 244 44 67 17)
gap_dark=$(dark "$work/before.png" 229 44 9 17)
echo "dark pixels: start $start_dark, abort $abort_dark, between $gap_dark"
[ "$start_dark" -gt 10 ] || fail "no Start caption at its place"
[ "$abort_dark" -gt 10 ] || fail "no Abort caption at its place"
[ "$gap_dark" -eq 0 ] || fail "something drawn between the buttons"

# A click on Abort greys it (its caption is no longer dark) and leaves Start as it was.
timeout 10 xdotool mousemove --sync $((x + 277)) $((y + 52)) click 1 || fail "cannot click on Abort"
greyed=
for attempt in $(seq 50); do
    shot "$work/after.png"
    if [ "$(dark "$work/after.png" 244 44 67 17)" -eq 0 ]; then
        greyed=yes
        break
    fi
done
[ -n "$greyed" ] || fail "Abort did not grey after a click"
[ "$(dark "$work/after.png" 156 44 67 17)" -gt 10 ] || fail "Start changed after a click on Abort"

if [ -n "${E2E_WINDOW_MANAGER:-}" ]; then
    # Alt+F4 to the window manager, which asks the active window to close.
    timeout 10 xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 ||
        fail "cannot press Alt+F4 on the window"
else
    # Close as a window manager asks for it, and a click on Start right behind it. The program
    # is stopped meanwhile, so that both wait for it together; the click must start no run
    # (without a practice, Start would bring up a failure box and the program would stay).
    kill -STOP "$app_pid"
    "$wm_delete" "$window" || {
        kill -CONT "$app_pid"
        fail "WM_DELETE_WINDOW not taken"
    }
    timeout 10 xdotool mousemove --sync $((x + 189)) $((y + 52)) click 1 || {
        kill -CONT "$app_pid"
        fail "cannot click on Start"
    }
    kill -CONT "$app_pid"
fi
if ! timeout 20 tail --pid="$app_pid" -s 0.05 -f /dev/null; then
    for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        [ "$id" = "$window" ] || fail "a failure box came up after the close: a click behind it was taken"
    done
    fail "the program did not end after the close request"
fi
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit code $status; program output: $(cat "$work/app.log")"
echo "PASS: window, geometry, buttons, Abort and close with exit code 0"
