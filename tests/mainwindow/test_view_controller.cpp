/*
 * Drives the main ViewController on real folders in a test environment. The test posts
 * notifications on the default center, calls the services entry points and makes drag calls, then
 * checks the tiles, shifts, undo, alerts and stored destination lists. SetUp installs a recording
 * hot-key backend and an alert presenter that records each alert and answers with `answer`, then
 * prepares "work" and builds the controller. TearDown removes them in reverse order. receive hands
 * over files as the Services menu does, and click picks a tile with an action. Shifts finish on
 * their own, so tests poll with waitUntil, and settle waits a fixed time for alerts that come
 * late.
 */
#include "TestEnvironment.h"

#include "core/engine/HBEngineTypes.h"
#include "core/hotkey/DDHotKeyCenter.h"
#include "core/sources/HBExternalServices.h"
#include "core/sources/HBFinderData.h"
#include "core/store/HBConstants.h"
#include "core/store/HBURL.h"
#include "mainwindow/ViewController.h"
#include "mainwindow/folders/HBVolumesPermissionController.h"
#include "mainwindow/grid/HBCollectionView.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/desktop/HotKey.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/UserScriptTask.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/Volumes.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>

#include <any>
#include <ostream>
#include <thread>

// Lets googletest print QString values as quoted text in failure messages. It is found by
// argument-dependent lookup because QString is in the global namespace.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A copy of the alert fields the presenter saw, kept after the alert itself is gone.
struct ShownAlert {
    QString message;
    QString informative;
    hb::AlertStyle style;
    QStringList buttons;
};

// A controller on real folders: "work" is reachable only through its stored bookmark, as after the
// user granted it in an earlier run. Alerts are recorded and answered with `answer`.
class ViewControllerTest : public HarbrillTest {
protected:
    void SetUp() override
    {
        hb::HotKeys::setBackend(std::make_unique<hb::RecordingHotKeyBackend>());
        // Captures this, so each alert is answered with the value of `answer` at the time it is
        // shown; tests change it between alerts.
        hb::Alert::setPresenter([this](const hb::Alert& alert) {
            alerts.push_back({alert.messageText, alert.informativeText, alert.alertStyle, alert.buttons});
            return answer;
        });
        work = env.makeFolder(QStringLiteral("work"));
        env.grant(work);
        ASSERT_TRUE(HBURL::shared().bookmark(hb::URL::fileURLWithPath(work, true), false));
        // Reset after bookmarking, so the controller built next must reach "work" through the
        // stored bookmark.
        hb::AccessRegistry::resetForTesting();
        // Built last, so alerts and hot keys from its construction reach the recording presenter
        // and backend.
        controller = std::make_unique<ViewController>();
    }
    void TearDown() override
    {
        // The controller goes first, while the presenter and hot-key backend it may use are still
        // installed.
        controller.reset();
        hb::Alert::setPresenter(nullptr);
        DDHotKeyCenter::sharedHotKeyCenter().unregisterAllHotKeys();
        hb::HotKeys::setBackend(nullptr);
    }

