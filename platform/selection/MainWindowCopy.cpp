#include "platform/selection/MainWindowCopy.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QRegularExpression>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// The objects right below `path` in the service, by path.
QStringList childrenOf(const QDBusConnection& bus, const QString& service, const QString& path, int timeoutMs)
{
    const QDBusMessage reply = call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                    QStringLiteral("Introspect"), {}, timeoutMs);
    QStringList children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    static const QRegularExpression node(QStringLiteral("<node name=\"([A-Za-z0-9_]+)\"/>"));
    for (const auto& match : node.globalMatch(reply.arguments().constFirst().toString()))
        children << path + u'/' + match.captured(1);
    return children;
}

bool askOnTheBus(const std::string& program, long pid, unsigned long window, std::chrono::milliseconds timeout)
{
    const int timeoutMs = static_cast<int>(timeout.count());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || pid <= 0)
        return false;
    // KDE programs name themselves org.kde.PROGRAM-PID where several may run, else org.kde.PROGRAM; their
    // main windows live at /PROGRAM/WINDOW.
    const QString name = QStringLiteral("org.kde.") + QString::fromStdString(program);
    for (const QString& service : {name + u'-' + QString::number(pid), name}) {
        const QDBusReply<uint> owner = bus.interface()->servicePid(service);
        if (!owner.isValid() || static_cast<long>(owner.value()) != pid)
            continue;
        for (const QString& path : childrenOf(bus, service, u'/' + QString::fromStdString(program), timeoutMs)) {
            const QDBusMessage id = call(bus, service, path, kMainWindow, QStringLiteral("winId"), {}, timeoutMs);
            if (id.type() != QDBusMessage::ReplyMessage || id.arguments().isEmpty()
                || id.arguments().constFirst().toLongLong() != static_cast<qlonglong>(window))
                continue;
            const QDBusMessage done = call(bus, service, path, kMainWindow, QStringLiteral("activateAction"),
                                           {QStringLiteral("edit_copy")}, timeoutMs);
            return done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty()
                   && done.arguments().constFirst().toBool();
        }
        return false;
    }
    return false;
}

}  // namespace

bool MainWindowCopy::ask(const std::string& program, long pid, unsigned long window, std::chrono::milliseconds timeout)
{
    // The bus connection runs a thread of its own, and a process with threads cannot safely fork the
    // clipboard's keeper later: the bus is asked from a child process, which ends with the answer.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(askOnTheBus(program, pid, window, timeout) ? 0 : 1);
    const auto end = std::chrono::steady_clock::now() + 2 * timeout;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace hb::selection
