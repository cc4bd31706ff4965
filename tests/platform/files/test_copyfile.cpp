/*
 * Tests the copyfile call end to end on real folders: what a copy keeps, the reports its status
 * callback receives, how answers at those reports steer or stop the copy, and what a failed,
 * refused or killed copy leaves behind. Recorder is installed as the callback through a copyfile
 * state and keeps every report, while describe reduces a whole tree to one text per relative path
 * so that a source and its copy can be compared in a single equality. orderFaults and ProgressSum
 * check the sequence of reports for the order and byte counts a progress reader depends on. Tests
 * of killed copies start this same test binary again, filtered to the disabled helper test, which
 * stops at its first data report and signals through a ready file until it is killed. The
 * fixture's TearDown gives back owner access to read-only folders so the fixture can remove them.
 */
#include "platform/files/CopyFile.h"

#include "CopyFixtures.h"
#include "ExfatVolume.h"

#include "platform/files/AccessRegistry.h"
#include "platform/files/CopyPartial.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/ioprio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace hb;

namespace {

// One callback call as the Recorder saw it, with the answer it gave back.
struct Report {
    // The kind of item reported, such as COPYFILE_RECURSE_FILE, COPYFILE_RECURSE_DIR,
    // COPYFILE_COPY_DATA or COPYFILE_COPY_XATTR.
    int what;
    // The point reached for that item, such as COPYFILE_START, COPYFILE_PROGRESS, COPYFILE_FINISH
    // or COPYFILE_ERR.
    int stage;
    std::string source;
    std::string destination;
    // Zero for every stage but COPYFILE_ERR, which gets errno as it stood when the callback was
    // entered.
    int error;     // of ERR reports
    // Starts at -1 in the callback and stays there if copyfile_state_get writes nothing.
    off_t copied;  // COPYFILE_STATE_COPIED at the report
    // Holds the default until the callback stores the value it actually returned, which
    // orderFaults needs in order to tell skipped entries apart.
    int answer = COPYFILE_CONTINUE;
};

// Records every report and answers through `answer` (by default: quit at errors, else continue).
// Notes reports that overlap (from two threads at once) and reports after a quitting answer.
struct Recorder {
    // In callback order, appended only while the mutex is held.
    std::vector<Report> reports;
    // If empty, the callback quits at errors and continues at everything else; if set, it decides
    // every answer.
    std::function<int(const Report&)> answer;
    // Number of callback calls in progress, counted before the lock is taken, so a second thread
    // entering while another is inside sees a value above zero.
    std::atomic<int> inside{0};
    // Latched true once two callback calls ever overlapped.
    bool overlapped = false;
    // Latched true when a report arrives after an earlier answer asked the copy to stop.
    bool reportedAfterQuit = false;
    // Whether the latest answer was anything other than COPYFILE_CONTINUE or COPYFILE_SKIP.
    bool quit = false;
    std::mutex mutex;

    // Static with a context pointer, because copyfile takes a plain function; the context is the
    // Recorder that copy installed.
    static int callback(int what, int stage, copyfile_state_t state, const char* source, const char* destination,
                        void* context)
    {
        // Read before the lock and push_back, either of which can change errno, so an error report
        // keeps the copy's own error number.
        const int error = errno;
        auto* self = static_cast<Recorder*>(context);
        // The count goes up before waiting on the lock: the lock serializes the body, and the
        // count still shows when another thread had already entered.
        const bool alone = self->inside.fetch_add(1) == 0;
        std::lock_guard lock(self->mutex);
        self->overlapped = self->overlapped || !alone;
        // Uses the quit left by the previous report, so the report that carries the quitting
        // answer is not counted against itself.
        self->reportedAfterQuit = self->reportedAfterQuit || self->quit;
        // Stays -1 if copyfile_state_get leaves it untouched.
        off_t copied = -1;
        copyfile_state_get(state, COPYFILE_STATE_COPIED, &copied);
        self->reports.push_back({what, stage, source, destination, stage == COPYFILE_ERR ? error : 0, copied});
        // The default answers: quit at an error, otherwise go on.
        int result = stage == COPYFILE_ERR ? COPYFILE_QUIT : COPYFILE_CONTINUE;
        if (self->answer)
            result = self->answer(self->reports.back());
        self->reports.back().answer = result;
        // A raw errno value such as EACCES counts as quitting too, since only CONTINUE and SKIP
        // let the copy go on.
        self->quit = result != COPYFILE_CONTINUE && result != COPYFILE_SKIP;
        // Leaves the overlap counter after the answer has been recorded, before returning it to
        // copyfile.
        self->inside.fetch_sub(1);
        return result;
    }

    // Runs one copyfile call with this Recorder as callback and context; the default flags copy
    // everything and recurse into folders.
    int copy(const QString& from, const QString& to, copyfile_flags_t flags = COPYFILE_ALL | COPYFILE_RECURSIVE)
    {
        // A state of its own for each call, freed again before returning.
        copyfile_state_t state = copyfile_state_alloc();
        copyfile_state_set(state, COPYFILE_STATE_STATUS_CB, reinterpret_cast<const void*>(&callback));
        copyfile_state_set(state, COPYFILE_STATE_STATUS_CTX, this);
        const int result = copyfile(from.toUtf8().constData(), to.toUtf8().constData(), state, flags);
        // errno is saved before copyfile_state_free and then restored, so callers see the copy's
        // error number and not one left by the clean-up.
        const int error = errno;
        copyfile_state_free(state);
        errno = error;
        return result;
    }

    // As any user would (permission bits count), answering `errorAnswer` at errors and continuing elsewhere.
    int copyAnsweringErrors(const QString& from, const QString& to, int errorAnswer)
    {
        // Replaces any earlier answer for the rest of this Recorder's life.
        answer = [errorAnswer](const Report& report) {
            return report.stage == COPYFILE_ERR ? errorAnswer : COPYFILE_CONTINUE;
        };
        int result;
        int error;
        {
            // The guard covers only the copy; errno is taken inside the scope and restored after
            // the guard's destructor has run.
            WithoutFilePermissionOverride asAnyUser;
            result = copy(from, to);
            error = errno;
        }
        errno = error;
        return result;
    }

