/*
 * Moves or copies a list of file items to destination paths, or undoes such a shift, as a
 * resumable operation whose state and progress other threads read under m_monitor. A create call
 * builds the object, and main runs on a queued work item: it sizes the sources once, checks free
 * space, and then shiftFiles walks the items from m_previousStop, opening access scopes, refusing
 * same-place and unreachable items, and moving or copying each one. At a conflict with no rule,
 * the loop stops with a fileExists error and leaves m_previousStop on that item, so a later run of
 * main resumes there. Each shifted item is appended to m_executed and bookmarked. Once every item
 * is handled without cancelling, these are packed into an undo record that create(record) later
 * reverses.
 */
#include "core/engine/HBFileShiftServices.h"

#include "core/engine/HBCopyFileOperation.h"
#include "core/engine/HBSourceSizing.h"
#include "core/engine/InShares.h"
#include "core/engine/ShiftBookmarker.h"
#include "core/store/HBURL.h"
#include "platform/base/Log.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/Bookmark.h"
#include "platform/files/ItemIdentity.h"
#include "platform/files/ResourceValues.h"
#include "platform/files/Trash.h"
#include "platform/files/Volumes.h"
#include "platform/queues/OperationQueue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

namespace {

// Shared by every instance and pre-incremented by each constructor, so identifiers start at 1 and
// differ between shifts; copyItem builds its temporary names from them.
std::atomic<std::int64_t> identifierCounter{0};

// Key paths of the work item's observed properties: observeValue compares against them, and
// cleanUp removes the observers under them.
const QString isExecutingKeyPath = QStringLiteral("isExecuting");
const QString isFinishedKeyPath = QStringLiteral("isFinished");

// Reported when a source already sits in its destination folder or holds it; shiftFiles records it
// as that item's failure and goes on with the next item.
ErrorData samePlaceError()
{
    return ErrorData{std::nullopt, HBError::fileError, false,
                     hb::Error{hb::NSCocoaErrorDomain,
                               hb::NSFileWriteUnknownError,
                               {{hb::NSLocalizedDescriptionKey, QStringLiteral("Cannot move items")},
                                {hb::NSLocalizedRecoverySuggestionErrorKey,
                                 QStringLiteral("Source and destination are the same. Please check your "
                                                "destination and try again")}}}};
}

// Returned by shiftItem before anything is removed, when the existing destination is the source or
// a folder that holds it.
ErrorData containsSourceError(const hb::URL& source)
{
    return ErrorData{std::nullopt, HBError::fileError, false,
                     hb::Error{hb::NSCocoaErrorDomain,
                               hb::NSFileWriteUnknownError,
                               {{hb::NSLocalizedDescriptionKey,
                                 QStringLiteral("\u201c%1\u201d cannot replace the folder that contains it")
                                     .arg(source.lastPathComponent())}}}};
}

// The item's name reached us with bytes that are not text replaced, so no path names it exactly.
ErrorData unnamableError(const hb::URL& source)
{
    return ErrorData{
        std::nullopt, HBError::fileError, false,
        hb::Error{hb::NSCocoaErrorDomain,
                  hb::NSFileReadUnknownError,
                  {{hb::NSLocalizedDescriptionKey,
                    QStringLiteral("The name of \u201c%1\u201d cannot be handled").arg(source.lastPathComponent())},
                   {hb::NSLocalizedRecoverySuggestionErrorKey, QStringLiteral("Please rename it and try again")},
                   {hb::NSFilePathErrorKey, source.path()}}}};
}

// True only when the path carries U+FFFD and nothing is reachable at it, so an item whose real
// name contains that character still shifts normally.
bool lostBytesOfItsName(const hb::URL& source)
{
    return source.path().contains(QChar::ReplacementCharacter) && !hb::checkResourceIsReachable(source);
}

// Refusal from mayReplace when no trash keeps the item at the destination's folder and replacing
// without one was not allowed; the destination is left untouched.
ErrorData unkeptError(const hb::URL& destination)
{
    return ErrorData{
        std::nullopt, HBError::fileError, false,
        hb::Error{hb::NSCocoaErrorDomain,
                  hb::NSFileWriteUnknownError,
                  {{hb::NSLocalizedDescriptionKey,
                    QStringLiteral("\u201c%1\u201d was not replaced").arg(destination.lastPathComponent())},
                   {hb::NSLocalizedRecoverySuggestionErrorKey,
                    QStringLiteral("No trash can keep the item it would replace, so it was left as it is.")},
                   {hb::NSFilePathErrorKey, destination.path()}}}};
}

// No grant reaches the item or its destination folder. A folder out of reach keeps the code under which
// the main window offers to grant its drive; both say in words what is wrong.
ErrorData noPermissionError(const hb::URL& source, const hb::URL& folder, bool folderReachable)
{
    hb::Error error;
    // An unreachable folder gets the placeholder framework error with its own wording and the
    // folder's path; otherwise the item itself is refused with an EACCES error for its path plus a
    // suggestion. Both carry the noPermissionDestination code.
    if (!folderReachable) {
        error = placeholderFrameworkError();
        error.userInfo = {{hb::NSLocalizedDescriptionKey,
                           QStringLiteral("Harbrill has no access to the folder \u201c%1\u201d.").arg(folder.path())},
                          {hb::NSLocalizedRecoverySuggestionErrorKey,
                           QStringLiteral("Add the folder, or the drive that holds it, to Harbrill, then try again.")},
                          {hb::NSFilePathErrorKey, folder.path()}};
    } else {
        error = hb::Error::fromErrno(EACCES, source.path(), false);
        error.userInfo[hb::NSLocalizedRecoverySuggestionErrorKey] = QStringLiteral(
            "Harbrill reaches only the folders it was given. Add the folder that holds it to "
            "Harbrill, then try again.");
    }
    return ErrorData{std::nullopt, HBError::noPermissionDestination, false, error};
}

// The only error here that carries the source and whether the existing item is a folder;
// shiftFiles stops on it so that the conflict can be answered with a rule.
ErrorData conflictAt(const hb::URL& source, bool isDirectory)
{
    return ErrorData{source, HBError::fileExists, isDirectory, placeholderFrameworkError()};
}

// Wraps a file manager error as a plain fileError with no source, for failures that end only the
// current item.
ErrorData fileError(const hb::Error& error)
{
    return ErrorData{std::nullopt, HBError::fileError, false, error};
}

}  // namespace

