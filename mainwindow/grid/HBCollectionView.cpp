/*
 * Keeps the click mode of the destination grid, and the cursor and hint that show it. A
 * flags-changed monitor, installed by addMonitor only while the grid is first responder, feeds
 * modifierPressed. modifierPressed switches between copy and move through changeCursor, which
 * records the mode, redraws the cursor rectangles while a source is held, and ends in updateLook.
 * Tiles report hover and focus; updateLook combines the pointed tile, the held volumes from
 * setHeldItems and a per-folder cache to pick the copy look and the hint text. Drag callbacks
 * light the folder tile under a file drag and run an autoscroll timer while a drag is outside the
 * grid.
 */
#include "mainwindow/grid/HBCollectionView.h"

#include "core/store/HBConstants.h"
#include "core/store/HBLocationEntry.h"
#include "mainwindow/grid/HBCollectionViewItem.h"
#include "platform/base/UserDefaults.h"
#include "platform/interface/CursorStack.h"

#include <QCursor>
#include <QPointer>

namespace {
// Period of the autoscroll timer started in startTimer; each tick scrolls toward the pointer
// position read at that moment.
constexpr std::chrono::milliseconds autoscrollInterval{50};
}

HBCollectionView::HBCollectionView(QWidget* parent) : hb::CollectionView(parent)
{
    setAccessibleName(QStringLiteral("Destinations"));
}

HBCollectionView::~HBCollectionView()
{
    // Unregisters a monitor that is still installed, so its callback is no longer registered once
    // the grid is gone.
    if (modifierMonitor)
        hb::EventMonitor::removeMonitor(*modifierMonitor);
}

void HBCollectionView::ensureTrackingArea()
{
    if (!trackingArea) {
        // Created on the first call only and reused afterwards; the area spans the bounds at that
        // first call and reports entering and leaving while the window is key.
        trackingArea = std::make_shared<hb::TrackingArea>(hb::TrackingArea{rect(), hb::NSTrackingMouseEnteredAndExited
                                                                                       | hb::NSTrackingActiveInKeyWindow
                                                                                       | hb::NSTrackingAssumeInside});
    }
}

void HBCollectionView::updateTrackingAreas()
{
    ensureTrackingArea();
    // The one shared area is added only once, so repeated show events do not add it again.
    if (!m_trackingAreas.contains(trackingArea))
        m_trackingAreas.add(trackingArea);
}

// --- Option key ---------------------------------------------------------------------------------

void HBCollectionView::addMonitor()
{
    // A second install is refused, so modifierMonitor always holds the single token that
    // removeMonitor and the destructor unregister.
    if (modifierMonitor || !isFirstResponder())
        return;
    modifierMonitor = hb::EventMonitor::addLocalMonitorForEventsMatchingMask(
        hb::NSEventMaskFlagsChanged, [grid = QPointer<HBCollectionView>(this)](const hb::Event& event) {
            if (grid)
                grid->modifierPressed(event);
            return std::optional<hb::Event>(event);
        });
}

void HBCollectionView::removeMonitor()
{
    if (modifierMonitor) {
        hb::EventMonitor::removeMonitor(*modifierMonitor);
        modifierMonitor.reset();
    }
    // Clearing the flag means a Ctrl released while no monitor was installed is not still taken as
    // held; the cursor itself is left as it is.
    optionPressed = false;
}

void HBCollectionView::modifierPressed(const hb::Event& event)
{
    // Only Ctrl counts here. Ctrl+Alt has the Control flag, so it switches to copy. Alt alone,
    // after Ctrl was seen down, switches back to move; with optionPressed already false, it
    // changes nothing.
    if (holdsCopyModeModifier(event.modifierFlags)) {
        optionPressed = true;
        changeCursor(hb::NSDragOperationCopy);
    } else if (optionPressed) {
        optionPressed = false;
        changeCursor(hb::NSDragOperationMove);
    }
}

void HBCollectionView::syncModifiers()
{
    if (!modifierMonitor)
        return;
    // Reads the live modifiers and synthesizes an event only when they disagree with
    // optionPressed. Example: Ctrl went down while another window had focus, so held has Control
    // and optionPressed is false, and the grid switches to copy.
    const std::uint64_t held = hb::currentModifierFlags();
    if (holdsCopyModeModifier(held) != optionPressed)
        modifierPressed(hb::Event{hb::EventType::flagsChanged, held, 0, {}});
}

// --- Mode and cursor ----------------------------------------------------------------------------

