/*
 * Tests drive the destination grid through the GridTest fixture, covering how modifier events
 * switch its mode between move (16) and copy (1), when the modifier monitor is installed and
 * removed, how the cursor stack and cursor rectangles follow the mode, autoscroll, drop
 * highlighting, the copy look for another volume, and how the grid follows the store. The tests
 * set and read the grid's own fields (optionPressed, currentDragOperation, modifierMonitor,
 * oldCursorState, timer) directly. Table-driven tests therefore reset those fields at the start of
 * each case so that one case cannot leak into the next.
 */
#include "GridFixture.h"

#include "platform/interface/EventMonitor.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a flagsChanged event that carries only the given modifier bits, with the other fields
// zero or empty, so the steps of a case differ only in their flags.
hb::Event flags(std::uint64_t modifierFlags)
{
    return hb::Event{hb::EventType::flagsChanged, modifierFlags, 0, {}};
}

TEST_F(GridTest, ACopyModifierSwitchesToCopyAndBackOnlyWhenOneWasSeenDown)
{
    setSourceAvailable(true);
    // One event in a sequence: the flags delivered, then the optionPressed and
    // currentDragOperation expected right after modifierPressed handles it.
    struct Step {
        std::uint64_t flags;
        bool optionPressed;
        std::int64_t mode;
    };
    // Copy mode (1) holds only while Ctrl is down and its press was seen. Any other combination
    // leaves or returns to move mode (16). For example, in "Ctrl released while Alt stays down",
    // Ctrl gives 1, adding Alt keeps 1, and flags with only Alt left go back to 16 with
    // optionPressed false.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        // Most window managers keep Alt+click: Alt held promises no copy.
        {"Alt down and up", {{hb::NSEventModifierFlagOption, false, 16}, {0, false, 16}}},
        {"Ctrl up never seen down", {{0, false, 16}}},
        {"Shift alone", {{hb::NSEventModifierFlagShift, false, 16}}},
        {"Shift added while Ctrl is held",
         {{hb::NSEventModifierFlagControl, true, 1},
          {hb::NSEventModifierFlagControl | hb::NSEventModifierFlagShift, true, 1},
          {hb::NSEventModifierFlagShift, false, 16}}},
        {"Ctrl down and up", {{hb::NSEventModifierFlagControl, true, 1}, {0, false, 16}}},
        {"Ctrl released while Alt stays down",
         {{hb::NSEventModifierFlagControl, true, 1},
          {hb::NSEventModifierFlagControl | hb::NSEventModifierFlagOption, true, 1},
          {hb::NSEventModifierFlagOption, false, 16}}},
        {"Super is no copy modifier", {{hb::NSEventModifierFlagCommand, false, 16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from move mode with no copy modifier seen, because the grid keeps both
        // across calls.
        grid->changeCursor(16);
        grid->optionPressed = false;
        for (const Step& step : c.steps) {
            grid->modifierPressed(flags(step.flags));
            EXPECT_EQ(grid->optionPressed, step.optionPressed);
            EXPECT_EQ(grid->currentDragOperation, step.mode);
        }
    }
}

TEST_F(GridTest, TheMonitorIsInstalledOnceAndOnlyForTheFirstResponder)
{
    setSourceAvailable(true);
    grid->changeCursor(16);
    window->setFocus();
    // The window has the focus, but the grid is not yet first responder, so addMonitor must leave
    // modifierMonitor empty.
    grid->addMonitor();
    EXPECT_FALSE(grid->modifierMonitor);

    ASSERT_TRUE(grid->makeFirstResponder());
    grid->addMonitor();
    ASSERT_TRUE(grid->modifierMonitor);
    // The token is kept so that the next addMonitor can be shown to leave the installed monitor in
    // place rather than add a second one.
    const hb::EventMonitor::Token token = *grid->modifierMonitor;
    grid->addMonitor();
    EXPECT_EQ(grid->modifierMonitor, token);

    // Real key events reach the grid through the monitor and go on to their target.
    QTest::keyPress(window.get(), Qt::Key_Control);
    // A real Ctrl press sent to the window reaches the grid only through the installed monitor,
    // which switches it to copy.
    EXPECT_EQ(grid->currentDragOperation, 1);
    // dispatch returns the event instead of swallowing it, so the key still reaches its target.
    // Flags of 0 bring the grid back to move.
    EXPECT_EQ(hb::EventMonitor::dispatch(flags(0))->type, hb::EventType::flagsChanged);
    EXPECT_EQ(grid->currentDragOperation, 16);

    // After removal, optionPressed is cleared but currentDragOperation keeps the copy mode set
    // just before. The later key release no longer reaches the grid, so the mode stays 1.
    grid->modifierPressed(flags(hb::NSEventModifierFlagControl));
    grid->removeMonitor();
    EXPECT_FALSE(grid->modifierMonitor);
    EXPECT_FALSE(hb::EventMonitor::isInstalled(token));
    EXPECT_FALSE(grid->optionPressed);
    EXPECT_EQ(grid->currentDragOperation, 1) << "the mode stays until it is changed";
    QTest::keyRelease(window.get(), Qt::Key_Control);
    EXPECT_EQ(grid->currentDragOperation, 1);
}

TEST_F(GridTest, TheCursorFollowsTheModeOnlyWhileASourceIsHeld)
{
    // pushed is the expected top of the cursor stack, and rect is the cursor expected in the
    // grid's cursor rectangles. Either is empty when nothing should be set.
    struct Case {
        const char* name;
        bool source;
        bool mouseInView;
        std::int64_t operation;
        std::optional<Qt::CursorShape> pushed;
        std::optional<Qt::CursorShape> rect;
    };
    const Case cases[] = {
        {"move", true, true, 16, Qt::PointingHandCursor, Qt::PointingHandCursor},
        {"copy", true, true, 1, Qt::DragCopyCursor, Qt::DragCopyCursor},
        {"move with the pointer elsewhere", true, false, 16, std::nullopt, Qt::PointingHandCursor},
        {"none", true, true, 0, std::nullopt, std::nullopt},
        {"no source", false, true, 16, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSourceAvailable(c.source);
        // Clearing oldCursorState makes changeCursor treat every case as a change, and resetting
        // the rectangles removes the previous case's cursor.
        grid->oldCursorState.reset();
        grid->resetCursorRects();  // starts without rectangles
        grid->isMouseInView = c.mouseInView;
        grid->changeCursor(c.operation);
        EXPECT_EQ(grid->currentDragOperation, c.operation);
        EXPECT_EQ(grid->oldCursorState, c.operation);
        // With the pointer outside the view, nothing is pushed but the rectangle still gets the
        // move cursor. With mode 0, or with no source, neither is set.
        EXPECT_EQ(hb::CursorStack::current(), c.pushed);
        EXPECT_LE(hb::CursorStack::depth(), 1) << "each change pops what the last one pushed";
        EXPECT_EQ(hb::CursorRects::cursorOf(*grid), c.rect);
    }

    // Copy and back to move leaves one cursor, the move one; a reset leaves none to rebuild.
    setSourceAvailable(true);
    grid->isMouseInView = true;
    // Going from copy back to move pops the copy cursor before pushing the move one, so the depth
    // stays 1.
    grid->changeCursor(1);
    grid->changeCursor(16);
    EXPECT_EQ(hb::CursorStack::depth(), 1);
    EXPECT_EQ(hb::CursorRects::cursorOf(*grid), Qt::PointingHandCursor);
    // Clearing the state and popping by hand before the reset leaves both the stack and the
    // rectangles empty.
    grid->oldCursorState.reset();
    hb::CursorStack::pop();
    grid->resetCursorRects();
    EXPECT_FALSE(hb::CursorRects::cursorOf(*grid));
    EXPECT_EQ(hb::CursorStack::depth(), 0);
}

TEST_F(GridTest, AutoscrollRunsWhileADragIsOutsideTheGrid)
{
    EXPECT_FALSE(grid->mouseDownCanMoveWindow());
    hb::DraggingInfo info;
    // A drag that leaves the grid starts the repeating autoscroll timer.
    grid->draggingExited(&info);
    ASSERT_TRUE(grid->timer);
    EXPECT_TRUE(grid->timer->isValid());
    hb::RepeatingTimer* running = grid->timer.get();
    // startTimer with a timer already running keeps the same object instead of replacing it.
    grid->startTimer();
    EXPECT_EQ(grid->timer.get(), running) << "one timer at a time";
    // Re-entering stops and drops the timer. Ending a drag after an exit leaves no timer either.
    grid->draggingEntered(info);
    EXPECT_FALSE(grid->timer);
    grid->draggingExited(&info);
    grid->draggingEnded(&info);
    EXPECT_FALSE(grid->timer);
}

// A move into a folder on another volume is carried out as a copy: the tile pointed at shows the copy
// look and the grid says so, while the click itself still asks for the mode in force.
TEST_F(GridTest, ATileOnAnotherVolumeThanTheHeldFilesShowsTheCopyLook)
{
    // A temporary folder under /dev/shm is used as a candidate second volume. The test is skipped
    // when the folder cannot be made or it sits on the same volume as the held file.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/harbrill-grid-XXXXXX"));
    const QString held = env.writeFile("home/Reports/notes.txt", "notes");
    env.grant(env.root());
    if (!elsewhere.isValid()
        || HBHeldVolumes::volumeOf(hb::URL::fileURLWithPath(elsewhere.path(), true))
               == HBHeldVolumes::volumeOf(hb::URL::fileURLWithPath(held)))
        HB_SKIP_WITHOUT_ROOT_SETUP("no second volume at /dev/shm");
    env.grant(elsewhere.path());
    // Appending the folder to the store's drop locations makes it the fifth tile, at index 4.
    HBLocationList list = store->dropLocations();
    list << HBLocationEntries::folderEntry(elsewhere.path());
    store->setDropLocations(list);
    HBCollectionViewItem& other = tile(4);
    HBCollectionViewItem& musicItem = tile(1);
    ASSERT_EQ(other.locationEntry().value("permissionStatus"), "true");

    QStringList hints;
    // Every emitted hint is recorded, so the test can check that leaving a tile last emits an
    // empty one.
    QObject::connect(grid, &HBCollectionView::clickHintChanged, [&](const QString& hint) { hints << hint; });
    setSourceAvailable(true);
    grid->isMouseInView = true;
    grid->setHeldItems({hb::URL::fileURLWithPath(held)});
    grid->changeCursor(16);
    // Pointing at the tile on the other volume shows the copy cursor and a cross-drive hint, while
    // currentDragOperation keeps the move mode.
    other.mouseEntered();
    EXPECT_EQ(hb::CursorStack::current(), Qt::DragCopyCursor);
    EXPECT_EQ(grid->currentDragOperation, 16) << "the mode stays the person's";
    const QString otherName = other.locationEntry().value("Name");
    EXPECT_EQ(grid->clickHint(), QStringLiteral("click copies them to \"%1\", on another drive").arg(otherName));
    other.mouseExited();
    musicItem.mouseEntered();
    EXPECT_EQ(hb::CursorStack::current(), Qt::PointingHandCursor);
    EXPECT_EQ(grid->clickHint(), QStringLiteral("click moves them to \"Music\" (hold Ctrl to copy)"));
    // Alt alone changes neither the hint nor the cursor. Ctrl changes only the hint, to a copy.
    grid->modifierPressed(flags(hb::NSEventModifierFlagOption));
    EXPECT_EQ(grid->clickHint(), QStringLiteral("click moves them to \"Music\" (hold Ctrl to copy)"))
        << "the window manager may keep Alt+click: the hint names Ctrl";
    EXPECT_EQ(hb::CursorStack::current(), Qt::PointingHandCursor);
    grid->modifierPressed(flags(hb::NSEventModifierFlagControl));
    EXPECT_EQ(grid->clickHint(), QStringLiteral("click copies them to \"Music\""));
    // Releasing the modifiers and leaving the tile clears the hint, and the cursor stack holds at
    // most one entry.
    grid->modifierPressed(flags(0));
    musicItem.mouseExited();
    EXPECT_EQ(grid->clickHint(), QString());
    EXPECT_EQ(hints.last(), QString());
    EXPECT_LE(hb::CursorStack::depth(), 1);

    // With nothing held, no file can cross volumes, so the other-volume tile shows the move
    // cursor.
    grid->setHeldItems({});
    other.mouseEntered();
    EXPECT_EQ(hb::CursorStack::current(), Qt::PointingHandCursor) << "nothing held, nothing copies";
}

TEST_F(GridTest, AFolderTileLightsUnderADragOfFilesUntilItIsDroppedOrLeaves)
{
    // The delegate always proposes an "on" drop as a move and accepts every drop, so any
    // highlighting seen comes from the grid alone.
    struct OnTiles : hb::CollectionViewDelegate {
        std::uint64_t collectionViewValidateDrop(hb::CollectionView&, hb::DraggingInfo&, std::int64_t&,
                                                 hb::CollectionViewDropOperation& operation) override
        {
            operation = hb::CollectionViewDropOperation::on;
            return hb::NSDragOperationMove;
        }
        bool collectionViewAcceptDrop(hb::CollectionView&, hb::DraggingInfo&, std::int64_t,
                                      hb::CollectionViewDropOperation) override
        {
            return true;
        }
    } delegate;
    grid->setDelegate(&delegate);
    grid->registerForDraggedTypes({reorderPasteboardType, hb::fileURLPasteboardType});
    // Returns the indexes of every tile whose background box is drop-highlighted.
    const auto lit = [&] {
        QList<std::int64_t> indexes;
        for (std::int64_t index = 0; index < grid->numberOfItems(); ++index)
            if (tile(index).backgroundBox->isDropHighlighted())
                indexes << index;
        return indexes;
    };
    // Builds drag info with the given pasteboard types, offering copy or move, at the centre of
    // tile over.
    const auto drag = [&](const QStringList& types, std::int64_t over) {
        hb::DraggingPasteboard pasteboard;
        pasteboard.declareTypes(types);
        return hb::DraggingInfo(pasteboard, hb::NSDragOperationCopy | hb::NSDragOperationMove,
                                grid->frameForItemAtIndex(over).center());
    };

    // The highlight follows the pointer from tile 1 to tile 2. Over tile 0 nothing is lit, and a
    // drop or an exit clears it.
    hb::DraggingInfo files = drag({hb::fileURLPasteboardType}, 1);
    grid->draggingEntered(files);
    EXPECT_EQ(lit(), QList<std::int64_t>{1});
    hb::DraggingInfo overTile2 = drag({hb::fileURLPasteboardType}, 2);
    grid->draggingUpdated(overTile2);
    EXPECT_EQ(lit(), QList<std::int64_t>{2});
    hb::DraggingInfo overPseudo = drag({hb::fileURLPasteboardType}, 0);
    grid->draggingUpdated(overPseudo);
    EXPECT_TRUE(lit().isEmpty()) << "the first tile is no folder";
    grid->draggingUpdated(overTile2);
    grid->performDragOperation(overTile2);
    EXPECT_TRUE(lit().isEmpty()) << "dropped";
    grid->draggingEntered(files);
    grid->draggingExited(&files);
    EXPECT_TRUE(lit().isEmpty()) << "left";
    // A drag that carries only the reorder type highlights no tile.
    hb::DraggingInfo reorder = drag({reorderPasteboardType}, 1);
    grid->draggingEntered(reorder);
    EXPECT_TRUE(lit().isEmpty()) << "a tile being reordered lights nothing";
    grid->draggingEnded(&reorder);
}

TEST_F(GridTest, TheGridFollowsTheStoreAndKeepsItsTiles)
{
    EXPECT_FALSE(loadCollectionViewNib(nullptr, nullptr));
    EXPECT_EQ(grid->accessibleName(), "Destinations");
    EXPECT_EQ(grid->numberOfColumns(), 3);
    EXPECT_TRUE(grid->trackingAreas().contains(grid->trackingArea));
    // The tracking area's options are checked as an exact bit value.
    EXPECT_EQ(grid->trackingArea->options, 0x121u);

    // The object at index 1 is kept so the test can show the grid reuses its tiles after the store
    // changes. Moving entry 1 to 3 in [Add Folder, Music, Reports, USB] gives [Add Folder,
    // Reports, USB, Music]. Appending Later makes five tiles: tile 1 now shows Reports, tile 3
    // Music and tile 4 Later.
    hb::CollectionViewItem* first = grid->itemAtIndex(1);
    HBLocationList list = store->dropLocations();
    list.move(1, 3);
    list << HBLocationEntries::folderEntry(env.makeFolder("home/Later"));
    store->setDropLocations(list);
    EXPECT_EQ(grid->numberOfItems(), 5);
    EXPECT_EQ(grid->itemAtIndex(1), first);
    EXPECT_EQ(tile(1).accessibleName(), "Add Reports");
    EXPECT_EQ(tile(3).locationEntry().value(HBLocationEntryKey::path), music);
    EXPECT_EQ(tile(4).accessibleName(), "Later");
}

}  // namespace
