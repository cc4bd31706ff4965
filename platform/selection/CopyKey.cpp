#include "platform/selection/CopyKey.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hb::selection {

namespace {

// A key that types nothing in any group and modifies nothing: free to lend.
bool isSpare(Display* display, XkbDescPtr keyboard, XModifierKeymap* modifiers, KeyCode code)
{
    if (XkbKeyNumGroups(keyboard, code) != 0)
        return false;
    for (int i = 0; i < 8 * modifiers->max_keypermod; ++i)
        if (modifiers->modifiermap[i] == code)
            return false;
    int perCode = 0;
    KeySym* symbols = XGetKeyboardMapping(display, code, 1, &perCode);
    bool empty = true;
    for (int i = 0; symbols && i < perCode; ++i)
        empty = empty && symbols[i] == NoSymbol;
    if (symbols)
        XFree(symbols);
    return empty;
}

bool isLentToC(Display* display, KeyCode code)
{
    int perCode = 0;
    KeySym* symbols = XGetKeyboardMapping(display, code, 1, &perCode);
    const bool lent = symbols && perCode >= 2 && symbols[0] == XK_c && symbols[1] == XK_C;
    if (symbols)
        XFree(symbols);
    return lent;
}

void giveBack(Display* display, KeyCode code)
{
    KeySym nothing[] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display, code, 2, nothing, 1);
    XSync(display, False);
}

// A process outside the reader's process group (which is killed when the reader overruns its time)
// that waits for the reader to end and gives `code` its empty mapping back if it is still lent then.
void guardAfterExit(Display* display, KeyCode code)
{
    const int reader = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    if (reader < 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));  // the reader's connection is the reader's
        if (setsid() < 0 || fork() != 0)
            _exit(0);
        // Nothing of the reader's answer may wait for this process.
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        pollfd ended{reader, POLLIN, 0};
        while (poll(&ended, 1, -1) < 0 && errno == EINTR)
            continue;
        Display* own = XOpenDisplay(nullptr);
        if (own && isLentToC(own, code))
            giveBack(own, code);
        if (own)
            XCloseDisplay(own);
        _exit(0);
    }
    close(reader);
    if (child > 0)
        waitpid(child, nullptr, 0);
}

}  // namespace

std::optional<CopyKey> CopyKey::find(Display* display)
{
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    XkbDescPtr keyboard = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd);
    if (!keyboard)
        return std::nullopt;
    KeyCode found = 0;
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !found; ++code) {
        const int groups = XkbKeyNumGroups(keyboard, code);
        // A key with fewer groups than the one in force types its first group's letters (wrapped).
        if (groups > 0 && XkbKeySymEntry(keyboard, code, 0, state.group % groups) == XK_c)
            found = static_cast<KeyCode>(code);
    }
    KeyCode spare = 0;
    if (!found) {
        XModifierKeymap* modifiers = XGetModifierMapping(display);
        for (int code = keyboard->max_key_code; modifiers && code >= keyboard->min_key_code && !spare; --code)
            if (isSpare(display, keyboard, modifiers, static_cast<KeyCode>(code)))
                spare = static_cast<KeyCode>(code);
        if (modifiers)
            XFreeModifiermap(modifiers);
    }
    XkbFreeKeyboard(keyboard, 0, True);
    if (found)
        return CopyKey(display, found, false);
    if (!spare)
        return std::nullopt;
    guardAfterExit(display, spare);
    KeySym letter[] = {XK_c, XK_C};
    XChangeKeyboardMapping(display, spare, 2, letter, 1);
    XSync(display, False);
    return CopyKey(display, spare, true);
}

CopyKey::CopyKey(CopyKey&& other) noexcept
    : m_display(other.m_display), m_code(other.m_code), m_borrowed(other.m_borrowed)
{
    other.m_borrowed = false;
}

CopyKey::~CopyKey()
{
    if (m_borrowed)
        giveBack(m_display, m_code);
}

}  // namespace hb::selection
