/*
 * Exercises HBFileShiftServices end to end against real files in the fixture's work folder: moving
 * or copying a list of source URLs into one destination folder. Each test builds items with the
 * fixture's file and folder helpers, creates an operation through the shift helper, drives it with
 * run, and then checks its state, error, progress, the resulting tree and the undo record. When an
 * operation stops at a conflict in the getInstruction state, answer gives it a Rule and runs it
 * again, so a test can step through conflicts one at a time. A global environment takes the first
 * identifier before any test runs. Tests needing mounts, locks or held copies skip themselves when
 * that setup is unavailable.
 */
#include "ShiftFixture.h"

#include "CopyFixtures.h"

#include "platform/base/UserDefaults.h"
#include "platform/files/Volumes.h"

#include <QElapsedTimer>
#include <QThread>

#include <sys/stat.h>

namespace {

using Shift = std::shared_ptr<HBFileShiftServices>;

// The identifier of the first operation this process made, taken before any test runs.
std::int64_t firstIdentifier = 0;
// Registered as a gtest global environment, so its SetUp runs once before every test of the
// process and the operation it creates is the first one made, which the identifier test expects to
// be 1.
class FirstOperation : public ::testing::Environment {
    void SetUp() override
    {
        // The operation is created with no sources only to read its identifier; it is never run,
        // and the returned shared_ptr is dropped at once.
        firstIdentifier = HBFileShiftServices::create({}, hb::URL::fileURLWithPath(QDir::tempPath()), Action::move,
                                                      false, DataSource::finder, nullptr)
                              ->identifier();
    }
};
// Binding the registration to a namespace-scope constant makes it happen during static
// initialization, before the tests run; gtest owns the environment from here on, and the pointer
// itself is never read.
[[maybe_unused]] auto* const firstOperation = ::testing::AddGlobalTestEnvironment(new FirstOperation);

class ShiftServices : public ShiftFixture {
protected:
    // Maps each relative name, and the destination, through url() into the work folder; every test
    // operation uses the same false flag, DataSource::finder and null last argument, and moves
    // unless told otherwise.
    Shift shift(const QStringList& sources, const QString& destination, Action action = Action::move)
    {
        QList<hb::URL> urls;
        for (const QString& source : sources)
            urls << url(source);
        return HBFileShiftServices::create(urls, url(destination), action, false, DataSource::finder, nullptr);
    }
    // Answers the conflict the operation stopped at and runs it again.
    static void answer(const Shift& operation, Instruction instruction, bool applyToAll)
    {
        // A fatal assertion inside this void helper returns only from the helper, not from the
        // calling test, which then goes on with its own checks.
        ASSERT_EQ(state(operation), OperationState::getInstruction);
        // The stopped operation is put back to idle and given the rule before run is called again;
        // with applyToAll false the rule settles only the current conflict, as
        // AOneItemAnswerResolvesExactlyOneConflict shows.
        operation->setOperationState(OperationState::idle);
        operation->setRule(Rule{instruction, applyToAll});
        run(operation);
    }
};

}  // namespace

// Identifiers come from a process-wide counter: the environment's operation got 1, and two
// operations created back to back get consecutive values even though earlier ones are already
// destroyed.
TEST_F(ShiftServices, IdentifiersStartAtOneAndAreNeverReused)
{
    EXPECT_EQ(firstIdentifier, 1);
    folder("d");
    const std::int64_t a = shift({}, "d")->identifier();
    const std::int64_t b = shift({}, "d")->identifier();
    // Only greater than, not equal to, the first, since other tests may already have made
    // operations in this process.
    EXPECT_GT(a, firstIdentifier);
    EXPECT_EQ(b, a + 1);
}

// Sizing happens inside run, not at creation: totalSizeOfFiles is 100 + 50 + 7 = 157, and
// totalCountOfFiles is 4, three readable files plus one for the missing source; the empty folder
// adds nothing to either.
TEST_F(ShiftServices, GathersSizesAndCountsThroughTheBookmark)
{
    file("src/a", QByteArray(100, 'a'));
    file("src/tree/b", QByteArray(50, 'b'));
    file("src/tree/sub/c", QByteArray(7, 'c'));
    folder("src/tree/empty");
    folder("d");
    const Shift operation = shift({"src/a", "src/tree", "src/missing"}, "d", Action::copy);
    // The request sizes nothing: that is the work item's first step.
    EXPECT_EQ(operation->getProgressData().totalCountOfFiles, 0u);
    // The destination is known at creation, before any sizing.
    EXPECT_EQ(operation->getProgressData().currentDestinationURL, url("d"));
    run(operation);
    const ProgressData progress = operation->getProgressData();
    EXPECT_EQ(progress.totalSizeOfFiles, 157u);
    EXPECT_EQ(progress.totalCountOfFiles, 4u);  // a, b, c, and one for the unreadable item
    // numberOfSource counts the requested URLs, the missing one included.
    EXPECT_EQ(progress.numberOfSource, 3);
    EXPECT_EQ(progress.operationState, OperationState::complete);
    EXPECT_TRUE(operation->spacefeasbility());
}