    QString file(const QString& relative, const QByteArray& contents = "x") const
    {
        return env.writeFile(QStringLiteral("work/") + relative, contents);
    }
    QString folder(const QString& relative) const { return env.makeFolder(QStringLiteral("work/") + relative); }
    QStringList entries(const QString& relative) const
    {
        // Names without . and .., in QDir's default name order, which the list expectations rely
        // on.
        return QDir(work + QLatin1Char('/') + relative).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    static void post(const QString& name, const QVariantMap& userInfo = {})
    {
        hb::NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
    }
    // Files handed over by the Services menu.
    static void receive(const QStringList& paths)
    {
        QVariantList urls;
        for (const QString& path : paths)
            urls << QVariant::fromValue(hb::URL::fileURLWithPath(path));
        // The URLs travel as a QVariantList under receivedDataUserInfoKey, as the controller's
        // handler reads them.
        post(receivedDataNotification, {{receivedDataUserInfoKey, urls}});
    }
    static void click(const QString& destination, const QString& action)
    {
        // The source is always finder; only the destination and the action vary.
        post(destinationSelectedNotification, {{destinationUserInfoKey, destination},
                                               {actionUserInfoKey, action},
                                               {sourceUserInfoKey, finderSourceValue}});
    }
    bool shiftsFinish() const
    {
        return waitUntil([&] { return controller->fileOperationServices().operations().empty(); }, 20000);
    }
    QString firstTile() const
    {
        // value(0) gives an empty entry, and so an empty name, when there are no locations.
        return controller->destinationCollection().dropLocations().value(0).value(HBLocationEntryKey::name);
    }
    void installFinderScript(const QString& printedPath) const
    {
        // Writes an executable shell script, only for its owner, that prints printedPath. The
        // controller then reads that path as the file manager's selection. An earlier script is
        // truncated.
        const QString script = hb::UserScriptTask::applicationScriptsDirectory(true)
                                   ->appendingPathComponent(HBFinderData::scriptFileName)
                                   .path();
        QFile out(script);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QStringLiteral("#!/bin/sh\necho '%1'\n").arg(printedPath).toUtf8());
        out.close();
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static void settle(int ms = 600)
    {
        // The condition never holds, so this always waits the full ms.
        waitUntil([] { return false; }, ms);
    }

    QString work;
    std::unique_ptr<ViewController> controller;
    std::vector<ShownAlert> alerts;
    // Reset per test because the fixture is built again for each one.
    int answer = hb::NSAlertFirstButtonReturn;
};

TEST_F(ViewControllerTest, ChangeSizeSwitchesTheHolderWidthAroundExactly332)
{
    controller->show();
    ASSERT_TRUE(controller->collectionViewHolder());
    EXPECT_EQ(controller->collectionViewHolder()->maximumWidth(), 332);
    struct Step {
        QVariant size;
        int width;
    };
    // Below 332 the width is 347 and above 332 it is 332. Exactly 332.0 keeps the current width:
    // 347 after 331.9, but 332 after 332.5. A missing size gives 347.
    const Step steps[] = {
        {331.9, 347}, {332.0, 347}, {332.5, 332}, {332.0, 332}, {331.9, 347}, {QVariant(), 347}, {400.0, 332},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.size.toString().toStdString());
        QVariantMap userInfo;
        if (step.size.isValid())
            userInfo.insert(sizeUserInfoKey, step.size);
        post(changeSizeNotification, userInfo);
        EXPECT_EQ(controller->collectionViewHolder()->minimumWidth(), step.width);
        EXPECT_EQ(controller->collectionViewHolder()->maximumWidth(), step.width);
    }
}

TEST_F(ViewControllerTest, ATileClickWithoutFilesStartsNothingAndKeepsTheAddFolderTile)
{
    const QString d = folder("d");
    controller->show();
    // With no source, no action starts an operation.
    for (const QString& action : {moveActionValue, noneActionValue}) {
        click(d, action);
        EXPECT_TRUE(controller->fileOperationServices().operations().empty());
    }
    // Files that were all refused leave an empty source, which counts as none.
    receive({env.writeFile(QStringLiteral("elsewhere/a"), "a")});
    ASSERT_TRUE(controller->sourceManager());
    click(d, moveActionValue);
    EXPECT_TRUE(controller->fileOperationServices().operations().empty());
    EXPECT_TRUE(controller->sourceManager()) << "an empty source stays until it is replaced";
    EXPECT_EQ(firstTile(), QStringLiteral("Add Folder"));
}

TEST_F(ViewControllerTest, TheTileActionDecidesBetweenMoveCopyAndNothing)
{
    struct Case {
        QString action;
        QStringList leftInSource;
        QStringList inDestination;
    };
    // An empty action string behaves like none: nothing moves and nothing is copied.
    const Case cases[] = {
        {moveActionValue, {}, {"a", "b"}},
        {copyActionValue, {"a", "b"}, {"a", "b"}},
        {noneActionValue, {"a", "b"}, {}},
        {QString(), {"a", "b"}, {}},
    };
    controller->show();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        // Each round uses its own numbered source and destination folders, so earlier rounds
        // cannot affect the entries compared.
        const QString src = QStringLiteral("src%1/").arg(round);
        const QString d = folder(QStringLiteral("d%1").arg(round++));
        receive({file(src + "a", "a"), file(src + "b", "b")});
        ASSERT_TRUE(controller->isDataAvailable());
        EXPECT_EQ(firstTile(), QStringLiteral("Choose Folder"));

        click(d, c.action);
        // Dropped for every action, including none.
        EXPECT_FALSE(controller->sourceManager()) << "the source is dropped once a folder was chosen";
        EXPECT_EQ(firstTile(), QStringLiteral("Add Folder"));
        ASSERT_TRUE(shiftsFinish());
        EXPECT_EQ(entries(src), c.leftInSource);
        EXPECT_EQ(QDir(d).entryList(QDir::Files), c.inDestination);
    }
}