    // Counts the reports that match both kind and stage; for example, count(COPYFILE_RECURSE_FILE,
    // COPYFILE_ERR) counts failed entries only.
    int count(int what, int stage) const
    {
        int n = 0;
        for (const Report& report : reports)
            n += report.what == what && report.stage == stage;
        return n;
    }
};

// Answers at an error, and whether the copy then goes on.
const struct ErrorAnswer {
    // Label for SCOPED_TRACE.
    const char* name;
    // The value the callback returns at every error report.
    int answer;
    // True when copyfile is expected to return 0 and the tree to exist without the failing entry;
    // false when it should return -1 and leave nothing at the destination.
    bool copied;
} kErrorAnswers[] = {
    {"continue", COPYFILE_CONTINUE, true},
    {"skip", COPYFILE_SKIP, true},
    {"quit", COPYFILE_QUIT, false},
    {"the error number", EACCES, false},
};

// Names directly inside folder, hidden and system ones included and without . and .., sorted by
// the set so that comparisons ignore listing order.
std::set<std::string> entries(const QString& folder)
{
    std::set<std::string> names;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names.insert(name.toStdString());
    return names;
}

std::string attributesOf(const std::string& path)
{
    char names[4096];
    // A negative size on failure makes the loop below do nothing, and the result is then empty.
    const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
    std::set<std::string> sorted;
    // The list is a run of zero-terminated names; each step moves past one name and its
    // terminator.
    for (ssize_t i = 0; i < size; i += std::strlen(names + i) + 1) {
        // Zero-filled and read one byte short, so the value always ends in a terminator.
        char value[256] = {};
        lgetxattr(path.c_str(), names + i, value, sizeof value - 1);
        sorted.insert(std::string(names + i) + "=" + value);
    }
    std::string all;
    for (const std::string& entry : sorted)
        all += entry + ";";
    return all;
}

// Everything a copy must keep, item by item (access times aside: reading changes them).
void describe(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out)
{
    // relative is "" for the top item and "/name/..." below it, so entries from different roots
    // compare by their keys.
    const std::string path = root + relative;
    struct stat status;
    // lstat keeps links as links; an item that cannot be looked at is recorded as "missing"
    // instead of failing the test.
    if (lstat(path.c_str(), &status) != 0) {
        out[relative] = "missing";
        return;
    }
    // Type bits, all permission bits including setuid, setgid and sticky, owner and group,
    // modification time to the nanosecond, and attributes.
    std::string text = "type=" + std::to_string(status.st_mode & S_IFMT)
                       + " mode=" + std::to_string(status.st_mode & 07777) + " owner=" + std::to_string(status.st_uid)
                       + ":" + std::to_string(status.st_gid) + " mtime=" + std::to_string(status.st_mtim.tv_sec) + "."
                       + std::to_string(status.st_mtim.tv_nsec) + " xattr=" + attributesOf(path);
    if (S_ISLNK(status.st_mode)) {
        char target[4096] = {};
        // The target buffer is zero-filled and read one byte short, because readlink does not
        // terminate what it writes.
        if (readlink(path.c_str(), target, sizeof target - 1) < 0)
            text += " link unreadable";
        else
            text += std::string(" link=") + target;
    } else if (S_ISREG(status.st_mode)) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        // Only the first 32 bytes (64 hex digits) are compared here, together with the size; tests
        // that need full data compare contents.
        text += " data=" + file.readAll().toHex().left(64).toStdString() + " size=" + std::to_string(status.st_size);
    }
    // The item's own text is stored before its entries, so a folder's mode and times count as well
    // as what it holds.
    out[relative] = text;
    if (S_ISDIR(status.st_mode)) {
        // Entries come in sorted order from entries; the order of the map does not depend on it.
        for (const std::string& name : entries(QString::fromStdString(path)))
            describe(root, relative + "/" + name, out);
    }
}

// Every item under root keyed by its relative path, the root itself under "".
std::map<std::string, std::string> describe(const QString& root)
{
    std::map<std::string, std::string> out;
    describe(root.toStdString(), "", out);
    return out;
}

// Access and modification time set to the same value; AT_SYMLINK_NOFOLLOW makes a link get times
// of its own instead of its target's.
void setTimes(const QString& path, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // ASSERT_EQ inside a helper returns only from the helper, while the test still fails.
    ASSERT_EQ(utimensat(AT_FDCWD, path.toUtf8().constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Repeatable data that differs along the file: i*131 steps through every byte value, and i/4093
// shifts the series every 4093 bytes. Byte 2 is 262&0xff = 6, and byte 4093 is (536183+1)&0xff =
// 120.
QByteArray pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
    return data;
}

// A file that cannot be opened yields "<unreadable>" rather than an empty array, so it cannot pass
// for an empty original.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Breaks of the order a reader of the reports relies on: the reports of one entry come together
// (nothing else between its start and its finish or error), and a folder starts before and finishes
// after everything inside it.
std::vector<std::string> orderFaults(const std::vector<Report>& reports)
{
    std::vector<std::string> faults;
    // Empty when no entry is open.
    std::string current;  // the entry whose reports are coming
    // Folder paths whose COPYFILE_RECURSE_DIR start or finish has been seen.
    std::set<std::string> started, finished;
    // A trailing slash is added so /a/bc is not taken to be inside /a/b, and a folder is not
    // inside itself.
    const auto inside = [](const std::string& path, const std::string& folder) {
        return path.rfind(folder + "/", 0) == 0;
    };
    for (const Report& report : reports) {
        // Label for faults: kind/stage and the source path.
        const std::string at = std::to_string(report.what) + "/" + std::to_string(report.stage) + " " + report.source;
        // Any other stage of an entry report drops to the last branch and counts as a fault while
        // an entry is open.
        const bool itemStage = report.stage == COPYFILE_START || report.stage == COPYFILE_FINISH
                               || report.stage == COPYFILE_ERR;
        if (report.what == COPYFILE_RECURSE_FILE && itemStage) {
            // A start is out of order while another entry is open; a finish or error is out of
            // order only while a different entry is open, so closing an entry that is already
            // closed passes.
            if (report.stage == COPYFILE_START ? !current.empty() : (!current.empty() && current != report.source))
                faults.push_back("interleaved: " + at);
            // A start opens the entry unless it was answered SKIP, since then no data or finish
            // follows; a finish or error closes it.
            current = report.stage == COPYFILE_START && report.answer != COPYFILE_SKIP ? report.source : "";
        } else if (report.what == COPYFILE_COPY_DATA || report.what == COPYFILE_COPY_XATTR) {
            if (!current.empty() && current != report.source)
                faults.push_back("interleaved: " + at);
            // Skipping at data ends the entry, so the reports that may still come for it are not
            // checked against a later entry.
            if (report.what == COPYFILE_COPY_DATA && report.answer == COPYFILE_SKIP)
                current.clear();
        } else if (!current.empty()) {
            // Folder reports are expected only between entries, never while one is open.
            faults.push_back("folder report inside an entry: " + at);
        }
        // Nothing may report from within a folder whose finish has already come.
        for (const std::string& folder : finished) {
            if (inside(report.source, folder))
                faults.push_back("after its folder finished: " + at);
        }
        // Before the first folder start nothing is checked; after it, each report must be a
        // started folder itself or lie inside one.
        bool enclosed = false;
        for (const std::string& folder : started)
            enclosed = enclosed || folder == report.source || inside(report.source, folder);
        if (!started.empty() && !enclosed)
            faults.push_back("before its folder started: " + at);
        // Recorded only after the checks, so a folder's own start and finish are judged against
        // the folders seen before them.
        if (report.what == COPYFILE_RECURSE_DIR && report.stage == COPYFILE_START)
            started.insert(report.source);
        if (report.what == COPYFILE_RECURSE_DIR && report.stage == COPYFILE_FINISH)
            finished.insert(report.source);
    }
    return faults;
}

// Of the calling thread alone.
int threadNice()
{
    return getpriority(PRIO_PROCESS, gettid());
}
// Raw value of ioprio_get with who 0, which covers the calling thread alone; class and level stay
// packed together, which is enough for equality checks.
int threadIoPriority()
{
    return int(syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, 0));
}

// The byte count a progress reader keeps: the growth of each data report, restarting at each finish.
struct ProgressSum {
    // Sum over files of the growth between data reports, restarting at 0 after each finish; data
    // reports of 4096 and 8192, then a finish, then 10 give 4096 + 4096 + 10 = 8202.
    std::uint64_t bytes = 0;
    // Finish reports of files and folders together.
    int items = 0;
    // Set when a data report has a lower count than the one before it for the same entry.
    bool shrank = false;

    explicit ProgressSum(const std::vector<Report>& reports)
    {
        off_t previous = 0;
        for (const Report& report : reports) {
            if (report.what == COPYFILE_COPY_DATA) {
                shrank = shrank || report.copied < previous;
                bytes += report.copied - previous;
                previous = report.copied;
            } else if ((report.what == COPYFILE_RECURSE_FILE || report.what == COPYFILE_RECURSE_DIR)
                       && report.stage == COPYFILE_FINISH) {
                ++items;
                // Only a finish restarts the count.
                previous = 0;
            }
        }
    }
};

}  // namespace

