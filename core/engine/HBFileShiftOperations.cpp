/*
 * Runs moves, copies, renames and pdf actions as HBFileShiftServices operations on a queue and
 * follows them from the main thread. start stores each operation under its identifier and creates
 * a 500 ms timer with the first one. enqueue wraps the operation in a block operation whose finish
 * asks the main queue for an early check. Each tick, progressCheck calls checkOperations, which
 * reads every operation's progress and keeps the progress rows in m_keysDataSource up to date. It
 * moves operations that need an answer to waiting and, for completed ones, registers undo, queues
 * alerts and reports completion before dropping them. applyRule passes the user's answer back and
 * requeues, and the timer goes once neither operations nor alerts remain.
 */
#include "core/engine/HBFileShiftOperations.h"

#include "core/engine/HBFileShiftServices.h"
#include "core/store/HBConstants.h"
#include "core/store/HBURL.h"
#include "core/ui/HBUIDelegate.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/CopyPartial.h"
#include "platform/files/Trash.h"
#include "platform/interface/RepeatingTimer.h"

#include <QVariant>

#include <chrono>

namespace {
// Key paths that enqueue subscribes to on each block operation.
const QString isExecutingKeyPath = QStringLiteral("isExecuting");
const QString isFinishedKeyPath = QStringLiteral("isFinished");
}  // namespace

HBFileShiftOperations::HBFileShiftOperations()
{
    // Only the most recent registered shift can be undone; registering a new one replaces it.
    m_undoManager.setLevelsOfUndo(1);
}

HBFileShiftOperations::~HBFileShiftOperations() = default;

hb::OperationQueue& HBFileShiftOperations::operationQueue()
{
    // Created on first use, so a manager that never shifts anything never creates a queue.
    if (!m_operationQueue)
        m_operationQueue = std::make_unique<hb::OperationQueue>(QStringLiteral("MoveCopy"), 5);
    return *m_operationQueue;
}

void HBFileShiftOperations::asyncOnMain(std::function<void()> block)
{
    // The block holds only a weak pointer to m_life. Once the manager is destroyed the lock fails
    // and the block is skipped.
    hb::MainQueue::async([life = std::weak_ptr<int>(m_life), block = std::move(block)] {
        if (life.lock())
            block();
    });
}

void HBFileShiftOperations::shiftFiles(const QList<hb::URL>& sources, const hb::URL& destination, Action type,
                                       bool isUndo, DataSource dataSource)
{
    start(HBFileShiftServices::create(sources, destination, type, isUndo, dataSource, this));
}

void HBFileShiftOperations::shiftFiles(const QList<hb::URL>& sources, const QList<hb::URL>& destinations, Action type,
                                       bool isUndo, DataSource dataSource)
{
    start(HBFileShiftServices::create(sources, destinations, type, isUndo, dataSource, this));
}

// create may return null; nothing is stored or queued in that case.
void HBFileShiftOperations::start(const std::shared_ptr<HBFileShiftServices>& operation)
{
    if (!operation)
        return;
    // Stored before it is queued, so the next tick sees it even if it finishes at once.
    m_operations[operation->identifier()] = operation;
    // Only the first operation creates the timer; later ones reuse the one already running.
    if (m_operations.size() == 1 && !m_timer) {
        // It ticks while an alert is up too: the rows follow what is copied and go when their shift ends.
        m_timer = std::make_unique<hb::RepeatingTimer>(
            std::chrono::milliseconds(500), [this] { progressCheck(); }, false);
        m_timer->start();
    }
    enqueue(operation);
}

