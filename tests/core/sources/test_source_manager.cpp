/*
 * Checks how HBSourceManager turns a data source and a list of URLs into the URLs it will use, and
 * how it takes in selection answers from the file manager script. Each manager is created with a
 * RecordingUIDelegate whose alerts are logged together with the milliseconds since clock was
 * started. The fixture gives folder access through stored bookmarks only, reads and sets the
 * sourceAvailable default, and installs a shell script at the path HBFinderData runs. settle runs
 * the event loop for a fixed time, so delayed alerts and late script answers arrive before the
 * checks that follow.
 */
#include "CopyFixtures.h"
#include "RecordingUIDelegate.h"
#include "TestEnvironment.h"

#include "core/sources/HBFinderData.h"
#include "core/sources/HBSourceManager.h"
#include "core/store/HBConstants.h"
#include "core/store/HBURL.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/Volumes.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

class SourceManagerTest : public HarbrillTest {
protected:
    void SetUp() override
    {
        clock.start();
        // Each alert is logged with its time, so tests can check that it came after a delay and
        // not at once.
        ui.answerAlert = [this](const HBAlertRequest& alert) {
            alerts << QStringList{alert.messageText, alert.informativeText};
            alertTimes << clock.elapsed();
            return 0;
        };
    }

    // A folder of files reachable only through its stored bookmark, as in a later run.
    void bookmarkFolder(const QString& folder)
    {
        // Grants access, stores a bookmark, then drops the grant with resetForTesting, so any
        // later access must go through the bookmark.
        env.grant(folder);
        ASSERT_TRUE(HBURL::shared().bookmark(hb::URL::fileURLWithPath(folder, true), false));
        hb::AccessRegistry::resetForTesting();
    }

    static bool sourceAvailable() { return hb::UserDefaults::standard().boolForKey(sourceAvailableDefaultsKey); }
    static void setSourceAvailable(bool value)
    {
        hb::UserDefaults::standard().setBool(sourceAvailableDefaultsKey, value);
    }