// The fixture's source and destination folders and env are shared by every test below; TearDown
// gives owner access back to folders that tests made read-only.
class CopyFileTest : public SourceAndDestinationTest {
protected:
    // A tree with what a copy must keep: data, modes (a read-only folder too), nanosecond times,
    // user attributes, links (one dangling) and a pipe.
    QString makeTree()
    {
        // Entries are written first and modes and times are set last, because writing into a 0555
        // folder fails and adding an entry changes a folder's modification time.
        const QString tree = source + "/Tree";
        const QString a = env.writeFile("source/Tree/a.txt", "alpha");
        // 300 << 10 = 307200 bytes, large enough to show a data count that grows.
        env.writeFile("source/Tree/sub/b.bin", pattern(300 << 10));
        env.writeFile("source/Tree/sub/deeper/c.txt", "gamma");
        EXPECT_EQ(setxattr(a.toUtf8().constData(), "user.tag", "blue", 4, 0), 0);
        EXPECT_EQ(setxattr((tree + "/sub").toUtf8().constData(), "user.folder", "yes", 3, 0), 0);
        EXPECT_EQ(symlink("a.txt", (tree + "/link").toUtf8().constData()), 0);
        // The target does not exist; the copy must keep the link as it is.
        EXPECT_EQ(symlink("/nonexistent/target", (tree + "/dangling").toUtf8().constData()), 0);
        EXPECT_EQ(mkfifo((tree + "/pipe").toUtf8().constData(), 0640), 0);
        chmod(a.toUtf8().constData(), 0640);
        // sub/deeper becomes read-only only after c.txt has been written inside it.
        chmod((tree + "/sub/deeper").toUtf8().constData(), 0555);
        chmod((tree + "/sub").toUtf8().constData(), 0750);
        // Odd nanosecond values show whether the copy keeps times to full precision.
        setTimes(a, 1234567890, 123456789);
        // The link's own times, since setTimes does not follow links.
        setTimes(tree + "/link", 1300000000, 5);
        // 999999999 is the largest nanosecond value a timespec takes.
        setTimes(tree + "/sub/deeper", 1400000000, 999999999);
        setTimes(tree + "/sub", 1500000000, 1);
        // The top folder is set last, after every entry beneath it exists.
        setTimes(tree, 1600000000, 42);
        return tree;
    }

    // `folders` folders of `files` small files each, every file of its own size and data, with modes,
    // times and attributes that vary, a link every 50 files, and one file large enough to report its
    // data in several steps.
    struct ManyFiles {
        // Total data of the regular files, the large one included; links add nothing, matching
        // what the data reports add up to.
        std::uint64_t bytes = 0;
        // Number of files given user.n, which equals the attribute finish reports a full copy
        // should give.
        int attributes = 0;
    };
    ManyFiles makeManyFiles(const QString& tree, int folders, int files)
    {
        ManyFiles made;
        for (int f = 0; f < folders; ++f) {
            const QString folder = env.makeFolder(
                QStringLiteral("source/%1/folder%2").arg(QFileInfo(tree).fileName()).arg(f));
            for (int i = 0; i < files; ++i) {
                // n numbers files across folders: with 300 files each, folder1/file4 is n = 304.
                const int n = f * files + i;
                const std::string path = QStringLiteral("%1/file%2").arg(folder).arg(i).toStdString();
                // n = 49, 99, 149 ... become links to the previous file. The file counts used are
                // multiples of 50, so such an i is always at least 49 and file i-1 is a regular
                // file in the same folder.
                if (n % 50 == 49) {
                    EXPECT_EQ(symlink(("file" + std::to_string(i - 1)).c_str(), path.c_str()), 0);
                    continue;
                }
                // Keeps the last n%3000 - n%7 bytes of pattern(n%3000) and appends n in decimal: n
                // = 10 gives 7 bytes plus "10", 9 bytes in all, and n = 0 gives just "0".
                const QByteArray data = pattern(n % 3000).right(n % 3000 - n % 7) + QByteArray::number(n);
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                EXPECT_EQ(write(fd, data.constData(), data.size()), data.size());
                made.bytes += data.size();
                const mode_t modes[] = {0644, 0600, 0755, 0444, 0640};
                // The mode is changed through the open descriptor after the data is written, so
                // even 0444 files are complete.
                fchmod(fd, modes[n % 5]);
                // Every seventh file gets user.n holding the raw bytes of n; the links have
                // already left the loop, so none of them is counted.
                if (n % 7 == 0) {
                    EXPECT_EQ(fsetxattr(fd, "user.n", &n, sizeof n, 0), 0);
                    ++made.attributes;
                }
                // Access time is n seconds past the base and modification time the same seconds
                // plus n microseconds, given in nanoseconds.
                const timespec times[2] = {{1500000000 + n, 0}, {1500000000 + n, n * 1000}};
                // Set after the write and before close, so the write does not change them
                // afterwards.
                futimens(fd, times);
                close(fd);
            }
            // Even folders are read-only and odd ones are 0750; the mode is set after all files
            // are in.
            chmod(folder.toUtf8().constData(), f % 2 ? 0750 : 0555);
            // A nanosecond count of f gives each folder distinct times.
            setTimes(folder, 1400000000 + f, f);
        }
        // 8 MiB + 4097 = 8392705 bytes, which ends partway into a block.
        const QByteArray large = pattern((8 << 20) + 4097);
        env.writeFile(QStringLiteral("source/%1/folder0/large.bin").arg(QFileInfo(tree).fileName()), large);
        // The top folder's times are set after everything inside it exists.
        setTimes(tree, 1300000000, 7);
        made.bytes += large.size();
        return made;
    }

    // Starts the copy of `from` to `to` in a process of its own, which waits at its first data report
    // until it is killed; answers the file that appears when it is there.
    QString startCopyUntilKilled(QProcess& helper, const QString& from, const QString& to)
    {
        // Lies in env.root(), outside source and destination, so it never shows up in destination
        // listings.
        const QString ready = env.root() + "/copy-helper-ready";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HB_COPY_HELPER_FROM", from);
        environment.insert("HB_COPY_HELPER_TO", to);
        environment.insert("HB_COPY_HELPER_READY", ready);
        helper.setProcessEnvironment(environment);
        // The helper's output goes straight into this test's output.
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        // The helper is this test binary, filtered to the disabled helper test, which is also
        // allowed to run.
        helper.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=CopyFileHelper.DISABLED_CopyUntilKilled"});
        EXPECT_TRUE(helper.waitForStarted());
        // The caller waits for this file; its existence means the helper is paused inside its
        // copy.
        return ready;
    }

    // The fixture's read-only folders, on both sides, open again for the test's clean-up.
    void TearDown() override
    {
        for (const QString& root : {source, destination}) {
            // FTW_PHYS keeps links from being followed; 16 caps the descriptors nftw may hold open
            // at once.
            nftw(
                root.toUtf8().constData(),
                [](const char* path, const struct stat* status, int type, FTW*) {
                    // Folders, including ones that could not be read, get owner read, write and
                    // search on top of their own bits.
                    if (type == FTW_D || type == FTW_DNR)
                        chmod(path, (status->st_mode & 07777) | S_IRWXU);
                    return 0;
                },
                16, FTW_PHYS);
        }
    }
};

