/*
 * Puts a saved clipboard back under X11. If the snapshot had no owner, it only clears CLIPBOARD.
 * Otherwise restore forks, and the child forks again into a new session. The grandchild runs
 * serve, which opens its own display connection, takes CLIPBOARD through Server, writes one byte
 * to a pipe, and then answers requests until another client takes the selection. The parent waits
 * for that byte within the deadline. Server answers TARGETS, TIMESTAMP and the snapshot's targets,
 * and sends large data in pieces per requestor and property. With a LateCopy, it watches XFixes
 * owner changes and takes the clipboard back when the new owner is that copy.
 */
#include "platform/selection/ClipboardKeeper.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hb::selection {

namespace {

// One answer being sent in pieces to a requestor that deletes the property for each next piece.
struct IncrementalAnswer {
    // This points into the snapshot, which Server holds by reference for as long as run() lasts.
    const SelectionData* data;
    std::size_t offset = 0;
    bool finished = false;
};

class Server {
public:
    Server(XDisplay& x, const ClipboardSnapshot& snapshot, std::optional<ClipboardKeeper::LateCopy> late)
        : m_x(x), m_snapshot(snapshot), m_late(late)
    {
        // For example, a maximum of 65,535 units gives 262,140 − 1,024 = 261,116 bytes. That is
        // below the 256 KiB cap and is rounded down to 261,112 with an 8-byte long.
        const long maximum = XExtendedMaxRequestSize(x.display()) ? XExtendedMaxRequestSize(x.display())
                                                                  : XMaxRequestSize(x.display());
        // Whole requests are limited in 4-byte units; leave room for the request's own fields.
        m_chunk = std::min<std::size_t>(static_cast<std::size_t>(maximum) * 4 - 1024, 256u * 1024);
        // Format-32 data is stored as longs on the client side, so piece boundaries must fall on
        // whole items.
        m_chunk -= m_chunk % sizeof(long);
    }

    // A real server time is used rather than CurrentTime, so TIMESTAMP requests have a value to
    // report. Reading the owner back shows whether the take succeeded.
    bool own()
    {
        const Atom clipboard = m_x.atom("CLIPBOARD");
        m_time = m_x.serverTime();
        XSetSelectionOwner(m_x.display(), clipboard, m_x.window(), m_time);
        return XGetSelectionOwner(m_x.display(), clipboard) == m_x.window();
    }

    // Answers until the clipboard goes to another client or the server goes away.
    void run()
    {
        const Atom clipboard = m_x.atom("CLIPBOARD");
        int fixesEvent = 0, fixesError = 0;
        // Without XFixes, the late copy is dropped and the keeper behaves as if none were given.
        if (m_late && !XFixesQueryExtension(m_x.display(), &fixesEvent, &fixesError))
            m_late.reset();
        if (m_late)
            XFixesSelectSelectionInput(m_x.display(), m_x.root(), clipboard, XFixesSetSelectionOwnerNotifyMask);
        for (;;) {
            XEvent event;
            XNextEvent(m_x.display(), &event);
            // With a late copy possible, who took it over decides, as XFixes tells.
            if (event.type == SelectionClear && event.xselectionclear.selection == clipboard && !m_late)
                return;
            // A notification about this window's own take is ignored. Any other new owner ends the
            // server unless it is the late copy and the clipboard can be taken back.
            if (m_late && event.type == fixesEvent + XFixesSelectionNotify) {
                const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
                if (notify.selection != clipboard || notify.owner == m_x.window())
                    continue;
                if (!isLateCopy(notify) || !own())
                    return;
                continue;
            }
            if (event.type == SelectionRequest)
                answer(event.xselectionrequest);
            else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                nextPiece(event.xproperty.window, event.xproperty.atom);
        }
    }

private:
    bool isLateCopy(const XFixesSelectionNotifyEvent& notify) const
    {
        // The owner must have taken the clipboard no later than the asked time, and must belong to
        // the recorded process.
        return notify.owner != None && notify.selection_timestamp <= m_late->asked
               && m_x.clientProcess(notify.owner) == m_late->pid;
    }

    const SelectionData* find(Atom target) const
    {
        // Targets are matched by atom name, because the snapshot stores names and not atoms.
        char* name = XGetAtomName(m_x.display(), target);
        if (!name)
            return nullptr;
        const std::string wanted = name;
        XFree(name);
        for (const auto& t : m_snapshot.targets)
            if (t.name == wanted)
                return &t.data;
        return nullptr;
    }

    void put(Window requestor, Atom property, Atom type, int format, const char* bytes, std::size_t size)
    {
        // The item count is the byte count divided by the item size of the format.
        XChangeProperty(m_x.display(), requestor, property, type, format, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(size / bytesPerItem(format)));
    }