TEST_F(ViewControllerTest, AMoveThroughATileIsUndoneByTheUndoButtonOnce)
{
    hb::UserDefaults::standard().setBool(playSoundEffectsDefaultsKey, true);  // a silent machine must not matter
    const QString d = folder("d");
    controller->show();
    ASSERT_FALSE(controller->undoButton()->isEnabled());
    receive({file("src/a", "a"), file("src/b", "b")});
    click(d, moveActionValue);
    // Undo is enabled only when the move completes, which happens later, so this polls.
    ASSERT_TRUE(waitUntil([&] { return controller->undoEnabled(); }, 20000));
    EXPECT_TRUE(controller->undoButton()->isEnabled());
    EXPECT_EQ(entries("d"), (QStringList{"a", "b"}));
    EXPECT_TRUE(entries("src").isEmpty());

    controller->undoButton()->click();
    // The click turns Undo off at once, before the undo shift has finished.
    EXPECT_FALSE(controller->undoEnabled());
    EXPECT_FALSE(controller->undoButton()->isEnabled());
    ASSERT_TRUE(shiftsFinish());
    EXPECT_EQ(entries("src"), (QStringList{"a", "b"}));
    EXPECT_TRUE(entries("d").isEmpty());

    // A second undo starts no operation.
    controller->undoLastShift();  // nothing left to undo
    EXPECT_TRUE(controller->fileOperationServices().operations().empty());
    // Gives the undo's completion time to arrive, so the check below sees whether that completion
    // turned Undo on again.
    settle();
    EXPECT_FALSE(controller->undoEnabled()) << "the undo's own completion leaves nothing to undo";
    EXPECT_EQ(entries("src"), (QStringList{"a", "b"}));
}

// The folder of a tile is renamed and the tile clicked before the next activation revalidated the tiles:
// the click follows the folder through its bookmark, shifts into it under its new name, and the tile
// takes that name and stays, then and at the next activation.
TEST_F(ViewControllerTest, ATileClickedRightAfterItsFolderWasRenamedShiftsIntoItAndKeepsTheTile)
{
    const QString old = folder("MDest");
    const QString renamed = work + QStringLiteral("/MDest renamed");
    HBDataManager& destinations = controller->destinationCollection();
    // Location 0 is the add tile, so this folder becomes location 1.
    ASSERT_EQ(destinations.addLocation(hb::URL::fileURLWithPath(old, true)), HBDataManager::AddOutcome::added);
    controller->show();
    ASSERT_TRUE(QDir().rename(old, renamed));
    receive({file("src/a", "a")});
    // Clicks with the old path, which no longer exists under that name.
    click(old, moveActionValue);
    ASSERT_TRUE(shiftsFinish());
    EXPECT_EQ(entries("MDest renamed"), QStringList{"a"});
    settle(100);
    // googletest evaluates the streamed message only on failure, so front() is called only when
    // there is an alert.
    EXPECT_TRUE(alerts.empty()) << alerts.front().message.toStdString() << alerts.front().informative.toStdString();

    // The same state is checked right after the click and again after updateData, as at the next
    // activation.
    for (const bool activated : {false, true}) {
        SCOPED_TRACE(activated ? "after the next activation" : "after the click");
        if (activated)
            destinations.updateData();
        ASSERT_EQ(destinations.numberOfLocations(), 2);
        EXPECT_EQ(destinations.dropLocations()[1].value(HBLocationEntryKey::path), renamed);
        EXPECT_EQ(destinations.dropLocations()[1].value(HBLocationEntryKey::name), QStringLiteral("MDest renamed"));
        // The list saved in the locations suite must also hold two entries, with the new path in
        // the second.
        const QVariantList stored = hb::UserDefaults::suite(locationsSuiteName)->arrayForKey(sharedDataKey);
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[1].toMap().value(HBLocationEntryKey::path).toString(), renamed);
    }
}