// m_executed reads m_sourceURLS and m_destinations, which holds only while those members are
// declared before it. The progress action starts as the requested action.
HBFileShiftServices::HBFileShiftServices(const QList<hb::URL>& sources, ShiftDestinations destinations, Action action,
                                         bool isUndo, DataSource dataSource)
    : m_identifier(++identifierCounter),
      m_sourceURLS(sources),
      m_destinations(std::move(destinations)),
      m_executed(m_sourceURLS, m_destinations),
      m_dataSourceType(dataSource),
      m_userFileAction(action),
      m_isUndoOperation(isUndo),
      m_scopes(std::make_unique<ShiftScopes>())
{
    m_progressData.fileAction = action;
}

HBFileShiftServices::~HBFileShiftServices() = default;

// The sources are sized, and the room on the destination volume checked, by the work item.
std::shared_ptr<HBFileShiftServices> HBFileShiftServices::create(const QList<hb::URL>& sources,
                                                                 const hb::URL& destination, Action action, bool isUndo,
                                                                 DataSource dataSource, HBFileShiftDelegate*)
{
    // Any source that is not a file URL rejects the whole request with nullptr; an empty list is
    // accepted.
    for (const hb::URL& source : sources)
        if (!source.isFileURL())
            return nullptr;
    std::shared_ptr<HBFileShiftServices> operation(
        new HBFileShiftServices(sources, ShiftDestinations::intoFolder(destination), action, isUndo, dataSource));
    // Progress shows the destination folder before the first item starts.
    operation->m_progressData.currentDestinationURL = destination;
    return operation;
}

std::shared_ptr<HBFileShiftServices> HBFileShiftServices::create(const QList<hb::URL>& sources,
                                                                 const QList<hb::URL>& destinations, Action action,
                                                                 bool isUndo, DataSource dataSource,
                                                                 HBFileShiftDelegate*)
{
    // Destinations pair with sources by index, so an empty list or a count mismatch yields
    // nullptr; for example, two sources with three destinations are refused.
    if (destinations.isEmpty() || destinations.size() != sources.size())
        return nullptr;
    for (const hb::URL& source : sources)
        if (!source.isFileURL())
            return nullptr;
    std::shared_ptr<HBFileShiftServices> operation(
        new HBFileShiftServices(sources, ShiftDestinations::each(destinations), action, isUndo, dataSource));
    // Progress shows the first destination's folder, for example /b for /b/x.txt.
    operation->m_progressData.currentDestinationURL = destinations.first().deletingLastPathComponent();
    return operation;
}

std::shared_ptr<HBFileShiftServices> HBFileShiftServices::create(std::shared_ptr<const UndoData> record,
                                                                 HBFileShiftDelegate*)
{
    // A null record yields nullptr.
    if (!record)
        return nullptr;
    // Starts with no items, as a move and as an undo, so main builds no bookmarker and no new undo
    // record; performUndo fills the sources and destinations from m_undoing when main first runs.
    std::shared_ptr<HBFileShiftServices> operation(
        new HBFileShiftServices({}, ShiftDestinations::each({}), Action::move, true, DataSource::finder));
    operation->m_undoing = std::move(record);
    return operation;
}

QList<hb::URL> HBFileShiftServices::destinationURLs(const QList<hb::URL>& sources, const hb::URL& folder)
{
    QList<hb::URL> destinations;
    destinations.reserve(sources.size());
    for (const hb::URL& source : sources)
        destinations << folder.appendingPathComponent(source.lastPathComponent());
    return destinations;
}

// Returns a snapshot taken under m_monitor, so it can be read while shiftFiles appends.
QList<ShiftedItem> HBFileShiftServices::executedURLS() const
{
    std::lock_guard lock(m_monitor);
    return m_executed.toList();
}

// The destination of the first shifted item, or none before any item has been shifted.
std::optional<hb::URL> HBFileShiftServices::firstExecutedDestination() const
{
    std::lock_guard lock(m_monitor);
    if (m_executed.isEmpty())
        return std::nullopt;
    return m_executed.destination(0);
}

std::shared_ptr<UndoData> HBFileShiftServices::undoRecord() const
{
    std::lock_guard lock(m_monitor);
    return m_undoRecord;
}

// Where a destination is now, followed through its bookmark when it was moved or renamed since;
// none when the bookmark leads nowhere.
static std::optional<hb::URL> followed(const QByteArray& bookmark)
{
    // The usual case, an item still where it was put, needs no refresh and none of the store's locking;
    // nor a scope, as only the place is wanted.
    bool stale = false;
    std::optional<hb::URL> current = hb::Bookmark::resolve(bookmark, 0, &stale);
    // Only a stale bookmark goes through the shared store to be refreshed; whichever answer is
    // kept is rebuilt as a plain file URL from its path.
    if (stale)
        current = HBURL::shared().resolveRefreshingBookmark(bookmark);
    if (!current)
        return std::nullopt;
    return hb::URL::fileURLWithPath(current->path());
}

