/*
 * Tests drive single tiles of the grid by mouse, keyboard, accessibility actions and hover. They
 * check which notifications a tile posts, when a press becomes a drag, when the context menu or a
 * folder panel opens, and when the folder is opened. The fixture records posted notifications,
 * panel titles and opened URLs, and each case clears them first. The grid's currentDragOperation
 * (16 move, 1 copy, 0 none) and whether a source is available decide the action a click posts.
 * Several effects happen only after the current event is handled, so those tests process events or
 * wait with a timeout.
 */
#include "GridFixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

namespace {

// Indexes of fixture tiles. 0 is the "Add Folder" tile, 1 is the Music folder, and 2 is a folder
// without access whose panel is titled "Add Reports".
constexpr std::int64_t pseudoTile = 0;
constexpr std::int64_t musicTile = 1;
constexpr std::int64_t lockedTile = 2;

// Press rules: a held press becomes a drag only at the fifth dragged event; the right button (never
// Control) opens the menu; a double click without a source opens the folder.
TEST_F(GridTest, PressesBecomeClicksDragsMenusOrOpeningAsTheGestureSays)
{
    enum class Gesture { click, dragged4ThenRelease, dragged5, controlClick, rightClick, doubleClick };
    struct Case {
        const char* name;
        std::int64_t tile;
        bool source;
        Gesture gesture;
        // posted lists the expected notification names in order. drags counts drags the tile
        // started. menu says whether the context menu is visible afterwards, and opens whether the
        // folder was opened.
        QStringList posted;
        int drags;
        bool menu;
        bool opens;
    };
    const QStringList selected{destinationSelectedNotification};
    // Four dragged events then a release post one selection and start no drag. The fifth dragged
    // event starts a drag, and because there is no release, nothing is posted.
    const Case cases[] = {
        {"click", musicTile, false, Gesture::click, selected, 0, false, false},
        {"four dragged events stay a click", musicTile, true, Gesture::dragged4ThenRelease, selected, 0, false, false},
        {"the fifth dragged event drags", musicTile, true, Gesture::dragged5, {}, 1, false, false},
        {"Control-click on a usable folder is a click", musicTile, true, Gesture::controlClick, selected, 0, false,
         false},
        {"right click on a usable folder", musicTile, false, Gesture::rightClick, {}, 0, true, false},
        {"Control-click on the pseudo tile asks for a folder",
         pseudoTile,
         true,
         Gesture::controlClick,
         {},
         0,
         false,
         false},
        {"right click on a folder without access", lockedTile, false, Gesture::rightClick, {}, 0, false, false},
        {"double click without a source", musicTile, false, Gesture::doubleClick, selected + selected, 0, false, true},
        {"double click with a source", musicTile, true, Gesture::doubleClick, selected + selected, 0, false, false},
    };
    int drags = 0;
    // Replaces the drag performer so that started drags are counted instead of carried out. The
    // default outcome is returned.
    hb::CollectionView::setDragPerformer([&](hb::CollectionView&, const hb::DraggingPasteboard&, std::uint64_t) {
        ++drags;
        return hb::CollectionView::DragOutcome{};
    });
    // The delegate writes the reorder type to the pasteboard and allows the write, so a tile is
    // allowed to start a drag.
    struct AllowingDelegate : hb::CollectionViewDelegate {
        bool collectionViewWriteItemsAtIndexesToPasteboard(hb::CollectionView&, const hb::IndexSet&,
                                                           hb::DraggingPasteboard& pasteboard) override
        {
            pasteboard.declareTypes({reorderPasteboardType});
            return true;
        }
    } delegate;
    grid->setDelegate(&delegate);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the recorders for each case keeps one case's notifications, opened URLs and
        // drag count out of the next.
        posted.clear();
        opened.clear();
        drags = 0;
        setSourceAvailable(c.source);
        HBCollectionViewItem& target = tile(c.tile);
        switch (c.gesture) {
        case Gesture::click:
            press(target);
            release(target);
            break;
        case Gesture::dragged4ThenRelease:
            press(target);
            for (int step = 1; step <= 4; ++step)
                drag(target, step);
            release(target);
            break;
        case Gesture::dragged5:
            press(target);
            for (int step = 1; step <= 5; ++step)
                drag(target, step);
            break;
        case Gesture::controlClick:
            press(target, Qt::ControlModifier);
            release(target);
            break;
        case Gesture::rightClick:
            press(target, Qt::NoModifier, Qt::RightButton);
            break;
        case Gesture::doubleClick:
            doubleClick(target);
            break;
        }
        EXPECT_EQ(postedNames(), c.posted);
        EXPECT_EQ(drags, c.drags);
        EXPECT_EQ(target.contextualMenu->isVisible(), c.menu);
        // The menu is hidden so that the next case starts with it closed.
        target.contextualMenu->hide();
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(hb::URL::fromQUrl(opened.first()).path(), music);
        }
    }
}

