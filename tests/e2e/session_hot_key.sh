#!/bin/bash
# The hot key in a whole desktop session, as a new user meets it. Set-up binds the hot key a new profile
# gets; pressed from another program, in either order of its modifiers, it brings the window forward (on
# KDE Plasma on Wayland through the real desktop portal, which registers it with KDE's shortcut
# daemon). A click moves the files handed over, Ctrl+click copies them. The recorder takes the
# keyboard, so a combination the desktop keeps for itself (Alt+F2, its run dialog) reaches it instead
# of acting on the desktop; a plain key is told why it cannot be the hot key. What the session offers
# (a tray) is logged for the record: lines with MEASURED.
# usage: session_hot_key.sh HARBRILL ARTIFACTS_DIR SESSION
set -euo pipefail
APP=$(realpath "$1")
SESSION=$3
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/session.sh"
e2e_begin "session_hot_key_$SESSION" "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" $(session_tools "$SESSION") weston-flower xmessage cmp "$APP"
A="$PY $E2E_TOOLS/atspi.py"
session_start "$SESSION"
shot session-up

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "${SESSION_CLIENT[@]}" "$APP" > "$RUN/harbrill.log" 2>&1 & PID=$!
track $PID harbrill
complete_setup_granting_home $PID
sleep 1
shot set-up-done

# What the session offers, for the record: a tray that took the item (X11 tray or StatusNotifierItem).
sni_items() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | grep -c string || true
}
if [ "$SESSION" != plasma-wayland ] && tray_window $PID > /dev/null; then TRAY="X11 tray"
elif [ "$(sni_items)" -gt 0 ]; then TRAY="StatusNotifierItem"
else TRAY=none; fi
log "MEASURED $SESSION tray: $TRAY"

# The hot key is bound with the desktop; on Wayland the portal registers it with KDE's shortcut daemon
# under the program's application id, and the hint shows the desktop's words for it.
if [ "$SESSION" = plasma-wayland ]; then
    harbrill_component() {
        dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
            org.kde.KGlobalAccel.allComponents | grep -o '/component/com_mirelda_Harbrill[^"]*'
    }
    wait_for 10 harbrill_component || { shot not-registered; fail "KDE's shortcut daemon has no Harbrill component"; }
    log "KDE registered $(harbrill_component)"
    [ "$($A describe $PID "Hot Key" 5)" = "Ctrl+Alt+H" ] || { shot hint; fail "the hint shows: $($A describe $PID "Hot Key")"; }
else
    source "$(dirname "$0")/lib/hot_key.sh"
    wait_for 5 eval '[ "$(stored_hot_key)" = "4 786432" ]' || fail "Ctrl+Alt+H not stored at set-up: $(stored_hot_key)"
fi

# Another program in front, then the hot key pressed with its modifiers in each order.
OTHER=
other_program_in_front() {
    [ "$SESSION" = plasma-wayland ] || { hide_by_clicking_elsewhere; return; }
    # A new window takes the focus.
    [ -z "$OTHER" ] || { kill "$OTHER"; wait_for 5 gone "$OTHER"; }
    "${SESSION_CLIENT[@]}" weston-flower > "$RUN/other.log" 2>&1 & OTHER=$!
    track $OTHER weston-flower
    $A absent $PID Undo 10 || { shot not-hidden; fail "the window stayed up with another program in front"; }
}
# On Wayland the keys reach kwin through its window on the X server: the pointer rests over it.
xdotool mousemove 640 400
declare -A ORDER=([ctrl-first]="ctrl alt" [alt-first]="alt ctrl")
FAILED_ORDERS=()
for order in ctrl-first alt-first; do
    other_program_in_front
    read -r first second <<< "${ORDER[$order]}"
    xdotool keydown "$first" keydown "$second" key h keyup "$second" keyup "$first"
    if $A find $PID Undo 5 2>/dev/null; then
        log "MEASURED $SESSION default hot key, $order: works"
    else
        shot "hot-key-$order-did-nothing"
        log "MEASURED $SESSION default hot key, $order: nothing"
        FAILED_ORDERS+=("$order")
    fi