TEST_F(CopyFileTest, TreeKeepsDataModesTimesAttributesAndLinks)
{
    const QString tree = makeTree();
    // 3000 bytes is more than attributesOf reads, so the value is compared in full below.
    const QByteArray largeValue = pattern(3000);  // more than a first small buffer holds
    ASSERT_EQ(
        setxattr((tree + "/a.txt").toUtf8().constData(), "user.large", largeValue.constData(), largeValue.size(), 0),
        0);
    Recorder recorder;
    ASSERT_EQ(recorder.copy(tree, destination + "/Tree"), 0) << strerror(errno);

    // Compares every item, the top folder included, by type, mode, owner, times, attributes, link
    // targets and the start of the data.
    EXPECT_EQ(describe(destination + "/Tree"), describe(tree));
    // 64 KiB buffer, then cut to the length getxattr returns.
    QByteArray copiedValue(64 << 10, '\0');
    copiedValue.resize(getxattr((destination + "/Tree/a.txt").toUtf8().constData(), "user.large", copiedValue.data(),
                                copiedValue.size()));
    EXPECT_TRUE(copiedValue == largeValue);
    // Only the copy may appear in the destination, with no partial item left beside it.
    EXPECT_EQ(entries(destination), std::set<std::string>{"Tree"});
    struct stat link;
    // The dangling link is copied as a link and not dropped.
    ASSERT_EQ(lstat((destination + "/Tree/dangling").toUtf8().constData(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST_F(CopyFileTest, ReportsFollowTheTree)
{
    const QString tree = makeTree();
    const std::string top = (destination + "/Tree").toStdString();
    Recorder recorder;
    bool placedBeforeTopFinished = false;
    bool hiddenWhileCopying = true;
    // At each report, checks whether the copy already stands at its final name: it may appear only
    // once the top folder's finish is reported.
    recorder.answer = [&](const Report& report) {
        const bool placed = QFileInfo::exists(QString::fromStdString(top));
        if (report.destination == top && report.what == COPYFILE_RECURSE_DIR && report.stage == COPYFILE_FINISH)
            placedBeforeTopFinished = placed;
        else if (placed)
            hiddenWhileCopying = false;
        return COPYFILE_CONTINUE;
    };
    ASSERT_EQ(recorder.copy(tree, destination + "/Tree"), 0);

    // Tree, sub and sub/deeper.
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_DIR, COPYFILE_START), 3);
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_DIR, COPYFILE_FINISH), 3);
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_START), 6);  // 3 files, 2 links, a pipe
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_FINISH), 6);
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_ERR), 0);
    // a.txt and sub carry user attributes, so at least two attribute reports start.
    EXPECT_GE(recorder.count(COPYFILE_COPY_XATTR, COPYFILE_START), 2);
    EXPECT_TRUE(placedBeforeTopFinished);
    EXPECT_TRUE(hiddenWhileCopying);

    // A folder finishes once, after everything inside it.
    for (std::size_t i = 0; i < recorder.reports.size(); ++i) {
        const Report& finish = recorder.reports[i];
        if (finish.what != COPYFILE_RECURSE_DIR || finish.stage != COPYFILE_FINISH)
            continue;
        for (std::size_t j = i + 1; j < recorder.reports.size(); ++j)
            EXPECT_NE(recorder.reports[j].source.rfind(finish.source + "/", 0), 0u) << recorder.reports[j].source;
    }
    // Data reports carry the growing byte count of their file.
    std::map<std::string, off_t> copied;
    // Counts start at 0 in the map, so each file's first data report must already be above 0 and
    // every next one must grow.
    for (const Report& report : recorder.reports) {
        if (report.what == COPYFILE_COPY_DATA) {
            EXPECT_EQ(report.stage, COPYFILE_PROGRESS);
            EXPECT_GT(report.copied, copied[report.source]);
            copied[report.source] = report.copied;
        }
    }
    const std::string from = tree.toStdString();
    // The last count of each file equals its size: "alpha" and "gamma" are 5 bytes and b.bin is
    // 300 << 10; links and the pipe report no data.
    EXPECT_EQ(copied, (std::map<std::string, off_t>{
                          {from + "/a.txt", 5}, {from + "/sub/b.bin", 300 << 10}, {from + "/sub/deeper/c.txt", 5}}));
}

TEST_F(CopyFileTest, LargeFileReportsItsDataInChunks)
{
    // 20 MiB + 123 bytes, so the last chunk is partial.
    const qsizetype size = (20 << 20) + 123;
    const QString file = env.writeFile("source/large.bin", pattern(size));
    Recorder recorder;
    ASSERT_EQ(recorder.copy(file, destination + "/large.bin"), 0);

    std::vector<off_t> copied;
    for (const Report& report : recorder.reports) {
        if (report.what == COPYFILE_COPY_DATA)
            copied.push_back(report.copied);
    }
    ASSERT_FALSE(copied.empty());
    EXPECT_EQ(copied.back(), size);
    // One report alone is allowed when the whole file came in one step; otherwise at least three.
    if (copied.size() > 1) {
        EXPECT_GE(copied.size(), 3u);  // else the file system cloned it in one step
    }
    // Non-decreasing counts, ending at the full size checked above.
    EXPECT_TRUE(std::is_sorted(copied.begin(), copied.end()));
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_FINISH), 1);
    EXPECT_TRUE(contents(destination + "/large.bin") == pattern(size));
}

TEST_F(CopyFileTest, QuitLeavesNothingAndKeepsWhatWasThere)
{
    const QString tree = source + "/Tree";
    env.writeFile("source/Tree/one.txt", "1");
    env.writeFile("source/Tree/sub/big.bin", pattern(20 << 20));
    env.writeFile("source/Tree/z.txt", "z");
    // Stands for what was already in the destination and must be left as it was.
    env.writeFile("destination/existing.txt", "keep me");

    struct Case {
        const char* name;
        std::function<bool(const Report&)> quitAt;
    };
    // Quitting during big.bin's data past 8 MiB of 20 MiB, at the start of sub, after the first
    // entry, and at the top folder's clean-up report.
    const Case cases[] = {
        {"mid-file", [](const Report& r) { return r.what == COPYFILE_COPY_DATA && r.copied > (8 << 20); }},
        {"entering a folder",
         [](const Report& r) {
             return r.what == COPYFILE_RECURSE_DIR && r.stage == COPYFILE_START && r.source.ends_with("/sub");
         }},
        {"after a file", [](const Report& r) { return r.what == COPYFILE_RECURSE_FILE && r.stage == COPYFILE_FINISH; }},
        {"finishing the top folder",
         [](const Report& r) { return r.what == COPYFILE_RECURSE_DIR_CLEANUP && r.source.ends_with("/Tree"); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        bool quit = false;
        recorder.answer = [&](const Report& report) {
            // Once true it stays true, so every report after the chosen one is also answered QUIT.
            quit = quit || test.quitAt(report);
            return quit ? COPYFILE_QUIT : COPYFILE_CONTINUE;
        };
        // Each case needs -1 with ECANCELED, and the destination must hold only existing.txt with
        // its contents unchanged, even when the quit comes at the last report.
        EXPECT_EQ(recorder.copy(tree, destination + "/Tree"), -1);
        EXPECT_EQ(errno, ECANCELED);
        EXPECT_TRUE(quit);
        EXPECT_EQ(entries(destination), std::set<std::string>{"existing.txt"});
        EXPECT_EQ(contents(destination + "/existing.txt"), "keep me");
    }
}

// A folder copied into a folder of its own tree: the copy being made is not copied into itself.
TEST_F(CopyFileTest, ACopyIntoItsOwnTreeLeavesItselfOut)
{
    env.writeFile("source/Tree/a.txt", "a");
    env.writeFile("source/Tree/sub/b.txt", "b");
    Recorder recorder;
    // The destination lies inside the folder being copied.
    ASSERT_EQ(recorder.copy(source + "/Tree", source + "/Tree/sub/Tree"), 0) << strerror(errno);
    std::set<std::string> copied;
    for (const auto& [relative, text] : describe(source + "/Tree/sub/Tree"))
        copied.insert(relative);
    // The copy holds Tree's own entries and no copy of sub/Tree inside itself.
    EXPECT_EQ(copied, (std::set<std::string>{"", "/a.txt", "/sub", "/sub/b.txt"}));
    EXPECT_EQ(contents(source + "/Tree/sub/Tree/sub/b.txt"), "b");
}

TEST_F(CopyFileTest, OnlyContinueOrSkipAtAnErrorLetsTheCopyGoOn)
{
    // A folder that can be listed but not searched: its entries cannot even be looked at.
    env.writeFile("source/Tree/a.txt", "a");
    // 0444 gives read without search: the names inside can be listed, but none can be looked at or
    // opened.
    const QString closed = env.makeFolder("source/Tree/closed");
    env.writeFile("source/Tree/closed/inner.txt", "inner");
    ASSERT_EQ(chmod(closed.toUtf8().constData(), 0444), 0);
    // The destination is emptied for each answer, so cases do not see each other's results.
    for (const ErrorAnswer& test : kErrorAnswers) {
        SCOPED_TRACE(test.name);
        QDir(destination + "/Tree").removeRecursively();
        Recorder recorder;
        const int result = recorder.copyAnsweringErrors(source + "/Tree", destination + "/Tree", test.answer);
        // inner.txt is the single entry that fails.
        EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_ERR), 1);
        EXPECT_EQ(result, test.copied ? 0 : -1);
        // CONTINUE and SKIP keep the tree with closed copied but empty; QUIT or an error number
        // leave the destination empty.
        if (test.copied) {
            EXPECT_EQ(entries(destination + "/Tree"), (std::set<std::string>{"a.txt", "closed"}));
            EXPECT_EQ(entries(destination + "/Tree/closed"), std::set<std::string>{});
        } else {
            EXPECT_EQ(entries(destination), std::set<std::string>{});
        }
    }
    // Opens the folder again so that it can be removed.
    chmod(closed.toUtf8().constData(), 0755);
}