// One item of three cannot be shifted (it lies in the destination already): its failure is shown, and
// Undo, enabled all the same, puts back exactly the two that moved.
TEST_F(ViewControllerTest, AfterAPartlyFailedShiftUndoPutsBackWhatMoved)
{
    const QString d = folder("d");
    controller->show();
    // "d/inside" already lies in the destination, so that one item of the three fails while a and
    // b move.
    receive({file("src/a", "a"), file("d/inside", "i"), file("src/b", "b")});
    click(d, moveActionValue);
    ASSERT_TRUE(shiftsFinish());
    ASSERT_TRUE(waitUntil([&] { return controller->undoEnabled(); }, 5000)) << "Undo stays off after a partial failure";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Cannot move items"));
    EXPECT_TRUE(controller->undoButton()->isEnabled());

    controller->undoButton()->click();
    ASSERT_TRUE(shiftsFinish());
    EXPECT_EQ(entries("src"), (QStringList{"a", "b"}));
    // "inside" stays where it was; the undo moves back only a and b.
    EXPECT_EQ(entries("d"), QStringList{"inside"});
    EXPECT_FALSE(controller->undoEnabled());
}

// A shift that ends while an alert is up is handled meanwhile: once the alert is answered, the quit
// alert has no shift left to warn about and Undo is on.
TEST_F(ViewControllerTest, AShiftEndingWhileAnAlertIsUpNoLongerCountsAsRunning)
{
    controller->show();
    receive({file("src/a", "a")});
    click(folder("d"), moveActionValue);
    // The move is already started. While the alert is up, this presenter waits for it to land and
    // then another 1200 ms before answering.
    hb::Alert::setPresenter([this](const hb::Alert&) {
        waitUntil([&] { return entries("d") == QStringList{"a"}; });
        settle(1200);
        return static_cast<int>(hb::NSAlertFirstButtonReturn);
    });
    hb::Alert alert;
    alert.messageText = "another alert";
    alert.runModal();
    EXPECT_FALSE(controller->isOperationInProgress());
    EXPECT_TRUE(controller->fileOperationServices().operations().empty());
    EXPECT_TRUE(waitUntil([&] { return controller->undoEnabled(); }, 2000));
}

TEST_F(ViewControllerTest, QuittingWhileAShiftRunsAsksFirst)
{
    QSignalSpy terminated(&hb::Application::shared(), &hb::Application::didTerminate);
    controller->show();
    // Many files keep the copy running until quitApp is called.
    for (int i = 0; i < 3000; ++i)  // a copy that runs for a while
        file(QStringLiteral("src/tree/f%1").arg(i));
    receive({work + "/src/tree"});
    click(folder("d"), copyActionValue);
    ASSERT_TRUE(controller->isOperationInProgress());

    // The first button is "Cancel", so no termination follows and the copy goes on.
    answer = hb::NSAlertFirstButtonReturn;
    controller->quitApp();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Move or copying operation in progress"));
    EXPECT_EQ(alerts[0].informative,
              QStringLiteral("There are items being moved/copied which will be canceled if you quit. Are you sure you "
                             "want to quit Harbrill? "));
    EXPECT_EQ(alerts[0].style, hb::AlertStyle::critical);
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Cancel", "Quit"}));
    EXPECT_EQ(terminated.count(), 0);
    EXPECT_TRUE(controller->isOperationInProgress());

    // The second button, "Quit", terminates the app and empties the operations.
    answer = hb::NSAlertSecondButtonReturn;
    controller->quitApp();
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_TRUE(controller->fileOperationServices().operations().empty()) << "quitting stops the shift";
}