// Each case joins the folder with the source's last component and asks whether that destination is
// refused.
TEST_F(ShiftServices, SamePlaceComparesWholePathComponents)
{
    struct Case {
        const char* source;
        const char* folder;
        bool refused;
    };
    // For example /A/x into /A gives /A/x, the source itself; /A/B into /A/B/C/D gives /A/B/C/D/B,
    // inside the source; /A/Doc into /A/Documents gives /A/Documents/Doc and is allowed, although
    // the string /A/Doc is a prefix of /A/Documents.
    const Case cases[] = {
        {"/A/x", "/A", true},     {"/A/B", "/A/B", true}, {"/A/B", "/A/B/C/D", true}, {"/A/Doc", "/A/Documents", false},
        {"/A/B", "/A/Bx", false}, {"/A/B", "/C", false},
    };
    for (const Case& c : cases) {
        const hb::URL source = hb::URL::fileURLWithPath(QString::fromLatin1(c.source));
        const hb::URL destination = hb::URL::fileURLWithPath(QString::fromLatin1(c.folder))
                                        .appendingPathComponent(source.lastPathComponent());
        // The streamed source and folder name the failing case in the gtest output.
        EXPECT_EQ(HBFileShiftServices::isSamePlace(source, destination), c.refused) << c.source << " -> " << c.folder;
    }
}

// Documents begins with the source's name, Doc, so a prefix comparison would take this for a move
// into itself; the move must complete and record one undo pair, Doc to Documents/Doc.
TEST_F(ShiftServices, MovesIntoASiblingWithALongerNameAndRecordsTheUndo)
{
    file("Doc/report.txt", "r");
    folder("Documents");
    const Shift operation = shift({"Doc"}, "Documents");
    run(operation);
    EXPECT_EQ(state(operation), OperationState::complete);
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none);
    // tree maps each relative path to its contents, with "/" standing for a folder, as the
    // expected maps here show.
    EXPECT_EQ(tree("Documents"), (QMap<QString, QByteArray>{{"Doc", "/"}, {"Doc/report.txt", "r"}}));
    EXPECT_FALSE(QFile::exists(path("Doc")));
    const UndoInformation undo = operation->undoInformation();
    EXPECT_EQ(undo.sources(), QList<hb::URL>{url("Doc")});
    EXPECT_EQ(undo.destinations(), QList<hb::URL>{url("Documents/Doc")});
    EXPECT_EQ(undo.action, Action::move);
}

// Items are handled in order: d into d is refused as the same place, the missing ghost fails, and
// b moves last. The state still ends complete, and the reported error is the same-place error
// rather than being cleared by b's later success.
TEST_F(ShiftServices, AnEarlierFailureIsReportedAfterALaterSuccess)
{
    file("src/a", "a");
    file("src/b", "b");
    folder("d");
    // The folder into itself fails, the ghost has gone, b succeeds last.
    const Shift operation = shift({"d", "src/ghost", "src/b"}, "d");
    run(operation);
    EXPECT_EQ(state(operation), OperationState::complete);
    const ErrorData error = operation->fileShiftError();
    EXPECT_EQ(error.errorCode, HBError::fileError);
    // The error texts travel in the framework error's userInfo under the description and
    // recovery-suggestion keys.
    EXPECT_EQ(error.frameworkError.userInfo.value(hb::NSLocalizedDescriptionKey).toString(), "Cannot move items");
    EXPECT_EQ(error.frameworkError.userInfo.value(hb::NSLocalizedRecoverySuggestionErrorKey).toString(),
              "Source and destination are the same. Please check your destination and try again");
    EXPECT_TRUE(QFile::exists(path("d/b")));
    // Only the item that actually moved appears in the undo record.
    EXPECT_EQ(operation->undoInformation().destinations(), QList<hb::URL>{url("d/b")});
}

// With every source missing, the operation ends with fileError and an empty undo item list rather
// than a record with nothing to undo.
TEST_F(ShiftServices, NothingSucceedingLeavesNoUndoInformation)
{
    folder("d");
    const Shift operation = shift({"ghost1", "ghost2"}, "d");
    run(operation);
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::fileError);
    EXPECT_TRUE(operation->undoInformation().items.isEmpty());
}

// keepBothURL is static and probes the destination folder for names; the grant on work lets it see
// d here without running an operation.
TEST_F(ShiftServices, KeepBothFindsTheFirstFreeCopyName)
{
    file("d/Report.pdf");
    file("d/Report Copy.pdf");
    folder("d/Photos.2019");
    folder("d/Photos Copy");
    hb::AccessRegistry::grantStanding(work);
    struct Case {
        const char* name;
        std::optional<Instruction> instruction;
        const char* expected;
    };
    // Report.pdf finds "Report Copy.pdf" taken and gets "Report Copy 1.pdf", the suffix going
    // before the extension; the folder Photos.2019 gets "Photos Copy 1", so after a folder name's
    // dot nothing is kept as an extension; a free name and any instruction other than keepBoth, or
    // none, return the URL unchanged.
    const Case cases[] = {
        {"Report.pdf", Instruction::keepBoth, "Report Copy 1.pdf"},
        {"Photos.2019", Instruction::keepBoth, "Photos Copy 1"},
        {"Free.pdf", Instruction::keepBoth, "Free.pdf"},
        {"Report.pdf", Instruction::replace, "Report.pdf"},
        {"Report.pdf", std::nullopt, "Report.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HBFileShiftServices::keepBothURL(url(QStringLiteral("d/") + c.name), c.instruction),
                  url(QStringLiteral("d/") + c.expected))
            << c.name;
}

// Four sources share two names that already exist in d. One keepBoth answer for all numbers them
// in order: the first copy takes "Report Copy.pdf", the second finds it taken and takes "Report
// Copy 1.pdf", and likewise for the folders, while the existing "old" file stays.
TEST_F(ShiftServices, KeepBothForAllNamesEveryCopy)
{
    file("a/Report.pdf", "a");
    file("b/Report.pdf", "b");
    folder("a/Photos.2019");
    folder("b/Photos.2019");
    file("d/Report.pdf", "old");
    folder("d/Photos.2019");
    const Shift operation = shift({"a/Report.pdf", "b/Report.pdf", "a/Photos.2019", "b/Photos.2019"}, "d",
                                  Action::copy);
    // The first run stops at the first conflict; answer with applyToAll true then settles it and
    // every later one.
    run(operation);
    answer(operation, Instruction::keepBoth, true);
    EXPECT_EQ(state(operation), OperationState::complete);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"Report.pdf", "old"},
                                                    {"Report Copy.pdf", "a"},
                                                    {"Report Copy 1.pdf", "b"},
                                                    {"Photos.2019", "/"},
                                                    {"Photos Copy", "/"},
                                                    {"Photos Copy 1", "/"}}));
}

