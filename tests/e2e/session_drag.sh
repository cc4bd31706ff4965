#!/bin/bash
# Files dragged from a file manager onto the window in a whole desktop session, at a person's pace. The
# press on a file gives the file manager the focus before the drag begins, and on Wayland Harbrill cannot
# tell that a button is held: the window stays up until the drag reaches it, the drop holds the files,
# and they stay where they were (nothing lands on what lay beneath the window). On the X11 desktops the
# drag starts from the desktop's own file manager, and the drop replaces a file handed over before it.
# usage: session_drag.sh HARBRILL ARTIFACTS_DIR SESSION FILE_MANAGER
set -euo pipefail
APP=$(realpath "$1")
SESSION=$3
FILE_MANAGER=$4
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/session.sh"
source "$(dirname "$0")/lib/harbrill.sh"
source "$(dirname "$0")/lib/file_managers.sh"
e2e_begin "session_drag_${SESSION}_$FILE_MANAGER" "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" $(session_tools "$SESSION") "$FILE_MANAGER" "$APP"
A="$PY $E2E_TOOLS/atspi.py"
session_start "$SESSION"

NAMES=(alpha.txt beta.txt gamma.txt)
mkdir -p "$HOME/src"
for name in "${NAMES[@]}"; do echo "$name" > "$HOME/src/$name"; done

# X11: the three files selected in the file manager, a file of another folder handed over (the window
# comes up holding it), then the drag from the file manager onto the window.
drag_on_x11() {
    local x y step WINDOW X Y WIDTH HEIGHT SCREEN
    # The session's own instance may take the folder over (Thunar's daemon): the window is found by its
    # name, and its process is the file manager.
    FM=$FILE_MANAGER
    # Thunar's and Nemo's icon views place their items on a grid, in name order, from this folder.
    export FM_FOLDER=$HOME/src
    (cd "$HOME/src" && exec $(fm_command "$FM") "$HOME/src" > "$RUN/$FM.log" 2>&1) &
    track $! "$FM"
    wait_for 20 eval 'FM_WINDOW=$(xdotool search --onlyvisible --name "^src( |$)" | head -1); [ -n "$FM_WINDOW" ]' \
        || { shot fm-no-window; fail "$FM showed no window"; }
    FM_PID=$(xdotool getwindowpid "$FM_WINDOW")
    wait_for 20 "$PY" "$E2E_TOOLS/file_manager_items.py" "$FM_PID" "$FM" centers || { shot fm-no-items; fail "$FM shows no items"; }
    fm_focus
    xdotool windowmove "$FM_WINDOW" 0 60
    # Nemo spreads its icon grid over the view's width: it keeps the size its grid was measured at.
    [ "$FM" = nemo ] || xdotool windowsize "$FM_WINDOW" 640 600
    sleep 1
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_LOGGING_RULES="harbrill.debug=true" "$APP" > "$RUN/harbrill.log" 2>&1 & PID=$!
    track $PID harbrill
    complete_setup_granting_home $PID
    sleep 1
    shot set-up-done
    fm_focus
    $A absent $PID Undo 10 || { shot not-hidden; fail "Harbrill stayed up with the file manager in front"; }
    fm_select "${NAMES[@]}"
    shot fm-all-selected
    mkdir -p "$HOME/other"
    echo other > "$HOME/other/handed.txt"
    "$APP" --service moveHarbrill "$HOME/other/handed.txt" > /dev/null || fail "harbrill refused handed.txt"
    $A find $PID Undo 10 || { shot no-window; fail "the hand-over did not bring Harbrill forward"; }
    expect_held handed.txt
    # The window at the right edge, clear of the file manager.
    has_mapped_window $PID || fail "the window hid when the list of held files closed"
    WINDOW=$(mapped_windows $PID | head -1)
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    xdotool windowmove "$WINDOW" $((1280 - WIDTH - 8)) 80
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    shot harbrill-beside
    read -r x y < <(fm_item_center "${NAMES[1]}") || fail "$FILE_MANAGER shows no ${NAMES[1]}"
    xdotool mousemove "$x" "$y"
    sleep 0.3
    xdotool mousedown 1
    T_PRESS=$(ms)
    sleep 0.3
    for step in $(seq 20); do
        xdotool mousemove $((x + (X + WIDTH / 2 - x) * step / 20)) $((y + (Y + HEIGHT / 2 - y) * step / 20))
        sleep 0.08
    done
    sleep 0.5
    shot dragging
    has_mapped_window $PID || fail "the window hid while the drag was on its way"
    xdotool mouseup 1
}

if [ "$SESSION" != plasma-wayland ]; then
    drag_on_x11
    log "dropped $(( $(ms) - T_PRESS )) ms after the press"
    sleep 1
    shot dropped