TEST_F(ViewControllerTest, DestinationKindNamesOnlyWholeHomeFolders)
{
    const QString home = env.home();
    // Assumes at least one mounted volume. Its root is granted and bookmarked like "work" before
    // the registry reset.
    const hb::URL volume = hb::Volumes::mountedVolumes().first().root;
    env.grant(volume.path());
    ASSERT_TRUE(HBURL::shared().bookmark(volume, false));
    hb::AccessRegistry::resetForTesting();
    struct Case {
        QString path;
        QString kind;
    };
    // Home itself gives "Home", and a standard folder directly in home gives its name. The same
    // name deeper or outside home gives "Other". A path that only begins with the home path's
    // text, such as home + "ice/x", is not inside home and comes back as the path itself. A volume
    // root gives "Drive".
    const Case cases[] = {
        {home, "Home"},
        {home + "/Pictures", "Pictures"},
        {home + "/Desktop", "Desktop"},
        {home + "/Work/Pictures", "Other"},
        {env.root() + "/Pictures", "Other"},
        {home + "/Projects/2019", "/Users/Home/Projects/2019"},
        {home + "ice/x", home + "ice/x"},
        {env.root() + "/elsewhere/x", env.root() + "/elsewhere/x"},
        {volume.path(), "Drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ViewController::destinationKind(hb::URL::fileURLWithPath(c.path, true)), c.kind);
    }
}

TEST_F(ViewControllerTest, ActivationStartsAFileManagerSourceOnlyWhenNoneIsWaiting)
{
    const QString selected = file("selected");
    installFinderScript(selected);
    controller->show();

    // A waiting source stays as it is.
    receive({file("waiting")});
    // Kept to check that the same source stays, and later that it was ended.
    const auto waiting = controller->sourceManager();
    post(willBecomeActiveNotification);
    EXPECT_EQ(controller->sourceManager(), waiting);

    // With stopSourceManager the source goes and nothing is read; the flag is spent.
    controller->setStopSourceManager(true);
    post(willBecomeActiveNotification);
    EXPECT_FALSE(controller->sourceManager());
    EXPECT_TRUE(waiting->sourceDead());
    EXPECT_FALSE(controller->stopSourceManager());

    // Without a source the file manager's selection is read and becomes the source.
    post(willBecomeActiveNotification);
    ASSERT_TRUE(controller->sourceManager());
    EXPECT_EQ(controller->dataSource(), DataSource::finder);
    EXPECT_TRUE(controller->isFinderData());
    ASSERT_TRUE(waitUntil([&] { return controller->isDataAvailable(); }));
    EXPECT_EQ(controller->getURLS(), QList<hb::URL>{hb::URL::fileURLWithPath(selected)});
    EXPECT_EQ(firstTile(), QStringLiteral("Choose Folder"));
    // 16 is the value the drop test gets for a move.
    EXPECT_EQ(controller->collectionView()->currentDragOperation, 16);

    // Resigning drops it again.
    post(willResignActiveNotification);
    EXPECT_FALSE(controller->sourceManager());
    EXPECT_EQ(firstTile(), QStringLiteral("Add Folder"));
    EXPECT_EQ(controller->collectionView()->currentDragOperation, 0);
}

TEST_F(ViewControllerTest, ServicesInputThatIsAllUnreadableStillShowsTheWindow)
{
    controller->loadViewIfNeeded();  // as the window controller does when it takes the controller
    // Loaded but not shown, as before the window controller shows it.
    ASSERT_FALSE(controller->isVisible());
    receive({env.writeFile(QStringLiteral("elsewhere/a"), "a"), env.writeFile(QStringLiteral("elsewhere/b"), "b")});
    // Files that are all refused still bring the window up, with an empty source and the "Add
    // Folder" tile.
    EXPECT_TRUE(controller->isVisible());
    ASSERT_TRUE(controller->sourceManager());
    EXPECT_FALSE(controller->isDataAvailable());
    EXPECT_EQ(firstTile(), QStringLiteral("Add Folder"));
    ASSERT_TRUE(waitUntil([&] { return !alerts.empty(); }));
    settle(200);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral(" No read permission to some selected items "));
}

TEST_F(ViewControllerTest, EachFailureShowsOneAlertWhetherOrNotTheWindowIsShown)
{
    // Answers the drive alert with "Cancel", so no volume grant window opens.
    answer = hb::NSAlertSecondButtonReturn;  // "Cancel": the volume grant is a test of its own
    // Showing and hiding twice must not make one failure raise more than one alert.
    for (int i = 0; i < 2; ++i) {
        controller->show();
        controller->hide();
    }
    const QVariant driveError = QVariant::fromValue(placeholderFrameworkError());
    const QVariant fileError = QVariant::fromValue(hb::Error::fromErrno(EACCES, work + "/a", true));
    // Posted while the window is hidden; it still raises the drive alert.
    post(showAlertNotification, {{errorDataUserInfoKey, driveError}});
    controller->show();
    post(showAlertNotification, {{errorDataUserInfoKey, fileError}});
    // A payload that is not an error raises no alert, so only two alerts are recorded.
    post(showAlertNotification, {{errorDataUserInfoKey, QStringLiteral("not an error")}});
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Harbrill is not activated for this drive"));
    EXPECT_EQ(alerts[0].informative,
              QStringLiteral("Once activated, you will be able to quickly move or copy files within this drive"));
    EXPECT_EQ(alerts[0].style, hb::AlertStyle::critical);
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Select drive...", "Cancel"}));
    EXPECT_EQ(alerts[1].message, hb::Error::fromErrno(EACCES, work + "/a", true).localizedDescription());

    // Once the controller is gone, a failure notice raises nothing.
    controller.reset();
    post(showAlertNotification, {{errorDataUserInfoKey, driveError}});
    EXPECT_EQ(alerts.size(), 2u);
}

