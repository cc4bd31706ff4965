#!/bin/bash
# The file manager's selection beside other programs that share the keyboard and the clipboard: in a
# real file manager from Debian (the third argument) two of three files are selected, and the selection
# reader runs as Harbrill runs it, in one of these cases (the fourth argument):
#   photo            a GTK program has a photo-sized image on the clipboard: the selection is read, and
#                    the image pasted after it is the same, byte for byte
#   intruder         another program takes the clipboard around the file manager's copy: its paths are
#                    never given as the selection
#   terminal-panel   Dolphin's terminal panel (F4) has the focus, running a command: the selection is read,
#                    the command is not interrupted, and the clipboard is put back
#   no-latin-layout  the keyboard layout has no Latin letters (Russian): the selection is read all the
#                    same, and the keyboard map is left as it was, also when the reader is killed (as
#                    Harbrill ends it when it overruns) while it has lent a key the letter c
#   late-copy        the file manager copies only after the reader gave up waiting: the clipboard stays
#                    the person's
#   pending-cut      a file was cut in the file manager and not yet pasted: after the read, pasting in
#                    another folder moves it there
#   endless-owner    the clipboard's owner answers in pieces that never end, faster than they can be
#                    taken: the reader gives up within its own limits of time and memory
#   endless-owner-hot-key  the same owner, with the hot key in Harbrill itself: the window comes up, the
#                    reader and all it started are gone within Harbrill's limit for it, Harbrill still
#                    answers, and its log says why nothing is held
# usage: selection_neighbours.sh HARBRILL ARTIFACTS_DIR FILE_MANAGER CASE
set -euo pipefail
APP=$(realpath "$1")
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
FM_NAME=$3
CASE=$4
READER=$(dirname "$APP")/harbrill-selection
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/file_managers.sh"
e2e_begin "selection-$CASE-$FM_NAME" "$2"
e2e_require "${E2E_BASE_TOOLS[@]}" trayer xclip setxkbmap xmodmap /usr/bin/time "$APP" "$READER"
A="$PY $E2E_TOOLS/atspi.py"
desktop_start xembed
if [ "$CASE" = endless-owner-hot-key ]; then
    source "$(dirname "$0")/lib/harbrill.sh"
    set_up_harbrill_with_tile "$HOME/Dest"
fi

WORK=$HOME/Work
mkdir -p "$WORK"
for f in alpha beta gamma; do echo "$f of $FM_NAME" > "$WORK/$f.txt"; done

# read_selection: runs the reader as the file-manager script does, for the file manager's window; its
# paths go one a line to $RUN/paths, what it says to $RUN/said, and "SECONDS PEAK_KB STATUS" to $RUN/cost.
read_selection() {
    local status=0
    HARBRILL_FRONT_WINDOW=$FM_WINDOW HARBRILL_FRONT_PID=$FM_PID /usr/bin/time -o "$RUN/time" -f '%e %M %x' \
        timeout -k 5 40 "$READER" > "$RUN/out" 2> "$RUN/said" || status=$?
    tr '\0' '\n' < "$RUN/out" > "$RUN/paths"
    tail -1 "$RUN/time" > "$RUN/cost"
    log "reader: $(tr '\n' ' ' < "$RUN/paths")| said: $(grep -v '^Command' "$RUN/said" | tr '\n' ' ')| took s, peak KB, status: $(cat "$RUN/cost")"
    return $status
}

expect_paths() {
    local want
    want=$(for n in "$@"; do echo "$WORK/$n"; done)
    [ "$(cat "$RUN/paths")" = "$want" ] || { shot wrong-paths; fail "the reader gave: $(tr '\n' ' ' < "$RUN/paths"); expected $*"; }
}

start_owner() {  # start_owner ARGS...: the program that takes the clipboard, up and owning
    start_owner_of clipboard_owner.py "$@"
}

start_owner_of() {  # start_owner_of TOOL ARGS...
    local tool=$1; shift
    "$PY" "$E2E_TOOLS/$tool" "$@" > "$RUN/owner.out" 2> "$RUN/owner.log" & OWNER=$!
    track $OWNER clipboard-owner
    wait_for 10 grep -q READY "$RUN/owner.out" || fail "the clipboard owner did not start: $(cat "$RUN/owner.log")"
}

stop() { kill "$1" 2>/dev/null; wait_for 5 gone "$1" || kill -9 "$1" 2>/dev/null || true; }

