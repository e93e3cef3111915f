#!/usr/bin/env bash
# End-to-end runs of the real executable in a real X server (Xvfb, no window manager), with
# clicks through the X server (xdotool), on a demo practice made by dorvina-practice and named
# in the registry with dorvina-reg; what the appointments hold afterwards is checked against
# the repair rule computed by one SQL query over the same files before the run.
#
#   repair_e2e.sh SCENARIO DORVINA WM_DELETE DORVINA_PRACTICE DORVINA_REG
#
# SCENARIO  run             click Start: the program ends with exit code 0 and every
#                           appointment holds what the rule gives
#           abort-first     click Abort, then Start: exactly the first appointment that needs a
#                           case is handled, then the program ends with exit code 0
#           missing-folder  "Current Practice" names a missing folder: a failure box comes up
#                           before the window; Start then shows a box and the window stays open
#                           until it is closed
#           nested-dictionary  "Current Practice" names, by a host path, a dictionary practice
#                           inside another practice, and its dictionary does not hold the
#                           appointments: as run, on its own folder's appointment table, and the
#                           outer practice's files stay byte for byte as they were
set -euo pipefail

scenario=$1
exe=$2
wm_delete=$3
practice_tool=$4
reg_tool=$5

source "$(dirname "${BASH_SOURCE[0]}")/e2e_support.sh"

# A home of its own: the registry hive and the drive table (D: maps into the work folder).
mkdir -p "$work/home" "$work/config/dorvina" "$work/runtime" "$work/D/DATA"
chmod 700 "$work/runtime"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
echo "D: $work/D" >"$XDG_CONFIG_HOME/dorvina/drives"
practice="$work/D/DATA/PRACTICE"
folder='D:\DATA\PRACTICE'

if [ "$scenario" = nested-dictionary ]; then
    outer="$work/outer"
    practice="$outer/inner"
    folder=$practice
    "$practice_tool" demo "$outer" --appointments 400 --seed 8 >/dev/null || fail "no outer practice"
    printf 'secret\n' >"$work/password"
    "$practice_tool" demo "$practice" --appointments 400 --seed 4 --dictionary --user user \
        --password-file "$work/password" >/dev/null || fail "no dictionary practice"
    sqlite3 -batch -bail "$practice/mwddf.add" \
        "DELETE FROM dd_rights WHERE table_name = 'OHAPP'; DELETE FROM dd_tables WHERE name = 'OHAPP';" ||
        fail "cannot take the appointments out of the dictionary"
    printf 'Username=user\nPassword=secret\n' >"$XDG_CONFIG_HOME/dorvina/dorvina.conf"
    chmod 600 "$XDG_CONFIG_HOME/dorvina/dorvina.conf"
    outer_files() { (cd "$outer" && find . -path ./inner -prune -o -type f -print0 | sort -z | xargs -0 sha256sum); }
    outer_files >"$work/outer-before.txt"
else
    "$practice_tool" demo "$practice" --appointments 400 --seed 4 >/dev/null || fail "no demo practice"
fi
[ "$scenario" = missing-folder ] && folder='D:\DATA\MISSING'
"$reg_tool" add 'HKCU\Software\Medisoft' /v 'Current Practice' /t REG_SZ /d "$folder" /f >/dev/null ||
    fail "cannot set the current practice"