    void installFinderScript(const QByteArray& body)
    {
        const QString script = hb::UserScriptTask::applicationScriptsDirectory(true)
                                   ->appendingPathComponent(HBFinderData::scriptFileName)
                                   .path();
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The predicate is never true, so the loop always runs for the full ms.
    void settle(int ms = 600)
    {
        waitUntil([] { return false; }, ms);
    }

    QElapsedTimer clock;
    QList<QStringList> alerts;
    QList<qint64> alertTimes;
    RecordingUIDelegate ui;
};

// c.txt lies outside the bookmarked folder and is dropped. The kept URLs stay in the order given
// (b, then a), not sorted, and since something was kept, sourceAvailable is set true. The warning
// about the dropped item is not shown during create: one alert comes later, at least 390 ms after
// clock.restart().
TEST_F(SourceManagerTest, KeepsReadableItemsInOrderAndWarnsOnceLater)
{
    const QString folder = env.makeFolder("files");
    const QString a = env.writeFile("files/a.txt", "a");
    const QString b = env.writeFile("files/b.txt", "b");
    const QString outside = env.writeFile("outside/c.txt", "c");
    bookmarkFolder(folder);
    setSourceAvailable(false);

    clock.restart();
    const auto manager = HBSourceManager::create(
        DataSource::service,
        {hb::URL::fileURLWithPath(b), hb::URL::fileURLWithPath(outside), hb::URL::fileURLWithPath(a)}, &ui);
    EXPECT_EQ(manager->getSourceURLs(), (QList<hb::URL>{hb::URL::fileURLWithPath(b), hb::URL::fileURLWithPath(a)}));
    EXPECT_TRUE(sourceAvailable());
    EXPECT_TRUE(alerts.isEmpty()) << "the warning comes later";
    settle(1000);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_GE(alertTimes.first(), 390);
    EXPECT_EQ(
        alerts.first(),
        (QStringList{" No read permission to some selected items ",
                     "The items for which read permission are not granted will not be selected to Move or Copy"}));
}

TEST_F(SourceManagerTest, UnreadableItemIsLeftOut)
{
    const QString folder = env.makeFolder("files");
    const QString a = env.writeFile("files/a.txt", "a");
    const QString secret = env.writeFile("files/secret.txt", "s");
    const QString b = env.writeFile("files/b.txt", "b");
    // Write-only for the owner, so a check run as any user sees the file as unreadable; it is
    // dropped and warned about the same way as a file outside the folder.
    QFile::setPermissions(secret, QFile::WriteOwner);
    bookmarkFolder(folder);
    setSourceAvailable(false);

    const WithoutFilePermissionOverride asAnyUser;  // root would read it all the same
    clock.restart();
    const auto manager = HBSourceManager::create(
        DataSource::service,
        {hb::URL::fileURLWithPath(b), hb::URL::fileURLWithPath(secret), hb::URL::fileURLWithPath(a)}, &ui);
    EXPECT_EQ(manager->getSourceURLs(), (QList<hb::URL>{hb::URL::fileURLWithPath(b), hb::URL::fileURLWithPath(a)}));
    EXPECT_TRUE(sourceAvailable());
    settle();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_GE(alertTimes.first(), 390);
}

TEST_F(SourceManagerTest, NothingAcceptedLeavesSourceAvailableAsItWas)
{
    // A volume root is refused with one alert and an empty list with none. In both cases, and for
    // either starting value, sourceAvailable is left as it was before the call.
    const hb::URL volume = hb::Volumes::mountedVolumes().first().root;
    struct Case {
        const char* name;
        QList<hb::URL> urls;
        int alerts;
    };
    const Case cases[] = {
        {"a volume root", {volume}, 1},
        {"nothing at all", {}, 0},
    };
    for (const Case& c : cases) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", sourceAvailable " << before);
            alerts.clear();
            // Access and the bookmark are set again on each pass, because resetForTesting at the
            // end of each setup drops the grant.
            env.grant(volume.path());
            HBURL::shared().bookmark(volume, false);
            hb::AccessRegistry::resetForTesting();
            setSourceAvailable(before);
            const auto manager = HBSourceManager::create(DataSource::pasteBoard, c.urls, &ui);
            EXPECT_TRUE(manager->getSourceURLs().isEmpty());
            EXPECT_EQ(sourceAvailable(), before);
            settle();
            EXPECT_EQ(alerts.size(), c.alerts);
        }
    }
}

TEST_F(SourceManagerTest, FinderAnswerBecomesTheSourceOnceAndReplacesEarlierURLs)
{
    const QString folder = env.makeFolder("files");
    const QString a = env.writeFile("files/a.txt", "a");
    const QString b = env.writeFile("files/b.txt", "b");
    bookmarkFolder(folder);
    const QString counter = env.root() + "/runs";
    // Each run of the script adds a line to the runs file and prints b, so the file counts how
    // many times the script ran.
    installFinderScript(QStringLiteral("echo run >> '%1'; echo '%2'").arg(counter, b).toUtf8());

    setSourceAvailable(false);
    // A pasteboard source does not ask the file manager: the request leaves it with no
    // finderDataManager.
    const auto pasteBoard = HBSourceManager::create(DataSource::pasteBoard, {}, &ui);
    pasteBoard->requestFinderSelection();
    EXPECT_FALSE(pasteBoard->finderDataManager());

    const auto manager = HBSourceManager::create(DataSource::finder, {hb::URL::fileURLWithPath(a)}, &ui);
    // Two requests in a row start only one run: the runs file holds a single "run\n". The answer b
    // replaces a, the URL the manager was created with.
    manager->requestFinderSelection();
    manager->requestFinderSelection();
    ASSERT_TRUE(waitUntil([&] { return manager->getSourceURLs() == QList<hb::URL>{hb::URL::fileURLWithPath(b)}; }));
    EXPECT_TRUE(sourceAvailable());
    EXPECT_TRUE(manager->finderDataManager());
    settle(300);
    QFile runs(counter);
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    EXPECT_EQ(runs.readAll(), "run\n");
}

