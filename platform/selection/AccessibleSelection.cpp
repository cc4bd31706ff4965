/*
 * Reads the selected files of the active GNOME Files window by walking its accessibility tree over
 * AT-SPI, then matching the item names against the folders that process reports on the session
 * bus. read connects to the accessibility bus and wraps it in a Bus that charges every call to one
 * deadline and one node budget. It then finds the active frame, checks which program owns it,
 * searches the frame for the file view, and collects candidate names for each selected item.
 * Finally it looks for the single shown folder that holds them all. After calls, read checks
 * bus.exhausted() because an exhausted Bus returns empty values, which would otherwise look like
 * an empty tree or an empty selection.
 */
#include "platform/selection/AccessibleSelection.h"

#include "platform/base/ProgramIdentity.h"
#include "platform/selection/Deadline.h"
#include "platform/selection/FileManagers.h"
#include "platform/selection/FileURIs.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <set>
#include <sys/stat.h>

namespace {

// An object on the accessibility bus: the program's connection and the object's path.
struct Accessible {
    QString service;
    QDBusObjectPath path;
    // A service name with the registry's null path is how AT-SPI answers "no object", for example
    // for a selected child the view does not expose.
    bool isNull() const { return service.isEmpty() || path.path() == QLatin1String("/org/a11y/atspi/null"); }
};

// Accessible is marshalled as a structure of a string and an object path, the D-Bus form of an
// AT-SPI reference. qDBusRegisterMetaType needs both operators.
QDBusArgument& operator<<(QDBusArgument& argument, const Accessible& accessible)
{
    argument.beginStructure();
    argument << accessible.service << accessible.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Accessible& accessible)
{
    argument.beginStructure();
    argument >> accessible.service >> accessible.path;
    argument.endStructure();
    return argument;
}

}  // namespace

Q_DECLARE_METATYPE(Accessible)

namespace hb::selection {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kSelection = QStringLiteral("org.a11y.atspi.Selection");
// This is a bit index within the first 32-bit word of the state set that GetState returns.
constexpr int kStateActive = 1;
constexpr uint kRoleList = 31;
constexpr uint kRoleTable = 55;
constexpr uint kRoleTreeTable = 66;
// Bounds of a walk, whatever the programs on the bus answer: GNOME Files lays out some hundreds of
// items, its window some hundreds of parts.
constexpr int kMaximumItems = 10000;
// The budget counts nodes returned by GetChildren and GetSelectedChild. The time limit covers the
// whole of read, including the folder query on the session bus.
constexpr int kNodeBudget = 50000;
constexpr std::chrono::milliseconds kWalkTime{5000};

// The accessibility bus as the reader asks it: every call within one deadline, and no more nodes taken
// from it than a budget allows. Once either runs out, every call answers nothing, and exhausted() says
// which ran out.
class Bus {
public:
    Bus(const QDBusConnection& connection, const Deadline& deadline) : m_connection(connection), m_deadline(deadline) {}

    std::optional<AccessibleSelection::Failure> exhausted() const { return m_exhausted; }

    // The whole reply size is charged at once, so one node with many children can exhaust the
    // budget. Once the budget is exhausted, a valid reply is still discarded.
    QList<Accessible> children(const Accessible& node)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path.path(), kAccessible,
                                                           QStringLiteral("GetChildren"));
        const QDBusReply<QList<Accessible>> reply = send(call);
        if (!reply.isValid() || !spend(reply.value().size()))
            return {};
        return reply.value();
    }

    uint role(const Accessible& node) { return call<uint>(node, kAccessible, "GetRole"); }
    QStringList interfaces(const Accessible& node) { return call<QStringList>(node, kAccessible, "GetInterfaces"); }

    bool isActive(const Accessible& node)
    {
        // Bit 1 of the first word means the mask 2 is tested. An empty or failed reply counts as
        // not active.
        const QList<uint> states = call<QList<uint>>(node, kAccessible, "GetState");
        return !states.isEmpty() && (states.first() & (1u << kStateActive));
    }

    QString name(const Accessible& node) { return property(node, kAccessible, "Name").toString(); }
    int selectedCount(const Accessible& node) { return property(node, kSelection, "NSelectedChildren").toInt(); }

    Accessible selected(const Accessible& node, int index)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path.path(), kSelection,
                                                           QStringLiteral("GetSelectedChild"));
        call << index;
        const QDBusReply<Accessible> reply = send(call);
        if (!reply.isValid() || !spend(1))
            return {};
        return reply.value();
    }

    // This query goes straight to the bus daemon, outside the deadline and the budget. It returns
    // 0 when the pid cannot be learned.
    long processOf(const QString& service) const
    {
        const QDBusReply<uint> pid = m_connection.interface()->servicePid(service);
        return pid.isValid() ? static_cast<long>(pid.value()) : 0;
    }