TEST_F(GridTest, AClickPostsTheModeOfTheGridOrAsksForAccessOrAddsFolders)
{
    const QString chosen = env.makeFolder("home/Chosen");
    struct Case {
        const char* name;
        std::int64_t tile;
        bool source;
        std::int64_t mode;
        QStringList posted;
        // The action expected in the destinationSelected notification's user info. It is left
        // empty when that notification is not expected.
        QString action;  // of "destinationSelected"
        QStringList panels;
    };
    const Case cases[] = {
        {"no source: nothing to shift", musicTile, false, 16, {destinationSelectedNotification}, noneActionValue, {}},
        {"copy mode", musicTile, true, 1, {destinationSelectedNotification}, copyActionValue, {}},
        {"move mode", musicTile, true, 16, {destinationSelectedNotification}, moveActionValue, {}},
        {"no mode yet counts as move", musicTile, true, 0, {destinationSelectedNotification}, moveActionValue, {}},
        {"\"TRUE\" is no access: the permission panel, cancelled", lockedTile, true, 16, {}, {}, {"Add Reports"}},
        {"Add Folder", pseudoTile, false, 16, {addToGridNotification}, {}, {"Add To Grid"}},
        {"Choose Folder",
         pseudoTile,
         true,
         1,
         {destinationSelectedNotification, addToGridNotification},
         copyActionValue,
         {"Copy To..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        panelTitles.clear();
        // No answer stands for a cancelled panel and is used for the folder without access. Every
        // other tile gets the chosen folder.
        panelAnswer = c.tile == lockedTile ? std::nullopt
                                           : std::optional<QList<hb::URL>>({hb::URL::fileURLWithPath(chosen, true)});
        setSourceAvailable(c.source);
        grid->currentDragOperation = c.mode;
        HBCollectionViewItem& target = tile(c.tile);
        press(target);
        release(target);
        EXPECT_EQ(postedNames(), c.posted);
        EXPECT_EQ(panelTitles, c.panels);
        // A destinationSelected notification must name the clicked tile and target the chosen
        // folder for the pseudo tile, or Music otherwise. Any other notification is the
        // add-to-grid one, carrying exactly the chosen folder. For example, "Choose Folder" with a
        // source in copy mode posts a copy to Chosen, then adds Chosen, under a panel titled "Copy
        // To...".
        for (const hb::Notification& notification : posted) {
            if (notification.name == destinationSelectedNotification) {
                EXPECT_EQ(notification.object, &target);
                EXPECT_EQ(notification.userInfo.value(actionUserInfoKey), c.action);
                EXPECT_EQ(notification.userInfo.value(sourceUserInfoKey), finderSourceValue);
                EXPECT_EQ(notification.userInfo.value(destinationUserInfoKey), c.tile == pseudoTile ? chosen : music);
            } else {
                const QVariantList added = notification.userInfo.value(locationAddedUserInfoKey).toList();
                ASSERT_EQ(added.size(), 1);
                EXPECT_EQ(added.first().value<hb::URL>().path(), chosen);
            }
        }
    }
}

// The copy modifier is read from the press itself (it may have been pressed while another window had
// the focus, so the grid's monitor never saw it) as well as from the grid's mode.
TEST_F(GridTest, AClickCopiesWithCtrlOrAltAtThePressOrInTheGridsCopyMode)
{
    struct Case {
        const char* name;
        std::int64_t mode;
        Qt::KeyboardModifiers modifiers;
        QString action;
    };
    // Ctrl or Alt at the press turns a move into a copy even in mode 0. Shift leaves it a move,
    // and copy mode copies with no modifier held.
    const Case cases[] = {
        {"plain click in move mode", 16, Qt::NoModifier, moveActionValue},
        {"Ctrl held at the press", 16, Qt::ControlModifier, copyActionValue},
        {"Alt held at the press", 16, Qt::AltModifier, copyActionValue},
        {"Shift is no copy modifier", 16, Qt::ShiftModifier, moveActionValue},
        {"copy mode without a modifier", 1, Qt::NoModifier, copyActionValue},
        {"no mode yet, Ctrl held", 0, Qt::ControlModifier, copyActionValue},
    };
    setSourceAvailable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        grid->currentDragOperation = c.mode;
        press(tile(musicTile), c.modifiers);
        release(tile(musicTile));
        ASSERT_EQ(postedNames(), QStringList{destinationSelectedNotification});
        EXPECT_EQ(posted.first().userInfo.value(actionUserInfoKey), c.action);
    }
}

// A window manager that keeps Alt+press for moving windows may still hand the release to the program:
// without its press that release is no click, and nothing is shifted.
TEST_F(GridTest, AReleaseWhosePressTheTileNeverSawShiftsNothing)
{
    setSourceAvailable(true);
    grid->currentDragOperation = 16;
    // The first release has no press before it and posts nothing. The trailing second release is
    // also ignored, so one press yields one click.
    release(tile(musicTile));
    EXPECT_TRUE(posted.isEmpty());
    press(tile(musicTile));
    release(tile(musicTile));
    release(tile(musicTile));
    EXPECT_EQ(postedNames(), QStringList{destinationSelectedNotification}) << "one press, one click";
}

TEST_F(GridTest, TheKeyboardFocusesTilesClicksThemAndOpensTheirMenu)
{
    setSourceAvailable(true);
    grid->currentDragOperation = 16;
    window->activateWindow();
    ASSERT_TRUE(grid->makeFirstResponder());
    // Tab moves the focus from the grid to tile 0, then on to tile 1. The arrow keys then show
    // that tile focus still counts as the grid being first responder.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(tile(pseudoTile).hasFocus()) << "Tab goes from the grid to its first tile";
    QTest::keyClick(&tile(pseudoTile), Qt::Key_Tab);
    EXPECT_TRUE(tile(musicTile).hasFocus()) << "and on from tile to tile";
    ASSERT_TRUE(grid->makeFirstResponder());
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_TRUE(tile(pseudoTile).hasFocus()) << "from the grid the first tile takes the focus";
    EXPECT_TRUE(tile(pseudoTile).backgroundBox->showsFocusRing());
    QTest::keyClick(&tile(pseudoTile), Qt::Key_Right);
    HBCollectionViewItem& musicItem = tile(musicTile);
    ASSERT_TRUE(musicItem.hasFocus());
    EXPECT_FALSE(tile(pseudoTile).backgroundBox->showsFocusRing());
    EXPECT_TRUE(grid->isFirstResponder()) << "a tile's focus is the grid's";
    // Up from tile 1 has no row above it, so the focus stays.
    QTest::keyClick(&musicItem, Qt::Key_Up);
    EXPECT_TRUE(musicItem.hasFocus()) << "at the top edge the focus stays";
    QTest::keyClick(&musicItem, Qt::Key_Down);  // three columns: index 1 + 3 is past the last tile
    EXPECT_TRUE(musicItem.hasFocus());

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString action;
    } clicks[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, moveActionValue},
        {"Space", Qt::Key_Space, Qt::NoModifier, moveActionValue},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, copyActionValue},
        {"keypad Enter with Alt", Qt::Key_Enter, Qt::AltModifier, copyActionValue},
    };
    // Enter and Space click the focused tile as a move in mode 16. Ctrl or Alt make the click a
    // copy, and the destination is the tile's own path.
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        posted.clear();
        QTest::keyClick(&musicItem, c.key, c.modifiers);
        ASSERT_EQ(postedNames(), QStringList{destinationSelectedNotification});
        EXPECT_EQ(posted.first().userInfo.value(actionUserInfoKey), c.action);
        EXPECT_EQ(posted.first().userInfo.value(destinationUserInfoKey), musicItem.locationEntry().value("Path"));
    }
    posted.clear();
    // The last argument marks the press as an auto-repeat, which must post nothing.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, {}, true);
    QCoreApplication::sendEvent(&musicItem, &repeated);
    EXPECT_TRUE(posted.isEmpty()) << "a held key is one click";

    // Both the Menu key and Shift+F10 open the menu of a usable folder.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QTest::keyClick(&musicItem, key, modifiers);
        EXPECT_TRUE(musicItem.contextualMenu->isVisible()) << QKeySequence(key | modifiers).toString().toStdString();
        musicItem.contextualMenu->hide();
    }
    // The folder without access opens no menu from the Menu key.
    QTest::keyClick(&tile(lockedTile), Qt::Key_Menu);
    EXPECT_FALSE(tile(lockedTile).contextualMenu->isVisible()) << "a folder without access has no menu";
}