// "Select drive..." in the drive alert leads to the volume grant; "Cancel" to nothing.
TEST_F(ViewControllerTest, SelectDriveInTheDriveAlertOpensTheVolumeGrant)
{
    // Finds the visible top-level window that holds the volumes permission controller, or null.
    const auto volumePrompt = []() -> QWidget* {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->findChild<HBVolumesPermissionController*>())
                return window;
        return nullptr;
    };
    const auto volumePromptShown = [&] { return volumePrompt() != nullptr; };
    controller->show();
    answer = hb::NSAlertSecondButtonReturn;
    // With "Cancel" the alert is recorded and no grant window appears.
    post(showAlertNotification, {{errorDataUserInfoKey, QVariant::fromValue(placeholderFrameworkError())}});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(volumePromptShown());

    answer = hb::NSAlertFirstButtonReturn;
    post(showAlertNotification, {{errorDataUserInfoKey, QVariant::fromValue(placeholderFrameworkError())}});
    ASSERT_EQ(alerts.size(), 2u);
    ASSERT_TRUE(volumePromptShown());
    volumePrompt()->hide();  // closes the popover, as a click elsewhere would
}

TEST_F(ViewControllerTest, FoldersFromTheServicesMenuAreAddedOnceAndPublished)
{
    const QString reports = folder("Reports");
    // Shown and hidden twice before the service call, so the service must show it again by itself.
    controller->show();
    controller->hide();
    controller->show();
    controller->hide();
    HBExternalServices services;
    auto addToLocation = [&] {
        hb::Pasteboard pasteboard = hb::Pasteboard::withFileURLs({hb::URL::fileURLWithPath(reports, true)});
        hb::ServiceAnswer serviceAnswer;
        services.performService(QStringLiteral("addToLocation"), pasteboard, {}, serviceAnswer);
    };

    addToLocation();
    EXPECT_TRUE(controller->isVisible());
    // Adding a location sets the stop flag, so the next activation drops the source.
    EXPECT_TRUE(controller->stopSourceManager());
    QStringList shown;
    for (const HBLocationEntry& entry : controller->destinationCollection().dropLocations())
        shown << entry.value(HBLocationEntryKey::path);
    // The empty path is the add tile at index 0.
    EXPECT_EQ(shown, (QStringList{"", reports}));
    QStringList published;
    for (const QVariant& entry : hb::UserDefaults::suite(locationsSuiteName)->arrayForKey(sharedDataKey))
        published << entry.toMap().value(HBLocationEntryKey::path).toString();
    EXPECT_EQ(published, shown);

    // Adding the same folder again raises one alert and leaves the count at two.
    addToLocation();
    ASSERT_TRUE(waitUntil([&] { return !alerts.empty(); }));
    settle(100);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("\"Reports \" already present in Harbrill"));
    EXPECT_EQ(controller->destinationCollection().numberOfLocations(), 2);
}

