/*
 * Runs the program's portal hot-key backend against a scripted test portal, a Python process on a
 * private session bus, and checks both what the backend sends and how it settles. The fixture
 * starts the script with DBUS_SESSION_BUS_ADDRESS pointing at that bus and reads its stdout line
 * by line. A READY line marks the script as serving, and every other line is a JSON record of one
 * portal call. Most tests start the portal before the backend, so that its first request finds an
 * owner for the portal name. The released and settled handlers append to lists, which the tests
 * poll with waitUntil.
 */
#include "platform/desktop/HotKeyPortal.h"
#include "platform/interface/Application.h"

#include "PrivateNotificationBus.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QJsonArray>

namespace Flag = hb::ModifierFlag;

namespace {

// The test portal of the end-to-end tools on a private bus, its calls read back, and the portal backend
// of the program talking to it.
class PortalHotKeyTest : public HarbrillTest {
protected:
    // The backend is reset before the portal stops. The application-wide activation token is
    // cleared because a press stores it on the shared Application instance, where a later test
    // would read it.
    ~PortalHotKeyTest() override
    {
        backend.reset();
        stopPortal();
        hb::Application::shared().setActivationToken({});
    }

    void stopPortal()
    {
        // Only a running process is terminated, and the wait is capped at three seconds. Resetting
        // the READY flag and the call log lets a later startPortal in the same test, as the mode
        // loop does, see only its own output.
        if (m_portal.state() != QProcess::NotRunning) {
            m_portal.terminate();
            m_portal.waitForFinished(3000);
        }
        m_ready = false;
        m_calls.clear();
    }