// Turns the undo record into a new forward shift: each moved item goes from where it is now back
// to its recorded source, and each copy is removed if it is unchanged. Runs inside main before
// sizing, so the reversed lists are what gets sized and shifted.
void HBFileShiftServices::performUndo()
{
    const ShiftedItems& items = m_undoing->items();
    const PackedBookmarks& bookmarks = m_undoing->bookmarks();
    // Following a destination reads the disk: the bookmarks are shared out among a few threads, each
    // unpacking its share in order. An item left empty is where it was put.
    std::vector<hb::URL> current(std::size_t(items.size()));
    // Each share writes only its own slots of current, indexed by bookmark index k, which matches
    // the item index, so the shares need no lock.
    inShares(bookmarks.size(), 2048, 8, [&](qsizetype from, qsizetype to) {
        bookmarks.unpack(from, to, [&](qsizetype k, const QByteArray& bookmark) {
            if (std::optional<hb::URL> url = followed(bookmark))
                current[std::size_t(k)] = std::move(*url);
        });
    });

    QList<hb::URL> movedBack;
    QList<hb::URL> formerPlaces;
    QList<ShiftedItem> copies;
    for (qsizetype k = 0; k < items.size(); ++k) {
        // Moves the found place out, leaving its slot empty; a bookmark that led nowhere, or a
        // missing bookmark, falls back to the recorded destination.
        hb::URL place = std::exchange(current[std::size_t(k)], {});
        if (place.isEmpty())
            place = items.destination(k);
        // Copies are not moved back: they are collected for removal, keeping their fingerprint and
        // what they replaced.
        if (items.action(k) == Action::copy) {
            copies << ShiftedItem{items.source(k), std::move(place), Action::copy, items.fingerprint(k),
                                  items.replaced(k)};
        } else {
            // The replaced item is keyed by the index the item gets in movedBack, which is the
            // same index shiftFiles passes to restoreReplaced once it has moved that item back.
            if (std::optional<hb::TrashedItem> replaced = items.replaced(k))
                m_replacedToRestore.insert(movedBack.size(), std::move(*replaced));
            movedBack << std::move(place);
            formerPlaces << items.source(k);
        }
    }
    removeUnchangedCopies(copies);
    // The undo moves from the current places to the former ones; for example, a file moved from
    // /a/x to /b/x now goes from /b/x back to /a/x. m_executed restarts over these lists.
    m_sourceURLS = movedBack;
    m_destinations = ShiftDestinations::each(formerPlaces);
    m_executed = ShiftedItems(m_sourceURLS, m_destinations);
    std::lock_guard lock(m_monitor);
    // Progress shows the folder of the first former place; when only copies are undone, it keeps
    // its earlier value.
    if (!formerPlaces.isEmpty())
        m_progressData.currentDestinationURL = formerPlaces.first().deletingLastPathComponent();
}

// Removes each copy that still matches the fingerprint taken when it was made, then takes back
// from the trash what that copy replaced. scopes pairs with copies by index, and a copy with no
// bookmarked URL is left alone.
void HBFileShiftServices::removeUnchangedCopies(const QList<ShiftedItem>& copies)
{
    const QList<std::optional<hb::URL>> scopes = HBURL::shared().bookmarkedURLs(destinationsOf(copies));
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (!scopes[i])
            continue;
        const ShiftedItem& copy = copies[i];
        // A copy changed since it was made holds the user's work: it stays, and so does in the trash
        // what it replaced.
        if (hb::startAccessingSecurityScopedResource(*scopes[i]) && copy.copyFingerprint
            && ItemFingerprint::of(copy.destination) == copy.copyFingerprint
            && hb::FileManager::defaultManager().removeItem(copy.destination) && copy.replaced) {
            hb::Error error;
            if (!hb::Trash::restore(*copy.replaced, &error))
                qCWarning(hbLog).noquote() << "What a copy replaced stays in the trash:" << copy.replaced->item
                                           << error.localizedDescription();
        }
        // Access is stopped for every copy whose scope was found, whatever the outcome above.
        hb::stopAccessingSecurityScopedResource(*scopes[i]);
    }
}

// Only performUndo adds entries, so outside an undo this returns at once; a failed restore is
// logged and the shift goes on.
void HBFileShiftServices::restoreReplaced(qsizetype index)
{
    const auto found = m_replacedToRestore.constFind(index);
    if (found == m_replacedToRestore.constEnd())
        return;
    hb::Error error;
    if (!hb::Trash::restore(*found, &error))
        qCWarning(hbLog).noquote() << "What a move replaced stays in the trash:" << found->item
                                   << error.localizedDescription();
}

// Lets mayReplace allow a replacement even where no trash keeps the replaced item, so the
// replacement goes on without keeping it.
void HBFileShiftServices::allowDeletingReplacedItems()
{
    std::lock_guard lock(m_monitor);
    m_replacedItemsMayBeDeleted = true;
}

// keep tells the caller whether to ask for the replaced item back from the trash. With nothing
// existing, no permission is needed; with an item there, trashKeepsItemsOf false and no permission
// given, the result is unkeptError.
std::optional<ErrorData> HBFileShiftServices::mayReplace(const hb::URL& destination, bool exists, bool& keep)
{
    keep = m_scopes->trashKeepsItemsOf(destination.deletingLastPathComponent());
    std::lock_guard lock(m_monitor);
    if (keep || m_replacedItemsMayBeDeleted || !exists)
        return std::nullopt;
    return unkeptError(destination);
}

