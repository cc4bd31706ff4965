#include "platform/selection/CopiedSelection.h"

#include "platform/selection/ClipboardKeeper.h"
#include "platform/selection/ClipboardSnapshot.h"
#include "platform/selection/CopyKey.h"
#include "platform/selection/FileManagers.h"
#include "platform/selection/FileURIs.h"
#include "platform/selection/KeyboardCopy.h"
#include "platform/selection/MainWindowCopy.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

namespace hb::selection {

using namespace std::chrono_literals;

namespace {

long windowProcess(XDisplay& x, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    long pid = 0;
    if (XGetWindowProperty(x.display(), window, x.atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &value)
            == Success
        && value) {
        if (type == XA_CARDINAL && format == 32 && items == 1)
            pid = *reinterpret_cast<long*>(value);
        XFree(value);
    }
    return pid;
}

bool isClipboardOwnerChange(const XEvent& e, int fixesEvent, Atom clipboard)
{
    if (e.type != fixesEvent + XFixesSelectionNotify)
        return false;
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
    return notify.selection == clipboard;
}

// The clipboard's next owner after `since` that is a window of process `pid`, told by XFixes; owners from
// other programs meanwhile are passed over. None when the process does not take it in time. Dated by
// when the server saw the change: a program copying on request rather than on a key may stamp its
// ownership with the time of its last input.
std::optional<XFixesSelectionNotifyEvent> nextOwnerFrom(XDisplay& x, int fixesEvent, Time since, long pid,
                                                        const Deadline& deadline)
{
    const Atom clipboard = x.atom("CLIPBOARD");
    for (;;) {
        const auto event = x.waitFor(
            [&](const XEvent& e) {
                if (!isClipboardOwnerChange(e, fixesEvent, clipboard))
                    return false;
                const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
                return notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None
                       && notify.owner != x.window() && notify.timestamp >= since;
            },
            deadline);
        if (!event)
            return std::nullopt;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(*event);
        if (x.clientProcess(notify.owner) == pid)
            return notify;
    }
}

// Whether the clipboard went to anyone but process `pid` since its copy: told by XFixes before the
// answer came, so an answer that may be another program's is never taken.
bool takenByAnother(XDisplay& x, int fixesEvent, long pid)
{
    std::pair<int, Atom> context{fixesEvent, x.atom("CLIPBOARD")};
    XSync(x.display(), False);
    bool taken = false;
    XEvent event;
    const auto matches = [](Display*, XEvent* e, XPointer arg) -> Bool {
        const auto* change = reinterpret_cast<const std::pair<int, Atom>*>(arg);
        return isClipboardOwnerChange(*e, change->first, change->second) ? True : False;
    };
    while (XCheckIfEvent(x.display(), &event, matches, reinterpret_cast<XPointer>(&context))) {
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.owner == None || x.clientProcess(notify.owner) != pid)
            taken = true;
    }
    return taken;
}

std::vector<std::string> copiedPaths(XDisplay& x, Time time, const Deadline& deadline)
{
    const Atom clipboard = x.atom("CLIPBOARD");
    for (const char* target : {"text/uri-list", "x-special/gnome-copied-files", "x-special/mate-copied-files"}) {
        TransferFailure failure{};
        const auto data = convertSelection(x, clipboard, x.atom(target), time, {deadline, 300ms, 64u << 20}, &failure);
        if (data)
            return localPathsFromURIList(data->bytes);
        if (failure != TransferFailure::refused)
            break;
    }
    return {};
}

// Asks the window to copy its selection: by its own Copy action where its program offers one on the
// bus, so no key reaches whatever has the focus inside the window (a terminal panel); else with Ctrl+C
// on `copyKey`, found here. None once asked.
std::optional<CopiedSelection::Failure> askToCopy(XDisplay& x, Window window, long pid, const std::string& program,
                                                  std::optional<CopyKey>& copyKey)
{
    using Failure = CopiedSelection::Failure;
    if (offersCopyAction(program)) {
        if (!KeyboardCopy::focusIsIn(x, window))
            return Failure::notFocused;
        if (!KeyboardCopy::answersPing(x, window, Deadline(250ms)))
            return Failure::notResponding;
        if (!MainWindowCopy::ask(program, pid, window, 300ms))
            return Failure::nothingCopied;
        return std::nullopt;
    }
    std::optional<CopyKey> found = CopyKey::find(x.display());
    if (!found)
        return Failure::nothingCopied;
    copyKey.emplace(std::move(*found));
    switch (KeyboardCopy::send(x, window, copyKey->code(), Deadline(400ms))) {
    case KeyboardCopy::Outcome::sent:
        return std::nullopt;
    case KeyboardCopy::Outcome::notFocused:
        return Failure::notFocused;
    case KeyboardCopy::Outcome::notResponding:
        return Failure::notResponding;
    case KeyboardCopy::Outcome::noKeyboard:
        break;
    }
    return Failure::nothingCopied;
}

}  // namespace

