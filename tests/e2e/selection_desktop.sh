#!/bin/bash
# The selection among the desktop's own icons, as a person tidies the Desktop: the Xfce desktop
# (xfdesktop) or Nemo's (nemo-desktop), the third argument, draws the files of ~/Desktop; with one
# selected by a real click, the hot key makes Harbrill hold it, and a click on a tile moves it there.
# usage: selection_desktop.sh HARBRILL ARTIFACTS_DIR DESKTOP
set -euo pipefail
APP=$(realpath "$1")
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
DESK=$3
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "selection-desktop-$DESK" "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" trayer "$DESK" "$APP" "$(dirname "$APP")/harbrill-selection"
A="$PY $E2E_TOOLS/atspi.py"
desktop_start xembed
source "$(dirname "$0")/lib/harbrill.sh"

DEST=$HOME/Dest
mkdir -p "$HOME/Desktop"
echo "alpha on the desktop" > "$HOME/Desktop/alpha.txt"
set_up_harbrill_with_tile "$DEST"

# The one file takes the desktop's first place (measured on Debian 12's packages).
case $DESK in
xfdesktop)
    # Its settings come from xfconfd, which nothing starts on the private bus; without the icons of the
    # drives and folders it shows by default, the file comes first.
    XFCONFD=$(ls /usr/lib/*/xfce4/xfconf/xfconfd | head -1)
    e2e_require "$XFCONFD" xfconf-query
    "$XFCONFD" > "$RUN/xfconfd.log" 2>&1 & track $! xfconfd
    wait_for 5 xfconf-query -c xfce4-desktop -l || fail "xfconfd did not start"
    for icon in show-filesystem show-home show-trash show-removable; do
        xfconf-query -c xfce4-desktop -p /desktop-icons/file-icons/$icon -n -t bool -s false
    done
    xfdesktop --sm-client-disable > "$RUN/xfdesktop.log" 2>&1 & DESK_PID=$!
    ICON=(70 50);;
nemo-desktop)
    # Nemo draws no desktop for root unless told to treat root as anyone; its settings in a key file,
    # as no settings service runs on the private bus.
    export GSETTINGS_BACKEND=keyfile
    gsettings set org.nemo.preferences treat-root-as-normal true
    env -u NO_AT_BRIDGE XDG_CURRENT_DESKTOP=X-Cinnamon nemo-desktop > "$RUN/nemo-desktop.log" 2>&1 & DESK_PID=$!
    ICON=(120 30);;
*) fail "unknown desktop $DESK";;
esac
track $DESK_PID "$DESK"
desktop_window() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid $DESK_PID 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DESKTOP && return 0
    done
    return 1
}
wait_for 20 desktop_window || { shot no-desktop; fail "$DESK drew no desktop"; }
sleep 2  # the icons are laid out a moment after the window shows
shot desktop-up

xdotool mousemove "${ICON[0]}" "${ICON[1]}" click 1
sleep 0.5
shot icon-selected
xdotool key super+1
wait_for 5 has_mapped_window $PID || { shot hot-key-did-nothing; fail "the hot key did not bring the window forward"; }
expect_held alpha.txt
shot holds-the-desktop-file
click_tile Dest
wait_for 10 test -f "$DEST/alpha.txt" || { shot not-moved; fail "the file did not arrive"; }
[ ! -e "$HOME/Desktop/alpha.txt" ] || fail "the file is still on the Desktop"
sleep 0.5
shot moved
log "$DESK: the selected desktop icon's file was held and moved"