    // Returns true once the script prints READY within ten seconds. The script is found relative
    // to this source file through __FILE__. Extra arguments select the portal's mode, such as
    // --refuse.
    bool startPortal(const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_portal.setProcessEnvironment(environment);
        // The script's stderr is forwarded to the test's own, so stdout carries only READY and
        // JSON lines.
        m_portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString script
            = QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../e2e/tools/portal.py"));
        m_portal.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
        // The comma expression drains any pending lines before m_ready is read on each poll.
        return waitUntil([&] { return readLines(), m_ready; }, 10000);
    }
    void startBackend()
    {
        // Each call replaces the backend, and unique_ptr destroys the previous one.
        backend = hb::makePortalHotKeyBackend(bus.connection());
        backend->setReleasedHandler([this](std::uint32_t id, const hb::KeyEvent& event) {
            releases.append({id, event});
        });
        backend->setSettledHandler([this](hb::HotKeyBackend::Ref ref, const hb::HotKeySettlement& settlement) {
            settlements.append({ref, settlement});
        });
    }
    // Returns the logged calls whose "call" field equals kind. Each call reads new lines first, so
    // counts grow as the script logs more.
    QList<QJsonObject> calls(const QString& kind)
    {
        readLines();
        QList<QJsonObject> matching;
        for (const QJsonObject& call : std::as_const(m_calls))
            if (call.value(QStringLiteral("call")).toString() == kind)
                matching << call;
        return matching;
    }
    // A press of the bound shortcut on the desktop, with an activation token.
    bool press(const QString& token)
    {
        // Calls a test-only Press method on the portal object. The method returns false when the
        // call errors or the script answers false, which the test expects once the session is
        // closed.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.harbrill.Test"), QStringLiteral("Press"));
        call << token;
        const QDBusMessage reply = bus.connection().call(call);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // Declared before backend, so members are destroyed in reverse order and the bus outlives the
    // backend.
    PrivateNotificationBus bus{false};
    std::unique_ptr<hb::HotKeyBackend> backend;
    QList<std::pair<std::uint32_t, hb::KeyEvent>> releases;
    QList<std::pair<hb::HotKeyBackend::Ref, hb::HotKeySettlement>> settlements;

private:
    // Only complete lines are consumed; a partial line waits in the QProcess buffer for its
    // newline. A line that is not JSON becomes an empty object, which matches no call kind.
    void readLines()
    {
        while (m_portal.canReadLine()) {
            const QByteArray line = m_portal.readLine().trimmed();
            if (line == "READY")
                m_ready = true;
            else
                m_calls << QJsonDocument::fromJson(line).object();
        }
    }
    QProcess m_portal;
    bool m_ready = false;
    QList<QJsonObject> m_calls;
};

// Key code 4 with Command|Option is proposed as LOGO+ALT+h and settles with the desktop's
// rendering, Meta+Alt+H. The id 7 given at registration is the one the released handler reports.
TEST_F(PortalHotKeyTest, TheShortcutIsBoundThroughThePortalAndItsActivationFiresWithTheToken)
{
    ASSERT_TRUE(bus.busReady());
    ASSERT_TRUE(startPortal());
    startBackend();
    hb::Error error;
    // A ref is returned at once, and the outcome arrives later through the settled handler, as
    // settlesLater confirms.
    const auto ref = backend->registerHotKey(4, Flag::Command | Flag::Option, 7, &error);
    ASSERT_TRUE(ref.has_value()) << "granted once the desktop answers";
    EXPECT_TRUE(backend->settlesLater());
    ASSERT_TRUE(waitUntil([&] { return !settlements.isEmpty(); }));
    EXPECT_EQ(settlements.first().first, *ref);
    EXPECT_FALSE(settlements.first().second.error.has_value());
    EXPECT_EQ(settlements.first().second.trigger, QStringLiteral("Meta+Alt+H")) << "the desktop's words for the keys";

    ASSERT_EQ(calls(QStringLiteral("BindShortcuts")).size(), 1);
    const QJsonObject bound = calls(QStringLiteral("BindShortcuts")).first();
    const QJsonObject shortcut = bound.value(QStringLiteral("shortcuts")).toArray().first().toObject();
    EXPECT_EQ(shortcut.value(QStringLiteral("id")).toString(),
              hb::PortalShortcuts::shortcutId(4, Flag::Command | Flag::Option));
    EXPECT_EQ(shortcut.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("LOGO+ALT+h"));
    EXPECT_EQ(shortcut.value(QStringLiteral("description")).toString(), QStringLiteral("Open Harbrill"));

    // The token sent with the press must become the application's pending activation token.
    ASSERT_TRUE(press(QStringLiteral("token-1")));
    ASSERT_TRUE(waitUntil([&] { return !releases.isEmpty(); }));
    EXPECT_EQ(releases.first().first, 7u);
    EXPECT_EQ(releases.first().second.keyCode, 4);
    EXPECT_EQ(releases.first().second.modifierFlags, Flag::Command | Flag::Option);
    EXPECT_EQ(hb::Application::shared().pendingActivationToken(), QStringLiteral("token-1"))
        << "the window brought forward presents it";

    // While the recorder records, a press is the recorder's.
    backend->setGrabsSuspended(true);
    // The portal still accepts the press, but while grabs are suspended no release may arrive
    // within 300 ms.
    ASSERT_TRUE(press(QString()));
    EXPECT_FALSE(waitUntil([&] { return releases.size() > 1; }, 300));
    backend->setGrabsSuspended(false);
    ASSERT_TRUE(press(QString()));
    ASSERT_TRUE(waitUntil([&] { return releases.size() == 2; }));
    // The second press after resuming yields exactly one release, with no late one left over from
    // the suspended press.
    EXPECT_FALSE(waitUntil([&] { return releases.size() > 2; }, 300));

    // Letting go of it closes its session, after which a press reaches nothing.
    backend->unregisterHotKey(*ref);
    // The Close call must carry the same session handle that BindShortcuts used.
    ASSERT_TRUE(waitUntil([&] { return calls(QStringLiteral("Close")).size() == 1; }));
    EXPECT_EQ(calls(QStringLiteral("Close")).first().value(QStringLiteral("session")),
              bound.value(QStringLiteral("session")));
    EXPECT_FALSE(press(QString()));
}

// Portals differ in where they read the shortcuts from and in what they can do; what counts is what
// they answer.
TEST_F(PortalHotKeyTest, TheHotKeyStandsOnlyWhenThePortalSaysItBoundIt)
{
    struct Case {
        const char* portalMode;
        std::optional<int> refusal;  // the error code, or none: bound
    } const cases[] = {
        {"--bind-from-session", std::nullopt},          // KDE Plasma 5.27 binds what the session was opened with
        {"--bind-nothing", EIO},                        // a success that binds nothing is no hot key
        {"--no-sessions", hb::HotKeyError::noHotKeys},  // a desktop that opens no shortcut sessions has none
    };
    ASSERT_TRUE(bus.busReady());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portalMode);
        settlements.clear();
        ASSERT_TRUE(startPortal({QString::fromLatin1(c.portalMode)}));
        startBackend();
        hb::Error error;
        ASSERT_TRUE(backend->registerHotKey(4, Flag::Command | Flag::Option, 1, &error).has_value());
        ASSERT_TRUE(waitUntil([&] { return !settlements.isEmpty(); }));
        const hb::HotKeySettlement& settlement = settlements.first().second;
        // Bound or refused must match the case exactly; only then are the error code or the
        // trigger compared.
        ASSERT_EQ(settlement.error.has_value(), c.refusal.has_value());
        if (c.refusal)
            EXPECT_EQ(settlement.error->code, *c.refusal);
        else
            EXPECT_EQ(settlement.trigger, QStringLiteral("Meta+Alt+H"));
        // Both backend and portal are torn down at the end of each iteration, so the next mode's
        // script owns the portal name alone.
        backend.reset();
        stopPortal();
    }
}

