/*
 * Lays out tiles (CollectionViewItem widgets) in a centred, row-major grid of fixed-size cells,
 * keeps a selection of tile indexes, and drives dragging tiles out and dropping data in through a
 * CollectionViewDelegate. Each tile forwards its mouse presses, moves and releases to the nearest
 * enclosing CollectionView, which updates the selection, remembers the press and starts a drag
 * once the pointer has moved far enough. Qt drag events become DraggingInfo values, and the grid
 * turns the pointer position into a proposal (an index plus before or on) that the delegate may
 * change. The last validated proposal is kept until the drop or until the drag leaves. setContent
 * creates, reuses or removes tiles so there is one per content entry, then trims the selection and
 * lays the tiles out again.
 */
#include "platform/interface/CollectionView.h"

#include "platform/interface/AccessibleInterface.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace hb {

// --- CollectionViewItem -------------------------------------------------------------------------

namespace {

// A tile to assistive technologies: a list item, or a button with the tile's own actions.
class AccessibleItem : public QAccessibleWidget {
public:
    // The role depends on the tile: with no actions of its own it is a plain list item; with
    // actions it is a button.
    explicit AccessibleItem(CollectionViewItem* item)
        : QAccessibleWidget(item,
                            item->accessibilityActionNames().isEmpty() ? QAccessible::ListItem : QAccessible::Button)
    {
    }