// Measures every source once, filling the per-source facts that mustBeCopied reads, and stores the
// totals in the progress record. Returns false when a cancel stopped the measuring; main then
// treats that case as having room.
bool HBFileShiftServices::fillInformation()
{
    const SourceTotals totals = HBSourceSizing::measure(m_sourceURLS, m_destinations, m_userFileAction == Action::copy,
                                                        *m_scopes, [this] { return hasBeenCancelled(); });
    m_sizeToCopy = totals.sizeToCopy;
    m_sourceFacts = std::move(totals.facts);
    setNumberInformation(totals.size, totals.count, m_sourceURLS.size());
    return !totals.stopped;
}

// Unknown free space counts as room. Otherwise sizeToCopy is compared with the free bytes, so 5 GB
// to copy with 4 GB free fails. Only the folder passed in is checked.
bool HBFileShiftServices::checkSpaceFeasbility(const hb::URL& folder) const
{
    const std::optional<quint64> freeSize = hb::Volumes::freeSize(folder.path());
    if (!freeSize)
        return true;
    return m_sizeToCopy <= *freeSize;
}

bool HBFileShiftServices::spacefeasbility() const
{
    std::lock_guard lock(m_monitor);
    return m_spacefeasbility;
}

bool HBFileShiftServices::hasBeenCancelled() const
{
    std::lock_guard lock(m_monitor);
    return m_state.cancelled;
}

ErrorData HBFileShiftServices::fileShiftError() const
{
    std::lock_guard lock(m_monitor);
    return m_fileShiftError;
}

Action HBFileShiftServices::userFileAction() const
{
    std::lock_guard lock(m_monitor);
    return m_userFileAction;
}

// For a copy with a live copy manager, its counts are first written into m_progressData, so the
// record keeps the latest counts after the manager is dropped; the phase is added only to the
// returned copy.
ProgressData HBFileShiftServices::getProgressData()
{
    std::lock_guard lock(m_monitor);
    if (m_progressData.fileAction == Action::copy && m_copyManager) {
        const CopyProgressData copied = m_copyManager->getProgressData();
        m_progressData.completedCountOfFiles = copied.completedCountOfFiles;
        m_progressData.completedSizeOfFiles = copied.completedSizeOfFiles;
    }
    ProgressData progress = m_progressData;
    progress.operationState = m_state.phase;
    return progress;
}

// Applies only the moves that isShiftStateMove allows and logs refused ones. Once set, cancelled
// never clears; markCancelled or entering cancel sets it. cancelOperation, observeValue and main
// call this while already holding m_monitor.
bool HBFileShiftServices::changeState(OperationState to, bool markCancelled)
{
    std::lock_guard lock(m_monitor);
    if (!isShiftStateMove(m_state.phase, to)) {
        HBDebug() << "Shift" << m_identifier << "refused the move from state" << int(m_state.phase) << "to" << int(to);
        return false;
    }
    m_state.phase = to;
    m_state.cancelled = m_state.cancelled || markCancelled || to == OperationState::cancel;
    return true;
}

// Public path into changeState; it marks the shift cancelled only when the state is cancel.
bool HBFileShiftServices::setOperationState(OperationState state)
{
    return changeState(state);
}

void HBFileShiftServices::setRule(std::optional<Rule> rule)
{
    std::lock_guard lock(m_monitor);
    m_progressData.fileShiftRule = rule;
}

std::optional<Rule> HBFileShiftServices::currentRule() const
{
    std::lock_guard lock(m_monitor);
    return m_progressData.fileShiftRule;
}

void HBFileShiftServices::setProgressFileName(const hb::URL& source, const hb::URL& destinationURL)
{
    std::lock_guard lock(m_monitor);
    m_progressData.currentFileURL = source;
    m_progressData.currentDestinationURL = destinationURL;
}

// itemCount is the number of top-level sources; allCount and totalSize come from sizing.
void HBFileShiftServices::setNumberInformation(std::uint64_t totalSize, std::uint64_t allCount, std::int64_t itemCount)
{
    std::lock_guard lock(m_monitor);
    m_progressData.totalSizeOfFiles = totalSize;
    m_progressData.totalCountOfFiles = allCount;
    m_progressData.numberOfSource = itemCount;
}

// Counts as last stored; unlike getProgressData, this does not ask the copy manager.
CopyProgressData HBFileShiftServices::getCopyProgress()
{
    std::lock_guard lock(m_monitor);
    return CopyProgressData(m_progressData.completedCountOfFiles, m_progressData.completedSizeOfFiles);
}

void HBFileShiftServices::setFileShiftError(const ErrorData& error)
{
    std::lock_guard lock(m_monitor);
    m_fileShiftError = error;
}

// Cancels a running copy and drops it, so getProgressData stops reading it. Calling this again
// while in cancel changes nothing else; with no work item to end, the shift completes at once,
// marked cancelled, with its error cleared.
void HBFileShiftServices::cancelOperation()
{
    std::lock_guard lock(m_monitor);
    if (m_copyManager) {
        m_copyManager->cancelOperation();
        m_copyManager.reset();
    }
    // Complete only once no work item is left to end: a shift stopped while its work item runs, or
    // waits in the queue, stays in cancel until the work item is over.
    if (m_state.phase == OperationState::cancel)
        return;
    if (m_state.phase == OperationState::running || hasWorkItemToEnd()) {
        changeState(OperationState::cancel);
    } else {
        m_fileShiftError = ErrorData::reset();
        changeState(OperationState::complete, true);
    }
}

// True while a work item is attached and has not finished, including while it waits in the queue.
bool HBFileShiftServices::hasWorkItemToEnd() const
{
    return blockOperation && !blockOperation->isFinished();
}