TEST_F(GridTest, ScreenReadersPressATileAndOpenItsMenu)
{
    struct Case {
        std::int64_t tile;
        QAccessible::Role role;
        QStringList actions;
    };
    const QString press = QAccessibleActionInterface::pressAction();
    const QString menu = QAccessibleActionInterface::showMenuAction();
    // Every tile is a button with a press action. Only the usable folder also offers the show-menu
    // action.
    const Case cases[] = {
        {pseudoTile, QAccessible::Button, {press}},
        {musicTile, QAccessible::Button, {press, menu}},
        {lockedTile, QAccessible::Button, {press}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&tile(c.tile));
        ASSERT_TRUE(accessible && accessible->actionInterface());
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), tile(c.tile).locationEntry().value("Name"));
        for (const QString& action : c.actions)
            EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(action)) << action.toStdString();
        EXPECT_EQ(accessible->actionInterface()->actionNames().contains(menu), c.actions.contains(menu));
    }

    setSourceAvailable(true);
    grid->currentDragOperation = 16;
    QAccessibleInterface* musicAccessible = QAccessible::queryAccessibleInterface(&tile(musicTile));
    musicAccessible->actionInterface()->doAction(press);
    // The accessibility press is deferred, so nothing is posted until the event loop runs. The
    // test then waits up to a second for the move selection.
    EXPECT_TRUE(posted.isEmpty()) << "the press runs after the screen reader's call is answered";
    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }, 1000));
    EXPECT_EQ(postedNames(), QStringList{destinationSelectedNotification});
    EXPECT_EQ(posted.first().userInfo.value(actionUserInfoKey), moveActionValue);
    // The child count is recorded before the menu opens, so the open menu is expected as the child
    // at that index.
    const int closedChildren = musicAccessible->childCount();
    musicAccessible->actionInterface()->doAction(menu);
    EXPECT_TRUE(waitUntil([&] { return tile(musicTile).contextualMenu->isVisible(); }, 1000));

    // The open menu is the tile's last child, with its items, one of which is pressed.
    ASSERT_EQ(musicAccessible->childCount(), closedChildren + 1);
    QAccessibleInterface* open = musicAccessible->child(closedChildren);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->role(), QAccessible::PopupMenu);
    EXPECT_EQ(musicAccessible->indexOfChild(open), closedChildren);
    QAccessibleInterface* remove = nullptr;
    QStringList items;
    // Only menu items are collected, skipping other children such as separators. The item named
    // for removal is kept to be pressed.
    for (int i = 0; i < open->childCount(); ++i) {
        QAccessibleInterface* item = open->child(i);
        if (item->role() != QAccessible::MenuItem)
            continue;
        items << item->text(QAccessible::Name);
        if (item->text(QAccessible::Name) == QStringLiteral("Remove from Harbrill"))
            remove = item;
    }
    EXPECT_EQ(items, (QStringList{"Show in File Manager", "Choose or Create Subfolder...", "Remove from Harbrill"}));
    ASSERT_TRUE(remove && remove->actionInterface());
    posted.clear();
    // Pressing the removal item closes the menu at once, returning the tile's child count to its
    // earlier value. The removal notification follows after the current event.
    remove->actionInterface()->doAction(press);
    EXPECT_FALSE(tile(musicTile).contextualMenu->isVisible()) << "a pressed item closes the menu";
    EXPECT_EQ(musicAccessible->childCount(), closedChildren);
    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }, 1000));
    EXPECT_EQ(postedNames(), QStringList{removeSelectedNotification});
}