query() { # SQL -> rows "rowid|value" over OHAPP.ADT with MWCAS.ADT attached as c
    sqlite3 -batch -bail "$practice/OHAPP.ADT" "ATTACH DATABASE '$practice/MWCAS.ADT' AS c;" "$1"
}
# The rule, independently of the program: an appointment with a chart and a case number below 1
# gets its patient's highest-numbered case that is not a cash case, else the lowest-numbered
# case; it keeps its number when the patient has no case. The demo's case numbers are never null.
# ONLY limits the rule to the appointments for which it is true.
rule() { # ONLY
    query "WITH need AS (SELECT rowid AS id, \"Chart Number\" AS chart FROM OHAPP
                         WHERE rtrim(coalesce(\"Chart Number\", '')) <> '' AND coalesce(\"Case Number\", 0) < 1),
                cases AS (SELECT \"Chart Number\" AS chart, \"Case Number\" AS number,
                                 coalesce(CAST(\"Cash Case\" AS TEXT) IN ('1', 'T', 't', 'Y', 'y'), 0) AS cash
                          FROM c.MWCAS),
                chosen AS (SELECT id, coalesce((SELECT max(number) FROM cases k WHERE k.chart = need.chart AND NOT cash),
                                               (SELECT min(number) FROM cases k WHERE k.chart = need.chart)) AS number
                           FROM need WHERE $1)
           SELECT a.rowid, CASE WHEN chosen.number >= 1 THEN chosen.number ELSE a.\"Case Number\" END
           FROM OHAPP a LEFT JOIN chosen ON chosen.id = a.rowid ORDER BY a.rowid"
}
stored() { query "SELECT rowid, \"Case Number\" FROM OHAPP ORDER BY rowid"; }

stored >"$work/before.txt"
case $scenario in
run | nested-dictionary) rule 1 >"$work/expected.txt" ;;
abort-first) rule "id = (SELECT min(id) FROM need)" >"$work/expected.txt" ;;
missing-folder) cp "$work/before.txt" "$work/expected.txt" ;;
*) fail "unknown scenario $scenario" ;;
esac
changes=$(diff "$work/before.txt" "$work/expected.txt" | grep -c '^>' || true)
case $scenario in
run | nested-dictionary) [ "$changes" -gt 10 ] || fail "the demo practice has only $changes appointments to repair" ;;
abort-first) [ "$changes" -eq 1 ] || fail "the first appointment that needs a case should get one, not $changes" ;;
esac

start_xvfb

"$exe" >"$work/app.log" 2>&1 &
app_pid=$!

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
# The program's windows on screen: the main window has the 462x88 client area, a failure box
# (titled "Dorvina" too) any other size.
windows() { timeout 20 xdotool search --sync --onlyvisible --name '^Dorvina$' 2>/dev/null; }
main_window() {
    for id in $(windows); do
        read -r _ _ w h <<<"$(client "$id")"
        [ "$w $h" = "462 88" ] && echo "$id"
    done
}
wait_for_box() { # -> the id of a failure box once one is on screen
    for attempt in $(seq 100); do
        for id in $(windows); do
            read -r _ _ w h <<<"$(client "$id")"
            [ "$w $h" != "462 88" ] && echo "$id" && return 0
        done
        kill -0 "$app_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
dismiss() { # BOX: Return on it, then wait until it has left the screen
    timeout 10 xdotool windowfocus --sync "$1" key --clearmodifiers Return || true
    for attempt in $(seq 200); do
        viewable "$1" || return 0
        sleep 0.05
    done
    fail "the box $1 stayed on screen after Return"
}
click() { # X Y within the main window's client area
    timeout 10 xdotool mousemove --sync $((wx + $1)) $((wy + $2)) click 1 || fail "cannot click at $1,$2"
}
wait_for_exit() {
    timeout 60 tail --pid="$app_pid" -s 0.05 -f /dev/null || fail "the program did not end"
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "exit code $status"
}

if [ "$scenario" = missing-folder ]; then
    box=$(wait_for_box) || fail "no failure box came up for the missing folder"
    [ -z "$(main_window)" ] || fail "the window was on screen behind the opening's failure box"
    dismiss "$box"
fi
window=
for attempt in $(seq 100); do
    window=$(main_window)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window came up"
    sleep 0.1
done
[ -n "$window" ] || fail "the window never came up"
read -r wx wy _ _ <<<"$(client "$window")"

# Start spans 152..227 and Abort 240..315 across, both 40..65 down.
case $scenario in
run | nested-dictionary)
    click 189 52
    wait_for_exit
    ;;
abort-first)
    click 277 52
    click 189 52
    wait_for_exit
    ;;
missing-folder)
    click 189 52
    box=$(wait_for_box) || fail "Start on the closed appointment table showed no box"
    dismiss "$box"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the box"
    viewable "$window" || fail "the window did not stay open after the failure"
    "$wm_delete" "$window" || fail "WM_DELETE_WINDOW not taken"
    wait_for_exit
    ;;
esac

stored >"$work/after.txt"
diff "$work/expected.txt" "$work/after.txt" >"$work/diff.txt" ||
    fail "the appointments differ from the rule's (< rule, > stored): $(head -20 "$work/diff.txt")"
if [ "$scenario" = nested-dictionary ]; then
    outer_files >"$work/outer-after.txt"
    diff "$work/outer-before.txt" "$work/outer-after.txt" >"$work/outer-diff.txt" ||
        fail "the outer practice changed: $(cat "$work/outer-diff.txt")"
fi
echo "PASS: $scenario; $changes appointments changed as the rule gives"
