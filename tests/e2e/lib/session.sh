# A whole desktop session from Debian, started as a login starts it, on the private display, buses and
# folders of lib/desktop.sh: its own Xvfb, a session bus that activates the desktop's services from the
# system's service folders (notifications, portals, the shortcut daemon), a system bus of its own where
# the desktop needs one (GNOME), the accessibility bus with screen reading switched on, a systemd user
# manager that gives programs their own scopes as a login's does, and HOME and XDG folders in the temp
# folder. Nothing is shared with another test, so session scenarios run side by side.
#
#   source lib/desktop.sh; source lib/session.sh
#   e2e_begin NAME ARTIFACTS_DIR
#   e2e_require "${E2E_BASE_TOOLS[@]}" $(session_tools KIND)
#   session_start KIND    # xfce, cinnamon, plasma-x11, plasma-wayland or gnome-x11
#   "${SESSION_CLIENT[@]}" CMD... &   # CMD as a program of the session (a Wayland client on Wayland)

E2E_SESSION_KINDS=(xfce cinnamon plasma-x11 plasma-wayland gnome-x11)

# session_tools KIND: the programs KIND needs, for e2e_require.
session_tools() {
    case $1 in
    xfce) echo xfce4-session xfce4-panel xfwm4 xfsettingsd;;
    cinnamon) echo cinnamon-session cinnamon muffin;;
    plasma-x11) echo startplasma-x11 plasmashell kwin_x11;;
    plasma-wayland) echo kwin_wayland plasmashell kded5 /usr/libexec/xdg-desktop-portal /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde;;
    gnome-x11) echo gnome-shell;;
    *) fail "unknown session $1 (${E2E_SESSION_KINDS[*]})";;
    esac
    echo /usr/lib/systemd/systemd
}

# What a login sets for each desktop.
session_environment() {
    case $1 in
    xfce) export XDG_CURRENT_DESKTOP=XFCE DESKTOP_SESSION=xfce XDG_SESSION_DESKTOP=xfce;;
    cinnamon) export XDG_CURRENT_DESKTOP=X-Cinnamon DESKTOP_SESSION=cinnamon XDG_SESSION_DESKTOP=cinnamon;;
    plasma-x11 | plasma-wayland)
        export XDG_CURRENT_DESKTOP=KDE DESKTOP_SESSION=plasma XDG_SESSION_DESKTOP=KDE KDE_FULL_SESSION=true \
               KDE_SESSION_VERSION=5;;
    gnome-x11) export XDG_CURRENT_DESKTOP=GNOME DESKTOP_SESSION=gnome XDG_SESSION_DESKTOP=gnome;;
    esac
    case $1 in
    plasma-wayland) export XDG_SESSION_TYPE=wayland;;
    *) export XDG_SESSION_TYPE=x11;;
    esac
    export XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg GTK_A11Y=atspi
    unset NO_AT_BRIDGE QT_QPA_PLATFORM
}

# The cgroup folders the systemd user manager runs in, one for each hierarchy that tracks processes.
# Once it has stopped, what it started and left behind goes with the folders.
SESSION_CGROUPS=()
session_cgroups_cleanup() {
    local dir
    for dir in "${SESSION_CGROUPS[@]}"; do
        [ -e "$dir/cgroup.kill" ] && echo 1 > "$dir/cgroup.kill"
    done
    for dir in "${SESSION_CGROUPS[@]}"; do
        wait_for 5 eval '[ -z "$(find "$dir" -name cgroup.procs -exec cat {} +)" ]'
        [ -d "$dir" ] && find "$dir" -depth -type d -exec rmdir {} + 2>/dev/null
    done
    return 0
}

# The user manager of a login, which starts the session bus (on $XDG_RUNTIME_DIR/bus, activating what
# the desktop's services name through it) and names a program's scope after the program (the desktop
# portal reads a program's application id from it). Its own cgroup is delegated to it as logind would;
# it believes it runs on a systemd machine only in its own mount namespace; its default target starts
# the bus and nothing else.
systemd_user_start() {
    local root name hierarchy pid
    # A slice of its own, as a login's user slice: a program's unit is read from the path below it.
    name=$(basename "$RUN" | tr -c 'a-zA-Z0-9\n' _).slice
    mkdir -p "$RUN/units"
    printf '[Unit]\nWants=dbus.socket\n' > "$RUN/units/default.target"
    for hierarchy in unified systemd; do
        root=/sys/fs/cgroup/$hierarchy
        [ -d "$root" ] || continue
        mkdir -p "$root/$name/user@$(id -u).service" || fail "cannot make a cgroup for the user manager"
        SESSION_CGROUPS+=("$root/$name")
    done
    (
        for hierarchy in "${SESSION_CGROUPS[@]}"; do
            echo "$BASHPID" > "$hierarchy/user@$(id -u).service/cgroup.procs"
        done
        exec env SYSTEMD_UNIT_PATH="$RUN/units:/usr/lib/systemd/user" unshare --mount --propagation private sh -c \
            'mount -t tmpfs none /run/systemd && mkdir /run/systemd/system && exec /usr/lib/systemd/systemd --user' \
            > "$RUN/systemd.log" 2>&1
    ) & pid=$!
    # unshare and sh exec themselves away: the pid is the manager's.
    wait_for 10 eval '[ "$(cat /proc/$pid/comm 2>/dev/null)" = systemd ]' || fail "the user manager did not start"
    track $pid systemd-user
    wait_for 10 test -S "$XDG_RUNTIME_DIR/bus" || fail "the user manager made no session bus"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
    wait_for 10 dbus-send --session --print-reply --dest=org.freedesktop.systemd1 /org/freedesktop/systemd1 \
        org.freedesktop.DBus.Peer.Ping || fail "the user manager is not on the session bus"
}