    void answer(const XSelectionRequestEvent& request)
    {
        // Clients older than ICCCM 2 name no property: the target names it.
        const Atom property = request.property == None ? request.target : request.property;
        bool given = false;
        if (request.selection == m_x.atom("CLIPBOARD")) {
            if (request.target == m_x.atom("TARGETS")) {
                // TARGETS lists itself and TIMESTAMP ahead of every snapshot target, as format-32
                // atoms held in longs.
                std::vector<long> atoms{static_cast<long>(m_x.atom("TARGETS")),
                                        static_cast<long>(m_x.atom("TIMESTAMP"))};
                for (const auto& t : m_snapshot.targets)
                    atoms.push_back(static_cast<long>(m_x.atom(t.name.c_str())));
                put(request.requestor, property, XA_ATOM, 32, reinterpret_cast<const char*>(atoms.data()),
                    atoms.size() * sizeof(long));
                given = true;
            } else if (request.target == m_x.atom("TIMESTAMP")) {
                const long time = static_cast<long>(m_time);
                put(request.requestor, property, XA_INTEGER, 32, reinterpret_cast<const char*>(&time), sizeof time);
                given = true;
            } else if (const SelectionData* data = find(request.target)) {
                given = true;
                if (data->bytes.size() <= m_chunk) {
                    put(request.requestor, property, data->type, data->format, data->bytes.data(), data->bytes.size());
                } else {
                    // Too big for one request: announce the size, then a piece per deletion.
                    XSelectInput(m_x.display(), request.requestor, PropertyChangeMask);
                    const long size = static_cast<long>(data->bytes.size());
                    put(request.requestor, property, m_x.atom("INCR"), 32, reinterpret_cast<const char*>(&size),
                        sizeof size);
                    // Entries are keyed by requestor and property, so simultaneous transfers stay
                    // apart. A new request on the same pair replaces the old entry.
                    m_incremental[{request.requestor, property}] = IncrementalAnswer{data};
                }
            }
        }
        // Every request gets a SelectionNotify. The property is None when the target was refused.
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.display = request.display;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = given ? property : None;
        notify.xselection.time = request.time;
        XSendEvent(m_x.display(), request.requestor, False, NoEventMask, &notify);
        XFlush(m_x.display());
    }

    void nextPiece(Window requestor, Atom property)
    {
        const auto it = m_incremental.find({requestor, property});
        if (it == m_incremental.end())
            return;
        IncrementalAnswer& answer = it->second;
        // The entry is removed only after the requestor deletes the final empty piece.
        if (answer.finished) {
            m_incremental.erase(it);
            return;
        }
        const SelectionData& data = *answer.data;
        // For example, with a chunk of 261,112 and 600,000 bytes, the pieces are 261,112, 261,112
        // and 77,776, followed by an empty piece.
        const std::size_t size = std::min(m_chunk, data.bytes.size() - answer.offset);
        put(requestor, property, data.type, data.format, data.bytes.data() + answer.offset, size);
        answer.offset += size;
        // The empty piece after the last one ends the transfer.
        answer.finished = size == 0;
        XFlush(m_x.display());
    }

    XDisplay& m_x;
    const ClipboardSnapshot& m_snapshot;
    std::optional<ClipboardKeeper::LateCopy> m_late;
    Time m_time = CurrentTime;
    std::size_t m_chunk = 0;
    std::map<std::pair<Window, Atom>, IncrementalAnswer> m_incremental;
};

// Returns true only if a byte arrives before the deadline. If the grandchild exits without
// writing, read() sees end-of-file and this returns false.
bool waitReady(int fd, const Deadline& deadline)
{
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    return poll(&p, 1, deadline.remainingMs()) > 0 && read(fd, &byte, 1) == 1;
}

}  // namespace

bool ClipboardKeeper::restore(const ClipboardSnapshot& snapshot, XDisplay& x, const Deadline& deadline,
                              std::optional<LateCopy> late)
{
    const Atom clipboard = x.atom("CLIPBOARD");
    // A snapshot with no owner is restored by leaving CLIPBOARD with no owner at all.
    if (!snapshot.hadOwner) {
        // Owning it for a moment is the only way to take it from the program that copied.
        const Time time = x.serverTime();
        XSetSelectionOwner(x.display(), clipboard, x.window(), time);
        XSetSelectionOwner(x.display(), clipboard, None, time);
        XSync(x.display(), False);
        return XGetSelectionOwner(x.display(), clipboard) == None;
    }

    // With O_CLOEXEC, the pipe ends are not passed on to any program that the processes run later.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    const int connection = ConnectionNumber(x.display());
    const pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (child == 0) {
        close(ready[0]);
        close(connection);  // the parent's connection is the parent's
        // A grandchild in a session of its own, so nothing waits for it and no group end reaches it.
        if (setsid() < 0 || fork() != 0)
            _exit(0);
        // Standard input and output point to /dev/null; standard error is left as inherited.
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        _exit(serve(snapshot, ready[1], late));
    }
    close(ready[1]);
    // The intermediate child exits right after its fork, so this wait returns at once and leaves
    // no zombie.
    waitpid(child, nullptr, 0);
    // The write end is closed in both the parent and the intermediate child. A grandchild that
    // dies before writing therefore yields end-of-file rather than a wait until the deadline.
    const bool owned = waitReady(ready[0], deadline);
    close(ready[0]);
    return owned;
}

int ClipboardKeeper::serve(const ClipboardSnapshot& snapshot, int readyFd, std::optional<LateCopy> late)
{
    // A new connection is needed because the inherited descriptor was closed after the fork.
    const std::unique_ptr<XDisplay> x = XDisplay::open();
    if (!x)
        return 1;
    Server server(*x, snapshot, late);
    if (!server.own())
        return 1;
    const char byte = 1;
    // The byte is written only after ownership is confirmed, so a true result in restore means the
    // grandchild holds the clipboard.
    if (write(readyFd, &byte, 1) != 1)
        return 1;
    close(readyFd);
    // This blocks for as long as the clipboard stays with this process; the return value then
    // becomes the exit status.
    server.run();
    return 0;
}

}  // namespace hb::selection