void HBFileShiftOperations::enqueue(const std::shared_ptr<HBFileShiftServices>& operation)
{
    // Any other state leaves the operation unqueued, which keeps a second call from queuing it
    // twice.
    const OperationState state = operation->getProgressData().operationState;
    if (state != OperationState::idle && state != OperationState::waitingForInstruction)
        return;
    // The block holds the operation strongly, so the operation lives as long as its work item
    // does.
    auto block = hb::BlockOperation::blockOperationWithBlock([operation] { operation->main(); });
    operation->blockOperation = block;
    // The observers hold only a weak pointer; once the operation is gone, its notifications are
    // dropped.
    const std::weak_ptr<HBFileShiftServices> observer = operation;
    for (const QString& keyPath : {isExecutingKeyPath, isFinishedKeyPath}) {
        block->addObserver(operation.get(), keyPath, [observer](const QString& changed, bool newValue) {
            if (const auto shift = observer.lock())
                shift->observeValue(changed, newValue);
        });
    }
    // The manager's own observation: queue threads ask the main queue for a check.
    block->addObserver(
        this, isFinishedKeyPath,
        [life = std::weak_ptr<int>(m_life), pending = m_checkPending, this](const QString&, bool finished) {
            // Only a finish counts. The exchange makes finishes that arrive close together share
            // one posted check: if three end together, the first posts and the other two return.
            if (!finished || pending->exchange(true))
                return;
            hb::MainQueue::async([life, pending, this] {
                // Cleared before the check runs, so a block that finishes during the check posts
                // another one.
                pending->store(false);
                if (life.lock())
                    checkSoon();
            });
        });
    operationQueue().addOperation(block);
}

// Reached from the main-queue block that enqueue posts when a work item finishes.
void HBFileShiftOperations::checkSoon()
{
    // Not inside a tick: the next tick of the timer handles it then.
    if (m_timer && !m_checking)
        progressCheck();
}

void HBFileShiftOperations::progressCheck()
{
    checkOperations();
    // Alerts wait until no other alert is up (the quit alert among them); ticks go on meanwhile, also
    // while these are shown.
    while (!m_pendingAlerts.empty() && !(m_uiDelegate && m_uiDelegate->isShowingAlert())) {
        // The alert is removed before it runs, so a tick that runs inside the alert cannot show it
        // again.
        const std::function<void()> alert = std::move(m_pendingAlerts.front());
        m_pendingAlerts.pop_front();
        alert();
    }
    // The timer stays while alerts are still pending, even after every operation is gone.
    if (m_operations.empty() && m_pendingAlerts.empty())
        stopPolling();
}

// release() clears m_timer at once, so isPolling turns false and checkSoon stops calling, while
// deleteLater delays destruction until no tick of the timer is running.
void HBFileShiftOperations::stopPolling()
{
    if (!m_timer)
        return;
    // Often inside one of its own ticks, maybe a nested one: it goes once no tick of it runs.
    m_timer->invalidate();
    m_timer.release()->deleteLater();
}

