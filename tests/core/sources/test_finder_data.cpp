/*
 * Checks how HBFinderData asks a user script for the file manager's selection, and how it installs
 * and updates that script. installScript writes a shell script to the exact path the class runs,
 * and ask makes one request through a RecordingDelegate, then runs the event loop until an answer
 * comes or the wait ends. The delegate keeps every answer and remark it is given, and whether all
 * of them arrived on the application's main thread. Each case in a loop overwrites the same script
 * path before it asks, so the cases run one after another and must not overlap.
 */
#include "RecordingUIDelegate.h"
#include "TestEnvironment.h"

#include "core/sources/HBFinderData.h"
#include "core/store/HBConstants.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"
#include "platform/interface/FrontWindow.h"
#include "platform/files/AccessRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace {

// Keeps every call in order rather than only the last, so a caller can see both a missing answer
// and a second one.
struct RecordingDelegate : FinderTalk {
    void finderURLs(const std::optional<QList<hb::URL>>& urls, const QString& remark) override
    {
        answers.push_back(urls);
        remarks.push_back(remark);
        // The flag is ANDed, so one call off the QCoreApplication thread leaves it false even if
        // later calls come on the main thread.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    std::vector<std::optional<QList<hb::URL>>> answers;
    std::vector<QString> remarks;
    bool onMainThread = true;
};

class FinderDataTest : public HarbrillTest {
protected:
    hb::URL scriptsFolder() { return *hb::UserScriptTask::applicationScriptsDirectory(true); }
    // The script sits in the scripts folder under HBFinderData::scriptFileName, the name the class
    // itself looks for.
    QString scriptPath() { return scriptsFolder().appendingPathComponent(HBFinderData::scriptFileName).path(); }

