/*
 * Edits the destination list held by HBDataManager from the window: it adds folders from a panel,
 * a service request or mounted removable drives, removes a tile's folder, and reorders tiles by
 * drag. Each change goes through the data manager and is written with syncData at once. Reordering
 * runs in order: writeItemsAtIndexesToPasteboard records the dragged indexes and the gap,
 * validateReorderDrop moves the gap's entry as the pointer passes over tiles, and
 * acceptReorderDrop or draggingSessionEnded shows the gap tile again and writes the order.
 */
#include "mainwindow/HBDestinationEditor.h"

#include "core/store/HBConstants.h"
#include "core/sources/HBServiceReply.h"
#include "core/store/HBDataManager.h"
#include "core/store/HBURL.h"
#include "mainwindow/folders/HBVolumesPermissionController.h"
#include "mainwindow/grid/HBCollectionView.h"
#include "mainwindow/grid/HBCollectionViewItem.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/files/ResourceValues.h"
#include "platform/files/Volumes.h"
#include "platform/interface/DraggingInfo.h"
#include "platform/interface/OpenPanel.h"
#include "platform/interface/Popover.h"
#include "platform/interface/StoryboardRegistry.h"

#include <QDataStream>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

void HBDestinationEditor::setGrid(HBCollectionView* grid)
{
    m_grid = grid;
}

HBDestinationEditor::HBDestinationEditor(HBDataManager& destinations, QObject* parent)
    : QObject(parent), m_destinations(destinations)
{
}

void HBDestinationEditor::setDrivesHint(QPushButton* thumbdrives, QLineEdit* instructionTextField)
{
    m_thumbdrives = thumbdrives;
    m_instructionTextField = instructionTextField;
}

// Adding and removing

void HBDestinationEditor::addFolders(const QList<hb::URL>& urls, bool announcePresent, HBServiceReply* reply)
{
    using Outcome = HBServiceReply::Outcome;
    for (const hb::URL& url : urls) {
        // Starts as already present; only a folder for which no entry names the same file-system
        // object is added.
        Outcome outcome = Outcome::alreadyPresent;
        if (!m_destinations.doesLocationExist(url)) {
            switch (m_destinations.addLocation(url)) {
            case HBDataManager::AddOutcome::added:
                outcome = Outcome::taken;
                break;
            case HBDataManager::AddOutcome::addedWithoutAccess:
                outcome = Outcome::takenWithoutAccess;
                break;
            case HBDataManager::AddOutcome::notWritable:
                outcome = Outcome::notWritable;
                break;
            case HBDataManager::AddOutcome::notReadable:
            // The reply cannot tell these two apart: both are reported as notReadable.
            case HBDataManager::AddOutcome::none:
                outcome = Outcome::notReadable;
                break;
            }
        } else if (announcePresent) {
            // The alert is shown later on the main queue; the guarded pointer skips it if the data
            // manager is gone by then.
            hb::MainQueue::async([store = QPointer(&m_destinations), url] {
                if (store)
                    store->showAlreadyPresentAlert(url);
            });
        }
        // Written after each folder, present or not. An added folder for which syncData gives a
        // reason is reported as notStored with that reason instead of its outcome.
        const std::optional<QString> notStored = m_destinations.syncData();
        const bool added = outcome == Outcome::taken || outcome == Outcome::takenWithoutAccess;
        if (reply && added && notStored)
            reply->note(url.path(), Outcome::notStored, *notStored);
        else if (reply)
            reply->note(url.path(), outcome);
    }
}

void HBDestinationEditor::addFoldersFromPanel()
{
    hb::OpenPanel panel;
    panel.canChooseDirectories = true;
    panel.canChooseFiles = false;
    panel.canCreateDirectories = true;
    panel.allowsMultipleSelection = true;
    panel.message = QStringLiteral("Choose a folder to add it for quick access");
    if (panel.runModal() != hb::NSModalResponseOK)
        return;
    // announcePresent is true here, so a folder already in the list brings up the already-present
    // alert; no reply is collected.
    addFolders(panel.URLs(), true);
}