case $CASE in
no-latin-layout)
    setxkbmap ru
    xmodmap -pke > "$RUN/keymap-before";;
pending-cut)
    mkdir "$HOME/Sub" && echo here > "$HOME/Sub/here.txt";;
esac

export FM_FOLDER=$WORK
fm_start "$FM_NAME" "$WORK"
fm_select alpha.txt gamma.txt
shot two-selected

case $CASE in
photo)
    "$PY" "$E2E_TOOLS/copy_image.py" > "$RUN/image.out" 2> "$RUN/image.log" & IMAGE=$!
    track $IMAGE copy-image
    wait_for 30 grep -q READY "$RUN/image.out" || fail "the image was not copied: $(cat "$RUN/image.log")"
    xclip -selection clipboard -t image/png -o > "$RUN/before.png"
    [ "$(head -c 8 "$RUN/before.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "no PNG on the clipboard"
    fm_focus
    read_selection || fail "the reader failed"
    expect_paths alpha.txt gamma.txt
    xclip -selection clipboard -t image/png -o > "$RUN/after.png"
    cmp -s "$RUN/before.png" "$RUN/after.png" ||
        fail "the image pasted after the read differs: $(stat -c %s "$RUN/after.png") bytes, was $(stat -c %s "$RUN/before.png")"
    log "a $(stat -c %s "$RUN/before.png")-byte PNG on the clipboard: selection read, image whole";;

intruder)
    echo intruder > "$HOME/intruder.txt"
    for round in 1 2 3 4 5; do
        start_owner intrude "$HOME/intruder.txt" "$FM_PID"
        fm_focus
        read_selection || true
        ! grep -qxF "$HOME/intruder.txt" "$RUN/paths" || { shot intruder-read; fail "round $round: the intruder's path was given as the selection"; }
        [ ! -s "$RUN/paths" ] || expect_paths alpha.txt gamma.txt
        stop $OWNER
    done
    log "5 rounds with a program taking the clipboard around the copy: its path never given";;

terminal-panel)
    # The command the person runs in the panel: a sleep whose shell is the file manager's child.
    panel_sleep() {
        local p shell
        for p in $(pgrep -x sleep); do
            [ "$(tr '\0' ' ' < /proc/$p/cmdline)" = "sleep 1000 " ] || continue
            shell=$(awk '{print $4}' /proc/$p/stat)
            [ "$(awk '{print $4}' /proc/$shell/stat)" = "$FM_PID" ] && { echo $p; return 0; }
        done
        return 1
    }
    fm_focus
    xdotool key F4
    sleep 3
    xdotool type --delay 50 "sleep 1000"
    xdotool key Return
    wait_for 10 panel_sleep || { shot no-terminal; fail "no command runs in the terminal panel"; }
    SLEEP=$(panel_sleep)
    track $SLEEP panel-sleep
    shot terminal-panel-running
    printf 'mine' | xclip -selection clipboard -i
    read_selection || fail "the reader failed"
    sleep 1
    alive $SLEEP || { shot command-interrupted; fail "the command in the terminal panel was interrupted"; }
    expect_paths alpha.txt gamma.txt
    [ "$(xclip -selection clipboard -o)" = mine ] || fail "the clipboard was not put back: $(cat "$RUN/said")"
    # The process that kept it ends when another program copies.
    printf 'later' | xclip -selection clipboard -i
    wait_for 5 eval '[ -z "$(program_pids "$READER")" ]' || fail "a reader process stays: $(program_pids "$READER")"
    log "the terminal panel had the focus: selection read, its command still runs";;

late-copy)
    printf 'mine' | xclip -selection clipboard -i
    "$PY" "$E2E_TOOLS/stall_after_ping.py" "$FM_PID" 2 > "$RUN/stall.out" 2> "$RUN/stall.log" & STALL=$!
    track $STALL stall
    wait_for 10 grep -q READY "$RUN/stall.out" || fail "the staller did not start: $(cat "$RUN/stall.log")"
    fm_focus
    read_selection || true
    [ ! -s "$RUN/paths" ] || fail "a copy the reader gave up on was read"
    wait_for 10 grep -q STALLED "$RUN/stall.out" || fail "the file manager was not stalled: $(cat "$RUN/stall.log")"
    sleep 1
    [ "$(xclip -selection clipboard -o)" = mine ] ||
        fail "the file manager's late copy replaced the clipboard: $(xclip -selection clipboard -o | head -c 200)"
    log "a copy made after the reader gave up: the clipboard stays the person's";;

