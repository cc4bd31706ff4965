// harbrill-selection: prints the paths of the items selected in the file-manager window the person was
// in when they called Harbrill up, each ended by a NUL byte (names may hold new lines). Harbrill names
// that window in HARBRILL_FRONT_WINDOW: an X11 window id (with its process in HARBRILL_FRONT_PID), or
// "active" where it cannot see other programs' windows (Wayland), for the active window on the
// accessibility bus. With no window named it prints nothing. When the selection cannot be read it prints
// nothing, says why as the last line of its standard error (in words for the person) and ends with
// status 3.
#include <QCoreApplication>

#include "FailureWords.h"

#include "app/identity/HarbrillIdentity.h"
#include "platform/selection/FileManagers.h"
#include "platform/selection/AccessibleSelection.h"
#include "platform/selection/CopiedSelection.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

namespace {

long numberFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 ? value : 0;
}

constexpr int kNotRead = 3;

int printPaths(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fputc('\0', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The paths read, or why none were; a failure that still gave paths (the clipboard not put back) is
// only said.
template <typename Result>
int answer(const Result& result, const std::string& programName)
{
    if (!result.failure)
        return printPaths(result.paths);
    if (!result.paths.empty()) {
        std::fprintf(stderr, "harbrill-selection: %s\n", hb::selection::describe(*result.failure));
        return printPaths(result.paths);
    }
    std::fprintf(stderr, "%s\n", failureWords(*result.failure, programName).c_str());
    return kNotRead;
}

}  // namespace

int main(int argc, char** argv)
{
    hb::setProgramIdentity(harbrillIdentity());
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s (the window comes from HARBRILL_FRONT_WINDOW)\n", argv[0]);
        return 2;
    }
    // Both ways may ask other programs on the session bus.
    QCoreApplication application(argc, argv);
    const char* front = std::getenv("HARBRILL_FRONT_WINDOW");
    if (front && std::strcmp(front, "active") == 0) {
        const auto result = hb::selection::AccessibleSelection::read();
        return answer(result, hb::selection::programNameOfProcess(result.process));
    }
    const long window = numberFromEnvironment("HARBRILL_FRONT_WINDOW");
    if (window == 0)
        return 0;
    const auto x = hb::selection::XDisplay::open();
    if (!x) {
        std::fprintf(stderr, "There is no X display to ask the file manager on: drag the files here instead\n");
        return kNotRead;
    }
    const long pid = numberFromEnvironment("HARBRILL_FRONT_PID");
    const auto result = hb::selection::CopiedSelection::read(*x, static_cast<Window>(window), pid);
    return answer(result, hb::selection::programNameOfProcess(pid));
}
