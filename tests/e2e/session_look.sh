#!/bin/bash
# The tile's menu and the look in a whole desktop session. A screen reader finds the program once on the
# accessibility bus; the tile's menu it opens (the tile's ShowMenu action) is in the tree with its items,
# and pressing one acts. The desktop is switched to its dark scheme as its user does it, and the open
# menu follows it, at start and when the desktop changes back to light while the program runs; each
# menu is checked by the mean brightness of its pixels on a screenshot.
# usage: session_look.sh HARBRILL ARTIFACTS_DIR SESSION
set -euo pipefail
APP=$(realpath "$1")
SESSION=$3
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/session.sh"
e2e_begin "session_look_$SESSION" "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" $(session_tools "$SESSION") gsettings /usr/bin/convert "$APP"
A="$PY $E2E_TOOLS/atspi.py"
MENU="Destination Menu"
ITEMS=("Show in File Manager" "Choose or Create Subfolder..." "Remove from Harbrill")
session_start "$SESSION"

# The desktop's dark scheme (on) or its light one (off), set as the desktop's own settings do.
session_dark() {
    local dark=$1
    case $SESSION in
    xfce) xfconf-query -c xsettings -p /Net/ThemeName -n -t string -s "$([ "$dark" = on ] && echo Adwaita-dark || echo Adwaita)";;
    gnome-x11) gsettings set org.gnome.desktop.interface color-scheme "$([ "$dark" = on ] && echo prefer-dark || echo default)";;
    cinnamon) gsettings set org.cinnamon.desktop.interface gtk-theme "$([ "$dark" = on ] && echo Adwaita-dark || echo Adwaita)";;
    plasma-x11 | plasma-wayland) plasma-apply-colorscheme "$([ "$dark" = on ] && echo BreezeDark || echo BreezeLight)" > /dev/null;;
    *) fail "no dark scheme known for $SESSION";;
    esac
}

# brightness X Y WIDTH HEIGHT: the mean brightness (0 black .. 100 white) of the area on the latest
# screenshot; menu_brightness: of the open menu.
brightness() {
    /usr/bin/convert "$(ls "$ARTIFACTS"/*.png | tail -1)" -crop "${3}x${4}+${1}+${2}" -colorspace Gray \
        -format '%[fx:int(100*mean)]' info:
}
menu_brightness() {
    local x y w h
    read -r x y w h < <($A extents $PID "$MENU" 5) || fail "no menu on screen"
    brightness "$x" "$y" "$w" "$h"
}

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

session_dark on
mkdir -p "$HOME/Music" "$HOME/Old"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "${SESSION_CLIENT[@]}" "$APP" > "$RUN/harbrill.log" 2>&1 & PID=$!
track $PID harbrill
complete_setup_granting_home $PID
if [ "$SESSION" = plasma-wayland ]; then
    kde_shortcut_settings_close
    kwin_window_in_corner $PID
fi
for folder in Music Old; do
    "${SESSION_CLIENT[@]}" "$APP" --service addToLocation "$HOME/$folder" > /dev/null || fail "$folder was refused"
    $A find $PID $folder 10 || { shot no-tile; fail "no tile $folder"; }
done

# One program, one application on the bus (Qt's GTK platform theme starts GTK inside it).
apps=$($A apps $PID)
log "MEASURED $SESSION applications on the accessibility bus: $(echo $apps)"
[ "$(echo "$apps" | wc -l)" = 1 ] || fail "the program is on the accessibility bus more than once: $(echo $apps)"

open_menu Music
log "MEASURED $SESSION menu by screen reader: in the tree with its items"
shot menu-dark
dark=$(menu_brightness)
log "MEASURED $SESSION theme, menu brightness with the desktop dark: $dark"
[ "$dark" -lt 40 ] || fail "the menu stayed light ($dark) on a dark desktop"
close_menu
# A file dialog too: the folder panel of the first tile, around its Cancel button.
$A press $PID "Add Folder"
$A find $PID Cancel 10 || { shot no-panel; fail "\"Add Folder\" opened no folder panel"; }
sleep 0.5
shot panel-dark
read -r x y < <($A center $PID Cancel)
panel=$(brightness $((x - 200)) $((y - 40)) 300 80)
log "MEASURED $SESSION theme, file dialog brightness with the desktop dark: $panel"
[ "$panel" -lt 40 ] || fail "the file dialog stayed light ($panel) on a dark desktop"
$A press $PID Cancel
$A absent $PID Cancel 5 || fail "Cancel did not close the folder panel"

session_dark off
# The desktop tells its programs in its own time, later on a loaded machine: look again for a while.
for _ in $(seq 10); do
    sleep 1
    open_menu Music
    shot menu-light
    light=$(menu_brightness)
    [ "$light" -gt 60 ] && break
    close_menu
done
log "MEASURED $SESSION theme, menu brightness after the desktop went light: $light"
[ "$light" -gt 60 ] || fail "the menu stayed dark ($light) after the desktop went light"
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
    # A Wayland client's windows are not the X server's: the file manager's window on the accessibility bus.
    if [ "$SESSION" = plasma-wayland ]; then
        "$PY" - "$PID" "$1" <<'PYEOF'
import sys, pyatspi
pid, name = int(sys.argv[1]), sys.argv[2]
desk = pyatspi.Registry.getDesktop(0)
for i in range(desk.childCount):
    app = desk.getChildAtIndex(i)
    try:
        if app is None or app.get_process_id() == pid:
            continue
        if any(app.getChildAtIndex(j).name.startswith(name) for j in range(app.childCount)):
            sys.exit(0)
    except Exception:
        pass  # an application leaving the bus while we look
sys.exit(1)
PYEOF
        return
    fi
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
log "the menu was found, pressed and followed the desktop's scheme"
