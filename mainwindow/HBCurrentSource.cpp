/*
 * Keeps one source manager for the current shift and keeps the grid's cursor in step with it.
 * startFinderSource, replace and replaceChecked each make a new manager and let the old one go
 * without emptying it, while dropSource empties it first. cleanUpSourceAndResetState also clears
 * the grid's modifier monitor, option flag and saved cursor, and pops the cursor stack. The arming
 * methods show the move cursor but add the modifier monitor only while the grid is first
 * responder, so armGridWithFocus takes the focus before that check.
 */
#include "mainwindow/HBCurrentSource.h"

#include "mainwindow/grid/HBCollectionView.h"
#include "platform/interface/CursorStack.h"
#include "platform/interface/DraggingInfo.h"

void HBCurrentSource::setGrid(HBCollectionView* grid)
{
    m_grid = grid;
}

HBCurrentSource::~HBCurrentSource()
{
    // The manager is emptied before the pointer is released, so an answer that arrives late is
    // ignored; others holding the shared pointer keep the object alive.
    dropSource();
}

void HBCurrentSource::startFinderSource()
{
    m_manager = HBSourceManager::create(DataSource::finder, {}, &m_ui);
    m_manager->requestFinderSelection();
}

std::shared_ptr<HBSourceManager> HBCurrentSource::replace(DataSource kind, const QList<hb::URL>& urls)
{
    m_manager = HBSourceManager::create(kind, urls, &m_ui);
    return m_manager;
}

std::shared_ptr<HBSourceManager> HBCurrentSource::replaceChecked(DataSource kind, const HBSourceCheck& checked)
{
    m_manager = HBSourceManager::createChecked(kind, checked, &m_ui);
    return m_manager;
}

void HBCurrentSource::dropSource()
{
    if (!m_manager)
        return;
    m_manager->emptySource();
    m_manager.reset();
}

void HBCurrentSource::cleanUpSourceAndResetState()
{
    dropSource();
    if (!m_grid)
        return;
    if (m_grid->modifierMonitor)
        m_grid->removeMonitor();
    m_grid->modifierMonitor.reset();
    m_grid->optionPressed = false;
    m_grid->oldCursorState.reset();
    hb::CursorStack::pop();
    m_grid->currentDragOperation = 0;
}

void HBCurrentSource::armGrid()
{
    if (!m_grid)
        return;
    m_grid->changeCursor(static_cast<std::int64_t>(hb::NSDragOperationMove));
    addModifierMonitorWhenFirstResponder();
}

void HBCurrentSource::showDragMode(const hb::DraggingInfo& draggingInfo)
{
    if (!m_grid)
        return;
    // Move when the drag source allows it, else copy; the monitor is removed, so the option key
    // cannot switch the mode during the drag.
    const std::int64_t operation = (draggingInfo.draggingSourceOperationMask() & hb::NSDragOperationMove)
                                       ? static_cast<std::int64_t>(hb::NSDragOperationMove)
                                       : static_cast<std::int64_t>(hb::NSDragOperationCopy);
    if (m_grid->modifierMonitor)
        m_grid->removeMonitor();
    m_grid->modifierMonitor.reset();
    m_grid->optionPressed = false;
    m_grid->changeCursor(operation);
}

void HBCurrentSource::armGridWithFocus()
{
    if (!m_grid)
        return;
    m_grid->changeCursor(static_cast<std::int64_t>(hb::NSDragOperationMove));
    m_grid->makeFirstResponder();
    addModifierMonitorWhenFirstResponder();
}

void HBCurrentSource::addModifierMonitorWhenFirstResponder()
{
    // Reached only after m_grid was checked; adding only when there is no monitor yet keeps a
    // single monitor.
    if (!m_grid->modifierMonitor && m_grid->isFirstResponder())
        m_grid->addMonitor();
}

bool HBCurrentSource::isDataAvailable() const
{
    // A manager with an empty URL list counts as no data, so getURLS gives none rather than an
    // empty list.
    return m_manager && !m_manager->getSourceURLs().isEmpty();
}

std::optional<QList<hb::URL>> HBCurrentSource::getURLS() const
{
    if (!isDataAvailable())
        return std::nullopt;
    return m_manager->getSourceURLs();
}

std::optional<QList<hb::URL>> HBCurrentSource::sourceURLs() const
{
    return getURLS();
}

QString HBCurrentSource::remark() const
{
    return m_manager ? m_manager->remark() : QString();
}

std::optional<DataSource> HBCurrentSource::dataSource() const
{
    if (!m_manager)
        return std::nullopt;
    return m_manager->dataSource();
}