// x and z conflict while y does not. The first run stops at x, reporting the source URL and that
// it is a file.
TEST_F(ShiftServices, AOneItemAnswerResolvesExactlyOneConflict)
{
    for (const char* name : {"x", "y", "z"})
        file(QStringLiteral("src/") + name, "new");
    file("d/x", "old");
    file("d/z", "old");
    const Shift operation = shift({"src/x", "src/y", "src/z"}, "d");
    run(operation);
    EXPECT_EQ(state(operation), OperationState::getInstruction);
    ErrorData conflict = operation->fileShiftError();
    EXPECT_EQ(conflict.errorCode, HBError::fileExists);
    EXPECT_EQ(conflict.file, url("src/x"));
    EXPECT_FALSE(conflict.isDirectory);

    // Replace for one item replaces x, moves y without asking, and stops again at z; fileShiftRule
    // staying unset shows a one-item answer is not kept for later conflicts.
    answer(operation, Instruction::replace, false);
    EXPECT_EQ(state(operation), OperationState::getInstruction);
    EXPECT_EQ(operation->fileShiftError().file, url("src/z"));
    EXPECT_EQ(operation->getProgressData().fileShiftRule, std::nullopt);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"x", "new"}, {"y", "new"}, {"z", "old"}}));

    answer(operation, Instruction::keepBoth, false);
    EXPECT_EQ(state(operation), OperationState::complete);
    // keepBoth on an item with no extension simply appends " Copy"; src ends empty because every
    // item was moved.
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"x", "new"}, {"y", "new"}, {"z", "old"}, {"z Copy", "new"}}));
    EXPECT_TRUE(tree("src").isEmpty());
}

// Each of the four action and instruction pairs starts from freshly rebuilt src and d folders.
TEST_F(ShiftServices, SkipAndMergeLeaveAnExistingFolderUntouched)
{
    struct Case {
        Action action;
        Instruction instruction;
    };
    for (const Case c : {Case{Action::copy, Instruction::skip}, Case{Action::copy, Instruction::merge},
                         Case{Action::move, Instruction::skip}, Case{Action::move, Instruction::merge}}) {
        QDir(path("src")).removeRecursively();
        QDir(path("d")).removeRecursively();
        file("src/Photos/new.jpg", "new");
        file("src/other", "o");
        file("d/Photos/old.jpg", "old");
        const Shift operation = shift({"src/Photos", "src/other"}, "d", c.action);
        run(operation);
        // With skip or merge in force for all, the existing Photos keeps only old.jpg and the
        // source Photos stays where it was, even on a move; only "other" is shifted and recorded
        // for undo.
        answer(operation, c.instruction, true);
        // Combines the two enum values into one number so a failing iteration can be told apart in
        // the output.
        const int label = static_cast<int>(c.instruction) * 10 + static_cast<int>(c.action);
        EXPECT_EQ(state(operation), OperationState::complete) << label;
        EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"Photos", "/"}, {"Photos/old.jpg", "old"}, {"other", "o"}}))
            << label;
        EXPECT_TRUE(QFile::exists(path("src/Photos/new.jpg"))) << label;
        EXPECT_EQ(operation->undoInformation().destinations(), QList<hb::URL>{url("d/other")}) << label;
    }
}