TEST_F(GridTest, OnlyAChosenShiftFlashesTheTile)
{
    // The fill colour a tile settles to after a chosen shift flashes it.
    const QColor settled = QColor::fromRgbF(86 / 255.0f, 69 / 255.0f, 0.0f, 0.06f);
    HBCollectionViewItem& target = tile(musicTile);
    // Without a source, a click posts a selection but shifts nothing, so after 600 ms the fill is
    // still fully transparent.
    setSourceAvailable(false);
    press(target);
    release(target);
    QTest::qWait(600);
    EXPECT_EQ(target.backgroundBox->fillColor().alpha(), 0);

    // With a source, the click is a shift, and the fill must reach the settled colour within two
    // seconds.
    setSourceAvailable(true);
    press(target);
    release(target);
    EXPECT_TRUE(waitUntil([&] { return target.backgroundBox->fillColor().rgba() == settled.rgba(); }, 2000));
}

TEST_F(GridTest, GrantedAccessIsPostedWithTheChosenFolderAndThePanelNamesTheFolderOnce)
{
    panelAnswer = QList<hb::URL>{hb::URL::fileURLWithPath(reports, true)};
    HBCollectionViewItem& target = tile(lockedTile);
    // The panel title uses the tile's name as it stands. The granted notification carries the tile
    // as its object and the chosen folder as its URL.
    target.getPermission();
    EXPECT_EQ(panelTitles, QStringList{"Add Reports"});  // not "Add Add Reports"
    ASSERT_EQ(postedNames(), QStringList{permissionGrantedNotification});
    EXPECT_EQ(posted.first().object, &target);
    EXPECT_EQ(posted.first().userInfo.value(urlUserInfoKey).value<hb::URL>().path(), reports);
}