void HBCollectionView::changeCursor(std::int64_t operation)
{
    // Stored first so that resetCursorRects and updateLook can replay this mode later.
    oldCursorState = operation;
    // Each call pops once here and then pushes at most one cursor below.
    hb::CursorStack::pop();
    constexpr auto move = static_cast<std::int64_t>(hb::NSDragOperationMove);
    constexpr auto copy = static_cast<std::int64_t>(hb::NSDragOperationCopy);
    // The mode stays the person's choice; only the look tells that this tile's folder takes a copy.
    const std::int64_t shown = operation == move && m_copyLook ? copy : operation;
    // Cursor rectangles are touched only while a source is held; otherwise only the mode and the
    // look change.
    if (hb::UserDefaults::standard().boolForKey(sourceAvailableDefaultsKey)) {
        const QRect visible = visibleRect();
        if (shown == move) {
            // A copy cursor left on top from an earlier copy mode is taken down, together with its
            // rectangle, before the move cursor is added.
            if (hb::CursorStack::current() == copyCursor.shape()) {
                hb::CursorRects::removeCursorRect(*this, visible, copyCursor);
                hb::CursorStack::pop();
            }
            // isMouseInView comes from the tracking area's enter and exit reports; while the
            // pointer is outside, only the rectangle is registered.
            if (isMouseInView)
                hb::CursorStack::push(moveCursor);
            hb::CursorRects::addCursorRect(*this, visible, moveCursor);
        } else if (shown == copy) {
            if (isMouseInView)
                hb::CursorStack::push(copyCursor);
            hb::CursorRects::addCursorRect(*this, visible, copyCursor);
        }
    }
    // The stored mode is operation, not shown, so the copy look never changes what copyMove
    // reports to the tiles.
    currentDragOperation = operation;
    // updateLook may call back into changeCursor when the look flips; m_copyLook is already set by
    // then, so the nested updateLook finds no flip and goes on to the hint.
    updateLook();
}

void HBCollectionView::resetCursorRects()
{
    // The rectangles are rebuilt from the last mode; after a reset there is none to rebuild.
    if (const std::optional<Qt::CursorShape> shape = hb::CursorRects::cursorOf(*this))
        hb::CursorRects::removeCursorRect(*this, visibleRect(), QCursor(*shape));
    // oldCursorState starts at 0, and replaying 0 matches neither the move nor the copy branch of
    // changeCursor, so it only records the mode and updates the look.
    if (oldCursorState)
        changeCursor(*oldCursorState);
}

// --- What a click does ---------------------------------------------------------------------------

void HBCollectionView::setHeldItems(const QList<hb::URL>& items)
{
    // A new set of held files invalidates every cached answer, because whether a folder lies on
    // another volume depends on those files.
    m_heldVolumes = HBHeldVolumes(items);
    m_copiesInto.clear();
    updateLook();
}

bool HBCollectionView::clickCopiesInto(const QString& folderPath)
{
    // With nothing held, or no path, a click moves; nothing is cached for that case.
    if (m_heldVolumes.isEmpty() || folderPath.isEmpty())
        return false;
    // Answers are cached by folder path, so moving back and forth over the same tiles compares
    // volumes once per folder.
    const auto known = m_copiesInto.constFind(folderPath);
    if (known != m_copiesInto.constEnd())
        return *known;
    const bool copies = m_heldVolumes.anyOnAnotherVolumeThan(hb::URL::fileURLWithPath(folderPath, true));
    m_copiesInto.insert(folderPath, copies);
    return copies;
}

void HBCollectionView::tileHovered(HBCollectionViewItem* tile, bool hovered)
{
    if (hovered) {
        // Hovering a tile rereads the modifiers, since Ctrl may have changed while no event
        // reached the monitor.
        m_hoveredTile = tile;
        syncModifiers();
    } else if (m_hoveredTile == tile) {
        m_hoveredTile = nullptr;
    }
    updateLook();
}

void HBCollectionView::tileFocused(HBCollectionViewItem* tile, bool focused)
{
    if (focused)
        m_focusedTile = tile;
    else if (m_focusedTile == tile)
        m_focusedTile = nullptr;
    updateLook();
}

HBCollectionViewItem* HBCollectionView::pointedTile() const
{
    // Hover wins over keyboard focus. With tile A hovered and tile B focused, A is pointed; once A
    // is left, B is.
    return m_hoveredTile ? m_hoveredTile.data() : m_focusedTile.data();
}

void HBCollectionView::updateLook()
{
    HBCollectionViewItem* tile = pointedTile();
    const bool held = hb::UserDefaults::standard().boolForKey(sourceAvailableDefaultsKey);
    // Action tiles (empty path), tiles without permission, and every tile while nothing is held
    // get neither the copy look nor a hint.
    const bool folder = tile && held && !tile->isAction() && tile->isPermitted();
    const HBLocationEntry entry = folder ? tile->locationEntry() : HBLocationEntry();
    const bool crossVolume = folder && clickCopiesInto(entry.value(HBLocationEntryKey::path));
    // When the look flips, the last mode is replayed through changeCursor so the cursor matches;
    // that call reaches updateLook again, and the hint is emitted there.
    if (crossVolume != m_copyLook) {
        m_copyLook = crossVolume;
        if (oldCursorState) {
            changeCursor(*oldCursorState);  // comes back here with the look in force
            return;
        }
    }
    QString hint;
    if (folder) {
        const QString name = QLatin1Char('"') + entry.value(HBLocationEntryKey::name) + QLatin1Char('"');
        if (crossVolume)
            hint = QStringLiteral("click copies them to %1, on another drive").arg(name);
        else if (currentDragOperation == static_cast<std::int64_t>(hb::NSDragOperationCopy))
            hint = QStringLiteral("click copies them to %1").arg(name);
        else
            hint = QStringLiteral("click moves them to %1 (hold Ctrl to copy)").arg(name);
    }
    // The signal fires only when the text changes, including a change to empty.
    if (hint == m_clickHint)
        return;
    m_clickHint = hint;
    emit clickHintChanged(hint);
}