CopiedSelection::Result CopiedSelection::read(XDisplay& x, Window window, long pid)
{
    const long owner = windowProcess(x, window);
    if (pid <= 0)
        pid = owner;
    const std::string program = pid > 0 ? programNameOfProcess(pid) : std::string();
    if (pid <= 0 || (owner > 0 && owner != pid) || !isFileManagerProgram(program))
        return {{}, Failure::notAFileManager};

    int fixesEvent = 0, fixesError = 0;
    if (!XFixesQueryExtension(x.display(), &fixesEvent, &fixesError))
        return {{}, Failure::clipboardBusy};
    XFixesSelectSelectionInput(x.display(), x.root(), x.atom("CLIPBOARD"), XFixesSetSelectionOwnerNotifyMask);

    const Time before = x.serverTime();
    // A large honest owner (a photo in every format its program offers) needs seconds; the whole read
    // still ends well within the script's own limit.
    const std::optional<ClipboardSnapshot> snapshot = ClipboardSnapshot::take(x, before, Deadline(4s));
    if (!snapshot)
        return {{}, Failure::clipboardBusy};

    // Lent until the copy is seen: toolkits read a changed keyboard map when they handle the key.
    std::optional<CopyKey> copyKey;
    if (const auto refused = askToCopy(x, window, pid, program, copyKey))
        return {{}, *refused};

    // Any copy the window makes from now on is the one asked for.
    const Time asked = x.serverTime();
    const auto copied = nextOwnerFrom(x, fixesEvent, before, pid, Deadline(600ms));
    if (!copied) {
        // It may still copy when it catches up: the person's clipboard comes back, and stays.
        if (!ClipboardKeeper::restore(*snapshot, x, Deadline(500ms), ClipboardKeeper::LateCopy{pid, asked}))
            return {{}, Failure::clipboardNotRestored};
        return {{}, Failure::nothingCopied};
    }
    Result result;
    result.paths = copiedPaths(x, copied->selection_timestamp, Deadline(800ms));
    if (takenByAnother(x, fixesEvent, pid)) {
        result.paths.clear();
        result.failure = Failure::clipboardTaken;
    }
    // Whatever the window copied (or if it went away meanwhile), the person's clipboard comes back.
    if (!ClipboardKeeper::restore(*snapshot, x, Deadline(500ms)))
        return {std::move(result.paths), Failure::clipboardNotRestored};
    return result;
}

const char* describe(CopiedSelection::Failure failure)
{
    switch (failure) {
    case CopiedSelection::Failure::notAFileManager:
        return "the window is not a file manager's";
    case CopiedSelection::Failure::notFocused:
        return "the file manager's window no longer has the keyboard focus";
    case CopiedSelection::Failure::notResponding:
        return "the file manager does not answer, so it was not asked";
    case CopiedSelection::Failure::clipboardBusy:
        return "the clipboard's owner did not answer, so it was left alone";
    case CopiedSelection::Failure::nothingCopied:
        return "the file manager copied nothing";
    case CopiedSelection::Failure::clipboardTaken:
        return "another program took the clipboard while the file manager copied, so its answer was not taken";
    case CopiedSelection::Failure::clipboardNotRestored:
        return "the clipboard could not be put back";
    }
    return "";
}

}  // namespace hb::selection