private:
    // Failed replies give a null QVariant, so name() returns an empty string and selectedCount()
    // returns 0.
    QVariant property(const Accessible& node, const QString& interface, const char* name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            node.service, node.path.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << interface << QString::fromLatin1(name);
        const QDBusReply<QDBusVariant> reply = send(get);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    template <typename T>
    T call(const Accessible& node, const QString& interface, const char* method)
    {
        const QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path.path(), interface,
                                                                    QString::fromLatin1(method));
        const QDBusReply<T> reply = send(message);
        return reply.isValid() ? reply.value() : T{};
    }

    // Once the deadline has passed, no message is sent at all; an error reply is made locally
    // instead. The timeout is kept at 1 ms or more so it never becomes zero or negative.
    QDBusMessage send(const QDBusMessage& message)
    {
        if (!m_exhausted && m_deadline.passed())
            m_exhausted = AccessibleSelection::Failure::timedOut;
        if (m_exhausted)
            return message.createErrorReply(QDBusError::LimitsExceeded, QString());
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, std::max(1, m_deadline.remainingMs()));
        const QDBusError::ErrorType error = QDBusError(reply).type();
        // A missing reply or a timeout marks the whole walk as timed out. Other errors, such as an
        // unknown method, only fail that single call.
        if (m_deadline.passed() || error == QDBusError::NoReply || error == QDBusError::Timeout)
            m_exhausted = AccessibleSelection::Failure::timedOut;
        return reply;
    }

    // For example, after 49,990 nodes, a reply with 20 children leaves -10 and records tooLarge. A
    // failure recorded earlier is never overwritten, so the first cause is the one reported.
    bool spend(qsizetype nodes)
    {
        m_budget -= nodes;
        if (m_budget < 0 && !m_exhausted)
            m_exhausted = AccessibleSelection::Failure::tooLarge;
        return !m_exhausted;
    }

    QDBusConnection m_connection;
    Deadline m_deadline;
    qsizetype m_budget = kNodeBudget;
    std::optional<AccessibleSelection::Failure> m_exhausted;
};

