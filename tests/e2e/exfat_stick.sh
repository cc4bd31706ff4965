#!/bin/bash
# A destination on an exFAT stick, mounted with the FUSE driver a Debian desktop uses, which numbers the
# stick's folders afresh at every mount. The stick is mounted again while the program is not running and
# other folders on it are looked at first, so that the destination's folder gets a number another folder
# had: at the next start its tile is there and stays stored, a file handed over and shifted through the
# tile (a copy, the stick being another volume) lands in it, and a new folder on the stick is accepted
# as a destination.
# usage: exfat_stick.sh HARBRILL ARTIFACTS_DIR
set -euo pipefail
APP=$(realpath "$1")
source "$(dirname "$0")/lib/desktop.sh"
e2e_own_mounts "$0" "$@"
e2e_begin exfat_stick "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" "$APP" mkfs.exfat mount.exfat-fuse losetup umount truncate
e2e_require_root "mount a loop device"
A="$PY $E2E_TOOLS/atspi.py"
desktop_start sni
SUITE="$XDG_CONFIG_HOME/harbrill/R4KX7PZ2QD.com.mirelda.Harbrill.Locations.json"

# The stored destinations' paths, one a line.
stored_paths() {
    "$PY" - "$SUITE" <<'PYEOF'
import json, sys
def plain(value):
    # Typed JSON: every value carries its type.
    if isinstance(value, dict) and "type" in value and "value" in value:
        return plain(value["value"])
    if isinstance(value, list):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    return value
for entry in plain(json.load(open(sys.argv[1]))).get("SharedData", []):
    if entry.get("Path"):
        print(entry["Path"])
PYEOF
}

# The stick inside the home folder, so that the home grant covers it.
STICK=$HOME/HBSTICK
truncate -s 16M "$RUN/stick.img"
mkfs.exfat -L HBSTICK "$RUN/stick.img" > /dev/null
LOOP=$(losetup -f --show "$RUN/stick.img")
mount_stick() { mkdir -p "$STICK"; mount.exfat-fuse "$LOOP" "$STICK" > /dev/null 2>&1; }
mount_stick
trap 'rc=$?; umount "$STICK" 2>/dev/null || umount -l "$STICK" 2>/dev/null || true; losetup -d "$LOOP" 2>/dev/null || true
      if [ $rc -eq 0 ]; then e2e_cleanup; else (exit $rc) || e2e_cleanup; fi' EXIT
mkdir "$STICK/Dest" "$STICK/Alpha" "$STICK/Beta"

start_harbrill() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$APP" >> "$RUN/harbrill.log" 2>&1 & PID=$!
    track $PID harbrill
    $A wait $PID 10 || fail "harbrill is not on the accessibility bus"
}

start_harbrill
complete_setup_granting_home $PID
"$APP" --service addToLocation "$STICK/Dest" > "$RUN/add.out" 2>&1 || fail "the stick's folder was refused: $(cat "$RUN/add.out")"
$A find $PID Dest 10 || { shot no-tile; fail "no tile for the stick's folder"; }
shot tile-on-stick
kill -TERM $PID
wait_for 10 gone $PID || fail "the program did not end on SIGTERM"

umount "$STICK"
mount_stick
ls "$STICK/Alpha" "$STICK/Beta" > /dev/null
log "the stick mounted again; Alpha and Beta looked at first: Dest has inode $(stat -c %i "$STICK/Dest") now"
start_harbrill
"$APP" > /dev/null 2>&1 || fail "a second start failed"
wait_for 5 has_mapped_window $PID || fail "the window did not come forward"
$A find $PID Dest 5 || { shot tile-gone; fail "the stick's destination is gone after the remount; stored: $(stored_paths)"; }
stored_paths | grep -qx "$STICK/Dest" || fail "the stick's destination is no longer stored: $(stored_paths)"
shot tile-after-remount

echo "onto the stick" > "$HOME/note.txt"
"$APP" --service moveHarbrill "$HOME/note.txt" > /dev/null || fail "the file was refused"
wait_for 5 has_mapped_window $PID || fail "the window did not come forward for the file"
read -r X Y < <($A center $PID Dest 5) || fail "no tile Dest"
xdotool mousemove "$X" "$Y" click 1
wait_for 10 test -f "$STICK/Dest/note.txt" || { shot not-moved; fail "the file did not land in the stick's folder"; }
log "a file shifted through the tile landed on the stick"

mkdir "$STICK/New"
"$APP" --service addToLocation "$STICK/New" > "$RUN/add-new.out" 2>&1 \
    || fail "a new folder on the stick was refused: $(cat "$RUN/add-new.out")"
$A find $PID New 5 || { shot no-new-tile; fail "no tile for the new folder on the stick"; }
stored_paths | grep -qx "$STICK/Dest" || fail "the stick's destination went: $(stored_paths)"
shot new-tile
log "the destination on the exFAT stick survived the remount; a new folder on it was accepted"