// The source folder's inode is taken before the move so the test can tell a rename from a rebuilt
// copy.
TEST_F(ShiftServices, ReplaceOnAMoveSwapsTheWholeFolderIn)
{
    file("src/Photos/new.jpg", "new");
    file("d/Photos/old.jpg", "old");
    // The braces value-initialize the stat buffer, zeroing its fields before stat fills them.
    struct stat before {};
    ASSERT_EQ(::stat(path("src/Photos").toLocal8Bit().constData(), &before), 0);
    const Shift operation = shift({"src/Photos"}, "d");
    run(operation);
    // Replace on a move must remove the old Photos along with old.jpg and leave nothing behind in
    // src.
    answer(operation, Instruction::replace, true);
    EXPECT_EQ(state(operation), OperationState::complete);
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"Photos", "/"}, {"Photos/new.jpg", "new"}}));
    EXPECT_TRUE(tree("src").isEmpty());
    struct stat after {};
    ASSERT_EQ(::stat(path("d/Photos").toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // renamed into place, not rebuilt
}

// On a copy, replace swaps in new contents for both the folder and the file: old.jpg is gone from
// d, and src keeps its three entries, the Photos folder, its file and notes.txt.
TEST_F(ShiftServices, ReplaceOnACopySwapsTheCompleteCopyIn)
{
    file("src/Photos/new.jpg", "new");
    file("src/notes.txt", "new notes");
    file("d/Photos/old.jpg", "old");
    file("d/notes.txt", "old notes");
    const Shift operation = shift({"src/Photos", "src/notes.txt"}, "d", Action::copy);
    run(operation);
    answer(operation, Instruction::replace, true);
    EXPECT_EQ(state(operation), OperationState::complete);
    EXPECT_EQ(tree("d"),
              (QMap<QString, QByteArray>{{"Photos", "/"}, {"Photos/new.jpg", "new"}, {"notes.txt", "new notes"}}));
    EXPECT_EQ(tree("src").size(), 3);
}

// The 2 GiB source, qint64(2) << 30 bytes, keeps the copy running long enough to be cancelled part
// way through.
TEST_F(ShiftServices, CancellingADuringCopyStopsAfterTheCurrentItemWithNothingHalfWritten)
{
    // Large, so the copy is still running when it is cancelled.
    const QString big = file("src/big");
    ASSERT_TRUE(writeSlowToCopy(big, qint64(2) << 30));
    file("src/later", "l");
    file("d/big", "existing");
    const Shift operation = shift({"src/big", "src/later"}, "d", Action::copy);
    // The answer is set before queuing so the conflict with d/big is settled in advance and the
    // copy of big starts without stopping.
    operation->setRule(Rule{Instruction::replace, true});
    // A queue with one slot runs main on another thread through a block operation, while the test
    // thread polls progress and cancels.
    hb::OperationQueue queue(QStringLiteral("test"), 1);
    auto block = hb::BlockOperation::blockOperationWithBlock([operation] { operation->main(); });
    // The operation keeps the block it runs in.
    operation->blockOperation = block;
    for (const char* keyPath : {"isExecuting", "isFinished"})
        block->addObserver(operation.get(), QString::fromLatin1(keyPath),
                           [raw = operation.get()](const QString& key, bool value) { raw->observeValue(key, value); });
    queue.addOperation(block);
    QElapsedTimer clock;
    clock.start();
    // Waits in 100 microsecond steps until some bytes are copied, the block finishes, or 20
    // seconds pass; the assertion after it makes sure cancelling really happens mid-copy.
    while (operation->getProgressData().completedSizeOfFiles == 0 && !block->isFinished() && clock.elapsed() < 20000)
        QThread::usleep(100);
    ASSERT_GT(operation->getProgressData().completedSizeOfFiles, 0u);
    operation->cancelOperation();
    queue.waitUntilAllOperationsAreFinished();
    // cleanUp is called only after the queue has drained and main has returned.
    operation->cleanUp();

    // A cancelled copy ends complete with no error: d/big still holds "existing", no partial copy
    // remains, "later" was never started, and the undo record is empty.
    EXPECT_EQ(state(operation), OperationState::complete);
    EXPECT_TRUE(operation->hasBeenCancelled());
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none);
    // No temporary left, the existing item untouched, "later" never started.
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"big", "existing"}}));
    EXPECT_TRUE(operation->undoInformation().items.isEmpty());
}

// The first run stops at the conflict on a; the operation is then put into waitingForInstruction
// as if a question were pending, and cancelling there completes it at once without error.
TEST_F(ShiftServices, CancellingWhileWaitingCompletesAtOnceAndItDoesNotStartLater)
{
    file("src/a", "new");
    file("src/b", "b");
    file("d/a", "old");
    const Shift operation = shift({"src/a", "src/b"}, "d");
    run(operation);
    operation->setOperationState(OperationState::waitingForInstruction);
    operation->cancelOperation();
    EXPECT_EQ(state(operation), OperationState::complete);
    EXPECT_TRUE(operation->hasBeenCancelled());
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none);

    // Even when it is queued once more it shifts nothing.
    operation->setOperationState(OperationState::idle);
    // Even when set back to idle, cancelled again and run, nothing moves: d still holds only the
    // old a, and b stays in src.
    operation->cancelOperation();
    run(operation);
    EXPECT_EQ(state(operation), OperationState::complete);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"a", "old"}}));

    // Stopped while queued behind others: its work item may run after the manager has already let go
    // of it (observers gone), and must shift nothing then either.
    const Shift queued = shift({"src/b"}, "d");
    queued->cancelOperation();
    // main is called directly on the test thread, with no block operation or observers, on an
    // operation that was cancelled before it ever started.
    queued->main();
    EXPECT_EQ(state(queued), OperationState::complete);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"a", "old"}}));
    EXPECT_TRUE(QFile::exists(path("src/b")));
}