void HBFileShiftOperations::checkOperations()
{
    // m_checking stays true for the whole check and is cleared on every exit, which is how
    // checkSoon can tell it is inside a tick.
    struct Checking {
        bool& flag;
        explicit Checking(bool& checkingFlag) : flag(checkingFlag) { flag = true; }
        ~Checking() { flag = false; }
    } checking(m_checking);
    std::vector<std::int64_t> finished;
    bool reloadAll = false;
    // Stays empty unless some existing row needs refreshing; reloadProgress receives either the
    // list or nothing.
    std::optional<QList<std::int64_t>> rows;
    // Identifiers without a row are skipped.
    const auto refreshRow = [&](std::int64_t identifier) {
        if (const std::optional<std::int64_t> row = m_keysDataSource.indexOfKey(identifier)) {
            if (!rows)
                rows.emplace();
            rows->append(*row);
        }
    };

    for (const auto& [identifier, operation] : m_operations) {
        const ProgressData progress = operation->getProgressData();
        switch (progress.operationState) {
        case OperationState::idle:
        case OperationState::cancel:
            break;
        case OperationState::running:
            // Only copies above the threshold get a row. A 20 MiB copy gets one, a 5 MiB copy
            // none. A new row needs a full reload, while an existing row refreshes only its own
            // index.
            if (progress.fileAction == Action::copy && progress.totalSizeOfFiles > progressRowThreshold) {
                if (!m_keysDataSource.containsKey(identifier)) {
                    m_keysDataSource.insertKey(identifier);
                    showProgressWindow();
                    reloadAll = true;
                } else {
                    refreshRow(identifier);
                }
            }
            break;
        case OperationState::getInstruction:
        case OperationState::waitingForInstruction: {
            operation->cleanUp();
            if (m_uiDelegate && !m_uiDelegate->isProgressWindowVisible())
                showProgressWindow();
            // The state is read again under the operation's monitor, because the queue thread may
            // have changed it since the snapshot. Only the step from getInstruction to
            // waitingForInstruction adds the row, so later ticks leave a waiting row alone.
            std::lock_guard lock(operation->monitor());
            if (operation->getProgressData().operationState == OperationState::getInstruction) {
                operation->setOperationState(OperationState::waitingForInstruction);
                if (!m_keysDataSource.containsKey(identifier)) {
                    m_keysDataSource.insertKey(identifier);
                    reloadAll = true;
                } else {
                    refreshRow(identifier);
                }
            }
            break;
        }
        case OperationState::complete: {
            const ErrorData error = operation->fileShiftError();
            const bool cancelled = operation->hasBeenCancelled();
            // The record was made on the queue thread. A failed item does not cost the undo of the
            // items shifted before and after it.
            const std::shared_ptr<const UndoData> undoData = operation->undoRecord();
            // Cancelled shifts and undo shifts are never registered, so an undo cannot itself be
            // undone.
            const bool undoable = undoData && !cancelled && !operation->isUndoOperation();
            if (undoable)
                m_undoManager.registerUndo(this, [this, undoData] { undoAction(undoData); });
            if (operation->isUndoOperation())
                queueNotBroughtBackAlert(operation->undoReport());
            // The alert is queued, not posted, and goes out from progressCheck once no alert is
            // up.
            if (error.errorCode != HBError::none) {
                m_pendingAlerts.push_back([frameworkError = error.frameworkError] {
                    hb::NotificationCenter::defaultCenter().post(
                        showAlertNotification, nullptr, {{errorDataUserInfoKey, QVariant::fromValue(frameworkError)}});
                });
                // No completion is reported for a failure, but what was shifted can be undone.
                if (undoable)
                    asyncOnMain([this] {
                        if (delegate)
                            delegate->canUndo(m_undoManager.canUndo());
                    });
            } else {
                if (!operation->spacefeasbility())
                    m_pendingAlerts.push_back([this] { showNotEnoughSpaceAlert(); });
                // Completion is reported only when the shift produced an item and was not
                // cancelled.
                if (const std::optional<hb::URL> first = operation->firstExecutedDestination(); first && !cancelled)
                    asyncOnMain([this, first = *first] { notifyOperationComplete(first); });
            }
            // Erased only after the loop, because erasing from m_operations while iterating it
            // would break the loop.
            finished.push_back(identifier);
            m_keysDataSource.removeKey(identifier);
            operation->cleanUp();
            reloadAll = true;
            break;
        }
        }
    }

    // One reload per tick covers every change collected above.
    reloadProgress(rows, reloadAll);
    for (std::int64_t identifier : finished)
        m_operations.erase(identifier);
    if (m_operations.empty() && m_uiDelegate)
        m_uiDelegate->closeProgressWindow();
}