// Only changes to true matter. When the work item finishes, the shift completes if every item was
// handled or it was cancelled; otherwise it stopped at a conflict and waits in getInstruction for
// a rule before main runs again.
void HBFileShiftServices::observeValue(const QString& keyPath, bool newValue)
{
    if (!newValue)
        return;
    std::lock_guard lock(m_monitor);
    if (keyPath == isExecutingKeyPath) {
        // Cancelled while it waited in the queue: it stays stopped and shifts nothing.
        if (!m_state.cancelled)
            changeState(OperationState::running);
    } else if (keyPath == isFinishedKeyPath) {
        // Complete already when it was cancelled with no work item to end, and queued afterwards.
        if (m_state.phase == OperationState::complete)
            return;
        if (m_previousStop == m_sourceURLS.size() || m_state.phase == OperationState::cancel)
            changeState(OperationState::complete);
        else
            changeState(OperationState::getInstruction);
    }
}

// Detaches from the work item, and does nothing when none is attached. The observers are removed
// before the work item is dropped.
void HBFileShiftServices::cleanUp()
{
    if (!blockOperation)
        return;
    blockOperation->removeObserver(this, isFinishedKeyPath);
    blockOperation->removeObserver(this, isExecutingKeyPath);
    blockOperation.reset();
}

// Body of the work item. It may run several times for one shift: after a conflict stop, the next
// run skips undo and sizing and resumes shiftFiles at m_previousStop.
void HBFileShiftServices::main()
{
    {
        std::lock_guard lock(m_monitor);
        // Complete already: stopped while its work item waited in the queue.
        if (m_state.phase == OperationState::complete)
            return;
        if (m_state.phase == OperationState::cancel) {
            m_fileShiftError = ErrorData::reset();
            return;
        }
        // Dropping an earlier run's copy manager stops getProgressData from reading its counts.
        m_copyManager.reset();
    }
    // The undo record is unpacked on the first run only and then dropped, so a resumed run does
    // not reverse the items again.
    if (m_undoing) {
        performUndo();
        m_undoing.reset();
    }
    if (!m_sized) {
        m_sized = true;
        const bool sized = fillInformation();
        // Space is checked only against the first destination's folder, and not at all when sizing
        // was stopped or there are no sources; for example, 3 GB to copy into a folder with 2 GB
        // free clears m_spacefeasbility and cancels.
        const bool room = !sized || m_sourceURLS.isEmpty() || checkSpaceFeasbility(m_destinations.folderAt(0));
        std::lock_guard lock(m_monitor);
        m_spacefeasbility = room;
        if (!room && !m_state.cancelled)
            changeState(OperationState::cancel);
        if (!room || m_state.cancelled) {
            m_fileShiftError = ErrorData::reset();
            return;
        }
    }
    // The file manager calls back into this object, so shouldProceedAfterError sees the current
    // rule.
    m_fileManager = hb::FileManager::holdingFolders();
    m_fileManager->delegate = this;
    // An undo keeps no bookmarks. The bookmarker takes over those from earlier runs and hands them
    // back, with the new ones, after shiftFiles.
    if (!m_isUndoOperation)
        m_bookmarker = std::make_unique<ShiftBookmarker>(std::move(m_bookmarks));
    shiftFiles();
    m_sourceFacts = {};
    if (m_bookmarker) {
        m_bookmarks = m_bookmarker->finish();
        m_bookmarker.reset();
    }
    m_scopes->close();
    std::lock_guard lock(m_monitor);
    // An undo record exists only when every item was handled, at least one was shifted, nothing
    // was cancelled and this shift is not itself an undo.
    if (!m_isUndoOperation && m_previousStop == m_sourceURLS.size() && !m_executed.isEmpty() && !m_state.cancelled)
        m_undoRecord = std::make_shared<UndoData>(m_executed, std::move(m_bookmarks), m_userFileAction);
}

UndoInformation HBFileShiftServices::undoInformation() const
{
    std::lock_guard lock(m_monitor);
    return UndoInformation{m_executed.toList(), m_userFileAction};
}

// Appends under m_currentIndex, which shiftFiles sets before each shift, so the entry pairs with
// the right source and destination.
void HBFileShiftServices::recordShifted(Action action, std::optional<ItemFingerprint> fingerprint,
                                        std::optional<hb::TrashedItem> replaced)
{
    std::lock_guard lock(m_monitor);
    m_executed.append(m_currentIndex, action, std::move(fingerprint), std::move(replaced));
}

// Compares path text only. For example, /a/b.txt to /a/b.txt gives folder /a, the same as the
// source's folder; it also returns true when source.contains(folder) holds.
bool HBFileShiftServices::isSamePlace(const hb::URL& source, const hb::URL& destination)
{
    const hb::URL folder = destination.deletingLastPathComponent();
    return source.deletingLastPathComponent() == folder || source.contains(folder);
}

// Compares identities, which catches links that the text misses. The source's parent equal to
// chainOf's first entry means the same place. Otherwise the source itself must appear in that
// chain. An unknown identity or an empty chain gives false.
bool HBFileShiftServices::isSamePlaceOnDisk(const hb::URL& source, const hb::URL& destination)
{
    const QList<hb::ItemIdentity>& folder = m_scopes->chainOf(destination.deletingLastPathComponent());
    if (folder.isEmpty())
        return false;
    const std::optional<hb::ItemIdentity> parent = m_scopes->identityOf(source.deletingLastPathComponent());
    if (!parent || *parent == folder.first())
        return parent.has_value();
    // A source that holds the destination folder has its own folder among the destination's too.
    if (!folder.contains(*parent))
        return false;
    const std::optional<hb::ItemIdentity> item = hb::ItemIdentity::of(source, false);
    return item && folder.contains(*item);
}

