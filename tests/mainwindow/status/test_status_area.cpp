/*
 * Tests the status area of the main ViewController: which pane is shown, the hot-key notices,
 * drops on the bottom bar, and the shake of the status line. The tab indices are 0 for selecting
 * files, 1 for choosing a folder once files are held, and 2 for installing the script. SetUp swaps
 * hot-key registration for a recording backend, answers every alert with its first button, and
 * bookmarks a granted work folder before clearing live grants. Only then does it build the
 * controller. Files reach the controller as a posted receivedDataNotification that carries their
 * URLs in its user info. TearDown destroys the controller before it restores the alert presenter
 * and the hot-key backend.
 */
#include "TestEnvironment.h"

#include "core/hotkey/DDHotKeyCenter.h"
#include "core/hotkey/HBHotKeyManage.h"
#include "core/store/HBConstants.h"
#include "core/store/HBURL.h"
#include "mainwindow/ViewController.h"
#include "mainwindow/controls/HBCustomViews.h"
#include "mainwindow/status/HBHotKeyNotification.h"
#include "mainwindow/status/HBInstallScriptFromTabController.h"
#include "mainwindow/status/HBStatusChooseFolderController.h"
#include "mainwindow/status/HBStatusForSelectFilesController.h"
#include "mainwindow/status/HBStatusTabViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/desktop/HotKey.h"
#include "platform/desktop/UserNotificationCenter.h"
#include "platform/files/AccessRegistry.h"
#include "platform/interface/Alert.h"
#include "platform/interface/LayerAnimation.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The main view controller with its status area, on a folder reachable through a stored bookmark.
class StatusAreaTest : public HarbrillTest {
protected:
    void SetUp() override
    {
        // The recording backend is installed before the controller exists, so registrations made
        // while it is built go to the backend. The raw pointer stays usable after ownership moves.
        auto recording = std::make_unique<hb::RecordingHotKeyBackend>();
        hotKeys = recording.get();
        hb::HotKeys::setBackend(std::move(recording));
        hb::Alert::setPresenter([](const hb::Alert&) { return hb::NSAlertFirstButtonReturn; });
        work = env.makeFolder(QStringLiteral("work"));
        env.grant(work);
        // Clearing the registry after bookmarking leaves the stored bookmark as the only way to
        // the folder.
        ASSERT_TRUE(HBURL::shared().bookmark(hb::URL::fileURLWithPath(work, true), false));
        hb::AccessRegistry::resetForTesting();
        controller = std::make_unique<ViewController>();
        controller->hotKeyNotification()->setCenter(&quietNotifications);  // a refused hot key is told to no desktop
        controller->show();
        ASSERT_TRUE(controller->statusTabController());
    }
    void TearDown() override
    {
        controller.reset();
        hb::Alert::setPresenter(nullptr);
        // Hot keys registered by the tests are dropped while the recording backend is still set.
        DDHotKeyCenter::sharedHotKeyCenter().unregisterAllHotKeys();
        hb::HotKeys::setBackend(nullptr);
    }
    qsizetype shownTab() const { return controller->statusTabController()->selectedTabViewItemIndex(); }
    template <class Pane>
    Pane& pane(qsizetype index) const
    {
        // Assumes the pane at that index is of type Pane, and dereferences the cast.
        return *qobject_cast<Pane*>(controller->statusTabController()->viewControllerAtIndex(index));
    }
    // Writes each file into work and posts their URLs as a single notification, as one hand-over.
    void receive(const QStringList& names) const
    {
        QVariantList urls;
        for (const QString& name : names)
            urls << QVariant::fromValue(hb::URL::fileURLWithPath(env.writeFile(QStringLiteral("work/") + name, "x")));
        hb::NotificationCenter::defaultCenter().post(receivedDataNotification, nullptr,
                                                     {{receivedDataUserInfoKey, urls}});
    }

    QString work;
    hb::RecordingHotKeyBackend* hotKeys = nullptr;
    hb::UserNotificationCenter quietNotifications{QDBusConnection(QString())};
    std::unique_ptr<ViewController> controller;
};