TEST_F(PortalHotKeyTest, WithoutThePortalOrWhenItRefusesTheRegistrationIsSettledAsRefused)
{
    ASSERT_TRUE(bus.busReady());
    startBackend();  // nothing owns the portal's name on this bus
    hb::Error error;
    const auto pending = backend->registerHotKey(4, Flag::Command | Flag::Option, 1, &error);
    ASSERT_TRUE(pending.has_value());
    ASSERT_TRUE(waitUntil([&] { return !settlements.isEmpty(); }));
    ASSERT_TRUE(settlements.first().second.error.has_value());
    EXPECT_EQ(settlements.first().second.error->code, hb::HotKeyError::noHotKeys);
    // Once a settlement has reported noHotKeys, further registrations are refused synchronously:
    // no ref is returned and error is filled.
    EXPECT_FALSE(backend->registerHotKey(19, Flag::Command, 2, &error).has_value()) << "known now: refused at once";
    EXPECT_EQ(error.code, hb::HotKeyError::noHotKeys);

    settlements.clear();
    // With a portal that refuses, the error code differs from noHotKeys, and the session the
    // backend opened must still be closed.
    ASSERT_TRUE(startPortal({QStringLiteral("--refuse")}));
    startBackend();
    const auto refused = backend->registerHotKey(4, Flag::Command | Flag::Option, 3, &error);
    ASSERT_TRUE(refused.has_value());
    ASSERT_TRUE(waitUntil([&] { return !settlements.isEmpty(); }));
    ASSERT_TRUE(settlements.first().second.error.has_value());
    EXPECT_NE(settlements.first().second.error->code, hb::HotKeyError::noHotKeys) << "the portal is there";
    ASSERT_TRUE(waitUntil([&] { return calls(QStringLiteral("Close")).size() == 1; })) << "its session is closed";
}

// Each case pairs a key code and flags with the trigger the backend proposes, e.g. 122 with
// Control|Shift gives CTRL+SHIFT+F1. A code with no name, such as 1000, yields an empty string.
TEST(PortalShortcutsTest, PreferredTriggersNameTheKeysAsTheShortcutsFormatDoes)
{
    const struct {
        std::uint16_t keyCode;
        std::uint64_t flags;
        const char* trigger;
    } cases[] = {
        {4, Flag::Command | Flag::Option, "LOGO+ALT+h"},
        {18, Flag::Command, "LOGO+1"},
        {122, Flag::Control | Flag::Shift, "CTRL+SHIFT+F1"},
        {49, Flag::Option, "ALT+space"},
        {41, Flag::Control, "CTRL+semicolon"},
        {1000, Flag::Command, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hb::PortalShortcuts::preferredTrigger(c.keyCode, c.flags), QLatin1String(c.trigger)) << c.keyCode;
    // Ids must differ when only the modifiers differ, so two hot keys on the same key do not
    // collide.
    EXPECT_NE(hb::PortalShortcuts::shortcutId(4, Flag::Command), hb::PortalShortcuts::shortcutId(4, Flag::Option));
}

}  // namespace
