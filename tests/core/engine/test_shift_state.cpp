/*
 * Checks the operation-state machine of HBFileShiftServices: which moves setOperationState
 * accepts, where cancelOperation leaves a shift from each state, and that a cancelled shift
 * reaches complete only once its work item has ended. The ShiftState fixture builds shifts with
 * fresh(), and in() walks each one to a target state through accepted moves, so every check starts
 * from a state reached the legal way. The last two tests run real copies on a one-slot
 * hb::OperationQueue and read progress data from the test thread while the work item runs on the
 * queue.
 */
#include "ShiftFixture.h"

#include "CopyFixtures.h"

#include <QElapsedTimer>
#include <QThread>

#include <map>
#include <set>

namespace {

using Shift = std::shared_ptr<HBFileShiftServices>;
using S = OperationState;

// The transition test pairs every state with every state, 36 pairs from these six.
const S allStates[] = {S::idle, S::running, S::waitingForInstruction, S::getInstruction, S::cancel, S::complete};

class ShiftState : public ShiftFixture {
protected:
    // An idle move shift with an empty item list aimed at the fixture's work folder, so states can
    // be driven without any file work.
    Shift fresh() const
    {
        return HBFileShiftServices::create({}, hb::URL::fileURLWithPath(work), Action::move, false, DataSource::finder,
                                           nullptr);
    }
    // A new shift brought to `state` by allowed moves alone.
    Shift in(S state) const
    {
        // Each path lists, in order, the moves taken from idle; waitingForInstruction can only be
        // entered from getInstruction, so its path passes through it.
        static const std::map<S, std::vector<S>> paths = {
            {S::idle, {}},
            {S::running, {S::running}},
            {S::getInstruction, {S::running, S::getInstruction}},
            {S::waitingForInstruction, {S::running, S::getInstruction, S::waitingForInstruction}},
            {S::cancel, {S::running, S::cancel}},
            {S::complete, {S::running, S::complete}},
        };
        Shift shift = fresh();
        // ASSERT_* cannot be used in a function that returns a value, so a refused step is
        // recorded with its number and the shift is returned in whatever state it reached.
        for (S step : paths.at(state))
            EXPECT_TRUE(shift->setOperationState(step)) << int(step);
        return shift;
    }
};

}  // namespace

TEST_F(ShiftState, OnlyTheMovesOfTheTableAreMadeAndCompleteIsFinal)
{
    // Expected table: cancel leads only to complete, getInstruction may fall back to idle, and
    // complete to complete is accepted, so re-entering complete is no refusal.
    const std::map<S, std::set<S>> allowed = {
        {S::idle, {S::running, S::cancel, S::complete}},
        {S::running, {S::cancel, S::complete, S::getInstruction}},
        {S::getInstruction, {S::waitingForInstruction, S::idle, S::complete}},
        {S::waitingForInstruction, {S::idle, S::running, S::cancel, S::complete}},
        {S::cancel, {S::complete}},
        {S::complete, {S::complete}},
    };
    for (S from : allStates) {
        for (S to : allStates) {
            // A new shift for each pair, because an accepted move would change the starting state
            // of the next pair.
            const Shift shift = in(from);
            const bool expected = allowed.at(from).count(to) > 0;
            EXPECT_EQ(shift->setOperationState(to), expected) << int(from) << " -> " << int(to);
            // A refused move leaves the state as it was: running to idle is not in the table, so
            // running is read back.
            EXPECT_EQ(shift->getProgressData().operationState, expected ? to : from) << int(from) << " -> " << int(to);
            // Only entering cancel marks a shift cancelled; nothing takes the mark away.
            EXPECT_EQ(shift->hasBeenCancelled(), from == S::cancel || (expected && to == S::cancel))
                << int(from) << " -> " << int(to);
        }
    }
}

TEST_F(ShiftState, CancellingStopsARunningShiftAndCompletesAnyOtherForGood)
{
    for (S from : allStates) {
        const Shift shift = in(from);
        shift->cancelOperation();
        // A shift whose work item has not ended stays stopping until it ends.
        const bool stopping = from == S::running || from == S::cancel;
        EXPECT_EQ(shift->getProgressData().operationState, stopping ? S::cancel : S::complete) << int(from);
        EXPECT_TRUE(shift->hasBeenCancelled()) << int(from);
        // Neither the manager's answer nor a fresh start brings it back.
        EXPECT_FALSE(shift->setOperationState(S::idle)) << int(from);
        // The queue's observer reports isExecuting true when a work item starts; after a cancel
        // this must not move the shift to running.
        shift->observeValue(QStringLiteral("isExecuting"), true);
        EXPECT_NE(shift->getProgressData().operationState, S::running) << int(from);
    }
}