TEST_F(CopyFileTest, NeverReplacesWhatIsOrAppearsAtTheDestination)
{
    const QString file = env.writeFile("source/report.pdf", pattern(1 << 20));
    struct Case {
        const char* name;
        bool existsBefore;
    };
    // In the first case the name is taken before the copy starts; in the second, the callback
    // creates it at the first data report while the copy is under way.
    for (const Case test : {Case{"there before", true}, Case{"appears meanwhile", false}}) {
        SCOPED_TRACE(test.name);
        QFile::remove(destination + "/report.pdf");
        if (test.existsBefore)
            env.writeFile("destination/report.pdf", "theirs");
        Recorder recorder;
        recorder.answer = [&](const Report& report) {
            if (report.what == COPYFILE_COPY_DATA && !QFileInfo::exists(destination + "/report.pdf"))
                env.writeFile("destination/report.pdf", "theirs");
            return COPYFILE_CONTINUE;
        };
        // Both cases must fail with EEXIST, report one entry error as the last report, and leave
        // only the other file with its own contents.
        EXPECT_EQ(recorder.copy(file, destination + "/report.pdf"), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_ERR), 1);
        EXPECT_EQ(recorder.reports.back().error, EEXIST);
        EXPECT_EQ(contents(destination + "/report.pdf"), "theirs");
        EXPECT_EQ(entries(destination), std::set<std::string>{"report.pdf"});
    }
}

TEST_F(CopyFileTest, NeedsReadAccessToTheSourceAndWriteAccessToTheFolder)
{
    // Not granted to the copy, unlike source and destination in the case names below.
    const QString outside = env.makeFolder("outside");
    const QString granted = env.writeFile("source/granted.txt", "in");
    const QString ungranted = env.writeFile("outside/ungranted.txt", "out");
    struct Case {
        const char* name;
        QString from;
        QString to;
    };
    const Case cases[] = {
        {"source outside the grants", ungranted, destination + "/copy.txt"},
        {"folder outside the grants", granted, outside + "/copy.txt"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        // A refused copy gives exactly one report, an error with EACCES, and creates nothing.
        EXPECT_EQ(recorder.copy(test.from, test.to), -1);
        EXPECT_EQ(errno, EACCES);
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].stage, COPYFILE_ERR);
        EXPECT_EQ(recorder.reports[0].error, EACCES);
        EXPECT_FALSE(QFileInfo::exists(test.to));
    }
    EXPECT_EQ(entries(destination), std::set<std::string>{});
    EXPECT_EQ(entries(outside), std::set<std::string>{"ungranted.txt"});
}

// The access check judges text: a path whose bytes are not that text exactly is refused, so a link
// with such a name inside the grant cannot lead out of it.
TEST_F(CopyFileTest, PathsThatAreNotTextAreRefused)
{
    const QString outside = env.makeFolder("outside");
    env.writeFile("outside/secret", "s");
    // A link named by one byte that has no text form, pointing outside the grants.
    const QByteArray oddLink = QFile::encodeName(source) + "/\xff";
    ASSERT_EQ(symlink(QFile::encodeName(outside).constData(), oddLink.constData()), 0);
    const QString file = env.writeFile("source/a.txt", "a");
    const struct {
        const char* name;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"through an odd link", oddLink + "/secret", QFile::encodeName(destination) + "/secret"},
        {"to an odd name", QFile::encodeName(file), QFile::encodeName(destination) + "/\xfe.txt"},
    };
    for (const auto& c : cases) {
        // Cleared so that an errno left from earlier cannot satisfy the check.
        errno = 0;
        // No state is passed, so there is no callback and only the return value and errno are
        // checked.
        EXPECT_EQ(copyfile(c.from.constData(), c.to.constData(), nullptr, COPYFILE_ALL | COPYFILE_RECURSIVE), -1)
            << c.name;
        EXPECT_EQ(errno, EILSEQ) << c.name;
    }
    EXPECT_EQ(entries(destination), std::set<std::string>{});
}