TEST_F(GridTest, HoverButtonsShowOnlyOverAUsableFolderWhileASourceIsHeld)
{
    struct Case {
        const char* name;
        std::int64_t tile;
        bool source;
        bool createFolderMode;
        bool shown;
    };
    // The buttons appear only over a tile with usable access while a source is held. The pseudo
    // tile and the folder without access never show them.
    const Case cases[] = {
        {"usable folder with a source", musicTile, true, false, true},
        {"no source", musicTile, false, false, false},
        {"pseudo tile", pseudoTile, true, false, false},
        {"folder without access", lockedTile, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSourceAvailable(c.source);
        HBCollectionViewItem& target = tile(c.tile);
        target.mouseEntered();
        // The buttons are shown only after the current event is handled, so they are still hidden
        // right after mouseEntered. They are checked again after a 300 ms wait.
        EXPECT_FALSE(target.newFolderButton->isVisible()) << "shown only after the current event";
        QTest::qWait(300);
        EXPECT_EQ(target.newFolderButton->isVisible(), c.shown);
        EXPECT_EQ(target.newFolderPanel->isVisible(), c.shown);
        target.mouseExited();
        EXPECT_TRUE(waitUntil([&] { return !target.newFolderButton->isVisible(); }, 1000));
    }

    // While its folder is being created the buttons stay as they are.
    setSourceAvailable(true);
    HBCollectionViewItem& target = tile(musicTile);
    target.mouseEntered();
    ASSERT_TRUE(waitUntil([&] { return target.newFolderButton->isVisible(); }, 1000));
    // In create-folder mode, leaving the tile keeps the buttons visible. Cancelling clears the
    // mode, and the buttons then hide.
    target.inCreateFolderMode = true;
    target.mouseExited();
    QTest::qWait(300);
    EXPECT_TRUE(target.newFolderButton->isVisible());
    target.newFolderCancelled();
    EXPECT_FALSE(target.inCreateFolderMode);
    EXPECT_TRUE(waitUntil([&] { return !target.newFolderButton->isVisible(); }, 1000));
}

TEST_F(GridTest, RemovalIsAskedForAfterTheCurrentEventWithTheTile)
{
    HBCollectionViewItem& target = tile(musicTile);
    // Removal is posted only once events are processed. It carries no object, and the tile is
    // passed in the user info instead.
    target.removeFolder();
    EXPECT_TRUE(posted.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(postedNames(), QStringList{removeSelectedNotification});
    EXPECT_EQ(posted.first().object, nullptr);
    EXPECT_EQ(posted.first().userInfo.value(collectionviewSelectedUserInfoKey).value<QObject*>(), &target);
}

TEST_F(GridTest, HidingAllLeavesAGapAndTilesNameThemselvesAfterTheirEntry)
{
    HBCollectionViewItem& target = tile(musicTile);
    // hideAll hides the image, the name and the background box, and unHideAll brings the image
    // back.
    target.hideAll();
    EXPECT_FALSE(target.pathImageView->isVisible());
    EXPECT_FALSE(target.pathName->isVisible());
    EXPECT_FALSE(target.backgroundBox->isVisible());
    target.unHideAll();
    EXPECT_TRUE(target.pathImageView->isVisible());

    QStringList names;
    // Each tile's accessible name comes from its entry. For the locked folder that name is the
    // panel-style "Add Reports".
    for (std::int64_t index = 0; index < grid->numberOfItems(); ++index)
        names << tile(index).accessibleName();
    EXPECT_EQ(names, (QStringList{"Add Folder", "Music", "Add Reports", "USB"}));
    EXPECT_FALSE(tile(musicTile).pathImageView->pixmap().isNull());
    EXPECT_EQ(tile(musicTile).newFolderButton->accessibleName(), "New Folder");
    EXPECT_EQ(tile(musicTile).newFolderPanel->accessibleName(), "Choose Folder...");
}

}  // namespace