// AT_SPI_BUS_ADDRESS is used first; otherwise the address comes from the org.a11y.Bus launcher on
// the session bus. The connection name is fixed, so a later read reuses the named connection Qt
// already holds.
std::optional<QDBusConnection> accessibilityBus()
{
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
        const QDBusReply<QString> reply = launcher.call(QStringLiteral("GetAddress"));
        if (!reply.isValid())
            return std::nullopt;
        address = reply.value();
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, programIdentity().command + QStringLiteral("-a11y"));
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// The active top-level window on the bus, and the process of its program.
std::optional<std::pair<Accessible, long>> activeFrame(Bus& bus)
{
    // The registry root has one child per application. The first frame found with the active state
    // wins.
    const Accessible root{QStringLiteral("org.a11y.atspi.Registry"),
                          QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    for (const Accessible& application : bus.children(root))
        for (const Accessible& frame : bus.children(application))
            if (bus.isActive(frame))
                return std::pair{frame, bus.processOf(frame.service)};
    return std::nullopt;
}

// The file view: a table with a selection, or the list of rows with a selection inside a tree table
// (GTK 4's column view: GNOME Files' list view, and its search results); the places beside it are a
// list in no table. A node met before (a tree that lists a node twice, or itself) is not walked again.
std::optional<Accessible> fileView(Bus& bus, const Accessible& node, std::set<std::pair<QString, QString>>& seen,
                                   int depth = 0)
{
    // Nodes are keyed by service and path, so the same path in two programs counts as two
    // different nodes.
    if (!seen.insert({node.service, node.path.path()}).second)
        return std::nullopt;
    // By number: toolkits name the roles in their own words ("grid" in GTK 4).
    const uint role = bus.role(node);
    // The role check runs before the depth limit, so a view at depth 31 is still found.
    if ((role == kRoleTable || role == kRoleTreeTable) && bus.interfaces(node).contains(kSelection))
        return node;
    if (depth > 30)
        return std::nullopt;
    const QList<Accessible> children = bus.children(node);
    // A tree table without the Selection interface keeps its rows in a direct child list, which is
    // checked before descending any further.
    if (role == kRoleTreeTable)
        for (const Accessible& child : children)
            if (bus.role(child) == kRoleList && bus.interfaces(child).contains(kSelection))
                return child;
    // Checking before each recursion ends the walk as soon as the deadline or budget runs out.
    for (const Accessible& child : children) {
        if (bus.exhausted())
            return std::nullopt;
        if (auto view = fileView(bus, child, seen, depth + 1))
            return view;
    }
    return std::nullopt;
}

// A name that can be an item's own in the folder shown: one plain path component. "." and ".." would
// make the folder, or its parent, the selection.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(QChar(0));
}

// What an item may be called: its own name and those of the parts it is drawn with (a cell names
// itself by its class, its label by the file).
std::vector<std::string> namesOf(Bus& bus, const Accessible& item)
{
    std::vector<std::string> names;
    // The toolkit's own names for the parts, not the file's.
    static const QRegularExpression partName(QStringLiteral("^(Gtk|Adw|Nautilus)[A-Z][A-Za-z]*$"));
    const auto add = [&](const QString& name) {
        if (isPlainFileName(name) && !partName.match(name).hasMatch())
            names.push_back(name.toStdString());
    };
    // Names are collected in the order item, children, grandchildren. read tries them in that
    // order and takes the first that exists.
    add(bus.name(item));
    for (const Accessible& child : bus.children(item)) {
        add(bus.name(child));
        for (const Accessible& grandchild : bus.children(child))
            add(bus.name(grandchild));
    }
    return names;
}