void HBFileShiftOperations::applyRule(std::int64_t identifier, Instruction instruction, bool applyToAll)
{
    const auto found = m_operations.find(identifier);
    if (found == m_operations.end())
        return;
    const std::shared_ptr<HBFileShiftServices> operation = found->second;
    const ProgressData progress = operation->getProgressData();

    // Stop is taken in any state; cancelOperation is called before the rule is set.
    if (instruction == Instruction::stop) {
        operation->cancelOperation();
        operation->setRule(Rule{instruction, applyToAll});
    } else {
        // A row can still show its buttons after its answer was taken: the operation runs again
        // and must not be queued twice.
        if (progress.operationState != OperationState::waitingForInstruction)
            return;
        // When the user refuses deletion without keeping, the operation stays waiting and its row
        // keeps its buttons.
        if (instruction == Instruction::replace && !agreesToReplaceWithoutKeeping(*operation, progress))
            return;
        // Set to idle so enqueue accepts it again.
        operation->setOperationState(OperationState::idle);
        operation->setRule(Rule{instruction, applyToAll});
        // Skip requeues at once and leaves the row untouched.
        if (instruction == Instruction::skip) {
            enqueue(operation);
            return;
        }
    }

    // A move row always goes. A copy row stays only for a large copy that was not stopped, and
    // rename and pdf rows stay unless stopped.
    bool rowStays = false;
    switch (progress.fileAction) {
    case Action::move:
        break;
    case Action::copy:
        rowStays = instruction != Instruction::stop && progress.totalSizeOfFiles > progressRowThreshold;
        break;
    case Action::rename:
    case Action::pdf:
        rowStays = instruction != Instruction::stop;
        break;
    }
    if (!rowStays) {
        m_keysDataSource.removeKey(identifier);
        // Removing a row shifts the indexes of the rows after it, so the remaining rows are
        // reloaded in full.
        if (m_keysDataSource.count() == 0) {
            if (m_uiDelegate)
                m_uiDelegate->orderOutProgressWindow();
        } else {
            reloadProgress(std::nullopt, true);
        }
    }
    // A stopped operation also passes through enqueue, which decides from its state whether it is
    // queued.
    enqueue(operation);
}

bool HBFileShiftOperations::agreesToReplaceWithoutKeeping(HBFileShiftServices& operation, const ProgressData& progress)
{
    const hb::URL folder = progress.currentDestinationURL.deletingLastPathComponent();
    const std::optional<hb::URL> scope = HBURL::shared().bookmarkedURL(folder);
    // Whether the trash can hold the item is asked only once access to the folder's bookmark has
    // started.
    const bool kept = scope && hb::startAccessingSecurityScopedResource(*scope)
                      && hb::Trash::canKeepItemsIn(folder.path());
    if (scope)
        hb::stopAccessingSecurityScopedResource(*scope);
    if (kept)
        return true;
    // With no UI delegate nothing can be asked, so the replace is refused.
    if (!m_uiDelegate)
        return false;
    const QString item = progress.currentDestinationURL.lastPathComponent();
    const HBAlertRequest alert{
        QStringLiteral("\u201c%1\u201d cannot be kept if it is replaced").arg(item),
        QStringLiteral("No trash can hold items of the volume that holds \u201c%1\u201d. Replacing deletes the "
                       "existing item for good, and Undo cannot bring it back.")
            .arg(folder.lastPathComponent()),
        {QStringLiteral("Cancel"), QStringLiteral("Replace")}};
    // Button 1 is "Replace"; any other answer refuses.
    if (m_uiDelegate->runAlert(alert) != 1)
        return false;
    operation.allowDeletingReplacedItems();
    return true;
}

// An identifier whose operation has already been dropped gives no progress.
std::optional<ProgressData> HBFileShiftOperations::progress(std::int64_t identifier) const
{
    const auto found = m_operations.find(identifier);
    if (found == m_operations.end())
        return std::nullopt;
    return found->second->getProgressData();
}

void HBFileShiftOperations::showProgressWindow()
{
    if (m_uiDelegate)
        m_uiDelegate->showProgressWindow(*this);
}

void HBFileShiftOperations::reloadProgress(const std::optional<QList<std::int64_t>>& rows, bool reloadAll)
{
    if (m_uiDelegate)
        m_uiDelegate->reloadProgress(rows, reloadAll);
}