TEST_F(ShiftServices, AMoveToAnotherVolumeIsCarriedOutAsACopy)
{
    // On Linux /dev/shm is normally a tmpfs, so this folder lies on a different device from the
    // work folder.
    QTemporaryDir other(QStringLiteral("/dev/shm/harbrill-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    grantThroughBookmark(other.path());
    file("src/a", "a");
    file("src/b", "b");
    // Created directly because the destination lies outside the work folder that the shift
    // helper's url() builds paths in.
    const Shift operation = HBFileShiftServices::create({url("src/a"), url("src/b")},
                                                        hb::URL::fileURLWithPath(other.path()), Action::move, false,
                                                        DataSource::finder, nullptr);
    // A move across volumes is carried out as a copy: the sources stay, and the undo record,
    // overall and for each item, says copy and holds a copy fingerprint.
    run(operation);
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none);
    EXPECT_EQ(treeAt(other.path()), (QMap<QString, QByteArray>{{"a", "a"}, {"b", "b"}}));
    EXPECT_EQ(tree("src").size(), 2);
    const UndoInformation undo = operation->undoInformation();
    EXPECT_EQ(undo.action, Action::copy);
    for (const ShiftedItem& item : undo.items) {
        EXPECT_EQ(item.action, Action::copy);
        EXPECT_TRUE(item.copyFingerprint.has_value());
    }
}

// Two bind mounts of one file system report one device, yet the rename between them fails: the rename's
// error decides, and the move becomes a copy from that item on, with or without an answer in force.
TEST_F(ShiftServices, AMoveBetweenTwoBindMountsOfOneFileSystemIsCarriedOutAsACopy)
{
    if (!runningAsRoot())
        HB_SKIP_WITHOUT_ROOT_SETUP("bind mounts need root");
    // store/from and store/to are each bind-mounted, at m1 and m2, so m1/a is store/from/a seen
    // through another mount.
    file("store/from/a", "a");
    file("store/from/tree/b", "b");
    file("store/to/sub/c", "new c");
    file("store/to/c", "old c");
    const BindMount from(path("store/from"), path("m1"));
    const BindMount to(path("store/to"), path("m2"));
    if (!from.isMounted() || !to.isMounted())
        HB_SKIP_WITHOUT_ROOT_SETUP("the bind mounts were refused");
    // The first item stays on its mount and meets a conflict; the answer is in force for the others.
    const Shift operation = shift({"m2/sub/c", "m1/a", "m1/tree"}, "m2");
    run(operation);
    answer(operation, Instruction::keepBoth, true);
    EXPECT_EQ(state(operation), OperationState::complete);
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none)
        << operation->fileShiftError().frameworkError.localizedDescription().toStdString();
    EXPECT_EQ(tree("m2"),
              (QMap<QString, QByteArray>{
                  {"sub", "/"}, {"c", "old c"}, {"c Copy", "new c"}, {"a", "a"}, {"tree", "/"}, {"tree/b", "b"}}));
    EXPECT_EQ(tree("m1").size(), 3) << "copied, as to another volume";
    QList<Action> actions;
    for (const ShiftedItem& item : operation->undoInformation().items)
        actions << item.action;
    // The per-item actions show the switch: the first item was really moved, and both later items
    // were copied.
    EXPECT_EQ(actions, (QList<Action>{Action::move, Action::copy, Action::copy}));

    // Without an answer in force, from the first item on.
    file("store/from/d", "d");
    const Shift plain = shift({"m1/d"}, "m2");
    run(plain);
    EXPECT_EQ(plain->fileShiftError().errorCode, HBError::none);
    EXPECT_EQ(tree("m2").value("d"), "d");
    EXPECT_EQ(plain->undoInformation().action, Action::copy);
}

// threeSourcesWithTheMiddleLocked yields nothing when the lock cannot be set, and the test then
// skips.
TEST_F(ShiftServices, ALockedItemTurnsTheRestOfAMoveIntoACopy)
{
    const auto lock = threeSourcesWithTheMiddleLocked();
    if (!lock)
        HB_SKIP_WITHOUT_ROOT_SETUP("locking an item needs root and a file system with the lock flag");
    const Shift operation = shift({"src/first", "src/locked", "src/last"}, "d");
    // first is moved; the locked item cannot leave src, so it is copied, and from then on last is
    // copied too although it is not locked, leaving src with locked and last.
    run(operation);
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"first", "1"}, {"locked", "L"}, {"last", "3"}}));
    EXPECT_EQ(tree("src"), (QMap<QString, QByteArray>{{"locked", "L"}, {"last", "3"}}));
    QList<Action> actions;
    for (const ShiftedItem& item : operation->undoInformation().items)
        actions << item.action;
    EXPECT_EQ(actions, (QList<Action>{Action::move, Action::copy, Action::copy}));
    // Once any item was copied, the overall undo action is copy.
    EXPECT_EQ(operation->undoInformation().action, Action::copy);
}

TEST_F(ShiftServices, AnExactlyFullVolumeHasRoomAndOneByteMoreHasNot)
{
    if (!runningAsRoot())
        HB_SKIP_WITHOUT_ROOT_SETUP("mounting a small volume needs root");
    // A 1 MiB tmpfs gives a volume whose free space is small and known.
    const TmpfsMount volume(path("volume"), "1m");
    if (!volume.isMounted())
        HB_SKIP_WITHOUT_ROOT_SETUP("tmpfs could not be mounted");
    grantThroughBookmark(path("volume"));
    const std::optional<quint64> free = hb::Volumes::freeSize(path("volume"));
    ASSERT_TRUE(free && *free > 0);
    // exact is as large as the reported free space and over one byte larger; both are made in the
    // work folder, not on the volume.
    file("exact", QByteArray(static_cast<qsizetype>(*free), 'e'));
    file("over", QByteArray(static_cast<qsizetype>(*free) + 1, 'o'));
    const Shift exact = shift({"exact"}, "volume", Action::copy);
    run(exact);
    // Needing exactly the free size passes the room check and the copy lands; it is removed so the
    // next case meets the same free space.
    EXPECT_TRUE(exact->spacefeasbility());
    EXPECT_TRUE(QFile::remove(path("volume/exact")));

    const Shift tooLarge = shift({"over"}, "volume", Action::copy);
    run(tooLarge);
    // One byte too many fails the room check: the operation ends complete and cancelled, with no
    // error code, and writes nothing to the volume.
    EXPECT_FALSE(tooLarge->spacefeasbility());
    EXPECT_EQ(state(tooLarge), OperationState::complete);
    EXPECT_TRUE(tooLarge->hasBeenCancelled());
    EXPECT_EQ(tooLarge->fileShiftError().errorCode, HBError::none);
    EXPECT_TRUE(tree("volume").isEmpty());
}