// Uses the fact bits from sizing when present for this index; an index past them, or bits without
// sourceFactKnown, sends the question to the disk.
bool HBFileShiftServices::mustBeCopied(qsizetype index, const hb::URL& source, const hb::URL& folder)
{
    const std::uint8_t facts = std::size_t(index) < m_sourceFacts.size() ? m_sourceFacts[std::size_t(index)] : 0;
    if (!(facts & sourceFactKnown))
        return mustBeCopied(source, folder);
    return facts & sourceFactCopied;
}

// A move is kept only when both volume identifiers are known and equal and the item is known not
// to be user-immutable; any missing value means copy.
bool HBFileShiftServices::mustBeCopied(const hb::URL& source, const hb::URL& folder)
{
    static const QStringList keys{hb::NSURLVolumeIdentifierKey, hb::NSURLIsUserImmutableKey};
    const std::optional<QVariantMap> values = hb::resourceValues(source, keys);
    if (!values)
        return true;
    const QVariant volume = values->value(hb::NSURLVolumeIdentifierKey);
    const QVariant folderVolume = m_scopes->volumeOf(folder);
    const QVariant locked = values->value(hb::NSURLIsUserImmutableKey);
    return !volume.isValid() || !folderVolume.isValid() || volume != folderVolume || !locked.isValid()
           || locked.toBool();
}

// Only keepBoth changes the URL, to the first free Copy name.
hb::URL HBFileShiftServices::keepBothURL(const hb::URL& url, std::optional<Instruction> instruction)
{
    if (instruction != Instruction::keepBoth)
        return url;
    return placement(url, instruction).url;
}

// Reports whether url exists and whether it is a folder. For keepBoth with url taken, it tries
// base Copy, then base Copy 1, base Copy 2 and so on; for example, /f/report.pdf gives /f/report
// Copy.pdf and then /f/report Copy 1.pdf. A folder gets no extension. The free name is returned
// with exists false, and the loop ends only on a free name.
HBFileShiftServices::Placement HBFileShiftServices::placement(const hb::URL& url,
                                                              std::optional<Instruction> instruction)
{
    const hb::FileManager& files = hb::FileManager::defaultManager();
    Placement found{url};
    found.exists = files.fileExists(url.path(), &found.isDirectory);
    if (!found.exists || instruction != Instruction::keepBoth)
        return found;
    const hb::URL folder = url.deletingLastPathComponent();
    const QString base = url.deletingPathExtension().lastPathComponent();
    const QString extension = url.pathExtension();
    bool isDirectory = found.isDirectory;
    for (qint64 n = 0;; ++n) {
        const QString name = n == 0 ? base + QStringLiteral(" Copy") : base + QStringLiteral(" Copy %1").arg(n);
        const hb::URL candidate = isDirectory ? folder.appendingPathComponent(name, true)
                                              : folder.appendingPathComponent(name).appendingPathExtension(extension);
        if (!files.fileExists(candidate.path(), &isDirectory))
            return Placement{candidate};
    }
}

// Delegate answer for a failed file operation: it proceeds only under a replace rule, and the
// other arguments are not read.
bool HBFileShiftServices::shouldProceedAfterError(hb::FileManager&, const hb::Error&, const hb::URL&, const hb::URL&)
{
    const std::optional<Rule> rule = currentRule();
    return rule && rule->instruction == Instruction::replace;
}