else
    # The file manager as a Wayland client of the session.
    case $FILE_MANAGER in
    dolphin) FM_CMD=(dolphin --new-window "$HOME/src");;
    nautilus) FM_CMD=(nautilus --new-window "$HOME/src");;
    esac
    (cd "$HOME/src" && exec "${SESSION_CLIENT[@]}" QT_QPA_PLATFORM=wayland GDK_BACKEND=wayland "${FM_CMD[@]}" > "$RUN/$FILE_MANAGER.log" 2>&1) & FM_PID=$!
    track $FM_PID "$FILE_MANAGER"
    wait_for 30 "$PY" "$E2E_TOOLS/file_manager_items.py" "$FM_PID" "$FILE_MANAGER" centers || { shot fm-no-items; fail "$FILE_MANAGER shows no items"; }
    shot fm-up

    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_LOGGING_RULES="harbrill.debug=true" QT_MESSAGE_PATTERN="%{time process} %{category} %{message}" "${SESSION_CLIENT[@]}" "$APP" > "$RUN/harbrill.log" 2>&1 & PID=$!
    track $PID harbrill
    complete_setup_granting_home $PID
    sleep 1
    shot set-up-done

    kde_shortcut_settings_close
    # kwin places the windows where the test knows them, without frames, so a place within a window is a
    # place on the screen: the file manager on the left, Harbrill's window on the right when it shows.
    kwin_script place "var fm = $FM_PID, harbrill = $PID;"'
    function place(c) {
        if (c.pid == fm) { c.noBorder = true; c.frameGeometry = {x: 0, y: 0, width: 640, height: 700}; }
        if (c.pid == harbrill) { c.noBorder = true; c.frameGeometry = {x: 700, y: 100, width: c.width, height: c.height}; }
    }
    workspace.clientList().forEach(place);
    workspace.clientAdded.connect(place);
    workspace.clientActivated.connect(function (c) { if (c) place(c); });'
    sleep 1
    shot placed
    declare -A AT
    while read -r name x y; do AT[$name]="$x $y"; done < <("$PY" "$E2E_TOOLS/file_manager_items.py" "$FM_PID" "$FILE_MANAGER" centers)
    for name in "${NAMES[@]}"; do [ -n "${AT[$name]:-}" ] || fail "$FILE_MANAGER shows no $name"; done

    # The files selected in the file manager (which takes the focus: Harbrill hides), then Harbrill brought
    # forward with the hot key, over the pointer's way.
    read -r x y <<< "${AT[${NAMES[2]}]}"
    xdotool mousemove $((x + 150)) "$y" click 1
    sleep 0.5
    xdotool key ctrl+a
    $A absent $PID Undo 10 || { shot not-hidden; fail "Harbrill stayed up with the file manager in front"; }
    xdotool key ctrl+alt+h
    $A find $PID Undo 10 || { shot no-window; fail "the hot key did not bring Harbrill forward"; }
    sleep 1
    shot harbrill-over
    # The press on a file, then the drag onto the window at a person's pace: it reaches the window about two
    # seconds after the press.
    read -r x y <<< "${AT[${NAMES[1]}]}"
    xdotool mousemove "$x" "$y" mousedown 1
    T_PRESS=$(ms)
    sleep 0.5
    for step in $(seq 16); do
        xdotool mousemove $((x + (850 - x) * step / 16)) $((y + (300 - y) * step / 16))
        sleep 0.1
    done
    shot dragging
    sleep 1
    xdotool mouseup 1
    log "dropped $(( $(ms) - T_PRESS )) ms after the press"
    sleep 1
    shot dropped
fi
$A find $PID Undo 2 || fail "Harbrill was hidden at the drop: $(grep -c 'resigns active' "$RUN/harbrill.log") resignations logged"
expect_held "${NAMES[@]}"
for name in "${NAMES[@]}"; do [ -f "$HOME/src/$name" ] || fail "$name left its folder"; done
[ -z "$(ls -A "$XDG_DATA_HOME/Trash/files" 2>/dev/null)" ] || fail "files went to the trash: $(ls "$XDG_DATA_HOME/Trash/files")"
[ -f "$HOME/other/handed.txt" ] || [ "$SESSION" = plasma-wayland ] || fail "the file handed over left its folder"
# Nothing was copied or moved anywhere else: each name is found once, in its folder.
for name in "${NAMES[@]}"; do
    found=$(find "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" -name "$name" 2>/dev/null | sort -u)
    [ "$found" = "$HOME/src/$name" ] || fail "$name is found at: $(echo $found)"
done
log "MEASURED $SESSION drag from $FILE_MANAGER: the window stayed up, the drop holds the three files, none moved"