void HBDestinationEditor::removeFolderOf(const HBCollectionViewItem& tile)
{
    // A tile with an empty path, as the pseudo entry has, is never removed.
    const QString path = tile.locationEntry().value(HBLocationEntryKey::path);
    if (path.isEmpty())
        return;
    HBLocationList locations = m_destinations.dropLocations();
    // Only the first entry with that path is removed. The work is done on a copy, so
    // setDropLocations announces the change once.
    for (qsizetype index = 0; index < locations.size(); ++index) {
        if (locations[index].value(HBLocationEntryKey::path) != path)
            continue;
        locations.removeAt(index);
        m_destinations.setDropLocations(locations);
        m_destinations.syncData();
        return;
    }
}

void HBDestinationEditor::hideDrivesHint()
{
    if (m_thumbdrives)
        m_thumbdrives->hide();
    if (m_instructionTextField)
        m_instructionTextField->setPlaceholderText(instructionPlaceholder);
}

void HBDestinationEditor::addRemovableDrives()
{
    bool driveNeedsAccess = false;
    // The hint is hidden first and shown again only if some drive in this pass could not be read.
    hideDrivesHint();

    const QList<hb::VolumeInfo> volumes = hb::Volumes::mountedVolumes(true);
    for (const hb::VolumeInfo& volume : volumes) {
        hb::Error error;
        const std::optional<QVariantMap> values = hb::resourceValues(
            volume.root, {hb::NSURLVolumeIsInternalKey, hb::NSURLVolumeIsReadOnlyKey}, &error);
        if (!values) {
            HBDebug() << "Error encountered while ascertaining volumes";
            continue;
        }
        // A volume that does not report both keys is skipped, not taken as external and writable.
        if (!values->contains(hb::NSURLVolumeIsInternalKey) || !values->contains(hb::NSURLVolumeIsReadOnlyKey)) {
            HBDebug() << "Cannot detect drive";
            continue;
        }
        // Only external drives that are not read-only go on.
        if (values->value(hb::NSURLVolumeIsReadOnlyKey).toBool()
            || values->value(hb::NSURLVolumeIsInternalKey).toBool())
            continue;
        // An unreadable drive is not added; it shows the thumbdrives button and the short
        // placeholder, so access can be granted.
        if (!HBURL::shared().isReadable(volume.root)) {
            driveNeedsAccess = true;
            continue;
        }
        // A drive already in the list by file-system identity is skipped; each new one is added
        // with the drive image and written at once.
        if (!HBURL::shared().isWritable(volume.root) || m_destinations.doesLocationExist(volume.root))
            continue;
        m_destinations.addLocation(volume.root, QStringLiteral("drive"));
        m_destinations.syncData();
    }
    if (driveNeedsAccess) {
        if (m_thumbdrives)
            m_thumbdrives->show();
        if (m_instructionTextField)
            m_instructionTextField->setPlaceholderText(instructionPlaceholderShort);
    }
}

void HBDestinationEditor::volumePermission(QWidget* sender)
{
    const std::optional<hb::Storyboard> storyboard = hb::Storyboard::storyboardWithName(QStringLiteral("Main"));
    if (!storyboard)
        return;
    std::unique_ptr<HBVolumesPermissionController> content
        = storyboard->instantiateController<HBVolumesPermissionController>(QStringLiteral("volumePermission"));
    if (!content)
        return;
    // The editor acts as the controller's delegate; the popover opens at the sender's right edge,
    // or at an empty rect when there is no sender.
    content->delegate = this;
    auto* popover = new hb::Popover(std::move(content), hb::PopoverBehavior::transient);
    popover->showRelativeToRect(sender ? sender->rect() : QRect(), sender, hb::RectEdge::maxX);
}

// Reordering tiles

HBCollectionViewItem* HBDestinationEditor::tileAt(std::int64_t index) const
{
    // Null when there is no grid or the item at that index is not an HBCollectionViewItem.
    return m_grid ? qobject_cast<HBCollectionViewItem*>(m_grid->itemAtIndex(index)) : nullptr;
}