// The local folders the windows of GNOME Files show, asked of the process itself.
std::vector<std::string> shownFolders(long pid, const Deadline& deadline)
{
    // Folders are used only when the process owning org.gnome.Nautilus is the active window's
    // process. Otherwise another instance's folders would be matched.
    QDBusConnection session = QDBusConnection::sessionBus();
    const QDBusReply<QString> owner = session.interface()->serviceOwner(QStringLiteral("org.gnome.Nautilus"));
    if (!owner.isValid() || static_cast<long>(session.interface()->servicePid(owner.value()).value()) != pid)
        return {};
    QDBusMessage get = QDBusMessage::createMethodCall(owner.value(), QStringLiteral("/org/freedesktop/FileManager1"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("OpenLocations");
    const QDBusReply<QDBusVariant> reply = session.call(get, QDBus::Block, std::max(1, deadline.remainingMs()));
    std::vector<std::string> folders;
    if (!reply.isValid())
        return folders;
    // URIs that give no local path, such as those of remote locations, are dropped.
    for (const QString& uri : reply.value().variant().toStringList()) {
        std::string path = localPathFromURI(uri.toStdString());
        if (!path.empty())
            folders.push_back(std::move(path));
    }
    return folders;
}

bool exists(const std::string& path)
{
    // lstat does not follow links, so a name that is a dangling symbolic link still counts as
    // present.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

AccessibleSelection::Result AccessibleSelection::read()
{
    // The types must be registered before any reply carrying Accessible values is demarshalled.
    qDBusRegisterMetaType<Accessible>();
    qDBusRegisterMetaType<QList<Accessible>>();
    const std::optional<QDBusConnection> connection = accessibilityBus();
    if (!connection)
        return {{}, Failure::noAccessibilityBus};
    const Deadline deadline(kWalkTime);
    Bus bus(*connection, deadline);
    const auto frame = activeFrame(bus);
    // Exhaustion is tested before the missing frame, because an exhausted bus answers empty child
    // lists that would look like no active window.
    if (bus.exhausted())
        return {{}, *bus.exhausted()};
    if (!frame)
        return {{}, Failure::noActiveFileManager};
    const long process = frame->second;
    const auto failed = [process](Failure failure) { return Result{{}, failure, process}; };
    const std::string program = programNameOfProcess(process);
    if (!isFileManagerProgram(program))
        return failed(Failure::noActiveFileManager);
    if (program != "nautilus")
        return failed(Failure::fileManagerUnsupported);

    std::set<std::pair<QString, QString>> seen;
    const auto view = fileView(bus, frame->first, seen);
    if (bus.exhausted())
        return failed(*bus.exhausted());
    if (!view)
        return failed(Failure::noView);
    const int count = bus.selectedCount(*view);
    if (bus.exhausted())
        return failed(*bus.exhausted());
    // A valid empty selection returns no paths and no failure, together with the process.
    if (count <= 0)
        return {{}, std::nullopt, process};
    if (count > kMaximumItems)
        return failed(Failure::tooLarge);
    std::vector<std::vector<std::string>> items;
    // count lies between 1 and kMaximumItems here, so the cast and the reservation stay bounded.
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Accessible item = bus.selected(*view, i);
        if (bus.exhausted())
            return failed(*bus.exhausted());
        // A list view shows only the items near the screen to accessibility.
        if (item.isNull())
            return failed(Failure::incomplete);
        items.push_back(namesOf(bus, item));
        if (bus.exhausted())
            return failed(*bus.exhausted());
    }

    // The one shown folder that holds every item under one of its names.
    std::optional<std::vector<std::string>> found;
    // The same folder open in two windows is tried once. Otherwise it would match twice and be
    // reported as ambiguous.
    std::set<std::string> tried;
    for (const std::string& folder : shownFolders(process, deadline)) {
        if (!tried.insert(folder).second)
            continue;
        std::vector<std::string> paths;
        for (const auto& names : items) {
            for (const std::string& name : names) {
                // The root folder is joined without a second slash: "/" and "a.txt" give "/a.txt".
                const std::string path = (folder == "/" ? folder : folder + "/") + name;
                // For example, with names {"report.pdf", "Report"} in /home/u/docs, the first name
                // that exists there is taken. Each item contributes at most one path.
                if (exists(path)) {
                    paths.push_back(path);
                    break;
                }
            }
        }
        // A folder missing any item is skipped.
        if (paths.size() != items.size())
            continue;
        // A second folder that holds every item makes the answer ambiguous, so no paths are given.
        if (found)
            return failed(Failure::noFolder);
        found = std::move(paths);
    }
    if (!found)
        return failed(Failure::noFolder);
    return {std::move(*found), std::nullopt, process};
}

const char* describe(AccessibleSelection::Failure failure)
{
    switch (failure) {
    case AccessibleSelection::Failure::noAccessibilityBus:
        return "there is no accessibility bus to ask";
    case AccessibleSelection::Failure::noActiveFileManager:
        return "the active window is not a file manager's";
    case AccessibleSelection::Failure::fileManagerUnsupported:
        return "this file manager does not say which folder its window shows, so its selection cannot be read here";
    case AccessibleSelection::Failure::noView:
        return "the file manager's window shows no files";
    case AccessibleSelection::Failure::incomplete:
        return "the file manager shows only some of the selected items to accessibility, so none were taken";
    case AccessibleSelection::Failure::noFolder:
        return "no folder the file manager shows holds the selected items";
    case AccessibleSelection::Failure::timedOut:
        return "the file manager did not tell its selection in time";
    case AccessibleSelection::Failure::tooLarge:
        return "the file manager's window, or its selection, is larger than the reader walks";
    }
    // This covers values outside the named enumerators.
    return "";
}

}  // namespace hb::selection