// What the person who asked is told: what was added or taken, and what was not and why; done only when
// every item ended as asked.
TEST_F(ViewControllerTest, EachServiceAnswerSaysWhatBecameOfItsItems)
{
    const QString reports = folder("Reports");
    const QString list = file("list.txt");
    const QString outside = env.makeFolder(QStringLiteral("elsewhere/Outside"));
    const QString outsideFile = env.writeFile(QStringLiteral("elsewhere/b.txt"), "b");
    controller->show();
    HBExternalServices services;
    // For moveHarbrill, the same request also goes through the prepared path: prepareService runs
    // on a worker thread, then performPreparedService runs here. It must give the same ok and text
    // and leave the source it found.
    const auto ask = [&](const QString& message, const QStringList& paths) {
        QList<hb::URL> urls;
        for (const QString& path : paths)
            urls << hb::URL::fileURLWithPath(path);
        hb::Pasteboard pasteboard = hb::Pasteboard::withFileURLs(urls);
        hb::ServiceAnswer serviceAnswer;
        EXPECT_TRUE(services.performService(message, pasteboard, {}, serviceAnswer));
        // Files handed over the way the services socket does it, read and checked on a worker thread
        // first, are answered the same and leave the same source.
        if (message == QLatin1String("moveHarbrill")) {
            // Read after performService, so the prepared call is compared with the source that
            // performService left.
            const std::optional<QList<hb::URL>> held = controller->getURLS();
            std::any prepared;
            std::thread worker([&] { prepared = services.prepareService(message, pasteboard); });
            worker.join();
            EXPECT_TRUE(prepared.has_value());
            hb::ServiceAnswer preparedAnswer;
            EXPECT_TRUE(services.performPreparedService(message, pasteboard, {}, prepared, preparedAnswer));
            EXPECT_EQ(preparedAnswer.ok, serviceAnswer.ok);
            EXPECT_EQ(preparedAnswer.text, serviceAnswer.text);
            EXPECT_EQ(controller->getURLS(), held);
        }
        return serviceAnswer;
    };
    const struct {
        const char* what;
        QString message;
        QStringList paths;
        bool ok;
        QStringList said;
    } cases[] = {
        {"a folder, a file and a missing path",
         "addToLocation",
         {reports, list, work + "/gone"},
         false,
         {"Harbrill added 1 folder.", "Not added, as only folders can be: " + list + ".",
          "Not found: " + work + "/gone."}},
        {"the same folder again",
         "addToLocation",
         {reports},
         true,
         {"Harbrill added no folder.", "Already among Harbrill's folders: " + reports + "."}},
        {"a folder Harbrill may not use",
         "addToLocation",
         {outside},
         false,
         {"Harbrill added no folder.", "Not added, as Harbrill cannot write into them: " + outside + "."}},
        {"a readable file and one outside every grant",
         "moveHarbrill",
         {list, outsideFile},
         false,
         {"Harbrill took 1 of the 2 items for moveHarbrill.", "Left out, as Harbrill cannot read them", outsideFile}},
        {"a readable file", "moveHarbrill", {list}, true, {"Harbrill took 1 item for moveHarbrill."}},
    };
    // The cases run in order and share state: the second case finds Reports added by the first. ok
    // is true only when each item ended as asked, and a folder already present counts as ending as
    // asked.
    for (const auto& c : cases) {
        const hb::ServiceAnswer serviceAnswer = ask(c.message, c.paths);
        EXPECT_EQ(serviceAnswer.ok, c.ok) << c.what;
        for (const QString& part : c.said)
            EXPECT_TRUE(serviceAnswer.text.contains(part)) << c.what << ": " << serviceAnswer.text.toStdString();
    }
    // The add tile plus Reports; neither the refused folder nor the file was added.
    EXPECT_EQ(controller->destinationCollection().numberOfLocations(), 2);
    // The last moveHarbrill case replaces the source with list.txt alone.
    EXPECT_EQ(controller->getURLS(), QList<hb::URL>{hb::URL::fileURLWithPath(list)});
    settle(600);  // the alerts shown beside the answers come within this test
}

// A folder where the list of destinations is kept: a folder handed over is shown, but the answer says it
// cannot be kept, and why.
TEST_F(ViewControllerTest, AServiceAnswerSaysWhenTheListOfFoldersCannotBeSaved)
{
    const QString reports = folder("Reports");
    controller->show();
    const QString suiteFile = hb::UserDefaults::suite(locationsSuiteName)->filePath();
    // A folder takes the place of the suite file, so saving the list fails.
    QFile::remove(suiteFile);
    ASSERT_TRUE(QDir().mkpath(suiteFile + "/inside"));
    HBExternalServices services;
    hb::Pasteboard pasteboard = hb::Pasteboard::withFileURLs({hb::URL::fileURLWithPath(reports)});
    hb::ServiceAnswer serviceAnswer;
    EXPECT_TRUE(services.performService("addToLocation", pasteboard, {}, serviceAnswer));
    EXPECT_FALSE(serviceAnswer.ok);
    EXPECT_EQ(serviceAnswer.text, "Harbrill added no folder. Not kept, as Harbrill cannot save its list of folders ("
                                      + suiteFile
                                      + ": it is a folder, not a file), so it shows them only until it "
                                        "quits: "
                                      + reports + ".");
    // The failed save leaves the folder in place.
    EXPECT_TRUE(QFileInfo(suiteFile + "/inside").isDir());
    settle(300);
}

