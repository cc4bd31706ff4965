#pragma once

#include <chrono>
#include <string>

namespace hb::selection {

// Asks a KDE program's main window to run its own Copy action over the session bus, as its Edit menu
// would. No key is sent, so whatever has the focus inside the window (Dolphin's terminal panel) never
// sees one, and the keyboard layout plays no part.
class MainWindowCopy {
public:
    // True once the window ran the action. `window` is the X11 window id of the main window in process
    // `pid` of `program` (no Xlib here: its macros clash with Qt's D-Bus headers).
    static bool ask(const std::string& program, long pid, unsigned long window, std::chrono::milliseconds timeout);
};

}  // namespace hb::selection
