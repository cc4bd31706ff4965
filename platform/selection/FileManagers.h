#pragma once

#include <string>
#include <string_view>

namespace hb::selection {

// Whether a process is one of the file managers whose selection the reader knows how to ask for:
// Nautilus (GNOME Files), Dolphin, Thunar, Nemo, Caja, PCManFM and PCManFM-Qt (with the desktops that
// their own processes draw), and the programs that draw the Xfce desktop and Nemo's. Decided by the
// program file the process runs, so a terminal or any other window is never sent a key meant for a file
// manager.
bool isFileManagerProgram(std::string_view programName);

// Whether the program's main windows run their own Copy action when asked on the session bus (KDE's
// Dolphin), so that no key need be sent to them.
bool offersCopyAction(std::string_view programName);

// The file name of the program process `pid` runs; empty when it cannot be read.
std::string programNameOfProcess(long pid);

}  // namespace hb::selection