bool HBDestinationEditor::canDragItemsAtIndexes(const hb::IndexSet& indexes)
{
    if (indexes.empty())
        return false;
    // Only the first dragged tile hides its views; the others stay shown.
    if (HBCollectionViewItem* tile = tileAt(*indexes.begin()))
        tile->hideViews();
    return true;
}

bool HBDestinationEditor::writeItemsAtIndexesToPasteboard(const hb::IndexSet& indexes,
                                                          hb::DraggingPasteboard& pasteboard)
{
    if (indexes.empty())
        return false;
    // The indexes go onto the pasteboard as qint64 values in a QDataStream, under the reorder
    // type.
    QByteArray archive;
    QDataStream out(&archive, QIODevice::WriteOnly);
    for (const std::int64_t index : indexes)
        out << qint64(index);
    pasteboard.declareTypes({reorderPasteboardType});
    pasteboard.setData(archive, reorderPasteboardType);
    m_sourceIndexSet = indexes;
    // The first dragged index becomes the gap: the entry that stands for the dragged tile while it
    // moves.
    m_lastEmptyIndex = *indexes.begin();
    return true;
}

std::uint64_t HBDestinationEditor::validateReorderDrop(std::int64_t& proposedDropIndex,
                                                       hb::CollectionViewDropOperation& proposedDropOperation)
{
    const std::int64_t count = m_destinations.numberOfLocations();
    // The first tile never moves and nothing goes behind the last one.
    if (proposedDropIndex >= count || proposedDropIndex == 0)
        return hb::NSDragOperationNone;
    // -1 when no drag started in this editor.
    const std::int64_t firstDragged = m_sourceIndexSet && !m_sourceIndexSet->empty() ? *m_sourceIndexSet->begin() : -1;
    std::int64_t target = -1;
    // Example: with 5 entries and the gap at 2, an "on" proposal at 4 moves the entry from 2 to 4
    // and makes 4 the gap; proposals at 0 or 5 were already refused.
    if (proposedDropOperation == hb::CollectionViewDropOperation::before || proposedDropIndex == m_lastEmptyIndex) {
        // Between tiles: the drop lands on the tile, nothing moves.
    } else if (proposedDropIndex < 0) {
        // A drop off the tiles (negative index) sends the gap back to the first dragged index,
        // unless the gap is there already or sits at the first tile.
        if (m_lastEmptyIndex != 0 && m_lastEmptyIndex != firstDragged)
            target = firstDragged;
    } else {
        target = proposedDropIndex;
    }
    // With the gap at 0 or -1, or a target below 1, nothing moves, so the pseudo entry stays
    // first.
    if (target >= 1 && m_lastEmptyIndex >= 1) {
        m_destinations.moveItem(m_lastEmptyIndex, target);
        // Tiles are kept as the list changes: the one that stood for the gap shows its new entry.
        if (HBCollectionViewItem* previous = tileAt(m_lastEmptyIndex))
            previous->unHideAll();
        if (HBCollectionViewItem* gap = tileAt(target))
            gap->hideAll();
        m_lastEmptyIndex = target;
    }
    // Every proposal that gets this far becomes an "on" drop with move.
    proposedDropOperation = hb::CollectionViewDropOperation::on;
    return hb::NSDragOperationMove;
}

void HBDestinationEditor::acceptReorderDrop()
{
    if (HBCollectionViewItem* tile = tileAt(m_lastEmptyIndex))
        tile->unHideAll();
    // -1 means no reorder is in progress, which draggingSessionEnded checks.
    m_lastEmptyIndex = -1;
    // Written at once: quitting from the tray or a crash must not lose the new order.
    m_destinations.syncData();
}

void HBDestinationEditor::draggingSessionEnded(std::uint64_t operation)
{
    // An accepted drop has already cleared the gap, so only a drag that ended with no operation
    // and a gap still set goes on.
    if (operation != hb::NSDragOperationNone || m_lastEmptyIndex < 0)
        return;
    if (HBCollectionViewItem* tile = tileAt(m_lastEmptyIndex))
        tile->unHideAll();
    m_lastEmptyIndex = -1;
    // Moves made on the way stay, as shown: keep the stored list in step.
    m_destinations.syncData();
}
