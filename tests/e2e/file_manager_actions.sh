#!/bin/bash
# The file-manager actions as the package installs them, in the real file manager: installed from the
# build tree into a staged root whose programs and data come first, Thunar's Send To menu offers Harbrill
# for a selected file, and choosing it hands the file to the running Harbrill.
# usage: file_manager_actions.sh HARBRILL ARTIFACTS_DIR BUILD_DIR
set -euo pipefail
BUILD=$(realpath "$3")
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin file_manager_actions "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" thunar cmake
source "$(dirname "$0")/lib/file_managers.sh"
A="$PY $E2E_TOOLS/atspi.py"
desktop_start none

STAGE=$RUN/stage
DESTDIR=$STAGE cmake --install "$BUILD" --prefix /usr > "$RUN/install.log" 2>&1 || { cat "$RUN/install.log"; fail "install"; }
[ -f "$STAGE/usr/share/Thunar/sendto/harbrill.desktop" ] || fail "no Send To entry for Thunar installed"
export PATH=$STAGE/usr/bin:$PATH XDG_DATA_DIRS=$STAGE/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
APP=$STAGE/usr/bin/harbrill
source "$(dirname "$0")/lib/harbrill.sh"

mkdir -p "$HOME/Inbox"
echo "shopping list" > "$HOME/Inbox/notes.txt"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$APP" > "$RUN/harbrill.log" 2>&1 & PID=$!
track $PID harbrill
complete_setup_granting_home $PID

export FM_FOLDER=$HOME/Inbox
fm_start thunar "$HOME/Inbox"
fm_select notes.txt
read -r x y < <(fm_item_center notes.txt)
xdotool mousemove "$x" "$y" click 3
$A find $FM_PID "Send To" 5 || { shot no-send-to; fail "Thunar's menu has no Send To"; }
$A press $FM_PID "Send To"
$A find $FM_PID Harbrill 5 || { shot no-harbrill; $A tree $FM_PID > "$ARTIFACTS/thunar-tree.txt"
    fail "Thunar's Send To does not offer Harbrill"; }
sleep 0.3
shot thunar-send-to-harbrill
$A press $FM_PID Harbrill
wait_for 5 has_mapped_window $PID || { shot not-forward; fail "Harbrill did not come forward with the file"; }
expect_held notes.txt
shot notes-held
log "Thunar's Send To handed notes.txt to Harbrill"