// Deeper than a path can name: every item is reached from its open folder, attributes included.
TEST_F(CopyFileTest, ATreeDeeperThanAPathCopiesWithItsLinksAndPipes)
{
    // Each level adds 200 characters plus a slash; 25 of them make a path of over 5000 bytes.
    const std::string level(200, 'd');
    // Built with descriptors relative to the open folder, since no single path can reach the
    // deepest level.
    const int top = open(source.toUtf8().constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    ASSERT_EQ(mkdirat(top, "Deep", 0755), 0);
    int folder = openat(top, "Deep", O_RDONLY | O_DIRECTORY);
    close(top);
    for (int depth = 0; depth < 25; ++depth) {  // 25 * 201 bytes: beyond PATH_MAX
        ASSERT_EQ(mkdirat(folder, level.c_str(), 0755), 0);
        const int next = openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = next;
        ASSERT_GE(folder, 0);
    }
    ASSERT_EQ(symlinkat("target", folder, "link"), 0);
    ASSERT_EQ(mkfifoat(folder, "pipe", 0600), 0);
    close(folder);

    Recorder recorder;
    // Only the top paths are given; everything beneath must be reached without full paths.
    ASSERT_EQ(recorder.copy(source + "/Deep", destination + "/Deep"), 0);
    int copied = open((destination + "/Deep").toUtf8().constData(), O_RDONLY | O_DIRECTORY);
    // Walks the copy the same way; a failing openat ends the walk with a negative descriptor,
    // which fails the check below.
    for (int depth = 0; depth < 25 && copied >= 0; ++depth) {
        const int next = openat(copied, level.c_str(), O_RDONLY | O_DIRECTORY);
        close(copied);
        copied = next;
    }
    ASSERT_GE(copied, 0);
    char target[16] = {};
    // readlinkat returns 6, the length of "target", without a terminator; the zeroed buffer
    // provides it.
    EXPECT_EQ(readlinkat(copied, "link", target, sizeof target - 1), 6);
    EXPECT_STREQ(target, "target");
    struct stat pipe {};
    EXPECT_EQ(fstatat(copied, "pipe", &pipe, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
    close(copied);
    // Too deep for removal by path when the test's folder goes.
    for (const QString& root : {source, destination}) {
        const int fd = open(root.toUtf8().constData(), O_RDONLY | O_DIRECTORY);
        copying::removeItem(fd, "Deep");
        close(fd);
    }
}

// A leftover is what a killed copy left, known by its record that no copy holds any more; a name that
// merely looks like a partial item is the user's and stays.
TEST_F(CopyFileTest, NextCopyRemovesLeftoversOfAKilledCopyOnly)
{
    // A folder: it is written under a partial name while it is copied.
    const QString big = env.makeFolder("source/Disk");
    {
        // Resizing leaves an 8 GiB hole, which costs no room on disk.
        QFile image(big + "/big.img");
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        ASSERT_TRUE(image.resize(qint64(8) << 30));
    }
    QProcess killed;
    // The helper halts at its first data report with the folder under a partial name in the
    // destination.
    startCopyUntilKilled(killed, big, destination + "/Disk");
    const auto partials = [&] {
        std::set<std::string> found;
        for (const std::string& name : entries(destination))
            if (name.rfind(".harbrill-partial-", 0) == 0)
                found.insert(name);
        return found;
    };
    // Waits up to 20 seconds for exactly one partial item.
    ASSERT_TRUE(waitUntil([&] { return partials().size() == 1; }, 20000));
    // A copy in progress keeps its partial item.
    const QString other = env.writeFile("source/other.txt", "o");
    // A second copy into the same destination while the helper lives must leave the helper's
    // partial item in place.
    ASSERT_EQ(
        copyfile(other.toUtf8().constData(), (destination + "/other.txt").toUtf8().constData(), nullptr, COPYFILE_ALL),
        0);
    const std::set<std::string> leftover = partials();
    ASSERT_EQ(leftover.size(), 1u);
    // Saved before the kill, so the lookalike below can carry the pid of the dead copy.
    const pid_t dead = pid_t(killed.processId());
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished());

    // Has the partial prefix, the dead copy's pid and a name, but no record of a copy, so it must
    // stay.
    const QString lookalike = QStringLiteral(".harbrill-partial-%1-0badc0de-Photos").arg(dead);
    env.writeFile("destination/" + lookalike, "the user's own");
    // Another name with the partial prefix that must stay.
    env.writeFile("destination/.harbrill-partial-notes", "not ours");

    const QString file = env.writeFile("source/new.txt", "new");
    // The next copy is what removes the leftover: afterwards only the killed copy's partial item
    // is gone.
    ASSERT_EQ(copyfile(file.toUtf8().constData(), (destination + "/new.txt").toUtf8().constData(), nullptr,
                       COPYFILE_ALL | COPYFILE_RECURSIVE),
              0);
    EXPECT_EQ(entries(destination),
              (std::set<std::string>{"new.txt", "other.txt", lookalike.toStdString(), ".harbrill-partial-notes"}));
}

// exFAT numbers its folders afresh at each mount: after a remount where another folder was looked at
// first, the folder that holds a killed copy's partial item has another inode number, and is known by
// its volume and path.
TEST_F(CopyFileTest, ALeftoverOnAnExfatDriveIsRemovedAfterARemount)
{
    const QString mountPoint = env.root() + "/media/HBSTICK";
    ExfatVolume stick(mountPoint);
    // Skips when no exFAT volume can be mounted here.
    if (!stick.isMounted())
        HB_SKIP_WITHOUT_ROOT_SETUP(stick.reason().toStdString());
    for (const char* name : {"Backup", "Other"})
        ASSERT_TRUE(QDir().mkpath(mountPoint + "/" + name));
    env.writeFile("source/Photos/one.jpg", pattern(1 << 20));
    QProcess killed;
    // The helper halts inside Backup/Photos on the stick, leaving one partial item in Backup.
    const QString ready = startCopyUntilKilled(killed, source + "/Photos", mountPoint + "/Backup/Photos");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(ready); }, 20000));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished());
    ASSERT_EQ(entries(mountPoint + "/Backup").size(), 1u);

    stick.unmount();
    ASSERT_TRUE(stick.mount());
    // Looks at Other first after the remount, so the folders are numbered in another order than
    // before.
    QDir(mountPoint + "/Other").exists();
    // Grants the mount point so that the leftover there can be found and removed.
    env.grant(mountPoint);
    // One leftover, removed, and a later search finds none: it is matched by volume and path even
    // though the inode number changed.
    const std::vector<copying::Leftover> leftovers = copying::leftoversOfKilledCopies();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(copying::removeLeftover(leftovers.front()), copying::Removal::removed);
    EXPECT_EQ(entries(mountPoint + "/Backup"), std::set<std::string>{});
    EXPECT_TRUE(copying::leftoversOfKilledCopies().empty());
}

// A file is written as a file of no name until it is complete: a killed copy leaves nothing at all.
TEST_F(CopyFileTest, AKilledCopyOfAFileLeavesNothing)
{
    const QString file = env.writeFile("source/photo.jpg", pattern(1 << 20));
    QProcess killed;
    const QString ready = startCopyUntilKilled(killed, file, destination + "/photo.jpg");
    // The helper is now paused in the middle of the data.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(ready); }, 20000));
    // Nothing has a name in the destination while the copy is running, and nothing is left after
    // the kill either.
    EXPECT_EQ(entries(destination), std::set<std::string>{});
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished());
    EXPECT_EQ(entries(destination), std::set<std::string>{});
}

// Many entries are copied at once; what the callback sees stays as if one at a time.
TEST_F(CopyFileTest, ManyFilesCopyWholeWithReportsThatAddUp)
{
    const QString tree = source + "/Many";
    // 4 folders of 300 give 1200 entries, links included, plus large.bin in folder0.
    const ManyFiles made = makeManyFiles(tree, 4, 300);
    Recorder recorder;
    ASSERT_EQ(recorder.copy(tree, destination + "/Many"), 0) << strerror(errno);

    EXPECT_EQ(describe(destination + "/Many"), describe(tree));
    // The callback was never entered by two threads at once.
    EXPECT_FALSE(recorder.overlapped);
    EXPECT_EQ(orderFaults(recorder.reports), std::vector<std::string>{});
    // 1200 entries plus large.bin; the folders are the top one and folder0 to folder3, five in
    // all.
    const int entries = 4 * 300 + 1;
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_START), entries);
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_FINISH), entries);
    EXPECT_EQ(recorder.count(COPYFILE_RECURSE_DIR, COPYFILE_FINISH), 5);
    EXPECT_EQ(recorder.count(COPYFILE_COPY_XATTR, COPYFILE_FINISH), made.attributes);
    const ProgressSum progress(recorder.reports);
    EXPECT_EQ(progress.bytes, made.bytes);
    // 1201 entry finishes plus 5 folder finishes = 1206.
    EXPECT_EQ(progress.items, entries + 5);
    EXPECT_FALSE(progress.shrank);
    // The large file's data is reported as it goes, in more than one step.
    int largeReports = 0;
    for (const Report& report : recorder.reports)
        largeReports += report.what == COPYFILE_COPY_DATA && report.source.ends_with("/large.bin");
    EXPECT_GE(largeReports, 2);
}