// The sources are rebuilt for each case, three of them on the small volume itself and one in a
// folder off it.
TEST_F(ShiftServices, OnlyWhatWillBeCopiedNeedsRoomOnTheDestinationVolume)
{
    if (!runningAsRoot())
        HB_SKIP_WITHOUT_ROOT_SETUP("mounting a small volume needs root");
    const TmpfsMount volume(path("volume"), "1m");
    if (!volume.isMounted())
        HB_SKIP_WITHOUT_ROOT_SETUP("tmpfs could not be mounted");
    grantThroughBookmark(path("volume"));
    const QByteArray big(700 * 1024, 'b');
    struct Case {
        const char* source;
        Action action;
        bool room;
    };
    // A move within the volume is a rename and needs no room; copies within it, and a move from
    // elsewhere carried out as a copy, must fit into the remaining free space, which these cases
    // expect to be too small.
    const Case cases[] = {
        {"volume/src/big", Action::move, true},  // a rename on the same volume
        {"volume/src/tree", Action::move, true},  {"volume/src/big", Action::copy, false},
        {"volume/src/tree", Action::copy, false}, {"elsewhere/big", Action::move, false},  // another volume: copied
    };
    for (const Case& c : cases) {
        QDir(path("volume/src")).removeRecursively();
        QDir(path("volume/d")).removeRecursively();
        QDir(path("elsewhere")).removeRecursively();
        file("volume/src/big", big);
        file("volume/src/tree/big", big);
        folder("volume/d");
        file("elsewhere/big", big);
        const std::string label = std::string(c.source) + (c.action == Action::copy ? " (copy)" : " (move)");

        const Shift operation = shift({c.source}, "volume/d", c.action);
        run(operation);
        // Lacking room is not an error: the operation still completes with no error code, and
        // simply nothing arrives in volume/d.
        EXPECT_EQ(operation->spacefeasbility(), c.room) << label;
        EXPECT_EQ(state(operation), OperationState::complete) << label;
        EXPECT_EQ(operation->fileShiftError().errorCode, HBError::none) << label;
        EXPECT_EQ(QFile::exists(path("volume/d/") + QFileInfo(c.source).fileName()), c.room) << label;
    }
}

// A name that is not valid text reaches the engine with its odd bytes replaced: the item cannot be
// named, and that is what the user hears, not that it does not exist.
TEST_F(ShiftServices, ASourceWhoseNameIsNotTextIsRefusedForItsName)
{
    folder("src");
    folder("d");
    // The name is built from raw bytes so the file really exists under a name that is not valid
    // UTF-8.
    const QByteArray odd = QFile::encodeName(path("src")) + "/caf\xe9.txt";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (const Action action : {Action::move, Action::copy}) {
        // fromUtf8 replaces the invalid byte with U+FFFD, as the expected message shows, so the
        // URL names a path that does not exist on disk; the engine must report the name, not a
        // missing item.
        const Shift operation = HBFileShiftServices::create({hb::URL::fileURLWithPath(QString::fromUtf8(odd))},
                                                            url("d"), action, false, DataSource::finder, nullptr);
        run(operation);
        const hb::Error error = operation->fileShiftError().frameworkError;
        EXPECT_EQ(error.localizedDescription(), "The name of \u201ccaf\ufffd.txt\u201d cannot be handled");
        EXPECT_EQ(error.localizedRecoverySuggestion(), "Please rename it and try again");
        // access with F_OK checks, by the raw bytes, that the file is still in place after both
        // the move and the copy.
        EXPECT_EQ(::access(odd.constData(), F_OK), 0);
        EXPECT_TRUE(tree("d").isEmpty());
    }
}

TEST_F(ShiftServices, AnItemOutsideEveryBookmarkIsNotShifted)
{
    // env.writeFile places the item outside the work folder, where no bookmark reaches.
    const QString outside = env.writeFile(QStringLiteral("outside/a"), "a");
    folder("d");
    file("src/b", "b");
    const Shift operation = HBFileShiftServices::create({hb::URL::fileURLWithPath(outside), url("src/b")}, url("d"),
                                                        Action::move, false, DataSource::finder, nullptr);
    run(operation);
    // The unreachable source yields noPermissionDestination, it stays where it is, and the
    // reachable b is still moved.
    EXPECT_EQ(operation->fileShiftError().errorCode, HBError::noPermissionDestination);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"b", "b"}}));
}