# A private system bus (GNOME's shell wants one); nothing is activated on it.
system_bus_start() {
    local pid
    cat > "$RUN/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$RUN/system_bus_socket</listen><auth>EXTERNAL</auth>
 <policy context="default"><allow user="*"/><allow own="*"/><allow send_type="*"/><allow receive_type="*"/>
 </policy></busconfig>
EOF
    { read -r DBUS_SYSTEM_BUS_ADDRESS; read -r pid; } < <(dbus-daemon --config-file="$RUN/system.conf" --fork \
        --print-address=1 --print-pid=1 2>"$RUN/system-dbus.log")
    track "$pid" system-dbus-daemon; export DBUS_SYSTEM_BUS_ADDRESS
}

# The accessibility bus as a login has it: the session bus starts it when asked for its address, and
# it starts its registry; screen reading is switched on, as a person does in the settings.
screen_reader_on() {
    local a11y
    wait_for 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        || fail "no accessibility bus"
    a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
    wait_for 20 dbus-send --bus="$a11y" --print-reply --dest=org.a11y.atspi.Registry /org/a11y/atspi/registry \
        org.freedesktop.DBus.Peer.Ping || fail "no registry on the accessibility bus"
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true > /dev/null || fail "cannot switch screen reading on"
}

# wm_ready: a window manager has taken the screen.
wm_ready() { xprop -root -notype _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }
bus_has() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:"$1" | grep -q true
}

# A panel's tray has registered with the StatusNotifierItem watcher.
tray_host_registered() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:IsStatusNotifierHostRegistered | grep -q true
}

# overview_active true|false: whether GNOME's overview is shown.
overview_active() {
    dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell org.freedesktop.DBus.Properties.Get \
        string:org.gnome.Shell string:OverviewActive | grep -q "boolean $1"
}

# session_run NAME CMD...: CMD as a part of the desktop, its output in $RUN/NAME.log, in a cgroup of the
# session's slice, so what it starts and leaves running (an ssh agent, KDE's I/O workers) goes with the
# session at the end. In a process group of its own, as a login starts it: a session manager that ends
# signals its whole group, which would otherwise be the scenario's.
session_run() {
    local name=$1
    shift
    (
        for hierarchy in "${SESSION_CGROUPS[@]}"; do
            mkdir -p "$hierarchy/session.scope"
            echo "$BASHPID" > "$hierarchy/session.scope/cgroup.procs"
        done
        exec setsid "$@"
    ) > "$RUN/$name.log" 2>&1 &
    track $! "$name"
}

SESSION_CLIENT=(env)
# session_start KIND: the whole desktop of KIND; returns once its window manager and panel are up.
session_start() {
    SESSION=$1
    session_environment "$SESSION"
    E2E_AFTER_STOP+=(session_cgroups_cleanup)
    xvfb_start
    [ "$SESSION" = gnome-x11 ] && system_bus_start
    systemd_user_start
    # Services the bus starts get the session's environment, as a login's session manager gives them.
    dbus-update-activation-environment --systemd DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION \
        XDG_SESSION_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME \
        XDG_CACHE_HOME XDG_DATA_DIRS XDG_CONFIG_DIRS TMPDIR > /dev/null 2>&1 || true
    screen_reader_on
    case $SESSION in
    xfce) session_run session xfce4-session
        wait_for 30 wm_ready || fail "xfwm4 did not come up"
        wait_for 30 tray_owned || fail "the Xfce panel shows no tray";;
    cinnamon) session_run session cinnamon-session --session cinnamon
        wait_for 60 wm_ready || fail "Cinnamon's window manager did not come up"
        wait_for 60 bus_has org.Cinnamon || fail "Cinnamon's shell did not come up";;
    plasma-x11) session_run session startplasma-x11
        wait_for 60 wm_ready || fail "kwin did not come up"
        wait_for 60 tray_host_registered || fail "Plasma's panel shows no tray";;
    plasma-wayland) plasma_wayland_start;;
    # The shell asks logind for the seat where the machine says it runs systemd; there is no logind on the
    # private system bus, so in its own mount namespace it finds no seats and goes without.
    gnome-x11) session_run session unshare --mount --propagation private sh -c \
            'mount -t tmpfs none /run/systemd && exec gnome-shell --x11'
        wait_for 60 wm_ready || fail "gnome-shell did not come up"
        wait_for 60 bus_has org.gnome.Shell || fail "gnome-shell is not on the bus"
        # GNOME starts in its overview; a person leaves it with Escape.
        wait_for 30 overview_active true || fail "GNOME's shell did not finish starting"
        wait_for 15 eval 'xdotool key Escape; sleep 0.5; overview_active false' || fail "GNOME's overview did not close";;
    esac
    sleep 1
    log "session $SESSION ready on $DISPLAY"
}