// Answers reach entries that were already written when they were reported.
TEST_F(CopyFileTest, AnswersApplyToEntriesCopiedAhead)
{
    // 3 folders of 200: 600 entries plus large.bin.
    const QString tree = source + "/Many";
    const ManyFiles made = makeManyFiles(tree, 3, 200);
    const std::string from = tree.toStdString();
    struct Case {
        const char* name;
        std::function<int(const Report&)> answer;
        // Paths left out of the copy by the answer.
        std::set<std::string> missing;  // relative to the top
        bool attributeKept;             // user.n of folder0/file7
    };
    // Matches a report by kind, stage and source path relative to the top.
    const auto isFile = [&](const Report& r, const char* relative, int what, int stage) {
        return r.what == what && r.stage == stage && r.source == from + relative;
    };
    const Case cases[] = {
        {"skip at a file's start",
         [&](const Report& r) {
             // folder1/file4 is n = 204, a regular file.
             return isFile(r, "/folder1/file4", COPYFILE_RECURSE_FILE, COPYFILE_START) ? COPYFILE_SKIP
                                                                                       : COPYFILE_CONTINUE;
         },
         {"/folder1/file4"},
         true},
        {"skip at a file's data",
         [&](const Report& r) {
             // folder2/file10 is n = 410 with 406 + 3 = 409 bytes of data, so it has a data report
             // to skip.
             return isFile(r, "/folder2/file10", COPYFILE_COPY_DATA, COPYFILE_PROGRESS) ? COPYFILE_SKIP
                                                                                        : COPYFILE_CONTINUE;
         },
         {"/folder2/file10"},
         true},
        {"skip at an attribute",
         [&](const Report& r) {
             // folder0/file7 is n = 7, one of the files carrying user.n; skipping its attribute
             // keeps the file without it.
             return isFile(r, "/folder0/file7", COPYFILE_COPY_XATTR, COPYFILE_START) ? COPYFILE_SKIP
                                                                                     : COPYFILE_CONTINUE;
         },
         {},
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QDir(destination + "/Many").removeRecursively();
        Recorder recorder;
        recorder.answer = test.answer;
        ASSERT_EQ(recorder.copy(tree, destination + "/Many"), 0) << strerror(errno);

        std::map<std::string, std::string> expected = describe(tree);
        std::map<std::string, std::string> copied = describe(destination + "/Many");
        for (const std::string& relative : test.missing) {
            // erase returns 0 when the path is absent, which is what a skipped entry needs.
            EXPECT_EQ(copied.erase(relative), 0u) << relative;
            expected.erase(relative);
        }
        const std::string withAttribute = "/folder0/file7";
        // The attribute is checked here and the item is then left out of the full comparison.
        EXPECT_EQ(copied[withAttribute].find("user.n=") != std::string::npos, test.attributeKept);
        copied.erase(withAttribute);
        expected.erase(withAttribute);
        EXPECT_EQ(copied, expected);
        EXPECT_EQ(orderFaults(recorder.reports), std::vector<std::string>{});
        // 601 entries, minus the one skipped.
        EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_FINISH), 3 * 200 + 1 - int(test.missing.size()));
        // The attribute skipped has no finish report.
        EXPECT_EQ(recorder.count(COPYFILE_COPY_XATTR, COPYFILE_FINISH), made.attributes - !test.attributeKept);
    }
}

// An entry that fails among many: quitting leaves nothing, going on leaves out that entry alone.
TEST_F(CopyFileTest, AFailingEntryAmongManyStopsTheCopyOrIsLeftOut)
{
    const QString tree = source + "/Many";
    makeManyFiles(tree, 3, 200);
    // n = 320, a regular file, made unreadable to everyone.
    const QString unreadable = tree + "/folder1/file120";
    ASSERT_EQ(chmod(unreadable.toUtf8().constData(), 0), 0);
    for (const ErrorAnswer& test : kErrorAnswers) {
        SCOPED_TRACE(test.name);
        QDir(destination + "/Many").removeRecursively();
        Recorder recorder;
        // Copied as any user would, so mode 0 actually stops the read.
        const int result = recorder.copyAnsweringErrors(tree, destination + "/Many", test.answer);
        EXPECT_EQ(result, test.copied ? 0 : -1);
        ASSERT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_ERR), 1);
        // After a quitting answer there are no more reports.
        EXPECT_FALSE(recorder.reportedAfterQuit);
        EXPECT_EQ(orderFaults(recorder.reports), std::vector<std::string>{});
        if (!test.copied) {
            EXPECT_EQ(errno, EACCES);
            EXPECT_EQ(entries(destination), std::set<std::string>{});
            continue;
        }
        std::map<std::string, std::string> expected = describe(tree);
        // Going on leaves out the unreadable file alone; everything else is complete.
        expected.erase("/folder1/file120");
        EXPECT_EQ(describe(destination + "/Many"), expected);
        // 601 entries less the one that failed.
        EXPECT_EQ(recorder.count(COPYFILE_RECURSE_FILE, COPYFILE_FINISH), 3 * 200);
    }
}