done
[ ${#FAILED_ORDERS[@]} -eq 0 ] || fail "the default hot key did nothing pressed ${FAILED_ORDERS[*]}"
shot hot-key-brings-window

# A click moves the files handed over, as the file manager's action hands them; Ctrl+click copies.
mkdir -p "$HOME/Music" "$HOME/src"
head -c 300000 /dev/urandom > "$HOME/src/one.bin"
head -c 300000 /dev/urandom > "$HOME/src/two.bin"
"${SESSION_CLIENT[@]}" "$APP" --service addToLocation "$HOME/Music" > /dev/null || fail "the folder was refused"
$A find $PID Music 5 || { shot no-tile; fail "no Music tile"; }
hold() {
    "${SESSION_CLIENT[@]}" "$APP" --service moveHarbrill "$1" > /dev/null || fail "harbrill refused $1"
    $A find $PID "$(basename "$1")" 5 || { shot not-held; fail "$(basename "$1") is not held"; }
}
hold "$HOME/src/one.bin"
if [ "$SESSION" = plasma-wayland ]; then
    # A Wayland client knows no screen positions.
    kwin_window_in_corner $PID
fi
read -r x y <<< "$($A center $PID Music 2)"
xdotool mousemove "$x" "$y" click 1
wait_for 10 eval '[ -f "$HOME/Music/one.bin" ] && [ ! -e "$HOME/src/one.bin" ]' \
    || { shot not-moved; fail "a click did not move one.bin"; }
log "MEASURED $SESSION move: a click moved the file"
hold "$HOME/src/two.bin"
xdotool mousemove "$x" "$y" keydown ctrl click 1 keyup ctrl
wait_for 10 eval 'cmp -s "$HOME/src/two.bin" "$HOME/Music/two.bin"' || { shot not-copied; fail "Ctrl+click did not copy two.bin"; }
log "MEASURED $SESSION copy: Ctrl+click copied the file"
shot moved-and-copied
# The recorder's grab and the desktop's windows below are the X server's.
[ "$SESSION" = plasma-wayland ] && exit 0

# The recorder: a combination the desktop keeps (its run dialog) reaches it instead of acting on the
# desktop. Where the desktop's grab shows (Xfce, KDE) it is refused with a word; where it does not
# (Cinnamon's grabs are of another kind) the grab the recorder takes wins, and the combination recorded
# then opens Harbrill, not the desktop's dialog. A plain key is told why it is no hot key.
open_recorder() {
    $A press $PID "Hot Key"
    wait_for 5 popup_shown || { shot no-recorder; fail "the recorder popover did not open"; }
    sleep 0.5
}
# other_windows_since LIST: names of windows shown since LIST was taken that are not Harbrill's.
visible_windows() { xdotool search --onlyvisible --name . 2>/dev/null | sort; }
other_windows_since() {
    comm -13 <(echo "$1") <(visible_windows) \
        | while read -r w; do [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$PID" ] || xdotool getwindowname "$w"; done
}
open_recorder
xdotool key h
sleep 0.5
word=$($A match $PID 'is typing' 2 label 2>/dev/null || true)
log "MEASURED $SESSION recorder, h: ${word:-no word}"
[ -n "$word" ] || { shot plain-key; fail "a plain h was not told why it cannot be the hot key"; }
shot recorder-plain-key
before=$(visible_windows)
xdotool key alt+F2
sleep 1.5
shot recorder-alt-f2
acted=$(other_windows_since "$before")
[ -z "$acted" ] || fail "Alt+F2 acted on the desktop while recording: $(echo $acted)"
popup_shown || fail "the recorder closed: the desktop took Alt+F2"
word=$($A match $PID 'ALT\+F2' 2 label 2>/dev/null || true)
if [[ $word == *"ALT+F2 is taken by another program"* ]]; then
    [ "$(stored_hot_key)" = "4 786432" ] || fail "the hot key changed: $(stored_hot_key)"
    log "MEASURED $SESSION recorder, Alt+F2: refused: $word"
else
    [ "$(stored_hot_key)" = "120 524288" ] || { $A tree $PID > "$ARTIFACTS/tree.txt"; fail "Alt+F2 was neither refused with a word nor recorded: '$word', $(stored_hot_key)"; }
    xdotool key Escape
    wait_for 5 eval '! popup_shown' || fail "Escape did not close the recorder"
    other_program_in_front
    before=$(visible_windows)
    xdotool key alt+F2
    $A find $PID Undo 5 || { shot alt-f2-did-nothing; fail "the recorded Alt+F2 did not open Harbrill"; }
    sleep 0.5
    shot recorded-alt-f2-pressed
    acted=$(other_windows_since "$before")
    [ -z "$acted" ] || { shot alt-f2-desktop; fail "the recorded Alt+F2 also acted on the desktop: $(echo $acted)"; }
    log "MEASURED $SESSION recorder, Alt+F2: recorded (the desktop shows no grab of it), then opens Harbrill only"
fi

# A click elsewhere while recording (Xfce, KDE: the recorder is still open after the refusal) ends it:
# the keyboard is the desktop's again and the hot key in force works.
if popup_shown; then
    hide_by_clicking_elsewhere
    xdotool key ctrl+alt+h
    $A find $PID Undo 5 || { shot keyboard-kept; fail "after recording ended by a click elsewhere the hot key did nothing"; }
    log "a click elsewhere ends recording; the hot key works again"
fi
