/*
 * Tests the login item, which writes an autostart desktop entry for a helper program found on
 * PATH. Each test puts a shell-script helper in a chosen folder and narrows PATH to that folder,
 * so helperProgram resolves to the script. When the script runs it writes a mark file, which
 * proves the entry really starts it. SetUp saves PATH and TearDown restores it, because
 * installHelper and the failure test overwrite it for the whole process.
 */
#include "TestEnvironment.h"

#include "platform/desktop/LoginItem.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString identifier = QStringLiteral("com.mirelda.HarbrillHelper");

// The login helper on the PATH is a script that leaves a mark when it runs.
class LoginItemTest : public HarbrillTest {
protected:
    void SetUp() override { m_path = qgetenv("PATH"); }
    void TearDown() override { qputenv("PATH", m_path); }

    QString installHelper(const QString& folder) const
    {
        // The helper is made owner-only executable. PATH lists its folder first, then /usr/bin and
        // /bin, so sh and python3 still resolve. None of the test folders contains ':', which
        // would split the PATH entry.
        const QString helper = env.writeFile(folder + QStringLiteral("/harbrill-helper"),
                                             QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(mark()).toUtf8());
        QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (QFileInfo(helper).absolutePath() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        return helper;
    }
    QString mark() const { return env.root() + QStringLiteral("/helper-ran"); }
    QString entry() const { return hb::LoginItem::entryPath(identifier); }

    // Starts the entry the way a desktop session does (GLib's desktop-entry launcher).
    bool launchEntry() const
    {
        // Launches through Gio.DesktopAppInfo, so the escaping of Exec is checked by the same
        // parser a session uses. The child exits 0 only when launch reports success. This needs
        // python3 with the GObject bindings.
        return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import sys; from gi.repository import Gio; "
                                                 "sys.exit(0 if Gio.DesktopAppInfo.new_from_filename(sys.argv[1])"
                                                 ".launch([], None) else 1)"),
                                  entry()})
               == 0;
    }

    QByteArray m_path;
};

TEST_F(LoginItemTest, TheEntryRunsTheHelperFromAnyFolderName)
{
    // The folder names hold spaces, both quote kinds, $, a backslash and shell metacharacters. The
    // written entry must escape each of them for the helper path to reach the launcher intact.
    const QString folders[] = {
        QStringLiteral("bin"),         QStringLiteral("with space"),  QStringLiteral("quote\"d 'single'"),
        QStringLiteral("dollar$HOME"), QStringLiteral("back\\slash"), QStringLiteral("semi;amp&`tick` <>|*?#~"),
    };
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        // The mark is removed first, so a run left over from the previous folder cannot satisfy
        // the wait.
        QFile::remove(mark());
        const QString helper = installHelper(folder);
        ASSERT_EQ(hb::LoginItem::helperProgram(), helper);
        ASSERT_EQ(hb::LoginItem::setEnabled(identifier, true), std::nullopt);
        EXPECT_EQ(QFileInfo(entry()).absolutePath(), env.root() + QStringLiteral("/config/autostart"));
        EXPECT_TRUE(hb::LoginItem::isEnabled(identifier));
        ASSERT_TRUE(launchEntry());
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(mark()); }));
        // Once the helper is removed with its package, the session skips the entry.
        QFile written(entry());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // TryExec must name the helper with each backslash doubled, as desktop-entry string values
        // require; for example, back\slash is expected as back\\slash.
        EXPECT_TRUE(QString::fromUtf8(written.readAll())
                        .split('\n')
                        .contains("TryExec=" + QString(helper).replace("\\", "\\\\")));
    }
    ASSERT_EQ(hb::LoginItem::setEnabled(identifier, false), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_FALSE(hb::LoginItem::isEnabled(identifier));
    EXPECT_EQ(hb::LoginItem::setEnabled(identifier, false), std::nullopt) << "nothing to remove is no failure";
}

TEST_F(LoginItemTest, FailuresSayWhyAndLeaveNoEntry)
{
    // With no helper on PATH, enabling fails with an error that names harbrill-helper, and no
    // entry is written.
    qputenv("PATH", "/nonexistent");
    std::optional<hb::Error> error = hb::LoginItem::setEnabled(identifier, true);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("harbrill-helper"));
    EXPECT_FALSE(QFileInfo::exists(entry()));

    installHelper(QStringLiteral("bin"));
    // A regular file where the autostart folder belongs makes writing the entry fail, with an
    // error that names autostart.
    env.writeFile(QStringLiteral("config/autostart"), "a file where the folder belongs");
    error = hb::LoginItem::setEnabled(identifier, true);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("autostart"));
    EXPECT_FALSE(hb::LoginItem::isEnabled(identifier));
}

TEST_F(LoginItemTest, AnEntryThatHidesItselfIsOff)
{
    struct Case {
        const char* contents;
        bool enabled;
    };
    // Only Hidden in the [Desktop Entry] group counts, and spaces around = are accepted.
    // Hidden=false, or no Hidden key at all, leaves the entry on, and the same key under a
    // [Desktop Action] group is ignored.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=x\n", true},
        {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        env.writeFile(QStringLiteral("config/autostart/") + identifier + QStringLiteral(".desktop"), c.contents);
        EXPECT_EQ(hb::LoginItem::isEnabled(identifier), c.enabled);
    }
}

}  // namespace