TEST_F(ViewControllerTest, TheAddTilesPanelAddsSilentlyAndATilesMenuRemovesItsFolder)
{
    const QString reports = folder("Reports");
    const QString photos = folder("Photos");
    controller->show();
    const auto addToGrid = [](const QStringList& paths) {
        QVariantList urls;
        for (const QString& path : paths)
            urls << QVariant::fromValue(hb::URL::fileURLWithPath(path, true));
        post(addToGridNotification, {{locationAddedUserInfoKey, urls}});
    };
    const auto published = [] {
        QStringList paths;
        for (const QVariant& entry : hb::UserDefaults::suite(locationsSuiteName)->arrayForKey(sharedDataKey))
            paths << entry.toMap().value(HBLocationEntryKey::path).toString();
        return paths;
    };
    addToGrid({reports});
    // Reports is already present the second time; only Photos is added.
    addToGrid({reports, photos});
    settle(100);
    EXPECT_TRUE(alerts.empty()) << "an already present folder is skipped without a word";
    EXPECT_TRUE(controller->stopSourceManager());
    const QStringList added = published();
    ASSERT_EQ(added.size(), 3);
    // Compared as a set because the order of the new entries is not checked.
    EXPECT_EQ(QSet<QString>(added.begin(), added.end()), (QSet<QString>{"", reports, photos}));

    // The published index is used as the tile index, which relies on the grid following the
    // published order.
    const qsizetype reportsIndex = added.indexOf(reports);
    ASSERT_TRUE(waitUntil([&] { return controller->collectionView()->numberOfItems() == 3; }));
    auto* const addTile = controller->collectionView()->itemAtIndex(0);
    auto* const reportsTile = controller->collectionView()->itemAtIndex(reportsIndex);
    // Removing the add tile changes nothing; removing the Reports tile removes its folder from the
    // published list.
    post(removeSelectedNotification, {{collectionviewSelectedUserInfoKey, QVariant::fromValue<QObject*>(addTile)}});
    post(removeSelectedNotification, {{collectionviewSelectedUserInfoKey, QVariant::fromValue<QObject*>(reportsTile)}});
    EXPECT_EQ(published(), (QStringList{"", photos}));
    EXPECT_EQ(controller->destinationCollection().numberOfLocations(), 2);
}

TEST_F(ViewControllerTest, FilesDroppedOnATileBecomeTheSourceInTheModeTheDragAllows)
{
    controller->show();
    const QString a = file("a");
    struct Case {
        std::uint64_t mask;
        std::int64_t operation;
    };
    // Copy alone gives 1 and move alone gives 16; when both are allowed, move (16) wins.
    const Case cases[] = {
        {hb::NSDragOperationCopy, 1},
        {hb::NSDragOperationMove, 16},
        {hb::NSDragOperationCopy | hb::NSDragOperationMove, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        hb::DraggingPasteboard pasteboard;
        pasteboard.writeFileURLs({hb::URL::fileURLWithPath(a)});
        hb::DraggingInfo drop(pasteboard, c.mask, {});
        // 99 lies past the last tile, and validation rewrites it to 0 with the operation "on".
        std::int64_t index = 99;
        auto operation = hb::CollectionViewDropOperation::before;
        EXPECT_EQ(controller->collectionViewValidateDrop(*controller->collectionView(), drop, index, operation),
                  static_cast<std::uint64_t>(c.operation));
        EXPECT_EQ(index, 0) << "past the last tile counts as the first";
        EXPECT_EQ(operation, hb::CollectionViewDropOperation::on);

        // The same drop as the grid passes it on, past its last tile.
        hb::DraggingInfo dropped(pasteboard, c.mask, QPointF(5, 2000));
        EXPECT_EQ(controller->collectionView()->draggingEntered(dropped), static_cast<std::uint64_t>(c.operation));
        EXPECT_TRUE(controller->collectionView()->performDragOperation(dropped));
        EXPECT_EQ(controller->dataSource(), DataSource::pasteBoard);
        EXPECT_EQ(controller->getURLS(), QList<hb::URL>{hb::URL::fileURLWithPath(a)});
        EXPECT_EQ(controller->collectionView()->currentDragOperation, c.operation);
        EXPECT_FALSE(controller->collectionView()->modifierMonitor) << "a drop never installs the Option monitor";
        EXPECT_EQ(firstTile(), QStringLiteral("Choose Folder"));
    }
}

}  // namespace