void HBFileShiftOperations::removeLeftoversOfKilledCopies()
{
    std::vector<hb::copying::Leftover> leftovers = hb::copying::leftoversOfKilledCopies();
    if (leftovers.empty())
        return;
    operationQueue().addOperation(
        hb::BlockOperation::blockOperationWithBlock([leftovers = std::move(leftovers), quitting = m_quitting] {
            // Also passed to removeLeftover, so a quit can stop the removal in the middle of an
            // entry.
            const auto stop = [&quitting] { return quitting->load(); };
            for (const hb::copying::Leftover& leftover : leftovers) {
                if (stop())
                    return;
                const hb::URL folder = hb::URL::fileURLWithPath(leftover.folder, true);
                const std::optional<hb::URL> scope = HBURL::shared().bookmarkedURL(folder);
                // Without a bookmark, or when access cannot start, the entry counts as failed and
                // is left for the next start.
                const hb::copying::Removal removal = scope && hb::startAccessingSecurityScopedResource(*scope)
                                                         ? hb::copying::removeLeftover(leftover, stop)
                                                         : hb::copying::Removal::failed;
                if (scope)
                    hb::stopAccessingSecurityScopedResource(*scope);
                const QString item = hb::Path::join(leftover.folder, QString::fromStdString(leftover.name));
                if (removal == hb::copying::Removal::removed)
                    qCInfo(hbLog).noquote() << "Removed what a copy killed in an earlier run left:" << item;
                else if (removal == hb::copying::Removal::stopped)
                    qCInfo(hbLog).noquote() << "Quitting stopped the removal of what a copy killed in an earlier "
                                               "run left; the rest goes at the next start:"
                                            << item;
                else
                    HBDebug() << "A leftover of a killed copy is out of reach for now:" << item;
            }
        }));
}

void HBFileShiftOperations::stopAllOperations()
{
    // Set before the empty check, so leftover removal stops even when no shift is running.
    m_quitting->store(true);
    if (m_operations.empty())
        return;
    for (const auto& [identifier, operation] : m_operations)
        operation->cancelOperation();
    // Blocks the main thread until every queued work item has ended, so cleanUp and the log see
    // final states.
    if (m_operationQueue)
        m_operationQueue->waitUntilAllOperationsAreFinished();
    for (const auto& [identifier, operation] : m_operations) {
        operation->cleanUp();
        logStopped(*operation);
    }
    m_operations.clear();
    m_pendingAlerts.clear();
    // Removes keys one at a time from index 0 until none are left.
    while (m_keysDataSource.count() > 0)
        m_keysDataSource.removeKey(m_keysDataSource.key(0));
    stopPolling();
    if (m_uiDelegate)
        m_uiDelegate->closeProgressWindow();
}

void HBFileShiftOperations::queueNotBroughtBackAlert(const UndoReport& report)
{
    if (report.notBroughtBack.isEmpty())
        return;
    const auto name = [](const UndoReport::NotBroughtBack& item) {
        return hb::Path::lastComponent(item.item.originalPath);
    };
    // Joins the description and the suggestion: "Permission denied" and "Try again." give
    // "Permission denied. Try again.", and a description that already ends with a period gets only
    // a space added.
    const auto why = [](const UndoReport::NotBroughtBack& item) {
        const QString description = item.why.localizedDescription();
        const QString suggestion = item.why.localizedRecoverySuggestion();
        if (suggestion.isEmpty())
            return description;
        return description.endsWith(u'.') ? description + u' ' + suggestion
                                          : QStringLiteral("%1. %2").arg(description, suggestion);
    };
    HBAlertRequest alert;
    if (report.notBroughtBack.size() == 1) {
        alert.messageText = QStringLiteral("\u201c%1\u201d could not be brought back from the trash")
                                .arg(name(report.notBroughtBack.first()));
        alert.informativeText = QStringLiteral("Undo took away what replaced it, but could not put it back: %1")
                                    .arg(why(report.notBroughtBack.first()));
    } else {
        alert.messageText = QStringLiteral("%1 replaced items could not be brought back from the trash")
                                .arg(report.notBroughtBack.size());
        QStringList reasons;
        // At most five reasons are listed. With eight items, five reasons are followed by "and 3
        // more".
        constexpr qsizetype named = 5;
        for (qsizetype i = 0; i < std::min(named, report.notBroughtBack.size()); ++i)
            reasons << why(report.notBroughtBack[i]);
        if (report.notBroughtBack.size() > named)
            reasons << QStringLiteral("and %1 more").arg(report.notBroughtBack.size() - named);
        alert.informativeText = reasons.join(u'\n');
    }
    // The alert is copied into the closure and shown later from progressCheck, once no other alert
    // is up.
    m_pendingAlerts.push_back([this, alert] {
        if (m_uiDelegate)
            m_uiDelegate->runAlert(alert);
    });
}