// What the user is told of an item, or a destination folder, outside every grant is said in words.
TEST_F(ShiftServices, NoAccessToAnItemOrToItsDestinationIsSaidInWords)
{
    const QString outsideItem = env.writeFile(QStringLiteral("outside/a"), "a");
    const QString outsideFolder = env.makeFolder(QStringLiteral("elsewhere"));
    file("src/b", "b");
    folder("d");
    // One case with the source out of reach and one with the destination out of reach; both must
    // report noPermissionDestination with a readable description and a nonempty recovery
    // suggestion.
    const struct {
        const char* what;
        hb::URL source;
        hb::URL destination;
        QString description;
        int code;  // a destination out of reach keeps the code that offers to grant its drive
    } cases[] = {
        {"item", hb::URL::fileURLWithPath(outsideItem), url("d"),
         QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because you don\u2019t have permission to "
                        "view it.")
             .arg(outsideItem),
         hb::NSFileReadNoPermissionError},
        {"destination", url("src/b"), hb::URL::fileURLWithPath(outsideFolder),
         QStringLiteral("Harbrill has no access to the folder \u201c%1\u201d.").arg(outsideFolder),
         placeholderFrameworkError().code},
    };
    // Copies are used, so in both cases src/b must still be there and d must stay empty.
    for (const auto& c : cases) {
        const Shift operation = HBFileShiftServices::create({c.source}, c.destination, Action::copy, false,
                                                            DataSource::finder, nullptr);
        run(operation);
        const ErrorData error = operation->fileShiftError();
        EXPECT_EQ(error.errorCode, HBError::noPermissionDestination) << c.what;
        EXPECT_EQ(error.frameworkError.localizedDescription(), c.description) << c.what;
        EXPECT_FALSE(error.frameworkError.localizedRecoverySuggestion().isEmpty()) << c.what;
        EXPECT_EQ(error.frameworkError.code, c.code) << c.what;
    }
    EXPECT_TRUE(tree("d").isEmpty());
}

// Two shifts racing for one free name: the one that comes second meets the other's item and asks,
// as at any other conflict, instead of failing.
TEST_F(ShiftServices, ANameTakenByAnotherShiftMeanwhileIsAConflictQuestion)
{
    file("src/x", "mine");
    file("other/x", "theirs");
    folder("d");
    // HeldFile stops the copy of src/x after its name check; when no copy can be held there, the
    // test skips.
    HeldFile held(path("src/x"));
    if (!held.isHeld())
        HB_SKIP_WITHOUT_ROOT_SETUP("no copy can be held at a file");
    const Shift second = shift({"src/x"}, "d", Action::copy);
    hb::OperationQueue queue(QStringLiteral("test"), 1);
    queueOn(queue, second);
    // Once the held copy has found "x" free in d, another shift claims that name before the held
    // one continues.
    ASSERT_TRUE(held.waitUntilReached());  // the name was free when it looked
    run(shift({"other/x"}, "d", Action::copy));
    ASSERT_EQ(tree("d"), (QMap<QString, QByteArray>{{"x", "theirs"}}));
    held.release();
    // After release, the second copy meets the new x, and cleanUp runs only after the queue has
    // drained.
    queue.waitUntilAllOperationsAreFinished();
    second->cleanUp();

    // The taken name is reported as an ordinary fileExists conflict on the source, d is left as it
    // was, and a one-item keepBoth answer stores "mine" as "x Copy".
    EXPECT_EQ(state(second), OperationState::getInstruction);
    const ErrorData conflict = second->fileShiftError();
    EXPECT_EQ(conflict.errorCode, HBError::fileExists) << conflict.frameworkError.localizedDescription().toStdString();
    EXPECT_EQ(conflict.file, url("src/x"));
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"x", "theirs"}}));
    answer(second, Instruction::keepBoth, false);
    EXPECT_EQ(state(second), OperationState::complete);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"x", "theirs"}, {"x Copy", "mine"}}));
}

TEST_F(ShiftServices, AShiftClosesEveryScopeItOpenedAndStoresNoBookmarkPerItem)
{
    folder("d");
    file("d/b", "in the way");  // the second item waits for an answer: sized, one item copied, a pass ended
    // Each from a folder of its own, so each needs a lookup of its own.
    const QStringList items{"s1/a", "s2/b", "s3/c"};
    QList<hb::URL> sources;
    for (const QString& item : items) {
        file(item, item.toUtf8());
        sources << url(item);
    }
    // Before the shift no folder is reachable by a standing grant, so any access must come through
    // a bookmark.
    const QStringList folders{"d", "s1", "s2", "s3"};
    for (const QString& folder : folders)
        ASSERT_FALSE(hb::AccessRegistry::hasAccess(path(folder)))
            << "only the bookmark reaches " << folder.toStdString();
    const Shift operation = HBFileShiftServices::create(sources, url("d"), Action::copy, false, DataSource::finder,
                                                        nullptr);
    run(operation);
    // The run copies a, then stops at b; the checks that follow require every scope to be closed
    // both while waiting and after the shift.
    ASSERT_EQ(state(operation), OperationState::getInstruction);
    EXPECT_EQ(tree("d").value("a"), "s1/a") << "the first item was copied inside its scopes";
    for (const QString& folder : folders)
        EXPECT_FALSE(hb::AccessRegistry::hasAccess(path(folder))) << "waiting for an answer, " << folder.toStdString();

    // Replace for all overwrites the "in the way" b and copies c, and still no folder is left
    // open.
    answer(operation, Instruction::replace, true);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"a", "s1/a"}, {"b", "s2/b"}, {"c", "s3/c"}}));
    for (const QString& folder : folders)
        EXPECT_FALSE(hb::AccessRegistry::hasAccess(path(folder))) << "after the shift, " << folder.toStdString();
    // Scopes are looked up before any is opened; a lookup inside an open scope would store a
    // bookmark of its own for every item.
    for (const QString& item : items)
        EXPECT_TRUE(hb::UserDefaults::standard().dataForKey(path(item)).isEmpty()) << item.toStdString();
}

