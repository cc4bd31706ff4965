#include "platform/selection/MainWindowCopy.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QRegularExpression>

namespace hb::selection {

namespace {

const QString kMainWindow = QStringLiteral("org.kde.KMainWindow");

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, timeoutMs);
}

// The objects right below `path` in the service, by name.
QStringList childrenOf(const QDBusConnection& bus, const QString& service, const QString& path, int timeoutMs)
{
    const QDBusMessage reply = call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                    QStringLiteral("Introspect"), {}, timeoutMs);
    QStringList children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    static const QRegularExpression node(QStringLiteral("<node name=\"([A-Za-z0-9_]+)\"/>"));
    for (const auto& match : node.globalMatch(reply.arguments().constFirst().toString()))
        children << (path == u'/' ? path : path + u'/') + match.captured(1);
    return children;
}

}  // namespace

MainWindowCopy::Outcome MainWindowCopy::ask(long pid, unsigned long window, std::chrono::milliseconds timeout)
{
    const int timeoutMs = static_cast<int>(timeout.count());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || pid <= 0)
        return Outcome::notOffered;
    // KDE programs name themselves org.kde.PROGRAM, or org.kde.PROGRAM-PID when several may run.
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return Outcome::notOffered;
    for (const QString& service : names.value()) {
        if (!service.startsWith(QLatin1String("org.kde.")))
            continue;
        const QDBusReply<uint> owner = bus.interface()->servicePid(service);
        if (!owner.isValid() || static_cast<long>(owner.value()) != pid)
            continue;
        // Main windows live at /PROGRAM/WINDOW.
        for (const QString& program : childrenOf(bus, service, QStringLiteral("/"), timeoutMs)) {
            for (const QString& path : childrenOf(bus, service, program, timeoutMs)) {
                const QDBusMessage id = call(bus, service, path, kMainWindow, QStringLiteral("winId"), {}, timeoutMs);
                if (id.type() != QDBusMessage::ReplyMessage || id.arguments().isEmpty()
                    || id.arguments().constFirst().toLongLong() != static_cast<qlonglong>(window))
                    continue;
                const QDBusMessage done = call(bus, service, path, kMainWindow, QStringLiteral("activateAction"),
                                               {QStringLiteral("edit_copy")}, timeoutMs);
                const bool ran = done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty()
                                 && done.arguments().constFirst().toBool();
                return ran ? Outcome::asked : Outcome::failed;
            }
        }
        return Outcome::notOffered;
    }
    return Outcome::notOffered;
}

}  // namespace hb::selection
