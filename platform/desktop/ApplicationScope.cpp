/*
 * Moves the running process into a systemd transient scope named after its application id, so that
 * the desktop portal can tell which program is calling it. enter first reads /proc/self/cgroup
 * through applicationIdOfCgroup and calls back at once when the process already runs in a unit of
 * that id. Otherwise it asks the systemd manager on the given bus for the scope with
 * StartTransientUnit, then polls the cgroup file until the process shows up there or the wait runs
 * out. The callback runs whether the move succeeded, failed or timed out.
 */
#include "platform/desktop/ApplicationScope.h"

#include "platform/base/Log.h"
#include "platform/base/ProgramIdentity.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace hb {

namespace unit {
// A property of a unit as systemd's manager takes it: (sv).
struct Property {
    QString name;
    QDBusVariant value;
};
// An auxiliary unit started with it: (sa(sv)); none are.
struct Auxiliary {
    QString name;
    QList<Property> properties;
};

// Writes a property as the D-Bus structure (sv) that StartTransientUnit takes in its property
// array; the reader below mirrors it field for field.
QDBusArgument& operator<<(QDBusArgument& argument, const Property& property)
{
    argument.beginStructure();
    argument << property.name << property.value;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, Property& property)
{
    argument.beginStructure();
    argument >> property.name >> property.value;
    argument.endStructure();
    return argument;
}
// Writes an auxiliary unit as (sa(sv)), nesting the property list; enter only ever sends an empty
// list of these.
QDBusArgument& operator<<(QDBusArgument& argument, const Auxiliary& auxiliary)
{
    argument.beginStructure();
    argument << auxiliary.name << auxiliary.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, Auxiliary& auxiliary)
{
    argument.beginStructure();
    argument >> auxiliary.name >> auxiliary.properties;
    argument.endStructure();
    return argument;
}
}  // namespace unit

}  // namespace hb

Q_DECLARE_METATYPE(hb::unit::Property)
Q_DECLARE_METATYPE(hb::unit::Auxiliary)

namespace hb {

namespace {

// How long systemd may take to move the process once it has accepted the scope.
constexpr int moveTimeoutMs = 2000;
// Polled every 20 ms against the 2000 ms limit, the wait lasts at most 100 checks before enter
// gives up.
constexpr int movePollMs = 20;

QString ownCgroup()
{
    QFile file(QStringLiteral("/proc/self/cgroup"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool inOwnUnit()
{
    return ApplicationScope::applicationIdOfCgroup(ownCgroup()) == programIdentity().applicationId;
}

}  // namespace

QString ApplicationScope::applicationIdOfCgroup(const QString& cgroup)
{
    // systemd tracks processes in its own named hierarchy where there is one, else in the unified one.
    QString named, unified;
    // The line "0::/user.slice/app.slice/app-org.example.Foo-4242.scope" fills unified with
    // everything after "0::", and "1:name=systemd:/a/b" fills named with "/a/b"; section keeps any
    // later colons of the path.
    for (const QString& line : cgroup.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("0::")))
            unified = line.mid(3);
        else if (line.contains(QLatin1String(":name=systemd:")))
            named = line.section(QLatin1Char(':'), 2);
    }
    const QString path = named.isEmpty() ? unified : named;
    // The names a launcher gives: app-[<launcher>-]<id>[-<random>|@<random>][-autostart].scope|.service.
    static const QRegularExpression unitName(QStringLiteral(
        "^app-(?:[[:alnum:]]+\\-)?(.+?\\..+?\\..+?)(?:[@\\-][[:alnum:]]*)?(?:-autostart)?(?:\\.scope|\\.service)$"));
    // Only the last path element is matched: "app-gnome-org.example.Foo-4242.scope" drops the
    // launcher prefix "gnome-" and the suffix "-4242", capturing "org.example.Foo"; an id with
    // fewer than two dots never matches.
    const QRegularExpressionMatch match = unitName.match(path.section(QLatin1Char('/'), -1));
    return match.hasMatch() ? match.captured(1) : QString();
}

void ApplicationScope::enter(const QDBusConnection& bus, std::function<void()> entered)
{
    // When no move is needed, entered runs before enter itself returns.
    if (inOwnUnit())
        return entered();
    qDBusRegisterMetaType<unit::Property>();
    qDBusRegisterMetaType<QList<unit::Property>>();
    qDBusRegisterMetaType<unit::Auxiliary>();
    qDBusRegisterMetaType<QList<unit::Auxiliary>>();
    const uint pid = uint(QCoreApplication::applicationPid());
    // For id org.example.Foo and PID 4242 this gives "app-org.example.Foo-4242.scope", which
    // applicationIdOfCgroup maps back to that id, so inOwnUnit turns true once the process is
    // inside.
    const QString scope = QStringLiteral("app-%1-%2.scope").arg(programIdentity().applicationId).arg(pid);
    const QList<unit::Property> properties{
        {QStringLiteral("PIDs"), QDBusVariant(QVariant::fromValue(QList<uint>{pid}))},
        {QStringLiteral("Description"), QDBusVariant(programIdentity().name)},
    };
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("StartTransientUnit"));
    call << scope << QStringLiteral("fail") << QVariant::fromValue(properties)
         << QVariant::fromValue(QList<unit::Auxiliary>{});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [scope, entered](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError()) {
            qCInfo(hbLog).noquote() << "No scope of its own for the desktop portal to know the program by:"
                                    << finished->error().message();
            // A refused or failed call still calls back, and the caller goes on in whatever unit
            // the process already has.
            return entered();
        }
        // systemd moves the process once the scope's job runs.
        auto* poll = new QTimer;
        // The elapsed time lives in a shared counter so every copy of the timeout handler sees one
        // value; the parentless timer deletes itself once done.
        auto waited = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, waited, scope, entered] {
            *waited += movePollMs;
            // Keeps polling while the process is still elsewhere and under 2000 ms have passed; on
            // the tick that reaches the limit it logs, stops and calls back even though the move
            // never showed.
            if (!inOwnUnit() && *waited < moveTimeoutMs)
                return;
            if (!inOwnUnit())
                qCInfo(hbLog).noquote() << "systemd did not move the program into" << scope;
            poll->stop();
            poll->deleteLater();
            entered();
        });
        poll->start(movePollMs);
    });
}

}  // namespace hb