// The second cancellation completes the shift at once; the work item must still stop after the item
// it is copying, not carry on with the rest.
TEST_F(ShiftState, ASecondCancelDuringACopyStillStopsTheWorkItem)
{
    const QString big = file("src/big");
    // Writes a 2 GiB file (2 << 30 is 2,147,483,648 bytes) that is slow to copy, leaving time to
    // cancel while the copy is under way.
    ASSERT_TRUE(writeSlowToCopy(big, qint64(2) << 30));
    file("src/later", "l");
    folder("d");
    const Shift operation = HBFileShiftServices::create({url("src/big"), url("src/later")}, url("d"), Action::copy,
                                                        false, DataSource::finder, nullptr);
    hb::OperationQueue queue(QStringLiteral("test"), 1);
    // The work item runs main() on the queue's thread; the shift keeps it in blockOperation, and
    // the observers pass the item's isExecuting and isFinished changes to observeValue, which is
    // how the shift learns that its item started and ended.
    auto block = hb::BlockOperation::blockOperationWithBlock([operation] { operation->main(); });
    operation->blockOperation = block;
    for (const char* keyPath : {"isExecuting", "isFinished"})
        block->addObserver(operation.get(), QString::fromLatin1(keyPath),
                           [raw = operation.get()](const QString& key, bool value) { raw->observeValue(key, value); });
    queue.addOperation(block);
    QElapsedTimer clock;
    clock.start();
    // Polls every 100 microseconds until some bytes are copied, the item ends early or 20 seconds
    // pass; the assertion after it makes sure the cancels come mid-copy.
    while (operation->getProgressData().completedSizeOfFiles == 0 && !block->isFinished() && clock.elapsed() < 20000)
        QThread::usleep(100);
    ASSERT_GT(operation->getProgressData().completedSizeOfFiles, 0u);
    operation->cancelOperation();
    operation->cancelOperation();
    // cleanUp runs only after the item has ended; the empty destination shows that neither file,
    // not even the partly copied big one, was left behind.
    queue.waitUntilAllOperationsAreFinished();
    operation->cleanUp();

    EXPECT_EQ(operation->getProgressData().operationState, S::complete);
    EXPECT_TRUE(operation->hasBeenCancelled());
    EXPECT_TRUE(tree("d").isEmpty());
    EXPECT_EQ(operation->undoRecord(), nullptr);
}

// Complete means the work item has ended: cancelled again and again while its copy is held at a file,
// or while it waits in the queue, a shift is not complete until its work item is over.
TEST_F(ShiftState, ACancelledShiftIsCompleteOnlyOnceItsWorkItemHasEnded)
{
    file("src/a", "a");
    file("src/b", "b");
    folder("d");
    hb::OperationQueue queue(QStringLiteral("test"), 1);
    // HeldFile stops the copy when it reaches src/a; where it cannot hold, the test is skipped.
    HeldFile held(path("src/a"));
    if (!held.isHeld())
        HB_SKIP_WITHOUT_ROOT_SETUP("no copy can be held at a file");
    const Shift copying = HBFileShiftServices::create({url("src/a")}, url("d"), Action::copy, false, DataSource::finder,
                                                      nullptr);
    const auto copyItem = queueOn(queue, copying);
    ASSERT_TRUE(held.waitUntilReached());
    const Shift queued = HBFileShiftServices::create({url("src/b")}, url("d"), Action::copy, false, DataSource::finder,
                                                     nullptr);
    const auto queuedItem = queueOn(queue, queued);  // waits behind the held copy

    for (const Shift& operation : {copying, queued}) {
        // Three cancels each: the state must stay cancel and not turn complete, since neither item
        // has ended, the first being held and the second not yet started.
        for (int stop = 0; stop < 3; ++stop) {
            operation->cancelOperation();
            EXPECT_EQ(state(operation), S::cancel) << operation->identifier() << " stop " << stop;
            EXPECT_TRUE(operation->hasBeenCancelled());
        }
    }
    // Confirms the copy was still held while the cancel states above were read.
    EXPECT_FALSE(copyItem->isFinished());
    held.release();
    queue.waitUntilAllOperationsAreFinished();
    for (const Shift& operation : {copying, queued}) {
        operation->cleanUp();
        EXPECT_EQ(state(operation), S::complete) << operation->identifier();
        // A shift stopped by cancelling reports no error.
        EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none);
        EXPECT_EQ(operation->undoRecord(), nullptr);
    }
    EXPECT_TRUE(queuedItem->isFinished());
    EXPECT_FALSE(tree("d").contains("b")) << "the queued shift was stopped before it started";
}