// Shifts the items from m_previousStop on. A conflict returns early, leaving m_previousStop at
// that item with the conflict as the error; a cancel returns with the error cleared. A failing
// item is recorded and the loop goes on, and the first failure becomes the final error.
void HBFileShiftServices::shiftFiles()
{
    setFileShiftError(ErrorData::reset());
    // A snapshot of the rule; unless it applies to all, it is cleared after one item.
    std::optional<Rule> rule = currentRule();
    const qsizetype first = m_previousStop;
    const qsizetype count = m_sourceURLS.size();
    // Each item's destination folder scope and its own, all looked up before any is opened; asked
    // again in the loop, they answer from memory.
    for (qsizetype i = first; i < count; ++i) {
        m_scopes->scopeFor(m_destinations.folderAt(i));
        m_scopes->scopeFor(m_sourceURLS[i]);
    }

    for (qsizetype i = first; i < count; ++i) {
        const hb::URL& source = m_sourceURLS[i];
        hb::URL destination = m_destinations.at(i, source);
        setProgressFileName(source, destination);

        // The source scope is opened only when the folder's scope opened, so noPermissionError can
        // tell the two cases apart.
        const bool folderReachable = m_scopes->open(m_scopes->scopeFor(m_destinations.folderAt(i)));
        const bool reachable = folderReachable && m_scopes->open(m_scopes->scopeFor(source));
        // By path text, and by what the paths reach: a link may name the source's own folder.
        if (isSamePlace(source, destination) || (reachable && isSamePlaceOnDisk(source, destination))) {
            setFileShiftError(samePlaceError());
            if (!m_firstFailure)
                m_firstFailure = samePlaceError();
            // A same-place item counts as handled and is skipped without a check for cancel.
            ++m_previousStop;
            continue;
        }

        ErrorData result;
        // Only a success appends, so comparing the executed count with this value tells whether
        // this item was shifted.
        const qsizetype shiftedBefore = m_executed.size();
        m_currentIndex = i;
        if (!reachable) {
            result = noPermissionError(source, m_destinations.folderAt(i), folderReachable);
        } else if (lostBytesOfItsName(source)) {
            result = unnamableError(source);
        } else {
            // Another volume, or a locked item, can only be copied: so is the rest of the operation.
            if (userFileAction() != Action::copy && mustBeCopied(i, source, m_destinations.folderAt(i)))
                switchToCopy();
            bool moved = false;
            // With no rule, a move is first tried as a plain move that will not overwrite; a
            // conflict ends the loop with m_previousStop on this item.
            if (!rule && userFileAction() == Action::move) {
                if (!moveUnlessSomethingIsThere(source, destination, result))
                    return;
                // Another mount of the volume, such as a bind mount, is another volume to a rename.
                moved = !isCrossDevice(result);
                if (!moved)
                    switchToCopy();
            }
            if (!moved) {
                // A keepBoth rule yields a free name, which becomes this item's destination in
                // m_destinations and m_executed so that undo and resumes use it.
                const Placement place = placement(destination, rule ? std::optional(rule->instruction) : std::nullopt);
                if (place.url != destination) {
                    destination = place.url;
                    m_destinations.rename(i, destination);
                    std::lock_guard lock(m_monitor);
                    m_executed.setDestinations(m_destinations);
                }
                // An existing item with no rule stops the loop for an answer.
                if (place.exists && !rule) {
                    setFileShiftError(conflictAt(source, place.isDirectory));
                    return;
                }
                result = shiftItem(source, destination, place.isDirectory, place.exists);
                // Another shift took the free name meanwhile: a conflict like any other.
                if (result.errorCode == HBError::fileExists) {
                    setFileShiftError(result);
                    return;
                }
            }
        }
        setFileShiftError(result);
        if (result.errorCode != HBError::none && !m_firstFailure)
            m_firstFailure = result;
        // The bookmark is stored under the executed index, which undo uses to find the item again.
        if (m_bookmarker && m_executed.size() > shiftedBefore)
            m_bookmarker->add(shiftedBefore, destination);
        if (m_executed.size() > shiftedBefore)
            restoreReplaced(i);

        // A rule meant for one item is dropped after it, so the next conflict asks again.
        if (rule && !rule->applyToAll) {
            setRule(std::nullopt);
            rule.reset();
        }
        // On cancel, the loop stops without advancing m_previousStop and without reporting an
        // error.
        if (afterItem()) {
            setFileShiftError(ErrorData::reset());
            return;
        }
        ++m_previousStop;
    }
    if (m_firstFailure)
        setFileShiftError(*m_firstFailure);
}

// Returns false only for a real conflict, after setting it as the shift error. Success and other
// failures return true with result set, so shiftFiles can check result for a cross-device failure.
bool HBFileShiftServices::moveUnlessSomethingIsThere(const hb::URL& source, const hb::URL& destination,
                                                     ErrorData& result)
{
    hb::Error error;
    if (m_fileManager->moveItem(source, destination, &error)) {
        recordShifted(Action::move, std::nullopt);
        result = ErrorData::reset();
        return true;
    }
    bool isDirectory = false;
    if (error.code == hb::NSFileWriteFileExistsError && m_fileManager->fileExists(destination.path(), &isDirectory)) {
        setFileShiftError(conflictAt(source, isDirectory));
        return false;
    }
    result = fileError(error);
    return true;
}

// Both the action and the progress action turn to copy under the lock, and later items read
// userFileAction, so they copy as well.
void HBFileShiftServices::switchToCopy()
{
    std::lock_guard lock(m_monitor);
    m_userFileAction = Action::copy;
    m_progressData.fileAction = Action::copy;
}

// A copy or move that failed with EEXIST underneath, and that now finds something at the
// destination, lost a race for the name; isDirectory is filled from that item.
bool HBFileShiftServices::takenMeanwhile(const hb::Error& error, const hb::URL& destination, bool& isDirectory) const
{
    return error.userInfo.value(hb::NSUnderlyingErrorKey).toInt() == EEXIST
           && m_fileManager->fileExists(destination.path(), &isDirectory);
}

// A rename across volumes fails with EXDEV underneath, which is the sign to fall back to copying.
bool HBFileShiftServices::isCrossDevice(const ErrorData& result)
{
    return result.errorCode == HBError::fileError
           && result.frameworkError.userInfo.value(hb::NSUnderlyingErrorKey).toInt() == EXDEV;
}

// Called after each item under m_monitor. For a copy, getProgressData pulls the copy manager's
// counts into the record; the progress action then follows any switch to copy. Returns whether to
// stop.
bool HBFileShiftServices::afterItem()
{
    std::lock_guard lock(m_monitor);
    // A finished copy's counts carry over into the record, so the next item's copy starts from them.
    if (m_progressData.fileAction == Action::copy)
        getProgressData();
    if (m_userFileAction != m_progressData.fileAction)
        m_progressData.fileAction = m_userFileAction;
    return m_state.cancelled;
}