TEST_F(StatusAreaTest, TheShownPaneFollowsTheScriptAndTheHeldFiles)
{
    EXPECT_EQ(shownTab(), 2) << "the script is missing";

    pane<HBInstallScriptFromTabController>(2).installButton->click();
    EXPECT_EQ(shownTab(), 0) << "installed from the tab";

    receive({"a.txt", "b.txt"});
    EXPECT_EQ(shownTab(), 1);
    // Two files show as a count. A single file shows its name instead, as in the drop test.
    EXPECT_EQ(pane<HBStatusChooseFolderController>(1).fileCountLabel->text(), QStringLiteral("2 selected"));

    pane<HBStatusChooseFolderController>(1).cancelSelectionButton->click();
    EXPECT_EQ(shownTab(), 0) << "the selection was let go";
    EXPECT_FALSE(controller->isDataAvailable());
}

TEST_F(StatusAreaTest, ThePanesThatShowTheHotKeySayWhyItDoesNotWork)
{
    namespace Flag = hb::ModifierFlag;
    HBHotKeyManage& manager = HBHotKeyManage::sharedInstance();
    auto& selectFiles = pane<HBStatusForSelectFilesController>(0);
    auto& noScript = pane<HBInstallScriptFromTabController>(2);
    const auto notices = [&] { return std::pair(selectFiles.hotKeyNotice->text(), noScript.hotKeyNotice->text()); };
    EXPECT_TRUE(selectFiles.hotKeyNotice->isHidden());
    EXPECT_TRUE(noScript.hotKeyNotice->isHidden());

    DDHotKeyCenter::sharedHotKeyCenter().unregisterAllHotKeys();
    // The backend refuses this key code and modifier, and the same combination is stored as the
    // hot key, so registering it fails.
    hotKeys->refuse(18, Flag::Command);
    hb::UserDefaults::standard().setObject(hotKeyDefaultsKey,
                                           QVariantMap{{"KeyCode", 18}, {"ModifierFlags", qlonglong(Flag::Command)}});
    manager.registerHotKey();
    const QString taken = QStringLiteral("SUPER+1 is taken by another program: click it to record another hot key.");
    // Both panes show the same notice, word for word.
    EXPECT_EQ(notices(), std::pair(taken, taken));
    EXPECT_FALSE(noScript.hotKeyNotice->isHidden());

    DDHotKeyCenter::sharedHotKeyCenter().unregisterAllHotKeys();
    // When the backend reports global hot keys unavailable, the notice and the sub text both point
    // to the tray instead.
    hotKeys->setUnavailable(true);
    manager.registerHotKey();
    const QString unavailable = QStringLiteral("No global hot key in this session: open Harbrill from its tray icon.");
    EXPECT_EQ(notices(), std::pair(unavailable, unavailable));
    EXPECT_EQ(selectFiles.subText->text(), QStringLiteral("then click the tray icon, or pick recent files"));

    hotKeys->setUnavailable(false);
    // An empty result means the registration succeeded, and success hides both notices and
    // restores the sub text.
    EXPECT_FALSE(manager.registerHotKeyWithKeyCode(19, Flag::Command).has_value());
    EXPECT_TRUE(selectFiles.hotKeyNotice->isHidden());
    EXPECT_TRUE(noScript.hotKeyNotice->isHidden());
    EXPECT_EQ(selectFiles.subText->text(), QStringLiteral("then press the hot key, or pick recent files"));
}