TEST_F(CopyFileTest, QuittingInTheMiddleOfManyFilesLeavesNothing)
{
    const QString tree = source + "/Many";
    // 4 folders of 250 files: 1000 entries plus large.bin.
    makeManyFiles(tree, 4, 250);
    struct Case {
        const char* name;
        std::function<bool(const Report&, int finished)> quitAt;
    };
    // Quits at the 300th entry finish, at the first folder finish, or past 8 MiB of large.bin's
    // data.
    const Case cases[] = {
        {"at the 300th finished file",
         [](const Report& r, int finished) { return r.what == COPYFILE_RECURSE_FILE && finished == 300; }},
        {"as a folder finishes",
         [](const Report& r, int) { return r.what == COPYFILE_RECURSE_DIR && r.stage == COPYFILE_FINISH; }},
        {"within the large file",
         [](const Report& r, int) { return r.what == COPYFILE_COPY_DATA && r.copied > (8 << 20); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        int finished = 0;
        recorder.answer = [&](const Report& report) {
            // Counted before asking quitAt, so the 300th finish itself sees finished == 300.
            finished += report.what == COPYFILE_RECURSE_FILE && report.stage == COPYFILE_FINISH;
            return test.quitAt(report, finished) ? COPYFILE_QUIT : COPYFILE_CONTINUE;
        };
        // Each case must fail with ECANCELED, stop reporting after the quit, and leave nothing at
        // the destination.
        EXPECT_EQ(recorder.copy(tree, destination + "/Many"), -1);
        EXPECT_EQ(errno, ECANCELED);
        EXPECT_TRUE(recorder.quit);
        EXPECT_FALSE(recorder.reportedAfterQuit);
        EXPECT_EQ(entries(destination), std::set<std::string>{});
    }
}

// Holes are not written out, wherever the copy goes: data, size and the byte count stay exact, the
// room taken stays that of the data.
TEST_F(CopyFileTest, SparseFilesKeepTheirHoles)
{
    const QString other = env.makeFolder("other");
    // A 64m volume of its own for the copy to another file system.
    SmallVolume otherVolume(other, QStringLiteral("64m"));
    if (!otherVolume.isMounted())
        HB_SKIP_WITHOUT_ROOT_SETUP(otherVolume.reason().toStdString());
    env.grant(other);

    struct Region {
        off_t offset;
        qsizetype length;
    };
    // A region across the edge of two data chunks, one that ends within a block, and a hole at the end.
    const std::vector<Region> scattered = {
        {0, 64 << 10}, {(12 << 20) + 4096, (8 << 10) + 100}, {(20 << 20) - 4096, 9 << 20}};
    // 32 MiB + 123 bytes: the last region ends at 29 MiB - 4096, so the file ends in a hole.
    const off_t size = (32 << 20) + 123;
    const auto writeSparse = [&](const QString& path, const std::vector<Region>& regions) {
        const int fd = open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        for (const Region& region : regions)
            ASSERT_EQ(pwrite(fd, pattern(region.length).constData(), region.length, region.offset), region.length);
        // Extending with ftruncate adds the trailing hole without writing it.
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    };
    const auto allocated = [](const QString& path) {
        struct stat status {};
        stat(path.toUtf8().constData(), &status);
        // st_blocks counts 512-byte units.
        return off_t(status.st_blocks) * 512;
    };
    env.makeFolder("source/Disks");
    writeSparse(source + "/disk.img", scattered);
    writeSparse(source + "/Disks/disk.img", scattered);
    // No regions: all 32 MiB + 123 bytes are hole.
    writeSparse(source + "/empty.img", {});
    struct Case {
        const char* name;
        QString from;
        QString to;
        QString original;  // the sparse file copied
        QString copy;
    };
    const Case cases[] = {
        {"within a file system", source + "/disk.img", destination + "/disk.img", source + "/disk.img",
         destination + "/disk.img"},
        {"to another file system", source + "/disk.img", other + "/disk.img", source + "/disk.img",
         other + "/disk.img"},
        {"inside a folder", source + "/Disks", destination + "/Disks", source + "/Disks/disk.img",
         destination + "/Disks/disk.img"},
        {"nothing but a hole", source + "/empty.img", destination + "/empty.img", source + "/empty.img",
         destination + "/empty.img"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        ASSERT_EQ(recorder.copy(test.from, test.to), 0) << strerror(errno);
        EXPECT_TRUE(contents(test.copy) == contents(test.original));
        EXPECT_EQ(QFileInfo(test.copy).size(), size);
        // At most 256 KiB more than the original takes, and under 12 MiB in any case, well short
        // of the full 32 MiB.
        EXPECT_LE(allocated(test.copy), allocated(test.original) + (256 << 10));
        EXPECT_LT(allocated(test.copy), 12 << 20);
        // Holes are counted in the byte total, so the sum equals the full size.
        EXPECT_EQ(ProgressSum(recorder.reports).bytes, std::uint64_t(size));
    }
}

// Every thread of a copy, the workers of a tree and the calling thread copying a large file's data,
// runs at the priority of the program, as cp does: on a busy machine a copy keeps pace with the
// other programs instead of giving way to all of them.
TEST_F(CopyFileTest, CopyingRunsAtTheProgramsOwnPriority)
{
    struct Seen {
        pid_t thread;
        int what;
        int nice;
        int ioPriority;
    };
    struct Watch {
        std::mutex mutex;
        std::vector<Seen> seen;
    };
    // Records, for every report, the reporting thread and its nice value and I/O priority.
    const copyfile_callback_t look = [](int what, int, copyfile_state_t, const char*, const char*, void* context) {
        auto* watch = static_cast<Watch*>(context);
        const Seen seen{gettid(), what, threadNice(), threadIoPriority()};
        std::lock_guard lock(watch->mutex);
        watch->seen.push_back(seen);
        return int(COPYFILE_CONTINUE);
    };
    const auto copyWatched = [&](const QString& from, const QString& to) {
        Watch watch;
        copyfile_state_t state = copyfile_state_alloc();
        copyfile_state_set(state, COPYFILE_STATE_STATUS_CB, reinterpret_cast<const void*>(look));
        copyfile_state_set(state, COPYFILE_STATE_STATUS_CTX, &watch);
        EXPECT_EQ(
            copyfile(from.toUtf8().constData(), to.toUtf8().constData(), state, COPYFILE_ALL | COPYFILE_RECURSIVE), 0);
        copyfile_state_free(state);
        // Returns the list by value; watch goes out of scope when the lambda returns.
        return watch.seen;
    };
    using Priorities = std::set<std::pair<int, int>>;  // (nice, I/O priority)
    // A single pair, so each set below must be non-empty and hold only that pair: a tree copy must
    // report from at least one thread other than the test's.
    const Priorities program{{threadNice(), threadIoPriority()}};

    makeManyFiles(source + "/Many", 3, 100);
    Priorities caller, workers;
    for (const Seen& seen : copyWatched(source + "/Many", destination + "/Many"))
        (seen.thread == gettid() ? caller : workers).insert({seen.nice, seen.ioPriority});
    EXPECT_EQ(caller, program);
    EXPECT_EQ(workers, program);

    // 20 MiB + 1 bytes, large enough for data reports on the calling thread.
    const QString large = env.writeFile("source/large.bin", pattern((20 << 20) + 1));
    Priorities data;
    for (const Seen& seen : copyWatched(large, destination + "/large.bin")) {
        if (seen.what == COPYFILE_COPY_DATA)
            data.insert({seen.nice, seen.ioPriority});
    }
    EXPECT_EQ(data, program);
}

// A small file system of its own, to run out of space for real.
class CopyFileSpaceTest : public CopyFileTest {
protected:
    // Each test gets a small volume of its own mounted at small, and is skipped when it cannot be
    // mounted.
    void SetUp() override
    {
        CopyFileTest::SetUp();
        small = env.makeFolder("small");
        volume.emplace(small);
        if (!volume->isMounted())
            HB_SKIP_WITHOUT_ROOT_SETUP(volume->reason().toStdString());
        // Grants the volume so copies into it are allowed.
        env.grant(small);
    }
    // Drops the volume before the test's folders go.
    void TearDown() override { volume.reset(); }

    QString small;
    std::optional<SmallVolume> volume;
};

TEST_F(CopyFileSpaceTest, RunningOutOfSpaceLeavesEarlierItemsAndNoPartialItem)
{
    // 100 KiB that fits, and must survive every later failure unchanged.
    const QString first = env.writeFile("source/first.txt", pattern(100 << 10));
    ASSERT_EQ(copyfile(first.toUtf8().constData(), (small + "/first.txt").toUtf8().constData(), nullptr, COPYFILE_ALL),
              0);
    const QString big = env.writeFile("source/big.bin", pattern(2 << 20));
    // Four photos of 400 KiB each for the folder case.
    for (int i = 0; i < 4; ++i)
        env.writeFile(QStringLiteral("source/Album/photo%1.jpg").arg(i), pattern(400 << 10));

    // A single file and a folder: both must fail with ENOSPC, end on an error report, and leave
    // only first.txt.
    for (const QString& item : {big, source + "/Album"}) {
        SCOPED_TRACE(item.toStdString());
        Recorder recorder;
        const QString target = small + "/" + QFileInfo(item).fileName();
        EXPECT_EQ(recorder.copy(item, target), -1);
        EXPECT_EQ(errno, ENOSPC);
        ASSERT_FALSE(recorder.reports.empty());
        EXPECT_EQ(recorder.reports.back().stage, COPYFILE_ERR);
        EXPECT_EQ(recorder.reports.back().error, ENOSPC);
        EXPECT_EQ(entries(small), std::set<std::string>{"first.txt"});
        EXPECT_TRUE(contents(small + "/first.txt") == pattern(100 << 10));
    }

    // Going on after an error leaves the failed file out, not half-written.
    Recorder goingOn;
    // Continues even at errors, so the folder copy goes on past each file that does not fit.
    goingOn.answer = [](const Report&) { return COPYFILE_CONTINUE; };
    EXPECT_EQ(goingOn.copy(source + "/Album", small + "/Album"), 0);
    EXPECT_GE(goingOn.count(COPYFILE_RECURSE_FILE, COPYFILE_ERR), 1);
    const std::set<std::string> kept = entries(small + "/Album");
    // Not every photo fits, and every one that is kept holds all of its data.
    EXPECT_LT(kept.size(), 4u);
    for (const std::string& name : kept)
        EXPECT_TRUE(contents(small + "/Album/" + QString::fromStdString(name)) == pattern(400 << 10)) << name;
}

// Run by the tests of killed copies in a process of its own, which they kill halfway through the
// copy: the copy waits at its first data report (a sparse file is copied in no time) until it is
// killed, and says so by making the file HB_COPY_HELPER_READY.
TEST(CopyFileHelper, DISABLED_CopyUntilKilled)
{
    // Both paths come from startCopyUntilKilled through the environment.
    const QString from = qEnvironmentVariable("HB_COPY_HELPER_FROM");
    const QString to = qEnvironmentVariable("HB_COPY_HELPER_TO");
    if (from.isEmpty() || to.isEmpty())
        GTEST_SKIP() << "runs only as a helper process";
    // Grants the parent folders of both paths, so the copy in this process is allowed.
    AccessRegistry::grantStanding(QFileInfo(from).path());
    AccessRegistry::grantStanding(QFileInfo(to).path());
    // Static, because a lambda without captures is needed to convert to copyfile_callback_t and
    // can reach only static data.
    static const QByteArray ready = qgetenv("HB_COPY_HELPER_READY");
    const copyfile_callback_t waitAtData = [](int what, int, copyfile_state_t, const char*, const char*, void*) {
        if (what == COPYFILE_COPY_DATA) {
            // Creating the file tells the waiting test that the copy is inside its data.
            close(open(ready.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            // Stays paused for good; the process ends only when it is killed, so nothing after
            // copyfile runs in that case.
            for (;;)
                pause();
        }
        return int(COPYFILE_CONTINUE);
    };
    copyfile_state_t state = copyfile_state_alloc();
    copyfile_state_set(state, COPYFILE_STATE_STATUS_CB, reinterpret_cast<const void*>(waitAtData));
    copyfile(from.toUtf8().constData(), to.toUtf8().constData(), state, COPYFILE_ALL | COPYFILE_RECURSIVE);
    copyfile_state_free(state);
}