# KDE Plasma on Wayland: kwin_wayland nested in the Xvfb (a copy of it: the file capability of the
# installed binary may be refused at exec in a container), Plasma's shell and the desktop portal with
# KDE's back end. kwin hosts the global-shortcut daemon on Wayland.
PLASMA_SOCKET=wayland-plasma
plasma_wayland_start() {
    cp "$(command -v kwin_wayland)" "$RUN/kwin_wayland"
    # Xvfb has no GL for its windows: kwin paints with QPainter.
    KWIN_COMPOSE=Q session_run kwin "$RUN/kwin_wayland" --x11-display "$DISPLAY" --socket "$PLASMA_SOCKET" \
        --width 1280 --height 800 --no-lockscreen
    wait_for 30 test -S "$XDG_RUNTIME_DIR/$PLASMA_SOCKET" || fail "kwin_wayland did not start: $(tail -3 "$RUN/kwin.log")"
    export WAYLAND_DISPLAY=$PLASMA_SOCKET
    dbus-update-activation-environment --systemd WAYLAND_DISPLAY > /dev/null 2>&1 || true
    wait_for 30 bus_has org.kde.kglobalaccel || fail "kwin hosts no global-shortcut daemon"
    # KDE's daemon keeps the tray's watcher; the panel's tray registers with it once it is drawn.
    session_run kded kded5
    wait_for 30 bus_has org.kde.StatusNotifierWatcher || fail "kded5 keeps no tray watcher"
    QT_QPA_PLATFORM=wayland session_run plasmashell plasmashell
    wait_for 60 tray_host_registered || fail "Plasma's panel shows no tray"
    session_run portal /usr/libexec/xdg-desktop-portal -v
    wait_for 30 bus_has org.freedesktop.portal.Desktop || fail "the desktop portal did not start"
    SESSION_CLIENT=(env XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=$PLASMA_SOCKET)
}

# kwin_script NAME JS: runs JS in kwin, as its scripting console does.
KWIN_SCRIPTS=0
kwin_script() {
    KWIN_SCRIPTS=$((KWIN_SCRIPTS + 1))
    printf '%s\n' "$2" > "$RUN/$1.js"
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$RUN/$1.js" string:"$1$KWIN_SCRIPTS" > /dev/null || fail "kwin did not load $1"
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start > /dev/null
}

# Binding the hot key on KDE Plasma on Wayland opens KDE's shortcut settings over everything; a person
# closes them.
kde_shortcut_settings_close() {
    local pid
    wait_for 15 eval '[ -n "$(program_pids /usr/bin/systemsettings)" ]' || log "no shortcut settings opened"
    settings_closed() {
        kwin_script close 'workspace.clientList().forEach(function (c) { if (c.pid == '"$1"') c.closeWindow(); });'
        sleep 0.5
        gone "$1"
    }
    for pid in $(program_pids /usr/bin/systemsettings); do
        wait_for 15 settings_closed "$pid" || fail "KDE's shortcut settings did not close"
    done
}

# kwin_window_in_corner PID: kwin puts the main window of PID in the screen's corner without a frame,
# now and whenever it shows, so a place within it (all a Wayland client knows) is a place on the screen.
kwin_window_in_corner() {
    kwin_script corner "var program = $1;"'
function place(c) { if (c.pid == program && c.normalWindow) { c.noBorder = true; c.frameGeometry = {x: 0, y: 0, width: c.width, height: c.height}; } }
workspace.clientList().forEach(place);
workspace.clientAdded.connect(place);
workspace.clientActivated.connect(function (c) { if (c) place(c); });'
    sleep 1
}
