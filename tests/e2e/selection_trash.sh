#!/bin/bash
# An item in the trash, selected in Dolphin's trash view (which hands over the item's own path inside
# the trash): Harbrill holds nothing, says why, and a tile click leaves the item and its record in the
# trash as they were.
# usage: selection_trash.sh HARBRILL ARTIFACTS_DIR
set -euo pipefail
APP=$(realpath "$1")
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/file_managers.sh"
e2e_begin selection-trash "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" trayer dolphin "$APP" "$(dirname "$APP")/harbrill-selection"
A="$PY $E2E_TOOLS/atspi.py"
desktop_start xembed
source "$(dirname "$0")/lib/harbrill.sh"

DEST=$HOME/Dest
TRASH=$XDG_DATA_HOME/Trash
mkdir -p "$HOME/Work" "$TRASH/files" "$TRASH/info"
echo "thrown away" > "$TRASH/files/old.txt"
printf '[Trash Info]\nPath=%s\nDeletionDate=2026-01-02T03:04:05\n' "$HOME/Work/old.txt" > "$TRASH/info/old.txt.trashinfo"
INFO=$(cat "$TRASH/info/old.txt.trashinfo")
set_up_harbrill_with_tile "$DEST"

# Dolphin in its trash view (fm_start opens folders only).
FM=dolphin
dbus-send --session --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true 2>/dev/null || true
env -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON -u NO_AT_BRIDGE dolphin --new-window trash:/ > "$RUN/dolphin.log" 2>&1 &
FM_PID=$!
track $FM_PID dolphin
wait_for 20 eval 'FM_WINDOW=$(fm_window_of $FM_PID)' || { shot no-window; fail "Dolphin showed no window"; }
wait_for 20 fm_item_center old.txt || { shot no-item; fail "Dolphin's trash view does not show old.txt"; }
fm_focus
fm_select old.txt
shot trashed-item-selected
xdotool key super+1
wait_for 5 has_mapped_window $PID || { shot hot-key-did-nothing; fail "the hot key did not bring the window forward"; }
expect_nothing_held
$A match $PID "old.txt is in the trash" 2 || { shot no-word; fail "the window does not say why nothing is held"; }
shot trash-says-why
click_tile Dest
sleep 1
[ "$(cat "$TRASH/files/old.txt")" = "thrown away" ] || fail "the item left the trash"
[ "$(cat "$TRASH/info/old.txt.trashinfo")" = "$INFO" ] || fail "the trash's record of the item changed"
[ -z "$(ls -A "$DEST")" ] || fail "something arrived: $(ls -A "$DEST")"
log "an item in Dolphin's trash: nothing held, a word why, the trash as it was"