    QStringList actionNames() const override
    {
        // The tile's own actions come first, ahead of the widget's standard ones.
        return item()->accessibilityActionNames() + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override
    {
        // Names the tile lists go to the tile; any other name goes to the standard widget
        // handling.
        if (item()->accessibilityActionNames().contains(actionName))
            item()->accessibilityPerformAction(actionName);
        else
            QAccessibleWidget::doAction(actionName);
    }

    // A visible menu from the tile counts as one extra child, after the widget's own children.
    int childCount() const override { return QAccessibleWidget::childCount() + (openMenu() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override
    {
        QWidget* menu = openMenu();
        // The menu's index is the count of the widget's own children, which makes it the last
        // child.
        if (menu && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(menu);
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QWidget* menu = openMenu();
        // This is the reverse of child(): the open menu reports the index just past the widget's
        // own children.
        if (menu && child && child->object() == menu)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    CollectionViewItem* item() const { return static_cast<CollectionViewItem*>(widget()); }
    QWidget* openMenu() const
    {
        // A menu counts only while it is visible, so a hidden one drops out of the child list.
        QWidget* menu = item()->accessibilityMenu();
        return menu && menu->isVisible() ? menu : nullptr;
    }
};

}  // namespace

CollectionViewItem::CollectionViewItem(QWidget* parent) : QWidget(parent)
{
    // Tiles get this accessible interface from the start, before any content is set.
    installAccessibleInterface<CollectionViewItem, AccessibleItem>();
}

CollectionView* CollectionViewItem::collectionView() const
{
    // Walks up past any wrapper widgets to the nearest grid, not only the direct parent.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* grid = qobject_cast<CollectionView*>(ancestor))
            return grid;
    }
    return nullptr;
}

void CollectionViewItem::mousePressEvent(QMouseEvent* event)
{
    if (CollectionView* grid = collectionView())
        grid->mouseDownOnItem(*this, *event);
    // Accepted even when no grid was found, so the press never reaches the widgets behind the
    // tile.
    event->accept();
}

void CollectionViewItem::mouseMoveEvent(QMouseEvent* event)
{
    if (CollectionView* grid = collectionView())
        grid->mouseDraggedOnItem(*this, *event);
    event->accept();
}

void CollectionViewItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (CollectionView* grid = collectionView())
        grid->mouseUpOnItem(*this, *event);
    event->accept();
}

// --- CollectionViewDelegate defaults ------------------------------------------------------------

bool CollectionViewDelegate::collectionViewCanDragItemsAtIndexes(CollectionView&, const IndexSet&, const QMouseEvent&)
{
    // By default any tile may be dragged, but no drag starts until the pasteboard is written.
    return true;
}

bool CollectionViewDelegate::collectionViewWriteItemsAtIndexesToPasteboard(CollectionView&, const IndexSet&,
                                                                           DraggingPasteboard&)
{
    // Writing nothing makes startDrag return before any drag begins, so by default tiles cannot be
    // dragged out.
    return false;
}

std::uint64_t CollectionViewDelegate::collectionViewValidateDrop(CollectionView&, DraggingInfo&, std::int64_t&,
                                                                 CollectionViewDropOperation&)
{
    // By default every drop is refused, so dragMoveEvent ignores each position.
    return NSDragOperationNone;
}

bool CollectionViewDelegate::collectionViewAcceptDrop(CollectionView&, DraggingInfo&, std::int64_t,
                                                      CollectionViewDropOperation)
{
    return false;
}

void CollectionViewDelegate::collectionViewDraggingSessionEnded(CollectionView&, const QPoint&, std::uint64_t) {}

// --- CollectionView -----------------------------------------------------------------------------

namespace {
CollectionView::DragPerformer& dragPerformer()
{
    // Shared by every CollectionView: one setDragPerformer call changes how all grids drag.
    static CollectionView::DragPerformer performer;
    return performer;
}
}  // namespace

CollectionView::CollectionView(QWidget* parent) : QWidget(parent)
{
    // StrongFocus lets the grid take focus by click or Tab and receive the arrow keys that tiles
    // pass on.
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width, because the number of columns depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

CollectionView::~CollectionView() = default;

void CollectionView::setDragPerformer(DragPerformer performer)
{
    // An empty performer makes startDrag use a QDrag again.
    dragPerformer() = std::move(performer);
}

void CollectionView::setItemPrototype(ItemPrototype prototype)
{
    m_prototype = std::move(prototype);
}

void CollectionView::setContent(const QVariantList& content)
{
    m_content = content;
    const auto count = static_cast<std::size_t>(content.size());
    if (m_items.size() > count) {
        // A pressed tile that is about to go must not stay referenced as the press target.
        if (m_pressedItem && indexOfItem(m_pressedItem) >= static_cast<std::int64_t>(count))
            m_pressedItem = nullptr;
        // A tile may be handling the very event that shrank the content: let it finish first.
        for (std::size_t index = count; index < m_items.size(); ++index) {
            m_items[index]->hide();
            // The tile leaves unique_ptr ownership before deleteLater, so it is not destroyed
            // while still handling an event.
            m_items[index].release()->deleteLater();
        }
        m_items.resize(count);
    }
    // Existing tiles are reused and only given new content; new tiles are made only past the end
    // of the list.
    for (std::size_t index = 0; index < count; ++index) {
        if (index == m_items.size()) {
            // The prototype makes new tiles; when it is unset or returns null, a plain
            // CollectionViewItem is made instead.
            std::unique_ptr<CollectionViewItem> item = m_prototype ? m_prototype()
                                                                   : std::make_unique<CollectionViewItem>();
            if (!item)
                item = std::make_unique<CollectionViewItem>();
            // The grid becomes the Qt parent, but m_items keeps ownership through unique_ptr.
            item->setParent(this);
            item->show();
            m_items.push_back(std::move(item));
        }
        m_items[index]->setRepresentedObject(content[static_cast<qsizetype>(index)]);
    }
    IndexSet kept;
    // Selected indexes beyond the new tile count are dropped, and the selection signal is sent
    // only when something was removed.
    for (std::int64_t index : m_selection) {
        if (index < numberOfItems())
            kept.insert(index);
    }
    if (kept != m_selection)
        setSelectionIndexes(kept);
    layoutItems();
    updateGeometry();
}

CollectionViewItem* CollectionView::itemAtIndex(std::int64_t index) const
{
    if (index < 0 || index >= numberOfItems())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

std::int64_t CollectionView::indexOfItem(const CollectionViewItem* item) const
{
    for (std::size_t index = 0; index < m_items.size(); ++index) {
        if (m_items[index].get() == item)
            return static_cast<std::int64_t>(index);
    }
    return -1;
}

std::int64_t CollectionView::indexOfItemAtPoint(const QPoint& point) const
{
    // Checked against computed frames, not tile geometry, so the answer follows the current width
    // even before layout.
    for (std::int64_t index = 0; index < numberOfItems(); ++index) {
        if (frameForItemAtIndex(index).contains(point))
            return index;
    }
    return -1;
}

int CollectionView::columnsForWidth(int width) const
{
    const int step = m_itemSize.width() + m_spacing;
    // (width + spacing) / (tile width + spacing) counts the tiles that fit with gaps only between
    // them. With width 400, tiles 100 wide and spacing 10: 410 / 110 = 3. There is always at least
    // one column, even when the step is zero.
    return std::max(1, step > 0 ? (width + m_spacing) / step : 1);
}

int CollectionView::numberOfColumns() const
{
    return columnsForWidth(width());
}

int CollectionView::leftMargin(int columns) const
{
    // Centres the columns: three 100-wide tiles with spacing 10 use 320, so at width 400 the left
    // margin is 40. It uses the current width, not the width the columns were counted for.
    const int used = columns * m_itemSize.width() + (columns - 1) * m_spacing;
    return std::max(0, (width() - used) / 2);
}

QRect CollectionView::frameForItemAtIndex(std::int64_t index) const
{
    if (index < 0 || index >= numberOfItems())
        return {};
    const int columns = numberOfColumns();
    // Row-major order: with 3 columns, index 4 is row 1, column 1, at x = 40 + 110 = 150 and y =
    // 10 + (tile height + 10).
    const int row = static_cast<int>(index / columns);
    const int column = static_cast<int>(index % columns);
    return QRect(leftMargin(columns) + column * (m_itemSize.width() + m_spacing),
                 m_spacing + row * (m_itemSize.height() + m_spacing), m_itemSize.width(), m_itemSize.height());
}

void CollectionView::setItemSize(const QSize& size)
{
    m_itemSize = size;
    layoutItems();
    updateGeometry();
}

void CollectionView::setSpacing(int spacing)
{
    // Negative spacing is stored as zero.
    m_spacing = std::max(0, spacing);
    layoutItems();
    updateGeometry();
}

int CollectionView::heightForWidth(int width) const
{
    const int columns = columnsForWidth(width);
    // The row count is rounded up: 7 tiles in 3 columns need 3 rows. With no tiles the height is a
    // single spacing.
    const auto rows = static_cast<int>((numberOfItems() + columns - 1) / columns);
    return m_spacing + rows * (m_itemSize.height() + m_spacing);
}

QSize CollectionView::sizeHint() const
{
    // Wide enough for three tiles, with spacing between them and at both edges.
    const int width = 3 * m_itemSize.width() + 4 * m_spacing;
    return QSize(width, heightForWidth(width));
}

void CollectionView::layoutItems()
{
    for (std::int64_t index = 0; index < numberOfItems(); ++index)
        m_items[static_cast<std::size_t>(index)]->setGeometry(frameForItemAtIndex(index));
}

void CollectionView::resizeEvent(QResizeEvent* event)
{
    // Column count and margin depend on the width, so each resize moves every tile.
    QWidget::resizeEvent(event);
    layoutItems();
}

void CollectionView::setSelectionIndexes(const IndexSet& indexes)
{
    IndexSet chosen;
    for (std::int64_t index : indexes) {
        // Out-of-range indexes are dropped silently. If what is left equals the current selection,
        // nothing changes and no signal is sent.
        if (index >= 0 && index < numberOfItems())
            chosen.insert(index);
    }
    if (chosen == m_selection)
        return;
    m_selection = chosen;
    // Each tile's selected flag is set again, both for tiles leaving the selection and for tiles
    // joining it.
    for (std::int64_t index = 0; index < numberOfItems(); ++index)
        m_items[static_cast<std::size_t>(index)]->setSelected(m_selection.count(index) > 0);
    emit selectionIndexesChanged();
}

void CollectionView::registerForDraggedTypes(const QStringList& types)
{
    for (const QString& type : types) {
        // Types build up over calls without duplicates; drops are accepted once at least one type
        // is registered.
        if (!m_draggedTypes.contains(type))
            m_draggedTypes << type;
    }
    setAcceptDrops(!m_draggedTypes.isEmpty());
}

bool CollectionView::isFirstResponder() const
{
    const QWidget* top = window();
    const QWidget* focus = top ? top->focusWidget() : nullptr;
    // The grid counts as focused when it or any of its descendants (a tile or a child of one)
    // holds the window's focus.
    return focus && (focus == this || isAncestorOf(focus));
}

void CollectionView::keyPressEvent(QKeyEvent* event)
{
    // A tile passes on the keys it does not handle itself.
    if (focusItemNextTo(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CollectionView::focusItemNextTo(int key)
{
    const auto columns = static_cast<std::int64_t>(numberOfColumns());
    std::int64_t step = 0;
    switch (key) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        // Up and Down move by a whole row: with 3 columns, Down from index 4 goes to 7.
        step = -columns;
        break;
    case Qt::Key_Down:
        step = columns;
        break;
    default:
        return false;
    }
    const QWidget* focus = window()->focusWidget();
    std::int64_t from = -1;
    // No break: if several tiles hold the focus chain, the last match wins.
    for (std::int64_t index = 0; index < numberOfItems(); ++index) {
        const CollectionViewItem* item = m_items[static_cast<std::size_t>(index)].get();
        if (item == focus || item->isAncestorOf(focus))
            from = index;
    }
    // From the grid itself the first tile takes the focus; at an edge the focus stays.
    const std::int64_t to = from < 0 ? 0 : from + step;
    // Past an edge the key is still consumed while a tile holds the focus (from 4 with 7 tiles,
    // Down goes to 7 and is swallowed), but it passes on when the grid itself has the focus and
    // has no tiles.
    if (to < 0 || to >= numberOfItems())
        return from >= 0;
    CollectionViewItem* target = m_items[static_cast<std::size_t>(to)].get();
    // A tile that cannot take Tab focus stops the move and lets the key pass on.
    if (!(target->focusPolicy() & Qt::TabFocus))
        return false;
    target->setFocus(Qt::TabFocusReason);
    // Scrolling into view happens only inside a QScrollArea, leaving the spacing as a vertical
    // margin.
    if (auto* area = qobject_cast<QScrollArea*>(enclosingScrollArea()))
        area->ensureWidgetVisible(target, 0, m_spacing);
    return true;
}

bool CollectionView::makeFirstResponder()
{
    if (!acceptsFirstResponder() || !isEnabled())
        return false;
    setFocus(Qt::OtherFocusReason);
    // The result says whether the focus actually arrived, which setFocus alone does not report.
    return isFirstResponder();
}

QAbstractScrollArea* CollectionView::enclosingScrollArea() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor))
            return area;
    }
    return nullptr;
}

QRect CollectionView::visibleRect() const
{
    const QAbstractScrollArea* area = enclosingScrollArea();
    if (!area)
        return rect();
    const QWidget* viewport = area->viewport();
    // The viewport's area in grid coordinates, clipped to the grid; with no scroll area it is the
    // whole grid.
    return QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(rect());
}

bool CollectionView::autoscroll(const QPoint& globalPosition)
{
    QAbstractScrollArea* area = enclosingScrollArea();
    if (!area)
        return false;
    const QPoint point = area->viewport()->mapFromGlobal(globalPosition);
    const QSize size = area->viewport()->size();
    // Farther out scrolls faster, within bounds.
    auto step = [](int distance) { return std::clamp(distance, 4, 40); };
    auto scroll = [](QScrollBar* bar, int delta) {
        const int before = bar->value();
        bar->setValue(before + delta);
        // True only when the bar moved; at the end of its range setValue clamps and nothing
        // changes.
        return bar->value() != before;
    };
    bool moved = false;
    if (point.y() < 0)
        moved = scroll(area->verticalScrollBar(), -step(-point.y())) || moved;
    else if (point.y() >= size.height())
        moved = scroll(area->verticalScrollBar(), step(point.y() - size.height() + 1)) || moved;
    if (point.x() < 0)
        moved = scroll(area->horizontalScrollBar(), -step(-point.x())) || moved;
    else if (point.x() >= size.width())
        moved = scroll(area->horizontalScrollBar(), step(point.x() - size.width() + 1)) || moved;
    return moved;
}

// --- Presses and dragging tiles -----------------------------------------------------------------

void CollectionView::mouseDownOnItem(CollectionViewItem& item, const QMouseEvent& event)
{
    const std::int64_t index = indexOfItem(&item);
    // Only the left button selects or arms a drag; other buttons are ignored.
    if (index < 0 || event.button() != Qt::LeftButton)
        return;
    if (m_selectable) {
        IndexSet selection{index};
        // With Shift or Control, and multiple selection allowed, the tile is toggled in the
        // current selection; otherwise it replaces the whole selection. Shift toggles too and does
        // not select a range.
        if (m_allowsMultipleSelection && (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
            selection = m_selection;
            if (!selection.erase(index))
                selection.insert(index);
        }
        setSelectionIndexes(selection);
    }
    m_pressedItem = &item;
    // The press is copied, because its position later sets both the drag threshold and the hot
    // spot of the drag image.
    m_pressEvent.reset(static_cast<QMouseEvent*>(event.clone()));
}

void CollectionView::mouseDraggedOnItem(CollectionViewItem& item, const QMouseEvent& event)
{
    // A drag starts only from the tile that was pressed, and never while one is running.
    if (m_pressedItem != &item || !m_pressEvent || m_draggingItems)
        return;
    const QPointF moved = event.globalPosition() - m_pressEvent->globalPosition();
    // The pointer must travel the platform's drag distance, measured as the Manhattan length,
    // before a drag starts.
    if (moved.manhattanLength() < QApplication::startDragDistance())
        return;
    startDrag(item);
}

void CollectionView::mouseUpOnItem(CollectionViewItem&, const QMouseEvent&)
{
    m_pressedItem = nullptr;
    m_pressEvent.reset();
}

void CollectionView::startDrag(CollectionViewItem& item)
{
    // The press is taken out first, so moves during or after this call cannot start a second drag.
    const std::unique_ptr<QMouseEvent> press = std::move(m_pressEvent);
    m_pressedItem = nullptr;
    const std::int64_t index = indexOfItem(&item);
    IndexSet indexes{index};
    // A selected tile drags the whole selection when multiple selection is allowed; otherwise only
    // the tile itself is dragged.
    if (m_selection.count(index) && m_allowsMultipleSelection)
        indexes = m_selection;
    if (!m_delegate || !m_delegate->collectionViewCanDragItemsAtIndexes(*this, indexes, *press))
        return;
    DraggingPasteboard pasteboard;
    if (!m_delegate->collectionViewWriteItemsAtIndexesToPasteboard(*this, indexes, pasteboard))
        return;

    const std::uint64_t allowed = NSDragOperationMove | NSDragOperationCopy;
    // Set while the drag runs: dragEnterEvent then marks the drag as the grid's own, and
    // mouseDraggedOnItem ignores the moves.
    m_draggingItems = true;
    DragOutcome outcome;
    if (dragPerformer()) {
        outcome = dragPerformer()(*this, pasteboard, allowed);
    } else {
        QPointer<QDrag> drag = new QDrag(this);
        drag->setMimeData(pasteboard.toMimeData().release());
        drag->setPixmap(item.grab());
        // The hot spot is where the press landed inside the tile, so the image stays under the
        // cursor at that point.
        drag->setHotSpot(item.mapFromGlobal(press->globalPosition().toPoint()));
        // exec runs its own event loop until the drop, allowing move or copy with move preferred.
        const Qt::DropAction done = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        outcome.operation = dragOperationsFromQt(done);
        outcome.screenPoint = QCursor::pos();
    }
    m_draggingItems = false;
    // The delegate hears how the drag ended, with the cursor position and the operation, even when
    // nothing was dropped.
    m_delegate->collectionViewDraggingSessionEnded(*this, outcome.screenPoint, outcome.operation);
    draggingEnded(nullptr);
}

// --- Drops --------------------------------------------------------------------------------------

bool CollectionView::offersRegisteredType(const DraggingInfo& info) const
{
    const QStringList offered = info.draggingPasteboard().types();
    // Matches when the drag offers at least one registered type.
    return std::any_of(m_draggedTypes.begin(), m_draggedTypes.end(),
                       [&](const QString& type) { return offered.contains(type); });
}

CollectionView::Proposal CollectionView::proposalAt(const QPointF& point) const
{
    Proposal proposal;
    const QPoint at = point.toPoint();
    for (std::int64_t index = 0; index < numberOfItems(); ++index) {
        const QRect frame = frameForItemAtIndex(index);
        if (!frame.contains(at))
            continue;
        // The outer fifth on either side is the gap beside the tile.
        const int edge = frame.width() / 5;
        if (at.x() < frame.left() + edge) {
            proposal = {index, CollectionViewDropOperation::before};
        } else if (at.x() > frame.right() - edge) {
            proposal = {index + 1, CollectionViewDropOperation::before};
        } else {
            proposal = {index, CollectionViewDropOperation::on};
        }
        return proposal;
    }
    // Between tiles or past the last one: before the tile whose place the point is nearest.
    const int columns = numberOfColumns();
    const int column = std::clamp(
        static_cast<int>((at.x() - leftMargin(columns) + m_itemSize.width() / 2) / (m_itemSize.width() + m_spacing)), 0,
        columns);
    const int row = std::max(0, (at.y() - m_spacing) / (m_itemSize.height() + m_spacing));
    // Capped at the tile count, so a point past the last tile proposes appending.
    proposal.index = std::min<std::int64_t>(static_cast<std::int64_t>(row) * columns + column, numberOfItems());
    proposal.operation = CollectionViewDropOperation::before;
    return proposal;
}

std::uint64_t CollectionView::validate(DraggingInfo& info)
{
    if (!offersRegisteredType(info) || !m_delegate) {
        // Forgetting the proposal makes a later drop fail and dropTargetIndex answer -1.
        m_lastProposal = {};
        return NSDragOperationNone;
    }
    Proposal proposal = proposalAt(info.draggingLocation());
    // The delegate may rewrite the index and the operation; the result is stored, since the drop
    // uses this proposal rather than the pointer.
    proposal.validated = m_delegate->collectionViewValidateDrop(*this, info, proposal.index, proposal.operation);
    m_lastProposal = proposal;
    return proposal.validated;
}

std::int64_t CollectionView::dropTargetIndex() const
{
    // Answers -1 unless the last proposal was accepted and targets a tile itself rather than a
    // gap.
    if (m_lastProposal.validated == NSDragOperationNone || m_lastProposal.operation != CollectionViewDropOperation::on)
        return -1;
    return m_lastProposal.index;
}

std::uint64_t CollectionView::draggingEntered(DraggingInfo& info)
{
    return validate(info);
}

std::uint64_t CollectionView::draggingUpdated(DraggingInfo& info)
{
    return validate(info);
}

void CollectionView::draggingExited(DraggingInfo*)
{
    m_lastProposal = {};
}

bool CollectionView::performDragOperation(DraggingInfo& info)
{
    if (!m_delegate || !offersRegisteredType(info) || m_lastProposal.validated == NSDragOperationNone)
        return false;
    return m_delegate->collectionViewAcceptDrop(*this, info, m_lastProposal.index, m_lastProposal.operation);
}

void CollectionView::draggingEnded(DraggingInfo*) {}

void CollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    DraggingInfo info = DraggingInfo::fromDropEvent(*event);
    if (!offersRegisteredType(info)) {
        event->ignore();
        return;
    }
    // A drag counts as coming from outside unless startDrag is running, meaning the grid's own
    // tiles are being dragged.
    m_dragFromOutside = !m_draggingItems;
    const std::uint64_t operation = draggingEntered(info);
    // Accepted even when refused here, so the moves that follow can be judged spot by spot.
    event->setDropAction(dropActionFromDragOperation(operation));
    event->accept();
}

void CollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    DraggingInfo info = DraggingInfo::fromDropEvent(*event);
    const std::uint64_t operation = draggingUpdated(info);
    // Ignoring a position shows the no-drop cursor there while the drag goes on to other
    // positions.
    if (operation == NSDragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(dropActionFromDragOperation(operation));
    event->accept();
}

void CollectionView::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggingExited(nullptr);
    event->accept();
    // Qt says nothing more of a drag from elsewhere once it has left: for the grid it has ended.
    if (m_dragFromOutside) {
        m_dragFromOutside = false;
        draggingEnded(nullptr);
    }
}

void CollectionView::dropEvent(QDropEvent* event)
{
    DraggingInfo info = DraggingInfo::fromDropEvent(*event);
    // The drop uses the action from the last validation; Qt does not ask for a new one here.
    const std::uint64_t operation = m_lastProposal.validated;
    if (performDragOperation(info)) {
        event->setDropAction(dropActionFromDragOperation(operation));
        event->accept();
    } else {
        event->ignore();
    }
    // Cleared whatever the outcome, so dropTargetIndex reports -1 once the drop has been handled.
    m_lastProposal = {};
    if (m_dragFromOutside) {
        m_dragFromOutside = false;
        draggingEnded(&info);
    }
}

}  // namespace hb