TEST_F(SourceManagerTest, FailedEmptyOrLateAnswersChangeNothing)
{
    const QString folder = env.makeFolder("files");
    const QString a = env.writeFile("files/a.txt", "a");
    bookmarkFolder(folder);
    const QList<hb::URL> selection{hb::URL::fileURLWithPath(a)};

    const auto manager = HBSourceManager::create(DataSource::finder, {}, &ui);
    // An answer that comes when no request was made is ignored.
    manager->finderURLs(selection, {});
    EXPECT_TRUE(manager->getSourceURLs().isEmpty()) << "no request was made";

    // The script prints nothing and exits 0, so it answers an empty list after a second. The
    // answers given by hand, none and then an empty list, change neither the URLs nor
    // sourceAvailable.
    installFinderScript("sleep 1");  // answers an empty list, late
    setSourceAvailable(false);
    manager->requestFinderSelection();
    manager->finderURLs(std::nullopt, {});
    manager->finderURLs(QList<hb::URL>(), {});
    EXPECT_TRUE(manager->getSourceURLs().isEmpty());
    EXPECT_FALSE(sourceAvailable());

    // After emptySource the manager is dead and has no finderDataManager; a later answer, given by
    // hand or by the sleeping script, changes nothing. During the 1.5 s settle no alert is shown.
    manager->emptySource();
    EXPECT_TRUE(manager->sourceDead());
    EXPECT_FALSE(manager->finderDataManager());
    manager->finderURLs(selection, {});
    EXPECT_TRUE(manager->getSourceURLs().isEmpty());
    EXPECT_FALSE(sourceAvailable());
    settle(1500);
    EXPECT_TRUE(alerts.isEmpty());
}

// A selection that could not be read says why, in the script's own words, and the window is told even
// though no files came; a late answer after the source was let go says nothing.
TEST_F(SourceManagerTest, AFailedReadKeepsTheScriptsWordAndIsAnnounced)
{
    int announced = 0;
    const void* announcer = nullptr;
    // The observer counts the announcements and keeps the object of the last one, so the test can
    // check that the manager itself was the sender.
    hb::NotificationCenter::defaultCenter().addObserver(this, selectionAnsweredNotification, nullptr,
                                                        [&](const hb::Notification& notification) {
                                                            ++announced;
                                                            announcer = notification.object;
                                                        });
    installFinderScript("echo 'Gtk-WARNING: noise' >&2; echo 'Thunar does not tell its selection here' >&2; exit 3");
    setSourceAvailable(false);
    const auto manager = HBSourceManager::create(DataSource::finder, {}, &ui);
    manager->requestFinderSelection();
    // Only the last line of standard error becomes the remark, and the announcement is made even
    // though the answer holds no files.
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    EXPECT_EQ(announcer, manager.get());
    EXPECT_EQ(manager->remark(), "Thunar does not tell its selection here");
    EXPECT_TRUE(manager->getSourceURLs().isEmpty());
    EXPECT_FALSE(sourceAvailable());

    // The answer comes 0.3 s after the request, by which time emptySource has let the source go,
    // so the count stays 1 and no remark is kept.
    installFinderScript("sleep 0.3; echo 'too late' >&2; exit 3");
    const auto abandoned = HBSourceManager::create(DataSource::finder, {}, &ui);
    abandoned->requestFinderSelection();
    abandoned->emptySource();
    settle(1000);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(abandoned->remark().isEmpty());
    // The observer's lambda captures locals by reference, so it is removed before they go out of
    // scope.
    hb::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(SourceManagerTest, LateScriptAnswerAfterEmptySourceIsIgnored)
{
    const QString folder = env.makeFolder("files");
    const QString a = env.writeFile("files/a.txt", "a");
    bookmarkFolder(folder);
    const QString done = env.root() + "/answered";
    // touch runs after the path is printed, so the file appearing marks that the script has
    // answered; the 300 ms settle then lets that answer reach the manager.
    installFinderScript(QStringLiteral("sleep 0.3; echo '%1'; touch '%2'").arg(a, done).toUtf8());

    const auto manager = HBSourceManager::create(DataSource::finder, {}, &ui);
    manager->requestFinderSelection();
    manager->emptySource();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(done); }));
    settle(300);
    EXPECT_TRUE(manager->getSourceURLs().isEmpty());
    EXPECT_FALSE(sourceAvailable());
}

}  // namespace
