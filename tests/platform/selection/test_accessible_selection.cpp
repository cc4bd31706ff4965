#include "TestEnvironment.h"

#include "platform/selection/AccessibleSelection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using hb::selection::AccessibleSelection;

namespace {

// A file manager on the accessibility bus that says what the test wants it to: its process runs a program
// file named "nautilus" (a copy of Python), owns GNOME Files' bus name and the accessibility registry's
// on one private bus, and shows `folder` in its one window, whose file view has these items selected.
//   names NAME...   each selected item is named NAME
//   silent          the view counts one selected item and never answers which it is
//   loop            the window lists itself as its own child, 40 times over
//   wide            the window has 100,000 children
//   many            100,000 items selected, each answered
const char* const kPeer = R"PY(
import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
mode, folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
bus = dbus.SessionBus()
held = [dbus.service.BusName(n, bus) for n in ("org.gnome.Nautilus", "org.a11y.atspi.Registry")]
me = bus.get_unique_name()
ACC, SEL = "org.a11y.atspi.Accessible", "org.a11y.atspi.Selection"
count = {"names": len(names), "silent": 1, "loop": 0, "wide": 0, "many": 100000}[mode]

def ref(path):
    return dbus.Struct((me, dbus.ObjectPath(path)), signature="so")

class Peer(dbus.service.FallbackObject):
    @dbus.service.method(ACC, out_signature="a(so)", path_keyword="path")
    def GetChildren(self, path):
        if path == "/org/a11y/atspi/accessible/root":
            kids = ["/app"]
        elif path == "/app":
            kids = ["/frame"]
        elif path == "/frame":
            kids = {"loop": ["/frame"] * 40, "wide": ["/n/%d" % i for i in range(100000)]}.get(mode, ["/view"])
        else:
            kids = []
        return dbus.Array([ref(k) for k in kids], signature="(so)")

    @dbus.service.method(ACC, out_signature="u", path_keyword="path")
    def GetRole(self, path):
        return dbus.UInt32(55 if path == "/view" else 23)

    @dbus.service.method(ACC, out_signature="as", path_keyword="path")
    def GetInterfaces(self, path):
        return dbus.Array([ACC, SEL] if path == "/view" else [ACC], signature="s")

    @dbus.service.method(ACC, out_signature="au", path_keyword="path")
    def GetState(self, path):
        return dbus.Array([dbus.UInt32(1 << 1 if path == "/frame" else 0), dbus.UInt32(0)], signature="u")

    @dbus.service.method(SEL, in_signature="i", out_signature="(so)", async_callbacks=("reply", "error"))
    def GetSelectedChild(self, index, reply, error):
        if mode != "silent":
            reply(ref("/item/%d" % index))

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v",
                         path_keyword="path")
    def Get(self, interface, prop, path):
        if prop == "NSelectedChildren":
            return dbus.Int32(count)
        if prop == "OpenLocations":
            return dbus.Array(["file://" + folder], signature="s")
        if prop == "Name" and path.startswith("/item/"):
            index = int(path.rsplit("/", 1)[1])
            return dbus.String(names[index] if mode == "names" else "file %d" % index)
        return dbus.String("")

Peer(bus, "/")
print("READY", flush=True)
GLib.MainLoop().run()
)PY";

class AccessibleSelectionTest : public HarbrillTest {
protected:
    static void SetUpTestSuite()
    {
        s_bus = new QProcess;
        s_bus->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!s_bus->waitForReadyRead(5000))
            return;
        const QByteArray address = s_bus->readLine().trimmed();
        // The private bus is both the session bus and the accessibility bus of the test.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("AT_SPI_BUS_ADDRESS", address);
    }
    static void TearDownTestSuite()
    {
        s_bus->kill();
        s_bus->waitForFinished();
        delete s_bus;
    }

    void SetUp() override
    {
        const QString python = QStringLiteral("/usr/bin/python3");
        if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")
            || QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) != 0)
            GTEST_SKIP() << "dbus-daemon, python3-dbus and python3-gi are needed (scripts/install-deps.sh)";
        folder = env.makeFolder(QStringLiteral("Shown"));
        env.writeFile(QStringLiteral("Shown/alpha.txt"), "a");
        m_program = env.root() + QStringLiteral("/bin/nautilus");
        QDir().mkpath(env.root() + QStringLiteral("/bin"));
        ASSERT_TRUE(QFile::copy(QFileInfo(python).canonicalFilePath(), m_program));
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner);
        m_script = env.writeFile(QStringLiteral("peer.py"), kPeer);
    }

    void TearDown() override { stopPeer(); }

    // The file manager, in `mode`, up on the bus.
    void startPeer(const QString& mode, const QStringList& names = {})
    {
        stopPeer();
        m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_peer.start(m_program, QStringList{m_script, mode, folder} + names);
        ASSERT_TRUE(m_peer.waitForReadyRead(10000)) << "the test's file manager did not start";
        ASSERT_EQ(m_peer.readLine().trimmed(), "READY");
    }

    void stopPeer()
    {
        if (m_peer.state() == QProcess::NotRunning)
            return;
        m_peer.kill();
        m_peer.waitForFinished();
    }

    QString folder;

private:
    static inline QProcess* s_bus = nullptr;
    QString m_program;
    QString m_script;
    QProcess m_peer;
};

// An item is named by one plain file name: not the shown folder ("."), its parent (".."), a path, or
// nothing at all; an item with no such name makes the whole selection unreadable, not a wrong one.
TEST_F(AccessibleSelectionTest, OnlyAPlainFileNameNamesAnItem)
{
    startPeer(QStringLiteral("names"), {QStringLiteral("alpha.txt")});
    const auto plain = AccessibleSelection::read();
    ASSERT_FALSE(plain.failure) << hb::selection::describe(*plain.failure);
    EXPECT_EQ(plain.paths, std::vector<std::string>{(folder + QStringLiteral("/alpha.txt")).toStdString()});

    for (const QString& name :
         {QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../Shown"), QStringLiteral("/etc"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        startPeer(QStringLiteral("names"), {QStringLiteral("alpha.txt"), name});
        const auto result = AccessibleSelection::read();
        EXPECT_TRUE(result.paths.empty()) << result.paths.back();
        EXPECT_EQ(result.failure, AccessibleSelection::Failure::noFolder);
    }
}

// A view that never answers, a window that lists itself over and over or has 100,000 parts, or a
// selection of 100,000 items hold the reader only so long: it gives up and says why, with no paths.
TEST_F(AccessibleSelectionTest, AWalkOfAHostileTreeIsBounded)
{
    const struct {
        const char* mode;
        AccessibleSelection::Failure failure;
    } cases[] = {
        {"silent", AccessibleSelection::Failure::timedOut},
        {"loop", AccessibleSelection::Failure::noView},
        {"wide", AccessibleSelection::Failure::tooLarge},
        {"many", AccessibleSelection::Failure::tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        startPeer(QString::fromLatin1(c.mode));
        const auto result = AccessibleSelection::read();
        EXPECT_TRUE(result.paths.empty());
        EXPECT_EQ(result.failure, c.failure);
    }
}

}  // namespace
