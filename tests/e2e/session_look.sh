#!/bin/bash
# The tile's menu in a whole desktop session. A screen reader finds the program once on the
# accessibility bus; the tile's menu it opens (the tile's ShowMenu action) is in the tree with its items,
# and pressing one acts.
# usage: session_look.sh HARBRILL ARTIFACTS_DIR SESSION
set -euo pipefail
APP=$(realpath "$1")
SESSION=$3
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/session.sh"
e2e_begin "session_look_$SESSION" "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" $(session_tools "$SESSION") "$APP"
A="$PY $E2E_TOOLS/atspi.py"
MENU="Destination Menu"
ITEMS=("Show in File Manager" "Choose or Create Subfolder..." "Remove from Harbrill")
session_start "$SESSION"

# open_menu TILE: the tile's menu opened by the screen reader; its items are in the tree under it.
open_menu() {
    $A act $PID "$1" showMenu || fail "the tile $1 offers no menu action"
    $A find $PID "$MENU" 5 || { shot no-menu; $A tree $PID > "$ARTIFACTS/tree.txt"; fail "the menu opened by ShowMenu is not in the accessibility tree"; }
    local item
    for item in "${ITEMS[@]}"; do
        $A match $PID "^$(printf '%s' "$item" | sed 's/[.]/\\./g')\$" 2 "menu item" > /dev/null \
            || { $A tree $PID > "$ARTIFACTS/tree.txt"; fail "no menu item \"$item\" in the tree"; }
    done
}
close_menu() {
    xdotool key Escape
    $A absent $PID "$MENU" 5 || fail "Escape did not close the menu"
}

mkdir -p "$HOME/Music" "$HOME/Old"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "${SESSION_CLIENT[@]}" "$APP" > "$RUN/harbrill.log" 2>&1 & PID=$!
track $PID harbrill
complete_setup_granting_home $PID
for folder in Music Old; do
    "$APP" --service addToLocation "$HOME/$folder" > /dev/null || fail "$folder was refused"
    $A find $PID $folder 10 || { shot no-tile; fail "no tile $folder"; }
done

# One program, one application on the bus (Qt's GTK platform theme starts GTK inside it).
apps=$($A apps $PID)
log "MEASURED $SESSION applications on the accessibility bus: $(echo $apps)"
[ "$(echo "$apps" | wc -l)" = 1 ] || fail "the program is on the accessibility bus more than once: $(echo $apps)"

open_menu Music
log "MEASURED $SESSION menu by screen reader: in the tree with its items"
close_menu

# Items pressed through the tree act, and the menu closes: the tile goes; the folder opens in the
# desktop's file manager.
open_menu Old
$A press $PID "Remove from Harbrill"
$A absent $PID Old 5 || { shot not-removed; fail "pressing \"Remove from Harbrill\" left the tile"; }
$A absent $PID "$MENU" 5 || { shot menu-stays; fail "the menu stayed open after the tile went"; }
shot removed
$A find $PID Music 1 || fail "the other tile went too"
file_manager_shows() {
    local w
    for w in $(xdotool search --onlyvisible --name "^$1" 2>/dev/null); do
        [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$PID" ] || return 0
    done
    return 1
}
open_menu Music
$A press $PID "Show in File Manager"
wait_for 20 file_manager_shows Music || { shot no-file-manager; fail "\"Show in File Manager\" opened no window of Music"; }
shot file-manager
# The program gives way to the file manager; were it still up, its menu would be closed.
! $A find $PID "$MENU" 0 2>/dev/null || { shot menu-stays; fail "the menu stayed open after an item was pressed"; }
log "the menu was found, pressed and its items acted"
