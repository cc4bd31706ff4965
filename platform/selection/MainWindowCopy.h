#pragma once

#include <chrono>

namespace hb::selection {

// Asks a KDE program's main window to run its own Copy action over the session bus, as its Edit menu
// would. No key is sent, so whatever has the focus inside the window (Dolphin's terminal panel) never
// sees one, and the keyboard layout plays no part.
class MainWindowCopy {
public:
    enum class Outcome {
        asked,       // the window ran its Copy action
        notOffered,  // the program offers no such window on the bus: ask it another way
        failed,      // it offers the window but did not run the action in time
    };

    // `window` is the X11 window id of the main window in process `pid` (no Xlib here: its macros
    // clash with Qt's D-Bus headers).
    static Outcome ask(long pid, unsigned long window, std::chrono::milliseconds timeout);
};

}  // namespace hb::selection