pending-cut)
    fm_select beta.txt
    xdotool key ctrl+x
    wait_for 5 eval 'xclip -selection clipboard -o -t TARGETS | grep -qx x-special/gnome-copied-files' ||
        fail "$FM_NAME did not cut beta.txt"
    fm_select alpha.txt gamma.txt
    read_selection || fail "the reader failed"
    expect_paths alpha.txt gamma.txt
    # Into Sub in the same window: the program keeps one process for all its windows.
    xdotool key ctrl+l
    xdotool type --delay 20 "$HOME/Sub"
    xdotool key Return
    FM_FOLDER=$HOME/Sub
    wait_for 10 fm_item_center here.txt || { shot sub-not-shown; fail "$FM_NAME did not open Sub"; }
    fm_select here.txt
    xdotool key ctrl+v
    wait_for 10 test -e "$HOME/Sub/beta.txt" || { shot cut-not-pasted; fail "pasting after the read did not move the cut file"; }
    wait_for 5 eval '[ ! -e "$WORK/beta.txt" ]' || fail "the cut file was copied, not moved"
    log "a pending cut: selection read, the cut pasted after it";;

endless-owner)
    start_owner_of endless_owner.py
    fm_focus
    read_selection || true
    read -r seconds peak status < "$RUN/cost"
    # Its own limits: seconds for a large honest clipboard, 64 MiB for what it holds.
    awk -v s="$seconds" -v kb="$peak" 'BEGIN { exit !(s < 6 && kb < 200 * 1024) }' ||
        fail "an endless owner held the reader ${seconds} s, ${peak} KB at its peak"
    grep -q "clipboard's owner" "$RUN/said" || fail "the reader did not say the clipboard's owner held it: $(cat "$RUN/said")"
    log "an owner sending without end: the reader gave up within its limits";;

endless-owner-hot-key)
    start_owner_of endless_owner.py
    fm_focus
    lines=$(wc -l < "$RUN/harbrill.log")
    start=$(ms)
    xdotool key super+1
    wait_for 5 has_mapped_window $PID || { shot hot-key-did-nothing; fail "the window did not come up"; }
    # Harbrill stops waiting for the reader after 10 s, and ends its process group then.
    wait_for 12 eval '[ -z "$(program_pids "$READER")" ]' || fail "a reader process stays: $(program_pids "$READER")"
    log "the reader and all it started gone $(( $(ms) - start )) ms after the hot key"
    alive $PID || fail "harbrill ended"
    expect_nothing_held
    tail -n +$((lines + 1)) "$RUN/harbrill.log" > "$RUN/said"
    grep -q "the clipboard's owner did not answer" "$RUN/said" ||
        fail "the log does not say why nothing is held: $(cat "$RUN/said")"
    log "an owner sending without end, through the hot key: the reader ended in time, Harbrill answers and says why";;

no-latin-layout)
    fm_focus
    read_selection || fail "the reader failed"
    expect_paths alpha.txt gamma.txt
    xmodmap -pke > "$RUN/keymap-after"
    diff "$RUN/keymap-before" "$RUN/keymap-after" > "$RUN/keymap.diff" || fail "the keyboard map changed: $(cat "$RUN/keymap.diff")"
    # Killed while the key is lent (Dolphin is asked on the bus, not with a key): a held Shift and a file
    # manager that does not answer keep it lent for a while (it waits for the one, then gives up on the
    # other).
    if [ "$FM_NAME" != dolphin ]; then
        xdotool keydown shift
        kill -STOP $FM_PID
        HARBRILL_FRONT_WINDOW=$FM_WINDOW HARBRILL_FRONT_PID=$FM_PID setsid "$READER" > /dev/null 2>&1 & LONE=$!
        track $LONE reader
        wait_for 5 eval '! xmodmap -pke | cmp -s - "$RUN/keymap-before"' || { kill -CONT $FM_PID; fail "the reader lent no key"; }
        kill -KILL -- -$LONE
        wait $LONE 2>/dev/null || true
        kill -CONT $FM_PID
        xdotool keyup shift
        wait_for 5 eval 'xmodmap -pke | cmp -s - "$RUN/keymap-before"' ||
            fail "the key lent stayed when the reader was killed: $(xmodmap -pke | diff "$RUN/keymap-before" - | tr '\n' ' ')"
    fi
    log "a layout without Latin letters: selection read, keyboard map as it was, also after a kill";;

*) fail "unknown case $CASE";;
esac
shot done
