/*
 * Tells from a process's executable name whether it is one of a fixed list of file managers, and
 * whether it offers a copy action (only "dolphin"). The name comes from the /proc exe link, cut to
 * its last path part.
 */
#include "platform/selection/FileManagers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <unistd.h>

namespace hb::selection {

namespace {
// Matched exactly and case-sensitively, hence both "thunar" and "Thunar".
constexpr std::array<std::string_view, 10> kPrograms{"nautilus", "dolphin", "thunar",     "Thunar",    "nemo",
                                                     "caja",     "pcmanfm", "pcmanfm-qt", "xfdesktop", "nemo-desktop"};
}

bool isFileManagerProgram(std::string_view programName)
{
    return std::find(kPrograms.begin(), kPrograms.end(), programName) != kPrograms.end();
}

bool offersCopyAction(std::string_view programName)
{
    return programName == "dolphin";
}

std::string programNameOfProcess(long pid)
{
    if (pid <= 0)
        return {};
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    // A process that is gone or unreadable gives -1, so an empty name.
    if (length <= 0)
        return {};
    std::string path(target, static_cast<std::size_t>(length));
    // A program replaced by an upgrade while it runs.
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    // "/usr/bin/nautilus (deleted)" gives "nautilus". Without a '/', npos + 1 wraps to 0 and the
    // whole path is kept.
    return path.substr(path.rfind('/') + 1);
}

}  // namespace hb::selection