    // Truncate stops a shorter body from leaving the tail of an earlier, longer script behind; the
    // "#!/bin/sh" line makes the body run as sh, and the permissions give the owner read, write
    // and execute.
    void installScript(const QByteArray& body)
    {
        QFile file(scriptPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // Permissions are set after close, on the finished file, so the script can be run by path.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Asks once and waits for the answer; none when none came.
    std::shared_ptr<RecordingDelegate> ask(int waitMs = 5000)
    {
        // The delegate is held by a shared_ptr and handed back, so the test can still read it once
        // the temporary HBFinderData on the next line is gone.
        auto delegate = std::make_shared<RecordingDelegate>();
        HBFinderData().getSelectedFinderURLsWithDelegate(delegate);
        waitUntil([&] { return !delegate->answers.empty(); }, waitMs);
        // The predicate is never true, so this always runs the loop for the full 50 ms; an extra
        // answer arriving then makes the callers' size checks of 1 fail.
        waitUntil([] { return false; }, 50);  // a second answer would show up here
        return delegate;
    }

    static QList<hb::URL> urls(const QStringList& paths)
    {
        QList<hb::URL> list;
        for (const QString& path : paths)
            list << hb::URL::fileURLWithPath(path);
        return list;
    }
};

TEST_F(FinderDataTest, ScriptAnswersBecomeFileURLsOnTheMainThread)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QList<hb::URL>> answer;
    };
    // No answer (nullopt) and an empty list are different results: a script that prints nothing
    // and exits 0 answers an empty list, while bad bytes, text that is not a path, or a non-zero
    // exit answer none. The third script prints only when it is given exactly one argument,
    // "finderSelection", so the /ok answer proves the handler is asked for by that name. In the
    // first case, lines keep their printed order and a space inside a line stays part of the path.
    const Case cases[] = {
        {"paths in order", "printf '/b/2\\n/a/1 x\\n'", urls({"/b/2", "/a/1 x"})},
        {"empty list", "exit 0", QList<hb::URL>()},
        {"the handler is asked for by name", "[ \"$1\" = finderSelection ] && [ $# = 1 ] && echo /ok", urls({"/ok"})},
        {"garbage bytes", "printf '\\377\\376garbage\\n'", std::nullopt},
        {"text that is not a path", "echo 'no selection'", std::nullopt},
        {"non-zero exit", "echo /x; exit 1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installScript(c.body);
        const auto delegate = ask();
        // ASSERT rather than EXPECT, so front() is never read from an empty vector.
        ASSERT_EQ(delegate->answers.size(), 1u);
        EXPECT_EQ(delegate->answers.front(), c.answer);
        EXPECT_TRUE(delegate->onMainThread);
    }
}

// With the answer comes what the person should be told: the script's own word on why it failed (its
// last line of standard error), or which names were left out for not being UTF-8, shown escaped.
TEST_F(FinderDataTest, ThePersonIsToldWhyNothingCameOrWhichNamesWereLeftOut)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QList<hb::URL>> answer;
        QString remark;
    };
    // Only the last line of standard error becomes the remark: "noise" is dropped. With NUL-ended
    // output, names that are not UTF-8 are left out of the list and named in the remark, each byte
    // that is not UTF-8 shown escaped as in the expected strings (a new line as \x0A). The count
    // picks "1 item ... its name" or "2 items ... their names". When every name is readable the
    // remark is empty.
    const Case cases[] = {
        {"the script's own word", "echo noise >&2; echo 'Thunar does not tell its selection' >&2; exit 3", std::nullopt,
         "Thunar does not tell its selection"},
        {"a name that is not UTF-8", "printf '/w/caf\\351.txt\\000/w/ok\\000'", urls({"/w/ok"}),
         "1 item left out, its name is not UTF-8: caf\\xE9.txt"},
        {"two, one with a new line", "printf '/w/a\\n\\377\\000/w/\\303\\251t\\351\\000'", QList<hb::URL>(),
         QString::fromUtf8("2 items left out, their names are not UTF-8: a\\x0A\\xFF, \xc3\xa9t\\xE9")},
        {"all well", "printf '/w/ok\\000'", urls({"/w/ok"}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installScript(c.body);
        const auto delegate = ask();
        ASSERT_EQ(delegate->answers.size(), 1u);
        EXPECT_EQ(delegate->answers.front(), c.answer);
        EXPECT_EQ(delegate->remarks.front(), c.remark);
    }
    // A failing script that writes nothing to standard error still gets a generic remark; only a
    // fragment of it is checked, and the full remark is printed if it is missing.
    installScript("exit 1");
    const auto silent = ask();
    ASSERT_EQ(silent->remarks.size(), 1u);
    EXPECT_TRUE(silent->remarks.front().contains("drag the files here")) << silent->remarks.front().toStdString();
}

TEST_F(FinderDataTest, HangingScriptAnswersNoneAfterTheTimeLimit)
{
    // exec makes sleep replace the shell, so the process that hangs is the one the class started.
    installScript("exec sleep 60");
    // The wait is the class's default time limit plus 5 seconds, so the limit, not the helper's
    // wait, ends the request; the answer must be none.
    const auto delegate = ask(int(hb::UserScriptTask::defaultTimeout.count()) + 5000);
    ASSERT_EQ(delegate->answers.size(), 1u);
    EXPECT_EQ(delegate->answers.front(), std::nullopt);
}

TEST_F(FinderDataTest, MissingScriptMarksItNotInstalledAndNeverAnswers)
{
    // The installed flag is set true first, so the change to false after the ask shows that the
    // class cleared it when it found no script; with no script, no answer comes within 500 ms.
    hb::UserDefaults::standard().setBool(scriptInstalledDefaultsKey, true);
    EXPECT_TRUE(HBFinderData().installScript());
    const auto delegate = ask(500);
    EXPECT_TRUE(delegate->answers.empty());
    EXPECT_FALSE(HBFinderData().installScript());
}

TEST_F(FinderDataTest, EventNamesTheProgramTheSubroutineCallAndTheHandler)
{
    const hb::AppleEventDescriptor event = HBFinderData().finderSelectionEventDescriptor();
    EXPECT_EQ(event.target, "com.mirelda.Harbrill");
    EXPECT_EQ(event.eventClass, "ascr");
    EXPECT_EQ(event.eventID, "psbr");
    // This subroutine name is the same argument the scripts in the first test check for.
    EXPECT_EQ(event.subroutineName, "finderSelection");
}

TEST_F(FinderDataTest, InstallerAcceptsOnlyTheScriptsFolderAndReplacesAnOldScript)
{
    const QString elsewhere = env.makeFolder("elsewhere");
    std::optional<QList<hb::URL>> choice;
    std::optional<HBOpenPanelRequest> seen;
    RecordingUIDelegate ui;
    // Records the panel request and, like a real choice, gives standing access to each chosen path
    // before it is returned.
    ui.answerOpenPanel = [&](const HBOpenPanelRequest& panel) {
        seen = panel;
        // What a person chooses in the panel is theirs to reach for the rest of the run.
        if (choice)
            for (const hb::URL& chosen : *choice)
                hb::AccessRegistry::grantStanding(chosen.path());
        return choice;
    };

    // Cancelling the panel fails, but the panel is still shown, so its settings can be checked:
    // folders only, hidden files shown, opened on the scripts folder.
    choice = std::nullopt;
    EXPECT_FALSE(HBFinderData().installAutomationScript(ui));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->canChooseDirectories);
    EXPECT_FALSE(seen->canChooseFiles);
    EXPECT_TRUE(seen->showsHiddenFiles);
    EXPECT_EQ(seen->directoryURL, scriptsFolder());
    EXPECT_EQ(seen->prompt, "Paste Script");

    // Choosing any folder but the scripts folder fails without writing the script there or in the
    // scripts folder, and the script still counts as not installed.
    choice = urls({elsewhere});
    EXPECT_FALSE(HBFinderData().installAutomationScript(ui));
    EXPECT_FALSE(QFile::exists(elsewhere + "/" + HBFinderData::scriptFileName));
    EXPECT_FALSE(QFile::exists(scriptPath()));
    EXPECT_FALSE(HBFinderData().installScript());

    // An old script without its execute bit is replaced with the bundled resource byte for byte.
    // The 07777 mask drops the file type bits but keeps setuid, setgid and sticky, so the mode
    // must be exactly 0755.
    installScript("echo /old");
    QFile::setPermissions(scriptPath(), QFile::ReadOwner | QFile::WriteOwner);
    choice = QList<hb::URL>{scriptsFolder()};
    EXPECT_TRUE(HBFinderData().installAutomationScript(ui));
    EXPECT_TRUE(HBFinderData().installScript());
    QFile installed(scriptPath());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), hb::Bundle::resourceData(HBFinderData::scriptFileName).value());
    struct stat status {};
    ASSERT_EQ(::stat(scriptPath().toUtf8().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

// The bundled script hands the request to harbrill-selection (a stand-in here, found on the PATH), which
// answers for the window the person came from with NUL-ended paths: names with new lines and leading
// dashes come through whole.
TEST_F(FinderDataTest, BundledScriptAsksTheSelectionReaderForTheWindowThePersonCameFrom)
{
    const QString tools = env.makeFolder("tools");
    // The reader exits 9 if it is given any argument, so the bundled script must call it with
    // none. It prints four NUL-ended paths under /w/, two of them built from HARBRILL_FRONT_WINDOW
    // and HARBRILL_FRONT_PID.
    const QString reader = env.writeFile(
        "tools/harbrill-selection",
        "#!/bin/sh\n[ $# -eq 0 ] || exit 9\n"
        "printf '/w/%s\\000' \"$HARBRILL_FRONT_WINDOW\" 'two\nlines' '-dash' \"pid $HARBRILL_FRONT_PID\"\n");
    QFile::setPermissions(reader, QFile::ReadOwner | QFile::ExeOwner);
    // Copied from the Qt resource ":/" path, and left with read and execute for the owner only.
    QFile::copy(":/" + HBFinderData::scriptFileName, scriptPath());
    QFile::setPermissions(scriptPath(), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    // The tools folder goes first on PATH, so its reader is found before any other of that name;
    // the saved PATH is put back right after the ask.
    qputenv("PATH", tools.toUtf8() + ":" + savedPath);

    // With FrontWindow{123, 45, false} the answers /w/123 and "/w/pid 45" show that the first
    // field reaches HARBRILL_FRONT_WINDOW and the second HARBRILL_FRONT_PID.
    hb::FrontWindows::shared().note(hb::FrontWindow{123, 45, false});
    const auto delegate = ask();
    qputenv("PATH", savedPath);
    ASSERT_EQ(delegate->answers.size(), 1u);
    EXPECT_EQ(delegate->answers.front(), urls({"/w/123", "/w/two\nlines", "/w/-dash", "/w/pid 45"}));
}

// An unchanged copy of the script that answered with the clipboard is brought up to date before it
// could run; a script the person changed is theirs and stays.
TEST_F(FinderDataTest, AnUnchangedRetiredScriptIsReplacedAndAChangedOneIsLeftAlone)
{
    QFile retired(QStringLiteral(HB_SOURCE_DIR "/RetiredClipboardScript.scpt"));
    ASSERT_TRUE(retired.open(QIODevice::ReadOnly));
    const QByteArray old = retired.readAll();
    // value() is called on the bundled resource unchecked, so this test needs the resource to be
    // present.
    const QByteArray bundled = hb::Bundle::resourceData(HBFinderData::scriptFileName).value();
    const auto contents = [&] {
        QFile file(scriptPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto install = [&](const QByteArray& bytes) {
        QFile file(scriptPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };

    install(old);
    // Only getting the task is enough to replace an unchanged copy of the retired script with the
    // bundled bytes, and the new file keeps the owner's execute bit.
    EXPECT_TRUE(HBFinderData().automationScriptTask());
    EXPECT_EQ(contents(), bundled);
    struct stat status {};
    ASSERT_EQ(::stat(scriptPath().toUtf8().constData(), &status), 0);
    EXPECT_TRUE(status.st_mode & S_IXUSR);

    // One extra line makes the script differ from the retired copy; the bytes are read back from
    // disk, so the check compares exactly what was there before the call.
    install(old + "# mine\n");
    const QByteArray changed = contents();
    EXPECT_TRUE(HBFinderData().automationScriptTask());
    EXPECT_EQ(contents(), changed);
}

}  // namespace
