#!/bin/bash
# A session without a tray, as a bare window manager is (and stock GNOME and weston): the window and a
# desktop notification say how to open Harbrill there, the hot key while it works; a second start
# brings the window forward. On weston, whose desktop opens no shortcut session for programs, they say
# in plain words that there is no global hot key, and the recorder does not invite a combination.
# usage: no_tray.sh HARBRILL ARTIFACTS_DIR
set -euo pipefail
APP=$(realpath "$1")
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/wayland.sh"
source "$(dirname "$0")/lib/hot_key.sh"
e2e_begin no_tray "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" "${E2E_WAYLAND_TOOLS[@]}" xmessage "$APP"
A="$PY $E2E_TOOLS/atspi.py"
desktop_start none
"$PY" "$E2E_TOOLS/notification_server.py" > "$RUN/notifications.log" 2>&1 & track $! notification-server
wait_for 10 grep -q READY "$RUN/notifications.log" || fail "the test notification server did not start"
write_setup_complete_profile
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# notified N TEXT: N notifications so far, one a run, the last saying the session has no tray, and TEXT.
notify_count() { grep -c '"call": "Notify"' "$RUN/notifications.log"; }
notified() {
    NOTES=$1
    wait_for 10 eval '[ "$(notify_count)" -ge $NOTES ]' || { shot no-notification; fail "no notification"; }
    "$PY" - "$RUN/notifications.log" "$1" "$2" <<'PYEOF' || fail "not the notification of a session without a tray: $(cat "$RUN/notifications.log")"
import json, sys
notes = [json.loads(l) for l in open(sys.argv[1]) if l.startswith("{") and '"Notify"' in l]
assert len(notes) == int(sys.argv[2]), notes
assert notes[-1]["summary"] == "Harbrill has no tray icon in this session", notes
assert notes[-1]["body"] == sys.argv[3], notes
PYEOF
}

# A bare window manager: the hot key works, and is the way.
"$APP" > "$RUN/harbrill.log" 2>&1 & PID=$!
track $PID harbrill
$A wait $PID 15 || fail "the program did not come up on the accessibility bus"
NOTICE="This session has no tray: press ALT+CTRL+H to open Harbrill."
notified 1 "$NOTICE"
"$APP" > "$RUN/second.log" 2>&1 || true
wait_for 5 has_mapped_window $PID || { shot second-start; fail "a second start did not bring the window forward"; }
$A find $PID "$NOTICE" 5 || { shot no-notice; $A tree $PID > "$ARTIFACTS/tree.txt"; fail "the window does not say how to open it"; }
sleep 0.3
shot window-says-no-tray
log "without a tray: the window and a notification say to press the hot key"

# weston: no tray and no shortcuts for programs; the portal offers the interface but opens no session.
kill "$PID"
wait "$PID" 2>/dev/null || true  # all its threads gone, so its instance lock is free
wayland_start
portal_start --no-sessions
"${WAYLAND_CLIENT[@]}" "$APP" > "$RUN/harbrill-wayland.log" 2>&1 & PID=$!
track $PID harbrill-wayland
$A wait $PID 15 || fail "the program did not come up on the accessibility bus"
"${WAYLAND_CLIENT[@]}" "$APP" > "$RUN/second-wayland.log" 2>&1 || true
NOTICE="This session has no global hot key and no tray: start Harbrill again (from the applications menu) to open it."
$A find $PID "$NOTICE" 10 || { shot weston-no-notice; $A tree $PID > "$ARTIFACTS/tree.txt"; fail "the window does not say there is no hot key"; }
notified 2 "$NOTICE"
[ "$($A describe $PID "Hot Key")" = "No hot key" ] || fail "the hint shows a key that cannot work: $($A describe $PID "Hot Key")"
sleep 0.3
shot weston-no-hot-key-no-tray
$A press $PID "Hot Key"
$A find $PID "No global hot keys in this session" 5 || { shot recorder; fail "the recorder invites a combination"; }
$A find $PID "Start Harbrill again to open it" 2 || { shot recorder-hint; fail "the recorder points at a tray"; }
$A absent $PID "Shortcut Recorder" 1 || fail "the recorder records in a session without hot keys"
sleep 0.3
shot weston-recorder-says-no-hot-keys
log "weston: no hot key and no tray, said in plain words; the recorder records nothing"