// Chooses what to do with one item from the progress action and the current rule. skip, merge and
// stop leave an existing item alone and report success, and a cancel before a copy with no rule
// reports nothing.
ErrorData HBFileShiftServices::shiftItem(const hb::URL& source, const hb::URL& destination, bool isDirectory,
                                         bool exists)
{
    const ProgressData progress = getProgressData();
    const std::optional<Instruction> instruction = progress.fileShiftRule
                                                       ? std::optional(progress.fileShiftRule->instruction)
                                                       : std::nullopt;
    const bool leaveExisting = exists
                               && (instruction == Instruction::skip || instruction == Instruction::merge
                                   || instruction == Instruction::stop);
    // Whatever replaces an item removes it: never when it is, or holds, the source.
    if (exists && !leaveExisting && containsSource(destination, source))
        return containsSourceError(source);
    switch (progress.fileAction) {
    case Action::copy:
        if (!instruction && hasBeenCancelled())
            return ErrorData::reset();
        if (instruction == Instruction::stop || leaveExisting)
            return ErrorData::reset();
        // Replaces only under a replace rule with something already there; keepBoth has already
        // picked a free name.
        return copyItem(source, destination, isDirectory, exists && instruction == Instruction::replace);
    case Action::move:
        // Skip leaves the existing item as it is, for a move as for a copy.
        if (leaveExisting)
            return ErrorData::reset();
        return moveItem(source, destination, isDirectory, exists);
    // The other actions shift nothing here.
    case Action::rename:
    case Action::pdf:
        break;
    }
    return ErrorData::reset();
}

// True when existing has an identity and that identity appears in the source's identity chain; an
// unknown identity gives false.
bool HBFileShiftServices::containsSource(const hb::URL& existing, const hb::URL& source)
{
    const std::optional<hb::ItemIdentity> item = hb::ItemIdentity::of(existing, false);
    return item && hb::ItemIdentity::chain(source, false).contains(*item);
}

// Copies through a new HBCopyFileOperation that starts from the current counts, so progress
// carries on across items; it is kept as m_copyManager for progress and cancel. For example,
// replacing /f/a.txt in shift 7 first copies to /f/.a.txt.harbrill-replace-7.
ErrorData HBFileShiftServices::copyItem(const hb::URL& source, const hb::URL& destination, bool isDirectory,
                                        bool replacing)
{
    bool keep = false;
    if (replacing) {
        if (std::optional<ErrorData> refused = mayReplace(destination, true, keep))
            return *refused;
    }
    // A replacing copy is made beside the existing item and swapped in only once it is complete, so
    // a failed or cancelled copy leaves the existing item as it was.
    const hb::URL target
        = replacing ? destination.deletingLastPathComponent().appendingPathComponent(
              QStringLiteral(".%1.harbrill-replace-%2").arg(destination.lastPathComponent()).arg(m_identifier))
                    : destination;
    std::shared_ptr<HBCopyFileOperation> copy;
    {
        std::lock_guard lock(m_monitor);
        copy = std::make_shared<HBCopyFileOperation>(
            CopyProgressData(m_progressData.completedCountOfFiles, m_progressData.completedSizeOfFiles));
        m_copyManager = copy;
    }
    const std::optional<hb::Error> error = copy->copyFileOperationWithSource(source, target, isDirectory);
    const auto discardTarget = [&] {
        if (replacing)
            m_fileManager->removeItem(target);
    };
    // On error, the temporary copy is removed; a plain copy that hits EEXIST on something now
    // there is reported as a conflict.
    if (error) {
        discardTarget();
        bool existingIsDirectory = false;
        if (!replacing && takenMeanwhile(*error, destination, existingIsDirectory))
            return conflictAt(source, existingIsDirectory);
        return fileError(*error);
    }
    // A cancelled copy reports no error and leaves nothing behind.
    if (!m_fileManager->fileExists(target.path()))
        return ErrorData::reset();
    // A cancel that arrives after a replacing copy finished still leaves the existing item; a
    // plain copy that finished is kept.
    if (hasBeenCancelled() && replacing) {
        discardTarget();
        return ErrorData::reset();
    }
    std::optional<hb::TrashedItem> trashed;
    if (replacing) {
        hb::Error replaceError;
        // The trashed item is asked for only when the trash keeps it; it is then stored with the
        // copy so that undo can restore it.
        if (!m_fileManager->replaceItem(destination, target, {}, &replaceError, keep ? &trashed : nullptr)) {
            discardTarget();
            return fileError(replaceError);
        }
    }
    // The fingerprint of the finished copy lets undo tell whether it was changed since.
    recordShifted(Action::copy, ItemFingerprint::of(destination), std::move(trashed));
    return ErrorData::reset();
}

// Moves over an existing folder with replaceItem and otherwise with moveItem; both hand back what
// went to the trash when keep is set.
ErrorData HBFileShiftServices::moveItem(const hb::URL& source, const hb::URL& destination, bool isDirectory,
                                        bool exists)
{
    // Only an answer of replace lets a move replace anything (FileManagerDelegate).
    bool keep = false;
    if (currentRule() && currentRule()->instruction == Instruction::replace) {
        if (std::optional<ErrorData> refused = mayReplace(destination, exists, keep))
            return *refused;
    }
    hb::Error error;
    std::optional<hb::TrashedItem> trashed;
    std::optional<hb::TrashedItem>* replaced = keep ? &trashed : nullptr;
    const bool moved = exists && isDirectory ? m_fileManager->replaceItem(
                           destination, source, QStringLiteral("interMediate1xw"), &error, replaced)
                                             : m_fileManager->moveItem(source, destination, &error, replaced);
    // A cross-volume failure turns the rest of the shift into copies and copies this item instead,
    // replacing when something was there.
    if (!moved && isCrossDevice(fileError(error))) {
        switchToCopy();
        return copyItem(source, destination, isDirectory, exists);
    }
    bool existingIsDirectory = false;
    // EEXIST means a race for the name only when nothing was there before.
    if (!moved && !exists && takenMeanwhile(error, destination, existingIsDirectory))
        return conflictAt(source, existingIsDirectory);
    if (!moved)
        return fileError(error);
    // Recorded with no fingerprint: undo moves it back rather than checking it.
    recordShifted(Action::move, std::nullopt, std::move(trashed));
    return ErrorData::reset();
}