void HBFileShiftOperations::logStopped(const HBFileShiftServices& operation)
{
    const QList<ShiftedItem> shifted = operation.executedURLS();
    const char* kind = operation.isUndoOperation() ? "An undo" : "A shift";
    if (operation.isUndoOperation()) {
        const UndoReport report = operation.undoReport();
        // An undo that removed copies logs them, naming at most 100. When it shifted nothing else,
        // it returns without the "before it shifted anything" line.
        if (!report.removedCopies.isEmpty() || report.partlyRemovedCopy) {
            qCInfo(hbLog).noquote() << "An undo was stopped on quitting; of the copies it was to remove, it had:";
            constexpr qsizetype named = 100;
            for (qsizetype i = 0; i < std::min(named, report.removedCopies.size()); ++i)
                qCInfo(hbLog).noquote() << "   removed the copy" << report.removedCopies[i].path();
            if (report.removedCopies.size() > named)
                qCInfo(hbLog).noquote() << "   and removed" << report.removedCopies.size() - named << "more";
            if (report.partlyRemovedCopy)
                qCInfo(hbLog).noquote() << "   partly removed the copy" << report.partlyRemovedCopy->path()
                                        << "(what is left of it is removed at the next start)";
            if (shifted.isEmpty())
                return;
        }
    }
    if (shifted.isEmpty()) {
        qCInfo(hbLog).noquote() << kind << "was stopped on quitting before it shifted anything";
        return;
    }
    qCInfo(hbLog).noquote() << kind << "was stopped on quitting;" << shifted.size() << "of"
                            << operation.sourceURLS().size() << "items had been shifted and stay where they are:";
    constexpr qsizetype named = 100;
    // At most 100 shifted items are named; the count of the rest follows.
    for (qsizetype i = 0; i < std::min(named, shifted.size()); ++i)
        qCInfo(hbLog).noquote() << "  " << shifted[i].source.path() << "->" << shifted[i].destination.path();
    if (shifted.size() > named)
        qCInfo(hbLog).noquote() << "   and" << shifted.size() - named << "more";
}

// Only one undo level exists, so nothing is left to undo afterwards.
void HBFileShiftOperations::undoLastShift()
{
    m_undoManager.undo();
    if (delegate)
        delegate->canUndo(false);
}

// The undo runs as an ordinary shift. Because it is an undo operation, its completion registers
// nothing for undo.
void HBFileShiftOperations::undoAction(const std::shared_ptr<const UndoData>& undoData)
{
    start(HBFileShiftServices::create(undoData, this));
}

// Passes no button titles.
void HBFileShiftOperations::showNotEnoughSpaceAlert()
{
    if (m_uiDelegate)
        m_uiDelegate->runAlert({QStringLiteral("There is not enough space to move or copy the contents"),
                                QStringLiteral("Please empty unused files/folders and then start the operation again"),
                                {}});
}

void HBFileShiftOperations::notifyOperationComplete(const hb::URL& firstDestination)
{
    if (delegate)
        delegate->operationComplete(firstDestination);
}