// Stock GNOME, bare window managers and weston show no tray: the panes say how to open the window there.
TEST_F(StatusAreaTest, WithoutATrayThePanesSayHowToOpenTheWindow)
{
    namespace Flag = hb::ModifierFlag;
    HBHotKeyManage& manager = HBHotKeyManage::sharedInstance();
    auto& selectFiles = pane<HBStatusForSelectFilesController>(0);
    // The manager is a shared instance kept across tests, so the tray and availability settings
    // are restored at the end.
    manager.setTrayShown(false);
    struct Case {
        bool unavailable;
        QString notice;
        QString subText;
    } const cases[] = {
        {false, QStringLiteral("This session has no tray: press SUPER+1 to open Harbrill."),
         QStringLiteral("then press the hot key, or pick recent files")},
        {true,
         QStringLiteral("This session has no global hot key and no tray: start Harbrill again (from the applications "
                        "menu) to open it."),
         QStringLiteral("then start Harbrill again, or pick recent files")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unavailable ? "no hot key" : "hot key in force");
        DDHotKeyCenter::sharedHotKeyCenter().unregisterAllHotKeys();
        hotKeys->setUnavailable(c.unavailable);
        // The stored hot key is rewritten for each case before registering again.
        hb::UserDefaults::standard().setObject(
            hotKeyDefaultsKey, QVariantMap{{"KeyCode", 18}, {"ModifierFlags", qlonglong(Flag::Command)}});
        manager.registerHotKey();
        EXPECT_EQ(selectFiles.hotKeyNotice->text(), c.notice);
        EXPECT_FALSE(selectFiles.hotKeyNotice->isHidden());
        EXPECT_EQ(selectFiles.subText->text(), c.subText);
    }
    hotKeys->setUnavailable(false);
    manager.setTrayShown(true);
}

// A hand-over that comes while the button is down (a pointer held, or the accessibility press, which
// releases 100 ms later) is not what the person meant to let go.
TEST_F(StatusAreaTest, CancelSelectionLetsGoOnlyOfTheFilesItWasPressedOn)
{
    receive({"a.txt", "b.txt"});
    auto& shown = pane<HBStatusChooseFolderController>(1);
    shown.cancelSelectionButton->animateClick();
    // These files arrive while the button is still down, so the release that follows must not let
    // them go.
    receive({"c.txt"});
    ASSERT_TRUE(waitUntil([&] { return !shown.cancelSelectionButton->isDown(); }));
    // Extra time after the release, for any late cancel to take effect.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(shownTab(), 1);
    EXPECT_TRUE(controller->isDataAvailable());
    // The new hand-over replaced the old one: only c.txt is held.
    EXPECT_EQ(shown.fileCountLabel->text(), QStringLiteral("c.txt"));

    // A press and release with no hand-over in between does let go of the files.
    shown.cancelSelectionButton->animateClick();
    ASSERT_TRUE(waitUntil([&] { return !shown.cancelSelectionButton->isDown(); }));
    EXPECT_NE(shownTab(), 1) << "pressed and released on the same files";
    EXPECT_FALSE(controller->isDataAvailable());
}

TEST_F(StatusAreaTest, FilesDroppedOnTheBarBecomeTheHeldFiles)
{
    auto* bar = controller->findChild<HBBottomBarView*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isAncestorOf(controller->statusTabController()));
    hb::DraggingPasteboard pasteboard;
    pasteboard.writeFileURLs({hb::URL::fileURLWithPath(env.writeFile(QStringLiteral("work/dropped.txt"), "x"))});
    // A file dropped with a move operation is accepted, and it becomes the held file.
    EXPECT_TRUE(bar->performDragOperation(hb::DraggingInfo(pasteboard, hb::NSDragOperationMove, {})));
    EXPECT_EQ(shownTab(), 1);
    EXPECT_EQ(pane<HBStatusChooseFolderController>(1).fileCountLabel->text(), QStringLiteral("dropped.txt"));
}

TEST_F(StatusAreaTest, ATileClickedWithNothingHeldShakesTheStatusLine)
{
    QWidget* line = pane<HBInstallScriptFromTabController>(2).statusLine;
    // An empty destination with NoneAction, posted while nothing is held, must add a position.x
    // animation to the status line.
    hb::NotificationCenter::defaultCenter().post(
        destinationSelectedNotification, nullptr,
        {{destinationUserInfoKey, QString()}, {actionUserInfoKey, QStringLiteral("NoneAction")}});
    EXPECT_NE(hb::LayerAnimation::animationForKey(line, QStringLiteral("position.x")), nullptr);
}

}  // namespace
