# Shared by the end-to-end scripts (sourced): a work folder removed on exit with the X server,
# the window manager and the program, fail(), a private X server, a window manager on it, and
# the client area and the frame of a window.

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && echo "program output: $(cat "$work/app.log")" >&2
    exit 1
}

# The X server picks a free display and tells it on a pipe: no fixed display number.
start_xvfb() { # [WIDTHxHEIGHT], 1024x768 when not given
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    read -r -t 20 display <"$work/displayfd" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$display"
    export QT_QPA_PLATFORM=xcb
}

# Openbox on the X server, with a configuration of its own (nothing of the machine's or the
# user's): Alt+F4 closes the active window. Returns once it manages the screen, which it
# announces with _NET_SUPPORTING_WM_CHECK on the root window.
start_openbox() {
    mkdir -p "$work/openbox"
    cat >"$work/openbox/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
  <mouse/>
</openbox_config>
EOF
    mkfifo "$work/wm_check"
    # xprop reports the root window's properties as they stand and then each one that changes,
    # a line at a time.
    stdbuf -oL xprop -root -spy >"$work/wm_check" 2>/dev/null &
    local spy=$!
    HOME="$work/openbox" XDG_CONFIG_HOME="$work/openbox" \
        openbox --sm-disable --config-file "$work/openbox/rc.xml" >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    local line owned=
    while read -r -t 20 line; do
        case $line in "_NET_SUPPORTING_WM_CHECK(WINDOW): window id"*) owned=yes && break ;; esac
    done <"$work/wm_check"
    kill "$spy" 2>/dev/null || true
    [ -n "$owned" ] || fail "openbox did not take the screen: $(cat "$work/openbox.log")"
}

client() { # WINDOW -> "X Y WIDTH HEIGHT" of its client area on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                              /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

# The outer edge of a window as the screen shows it: its top-level ancestor (the frame that a
# window manager put around it, or the window itself without one), border included (xwininfo
# gives the corner outside the border and the size inside it).
frame() { # WINDOW -> "X Y WIDTH HEIGHT"
    local id=$1 tree parent root
    for _ in 1 2 3 4 5 6 7 8; do
        tree=$(xwininfo -tree -id "$id")
        root=$(sed -n 's/.*Root window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
        parent=$(sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
        [ "$parent" = "$root" ] && break
        id=$parent
    done
    xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                               /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} /Border width/{b=$NF}
                               END{print x, y, w + 2 * b, h + 2 * b}'
}