TEST_F(ShiftServices, AFolderReachedThroughALinkIsTheSamePlaceAndNothingIsReplaced)
{
    // What the destination link reaches: the source's own folder, or a folder inside the source.
    struct Case {
        const char* source;
        const char* linkTarget;
        Action action;
    };
    const Case cases[] = {
        {"src/a", "src", Action::move},
        {"src/a", "src", Action::copy},
        {"src/tree", "src", Action::move},
        {"src/tree", "src", Action::copy},
        {"src/tree", "src/tree/inner", Action::move},
        {"src/tree", "src/tree/inner", Action::copy},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.source) + " into a link to " + c.linkTarget
                                  + (c.action == Action::copy ? " (copy)" : " (move)");
        QDir(path("src")).removeRecursively();
        // QFile::remove on a symbolic link removes only the link, not the folder it points to.
        QFile::remove(path("D"));
        file("src/a", "only copy");
        file("src/tree/inner/b", "only copy");
        ASSERT_TRUE(QFile::link(path(c.linkTarget), path("D")));
        const QMap<QString, QByteArray> before = tree("src");

        const Shift operation = shift({c.source}, "D", c.action);
        run(operation);
        // If the operation asks about a name conflict, replace is answered, and the checks below
        // require that even then nothing is replaced.
        if (state(operation) == OperationState::getInstruction)
            answer(operation, Instruction::replace, true);
        EXPECT_EQ(state(operation), OperationState::complete) << label;
        // Every case, copies included, is refused with the same "Cannot move items" description,
        // src is unchanged, and the undo record stays empty.
        EXPECT_EQ(operation->fileShiftError().frameworkError.localizedDescription(), "Cannot move items") << label;
        EXPECT_EQ(tree("src"), before) << label;
        EXPECT_TRUE(operation->undoInformation().items.isEmpty()) << label;
    }
}

// A/B/A shifted into the work folder targets work/A, the folder that holds the source, so the name
// conflicts with an ancestor of the source.
TEST_F(ShiftServices, ReplaceNeverRemovesTheFolderThatHoldsTheSource)
{
    for (const Action action : {Action::copy, Action::move}) {
        QDir(path("A")).removeRecursively();
        file("A/B/A/data", "precious");
        file("A/other", "o");
        const QMap<QString, QByteArray> before = tree("A");

        const Shift operation = HBFileShiftServices::create({url("A/B/A")}, hb::URL::fileURLWithPath(work), action,
                                                            false, DataSource::finder, nullptr);
        run(operation);
        // Even with replace for all, the ancestor must not be removed: the operation completes
        // with the refusal text, A is unchanged, and nothing is recorded for undo.
        answer(operation, Instruction::replace, true);
        EXPECT_EQ(state(operation), OperationState::complete);
        EXPECT_EQ(operation->fileShiftError().frameworkError.localizedDescription(),
                  "\u201cA\u201d cannot replace the folder that contains it");
        EXPECT_EQ(tree("A"), before);
        EXPECT_TRUE(operation->undoInformation().items.isEmpty());
    }
}

// The totals are filled in before the first item is handled, even when the operation stops there.
TEST_F(ShiftServices, TotalsAreKnownBeforeTheFirstItem)
{
    file("src/a", QByteArray(100, 'a'));
    file("src/b", QByteArray(20, 'b'));
    file("d/a", "old");
    const Shift operation = shift({"src/a", "src/b"}, "d");
    run(operation);  // stops at the first item: a is in the way
    ASSERT_EQ(state(operation), OperationState::getInstruction);
    // The stop is at the first item, index 0, and the totals already cover both items: 100 + 20 =
    // 120 bytes, 2 files.
    EXPECT_EQ(operation->previousStop(), 0);
    const ProgressData progress = operation->getProgressData();
    EXPECT_EQ(progress.totalSizeOfFiles, 120u);
    EXPECT_EQ(progress.totalCountOfFiles, 2u);
    EXPECT_EQ(progress.numberOfSource, 2);
    EXPECT_EQ(tree("d"), (QMap<QString, QByteArray>{{"a", "old"}}));
}

// The undo record built while items are shifted must match one made afterwards from executedURLS.
TEST_F(ShiftServices, TheUndoRecordMadeAlongsideTheItemsEqualsOneMadeAfterwards)
{
    QStringList sources;
    // 150 files plus the folder make 151 items.
    for (int i = 0; i < 150; ++i) {  // more than one run of packed bookmarks
        file(QStringLiteral("src/item%1").arg(i), QByteArray::number(i));
        sources << QStringLiteral("src/item%1").arg(i);
    }
    folder("src/folder");
    sources << "src/folder";
    folder("d");
    const Shift operation = shift(sources, "d");
    run(operation);
    ASSERT_EQ(state(operation), OperationState::complete);
    const std::shared_ptr<UndoData> record = operation->undoRecord();
    ASSERT_NE(record, nullptr);
    // Built afterwards from the executed URLs with the same action, as the reference to compare
    // against.
    const UndoData afterwards(operation->executedURLS(), Action::move);
    EXPECT_EQ(record->lastDestinationURLBookMarks().size(), 151);
    // The bookmark lists are compared with == inside EXPECT_TRUE rather than with EXPECT_EQ.
    EXPECT_TRUE(record->lastDestinationURLBookMarks() == afterwards.lastDestinationURLBookMarks());
    EXPECT_EQ(record->lastSourceURLs(), afterwards.lastSourceURLs());
    EXPECT_EQ(record->lastDestinationURLs(), afterwards.lastDestinationURLs());
    EXPECT_EQ(record->lastType(), Action::move);
}