// --- Drags over the grid --------------------------------------------------------------------------

std::uint64_t HBCollectionView::draggingEntered(hb::DraggingInfo& info)
{
    // A drag coming back in stops the autoscroll that began when it left.
    stopTimer();
    const std::uint64_t operation = hb::CollectionView::draggingEntered(info);
    // The base class's operation is returned unchanged; lighting a tile is only visual.
    lightDropTarget(&info);
    return operation;
}

std::uint64_t HBCollectionView::draggingUpdated(hb::DraggingInfo& info)
{
    const std::uint64_t operation = hb::CollectionView::draggingUpdated(info);
    lightDropTarget(&info);
    return operation;
}

bool HBCollectionView::performDragOperation(hb::DraggingInfo& info)
{
    // The highlight goes out before the drop is handed to the base class.
    lightDropTarget(nullptr);
    return hb::CollectionView::performDragOperation(info);
}

void HBCollectionView::draggingExited(hb::DraggingInfo* info)
{
    lightDropTarget(nullptr);
    startTimer();
    hb::CollectionView::draggingExited(info);
}

void HBCollectionView::lightDropTarget(const hb::DraggingInfo* info)
{
    // Files light the folder tile they would be dropped on; a reordered tile leaves its gap instead.
    const bool files = info && info->draggingPasteboard().containsType(hb::fileURLPasteboardType)
                       && !info->draggingPasteboard().containsType(reorderPasteboardType);
    // dropTargetIndex is consulted only for a file drag; any other case gives -1 and so no lit
    // tile.
    const std::int64_t index = files ? dropTargetIndex() : -1;
    // Index 0 never lights a tile, only indexes from 1 do; an item that is not an
    // HBCollectionViewItem casts to null.
    auto* tile = index >= 1 ? qobject_cast<HBCollectionViewItem*>(itemAtIndex(index)) : nullptr;
    // Same tile as before, including null and null: nothing to change.
    if (tile == m_litTile)
        return;
    if (m_litTile)
        m_litTile->setDropHighlight(false);
    m_litTile = tile;
    if (tile)
        tile->setDropHighlight(true);
}

void HBCollectionView::startTimer()
{
    // A timer that is still valid is kept, so a second exit does not start another one.
    if (timer && timer->isValid())
        return;
    timer = std::make_unique<hb::RepeatingTimer>(
        autoscrollInterval, [this] { scrollBy(); }, false);
    timer->start();
}

void HBCollectionView::scrollBy()
{
    // QCursor::pos gives global coordinates, read at each tick rather than taken from the drag
    // info.
    autoscroll(QCursor::pos());
}

void HBCollectionView::draggingEnded(hb::DraggingInfo* info)
{
    lightDropTarget(nullptr);
    // A finished drag also stops autoscroll, whether or not it ended inside the grid.
    stopTimer();
    hb::CollectionView::draggingEnded(info);
}

void HBCollectionView::stopTimer()
{
    if (!timer)
        return;
    // The timer is invalidated and then released, so the next startTimer creates a fresh one.
    timer->invalidate();
    timer.reset();
}

// --- Pointer tracking ---------------------------------------------------------------------------

void HBCollectionView::mouseEntered()
{
    isMouseInView = true;
}

void HBCollectionView::mouseExited()
{
    isMouseInView = false;
}

void HBCollectionView::enterEvent(QEnterEvent* event)
{
    hb::CollectionView::enterEvent(event);
    // The flag changes only when the tracking areas ask for enter and exit reports, as the area
    // made in ensureTrackingArea does.
    if (m_trackingAreas.tracksEnteredAndExited())
        mouseEntered();
}

void HBCollectionView::leaveEvent(QEvent* event)
{
    hb::CollectionView::leaveEvent(event);
    if (m_trackingAreas.tracksEnteredAndExited())
        mouseExited();
}

void HBCollectionView::showEvent(QShowEvent* event)
{
    hb::CollectionView::showEvent(event);
    // Tracking is set up before the cursor rectangles are rebuilt for the visible bounds.
    updateTrackingAreas();
    resetCursorRects();
}

void HBCollectionView::resizeEvent(QResizeEvent* event)
{
    hb::CollectionView::resizeEvent(event);
    // A resize changes visibleRect, so the rectangles are rebuilt for the new size.
    resetCursorRects();
}
