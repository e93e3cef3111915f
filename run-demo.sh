#!/usr/bin/env bash
# Installs what is needed, builds, creates a demo practice, makes it the current practice and
# starts Dorvina on it. Without a display, Dorvina runs in a virtual X server and Start is
# clicked for you.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"

bin="$top/build"
practice="${XDG_DATA_HOME:-$HOME/.local/share}/dorvina/demo-practice"
rm -rf "$practice"
mkdir -p "$(dirname "$practice")"
"$bin/client_engine/tools/dorvina-practice" demo "$practice" --appointments 2000 --seed 1
"$bin/registry/dorvina-reg" add 'HKCU\Software\Medisoft' /v 'Current Practice' /t REG_SZ /d "$practice" /f

broken() {
  sqlite3 "file:$practice/OHAPP.ADT?mode=ro" \
    "SELECT count(*) FROM OHAPP WHERE trim(\"Chart Number\") <> '' AND coalesce(\"Case Number\", 0) < 1;"
}
echo "Demo practice: $practice"
echo "Appointments without a valid case before the run: $(broken)"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Click Start in the Dorvina window."
  "$bin/program/Dorvina"
else
  echo "No display: running Dorvina in a virtual X server and clicking Start."
  xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
    "$1" & pid=$!
    win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Dorvina$" | head -n 1)
    # Start sits at 152..227 across and 40..65 down in the client area.
    xdotool mousemove --window "$win" 190 52 click 1
    wait "$pid"' _ "$bin/program/Dorvina"
fi
echo "Appointments without a valid case after the run: $(broken) (those left have patients without a usable case)"
