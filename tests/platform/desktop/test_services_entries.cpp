#include "platform/desktop/Services.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The values of `key` in a key file, unescaped (\\, \n).
QStringList values(const QString& text, const QString& key)
{
    QStringList found;
    for (const QString& line : text.split('\n')) {
        if (!line.startsWith(key + "="))
            continue;
        QString value;
        const QString raw = line.mid(key.size() + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                ++i;
                value += raw[i] == 'n' ? QChar('\n') : raw[i];
            } else {
                value += raw[i];
            }
        }
        found.append(value);
    }
    return found;
}

// Splits a desktop entry Exec value into arguments: double quotes with \" \` \$ \\ escapes.
QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool quoted = false, inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            current += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                arguments.append(current.replace("%%", "%"));
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        arguments.append(current.replace("%%", "%"));
    return arguments;
}

// A stand-in program that writes its arguments, one a line, to a file beside it.
QString recordingProgram(const TestEnvironment& env, const QString& name)
{
    const QString path = env.root() + "/bin dir/" + name;
    env.writeFile("bin dir/" + name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

class DesktopEntriesTest : public HarbrillTest {};

TEST_F(DesktopEntriesTest, EveryEntryRunsTheServiceCommandOnTheSelection)
{
    const QString program = recordingProgram(env, "harbrill \"1\" $HOME 100%");
    ASSERT_EQ(hb::Services::updateDynamicServices(program), std::nullopt);
    const QString data = env.root() + "/data";

    const QString application = read(data + "/applications/com.mirelda.Harbrill.desktop");
    const QStringList execs = values(application, "Exec");
    ASSERT_EQ(execs.size(), 3);
    EXPECT_EQ(execArguments(execs[0]), QStringList{program});
    EXPECT_EQ(execArguments(execs[1]), QStringList({program, "--service", "addToLocation", "%F"}));
    EXPECT_EQ(execArguments(execs[2]), QStringList({program, "--service", "moveHarbrill", "%F"}));
    EXPECT_EQ(values(application, "Actions"), QStringList{"addToLocation;moveHarbrill;"});
    // The packaged entry's icon, so the user's copy that hides it keeps the same picture.
    EXPECT_EQ(values(application, "Icon"), QStringList{"com.mirelda.Harbrill"});
    // Once the program is removed, the user's copy no longer shows a menu entry that cannot start.
    EXPECT_EQ(values(application, "TryExec"), QStringList{program});

    const struct {
        QString file;
        QString mimeType;
        QString message;
    } kde[] = {
        {data + "/kio/servicemenus/harbrill.desktop", "all/all;", "moveHarbrill"},
        {data + "/kio/servicemenus/harbrill-folders.desktop", "inode/directory;", "addToLocation"},
    };
    for (const auto& menu : kde) {
        const QString text = read(menu.file);
        EXPECT_EQ(values(text, "MimeType"), QStringList{menu.mimeType});
        EXPECT_EQ(execArguments(values(text, "Exec").value(0)),
                  QStringList({program, "--service", menu.message, "%F"}));
        EXPECT_TRUE(QFileInfo(menu.file).isExecutable()) << "Dolphin ignores service menus that are not executable";
        EXPECT_EQ(values(text, "TryExec"), QStringList{program}) << "hidden once the program is gone";
    }

    const QString selection = env.root() + "/it's a \"folder\"";
    // Nemo hands the Exec line to a shell-style parser with the selection in place of %F.
    for (const QString& message : {QString("addToLocation"), QString("moveHarbrill")}) {
        const QString action = read(data + "/nemo/actions/harbrill-" + message + ".nemo_action");
        const QString exec = values(action, "Exec").value(0);
        QString shellSelection = selection;
        shellSelection.replace("'", "'\\''");
        QProcess::execute("/bin/sh", {"-c", QString(exec).replace("%F", "'" + shellSelection + "'")});
        EXPECT_EQ(read(program + ".args"), "--service\n" + message + "\n" + selection + "\n");
        EXPECT_EQ(values(action, "Extensions"), QStringList{message == "addToLocation" ? "dir;" : "any;"});
        EXPECT_EQ(values(action, "Dependencies"), QStringList{program + ";"}) << "hidden once the program is gone";
    }

    // GNOME Files runs a script with the selection in the environment, one path a line.
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", selection + "\n/tmp/*\n");
    script.setProcessEnvironment(environment);
    script.start(data + "/nautilus/scripts/Add Folder to Harbrill", {});
    ASSERT_TRUE(script.waitForFinished(10000));
    EXPECT_EQ(read(program + ".args"), "--service\naddToLocation\n" + selection + "\n/tmp/*\n");
}

// What the program writes into the home folder must not outlive it: the package's own entries take the
// place of the user's copies, and every copy names the program so the desktop hides it once it is gone.
TEST_F(DesktopEntriesTest, PackagedEntriesAreNotCopiedAndCopiesGoWithTheProgram)
{
    const QString program = recordingProgram(env, "harbrill");
    const QString data = env.root() + "/data";
    QList<std::pair<const char*, QByteArray>> saved;
    for (const char* name : {"PATH", "XDG_DATA_DIRS"})
        saved.append({name, qgetenv(name)});
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    });
    qputenv("PATH", (QFileInfo(program).path() + ":" + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("XDG_DATA_DIRS", (env.root() + "/system").toUtf8());
    for (const char* packaged : {"applications/com.mirelda.Harbrill.desktop", "kio/servicemenus/harbrill.desktop",
                                 "nemo/actions/harbrill-moveHarbrill.nemo_action"})
        env.writeFile(QString("system/") + packaged, "[Desktop Entry]\nExec=harbrill --service x %F\n");
    // A copy an earlier start wrote, and an entry the user made with a menu editor.
    env.writeFile("data/kio/servicemenus/harbrill.desktop",
                  "[Desktop Entry]\nType=Service\n\n[Desktop Action moveHarbrill]\nExec=\"" + program.toUtf8()
                      + "\" --service moveHarbrill %F\n");
    const QByteArray usersOwn = "[Desktop Entry]\nType=Application\nName=My Harbrill\nExec=harbrill\n";
    env.writeFile("data/applications/com.mirelda.Harbrill.desktop", usersOwn);

    ASSERT_EQ(hb::Services::updateDynamicServices(program), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(data + "/kio/servicemenus/harbrill.desktop")) << "the earlier copy went";
    EXPECT_FALSE(QFileInfo::exists(data + "/nemo/actions/harbrill-moveHarbrill.nemo_action"));
    EXPECT_EQ(read(data + "/applications/com.mirelda.Harbrill.desktop"), QString(usersOwn)) << "the user's own stays";
    EXPECT_EQ(values(read(data + "/kio/servicemenus/harbrill-folders.desktop"), "TryExec"), QStringList{program})
        << "what the package lacks is still written";
    EXPECT_TRUE(QFileInfo::exists(data + "/nemo/actions/harbrill-addToLocation.nemo_action"));

    // GNOME Files lists every script: once the program is gone, its script says so and removes itself.
    const QString script = data + "/nautilus/scripts/Send to Harbrill";
    ASSERT_TRUE(QFileInfo(script).isExecutable());
    ASSERT_TRUE(QFile::remove(program));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DBUS_SESSION_BUS_ADDRESS");  // no notification server: the words go to the error output
    environment.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", env.root() + "/a\n");
    run.setProcessEnvironment(environment);
    run.start(script, {});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(run.readAllStandardError()).startsWith("Harbrill is no longer installed."));
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_FALSE(QFileInfo::exists(program + ".args")) << "nothing ran";
}
