/*
 * Tests the metadata search: a parser and evaluator for predicates over kMDItem attributes, a
 * table from MIME types to content types, a filesystem walk that gathers matching items, and the
 * query object that runs a walk and posts a finish notification. Predicate tests evaluate against
 * FakeItem, which supplies fixed values and counts lookups, so short-circuiting can be observed.
 * Walk tests build trees under the environment's home and compare the sorted relative paths
 * gathered. When run as root, the permission test forks a child that becomes the user nobody, so
 * folder permissions take effect.
 */
#include "TestEnvironment.h"

#include "platform/base/NotificationCenter.h"
#include "platform/desktop/MetadataContentTypes.h"
#include "platform/desktop/MetadataQuery.h"
#include "platform/desktop/MetadataWalk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using hb::MetadataAttribute;
using hb::MetadataDate;
using hb::MetadataValue;

// An item whose attributes are given outright; counts what the predicate asked for.
class FakeItem : public hb::MetadataAttributeSource {
public:
    // Attributes missing from the map come back as a default MetadataValue. The cases below treat
    // that as absent: != holds against it and < does not.
    std::map<MetadataAttribute, MetadataValue> values;
    // Mutable so the const lookup can count calls, which the short-circuit test reads.
    mutable int asked = 0;
    MetadataValue valueForAttribute(MetadataAttribute attribute) const override
    {
        ++asked;
        const auto found = values.find(attribute);
        return found == values.end() ? MetadataValue() : found->second;
    }
};

// A fixed instant used as dateAdded; the date cases place their bounds one nanosecond on either
// side of it.
const MetadataDate noon = MetadataDate(1'700'000'000s);

// A visible PDF whose type tree is com.adobe.pdf, public.data, public.item, with no support file
// type set.
FakeItem pdfAtNoon()
{
    FakeItem item;
    item.values[MetadataAttribute::dateAdded] = noon;
    item.values[MetadataAttribute::contentTypeTree] = QStringList{"com.adobe.pdf", "public.data", "public.item"};
    item.values[MetadataAttribute::contentType] = QStringLiteral("com.adobe.pdf");
    item.values[MetadataAttribute::kind] = QStringLiteral("PDF document");
    item.values[MetadataAttribute::invisible] = false;
    return item;
}

struct PredicateCase {
    const char* format;
    std::vector<MetadataValue> arguments;
    bool expected;
};

TEST(MetadataPredicate, EvaluatesTheQueryFormat)
{
    const FakeItem item = pdfAtNoon();
    const PredicateCase cases[] = {
        // Dates: both bounds strict.
        {"kMDItemDateAdded > %@ && kMDItemDateAdded < %@", {noon - 1ns, noon + 1ns}, true},
        {"kMDItemDateAdded > %@", {noon}, false},
        {"kMDItemDateAdded < %@", {noon}, false},
        // Lists: == when any element matches, != when none does.
        {"kMDItemContentTypeTree == 'public.item'", {}, true},
        {"kMDItemContentTypeTree == \"public.image\"", {}, false},
        {"kMDItemContentTypeTree != 'public.log'", {}, true},
        {"kMDItemContentTypeTree != 'public.data'", {}, false},
        {"kMDItemContentType != 'com.adobe.pdf'", {}, false},
        // Booleans, absent attributes, unknown attributes.
        {"kMDItemFSInvisible == NO", {}, true},
        {"kMDItemFSInvisible == YES", {}, false},
        {"kMDItemSupportFileType != %@", {QStringLiteral("MDSystemFile")}, true},
        {"kMDItemSupportFileType == %@", {QStringLiteral("MDSystemFile")}, false},
        {"kMDItemNoSuchThing < %@", {noon}, false},
        // A string never equals a Boolean or a date.
        {"kMDItemKind == YES", {}, false},
        {"kMDItemDateAdded == 'PDF document'", {}, false},
        // && binds tighter than ||; parentheses regroup.
        {"kMDItemKind == 'Folder' && kMDItemFSInvisible == NO || kMDItemContentType == 'com.adobe.pdf'", {}, true},
        {"kMDItemKind == 'Folder' && (kMDItemFSInvisible == NO || kMDItemContentType == 'com.adobe.pdf')", {}, false},
        {"kMDItemFSInvisible == NO && (kMDItemContentTypeTree == %@ || kMDItemKind == %@ || kMDItemContentTypeTree == "
         "'public.archive') && kMDItemSupportFileType != %@",
         {QStringLiteral("public.image"), QStringLiteral("Folder"), QStringLiteral("MDSystemFile")},
         false},
    };
    for (const PredicateCase& test : cases) {
        hb::Error error;
        const auto predicate = hb::MetadataPredicate::predicateWithFormat(QString::fromUtf8(test.format),
                                                                          test.arguments, &error);
        ASSERT_TRUE(predicate) << test.format << ": " << error.localizedDescription().toStdString();
        // Precedence example: Kind == 'Folder' is false, so the unparenthesised form is (false &&
        // true) || true, which is true, and the parenthesised form is false && (...), which is
        // false. In the last case the middle group is all false (not an image, not a Folder, not
        // an archive), so the whole expression is false.
        EXPECT_EQ(predicate->evaluateWithObject(item), test.expected) << test.format;
    }
}

TEST(MetadataPredicate, RefusesMalformedFormats)
{
    const struct {
        const char* format;
        std::size_t arguments;
    } cases[] = {
        {"", 0},
        {"kMDItemKind == ", 0},
        {"kMDItemKind = 'Folder'", 0},
        {"(kMDItemKind == 'Folder'", 0},
        {"kMDItemKind == 'Folder", 0},
        {"kMDItemKind == %@", 0},        // a placeholder without an argument
        {"kMDItemKind == 'Folder'", 1},  // an argument without a placeholder
        {"kMDItemKind == 'Folder' &&", 0},
        {"kMDItemKind == 'Folder' kMDItemKind == 'x'", 0},
        {"kMDItemFSInvisible == NOPE", 0},
    };
    for (const auto& test : cases) {
        hb::Error error;
        // Each case gets test.arguments copies of "x", so a placeholder count can mismatch in
        // either direction.
        const std::vector<MetadataValue> arguments(test.arguments, QStringLiteral("x"));
        EXPECT_FALSE(hb::MetadataPredicate::predicateWithFormat(QString::fromUtf8(test.format), arguments, &error))
            << test.format;
        // Every refusal must come with a non-empty message.
        EXPECT_FALSE(error.localizedDescription().isEmpty()) << test.format;
    }
}

TEST(MetadataPredicate, StopsAtTheFirstDecidingSide)
{
    const FakeItem item = pdfAtNoon();
    // For an item added exactly at noon, kMDItemDateAdded > noon is false, so evaluation must end
    // after the first of the three lookups.
    const auto predicate = hb::MetadataPredicate::predicateWithFormat(
        "kMDItemDateAdded > %@ && kMDItemContentTypeTree == 'public.item' && kMDItemKind == 'Folder'", {noon});
    ASSERT_TRUE(predicate);
    EXPECT_FALSE(predicate->evaluateWithObject(item));
    // Out of the window: the type, which costs a database look-up, is never asked for.
    EXPECT_EQ(item.asked, 1);
}

// Every mapped type must have a tree ending in public.item. Types without a query name of their
// own keep the MIME name, e.g. image/png stays image/png, while application/pdf becomes
// com.adobe.pdf. Where contentType is null, only tree membership is checked.
TEST(MetadataContentTypes, MapsMimeTypesToTheQueryNames)
{
    const struct {
        const char* mime;
        const char* contentType;
        QStringList inTree;
        QStringList notInTree;
    } cases[] = {
        {"application/pdf", "com.adobe.pdf", {"com.adobe.pdf", "public.data", "public.item"}, {"public.text"}},
        // Conforms to PDF without being one.
        {"application/x-wwf", "application/x-wwf", {"com.adobe.pdf"}, {}},
        {"image/png", "image/png", {"public.image"}, {"public.text"}},
        {"audio/mpeg", "audio/mpeg", {"public.audio"}, {}},
        {"video/mp4", "video/mp4", {"public.movie"}, {}},
        {"text/plain", "text/plain", {"public.text"}, {"public.log"}},
        {"text/x-log", "text/x-log", {"public.log", "public.text"}, {}},
        {"application/zip", "application/zip", {"public.archive"}, {}},
        {"application/x-compressed-tar", "application/x-compressed-tar", {"public.archive"}, {}},
        // A document that is a zip file inside is not an archive.
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         nullptr,
         {"public.item"},
         {"public.archive"}},
        {"application/x-desktop", nullptr, {"com.apple.application"}, {}},
        {"application/x-executable", nullptr, {"com.apple.application"}, {}},
        {"application/vnd.appimage", nullptr, {"com.apple.application"}, {}},
        {"application/octet-stream",
         "application/octet-stream",
         {"public.data", "public.item"},
         {"com.apple.application"}},
    };
    for (const auto& test : cases) {
        const hb::MetadataContentType& type = hb::MetadataContentTypes::forMimeType(QString::fromLatin1(test.mime));
        if (test.contentType) {
            EXPECT_EQ(type.contentType, QString::fromLatin1(test.contentType)) << test.mime;
        }
        EXPECT_EQ(type.contentTypeTree.last(), QStringLiteral("public.item")) << test.mime;
        for (const QString& name : test.inTree)
            EXPECT_TRUE(type.contentTypeTree.contains(name)) << test.mime << " lacks " << name.toStdString();
        for (const QString& name : test.notInTree)
            EXPECT_FALSE(type.contentTypeTree.contains(name)) << test.mime << " has " << name.toStdString();
    }
    // The folder type comes from its own accessor rather than the MIME table, and its kind is
    // Folder.
    EXPECT_EQ(hb::MetadataContentTypes::folder().kind, QStringLiteral("Folder"));
}

// Every item of a tree with the traps a home folder holds: hidden items, links in a loop and out of
// the tree, a pipe nobody writes to, names that are not UTF-8.
class MetadataWalkTest : public HarbrillTest {
protected:
    // Matches every item through the public.item tree and returns the paths relative to root,
    // sorted. mid(root.size() + 1) drops the root and its slash, and an item without a path
    // becomes an empty string.
    QStringList gather(const QString& root) const
    {
        const auto everything = hb::MetadataPredicate::predicateWithFormat("kMDItemContentTypeTree == 'public.item'",
                                                                           {});
        std::atomic<bool> cancelled{false};
        QStringList paths;
        for (const hb::MetadataItem& item : hb::MetadataWalk::gather(root, *everything, cancelled, 4))
            paths << item.path().value_or(QString()).mid(root.size() + 1);
        paths.sort();
        return paths;
    }
    // What gather() finds as a user whom permissions hold back. Root reads any folder, so as root the
    // walk is made in a child process that has become the user nobody, over a tree given to nobody.
    QStringList gatherAsAnOrdinaryUser(const QString& root) const
    {
        // A non-root user is already held back by permissions, so the plain walk is used.
        if (::geteuid() != 0)
            return gather(root);
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            ADD_FAILURE() << "no user nobody to walk as";
            return {};
        }
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        // Every item, hidden ones included, and then the root itself are given to nobody. lchown
        // changes the owner of links themselves, not of their targets.
        QDirIterator items(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (items.hasNext())
            EXPECT_EQ(::lchown(QFile::encodeName(items.next()).constData(), uid, gid), 0);
        EXPECT_EQ(::lchown(QFile::encodeName(root).constData(), uid, gid), 0);
        // The folders above it only need to be passed through.
        for (QString above = QFileInfo(root).path(); above.startsWith(env.root()); above = QFileInfo(above).path())
            ::chmod(QFile::encodeName(above).constData(), 0711);

        int out[2];
        // O_CLOEXEC keeps the pipe ends out of any program the processes exec.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        const pid_t child = ::fork();
        // The child drops supplementary groups, then the group, then the user. This order is
        // needed because once the uid is nobody, changing the gid is no longer permitted. The
        // walk's result, or the text "not nobody", goes over the pipe, and _exit skips the copied
        // process's destructors and atexit handlers.
        if (child == 0) {
            ::close(out[0]);
            const bool becameNobody = ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0
                                      && ::setresuid(uid, uid, uid) == 0 && ::geteuid() == uid;
            const QByteArray found = becameNobody ? gather(root).join(u'\n').toUtf8() : QByteArray("not nobody");
            const ssize_t written = ::write(out[1], found.constData(), size_t(found.size()));
            ::_exit(written == found.size() ? 0 : 1);
        }
        ::close(out[1]);
        QByteArray found;
        char buffer[4096];
        ssize_t n;
        // Reads until EOF, which arrives when the child's write end closes at exit. The parent
        // closes its own copy first; otherwise read would never see EOF.
        while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
            found.append(buffer, n);
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A failing status prints whatever the child wrote, e.g. "not nobody" when dropping
        // privileges failed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << found.toStdString();
        // An empty result means no items, not a single empty path.
        return found.isEmpty() ? QStringList() : QString::fromUtf8(found).split(u'\n');
    }
};

TEST_F(MetadataWalkTest, SkipsHiddenItemsNeverFollowsLinksAndSurvivesTraps)
{
    const QString home = env.home();
    env.writeFile("home/a.txt", "a");
    env.writeFile("home/Sub/b.txt", "b");
    env.writeFile("home/.hidden.txt", "h");
    env.writeFile("home/.config/c.txt", "c");
    env.writeFile("home/Sub/.cache/d.txt", "d");
    env.writeFile("outside/e.txt", "e");
    ASSERT_EQ(::symlink("loopB", QFile::encodeName(home + "/loopA").constData()), 0);
    ASSERT_EQ(::symlink("loopA", QFile::encodeName(home + "/loopB").constData()), 0);
    ASSERT_EQ(::symlink("..", QFile::encodeName(home + "/Sub/up").constData()), 0);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(env.root() + "/outside").constData(), QFile::encodeName(home + "/out").constData()),
        0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/pipe").constData(), 0600), 0);
    ASSERT_EQ(::mkdir((QFile::encodeName(home) + "/bad\xff").constData(), 0700), 0);
    // ok and ok.txt sit beside the undecodable names to show that neighbouring items are still
    // found.
    env.writeFile("home/ok/inside.txt", "");
    env.writeFile("home/ok.txt", "");
    for (const QByteArray& raw : {QByteArray("/bad\xff/lost.txt"), QByteArray("/bad\xfe.pdf")}) {
        const int fd = ::open((QFile::encodeName(home) + raw).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    // Dot-named items and everything under them are skipped. Links are listed but not entered: no
    // loopA/…, Sub/up/… or out/e.txt. The fifo and the non-UTF-8 names are left out, and the walk
    // ends despite the loop.
    EXPECT_EQ(gather(home), (QStringList{"Sub", "Sub/b.txt", "Sub/up", "a.txt", "loopA", "loopB", "ok", "ok.txt",
                                         "ok/inside.txt", "out"}));
    // The temporary folder's own clean-up cannot name these.
    ::unlink((QFile::encodeName(home) + "/bad\xff/lost.txt").constData());
    ::rmdir((QFile::encodeName(home) + "/bad\xff").constData());
    ::unlink((QFile::encodeName(home) + "/bad\xfe.pdf").constData());
}

TEST_F(MetadataWalkTest, PassesOverFoldersItCannotRead)
{
    env.writeFile("home/Locked/inside.txt", "x");
    env.writeFile("home/Open/seen.txt", "x");
    // With mode 0 the folder itself is listed, but its contents cannot be read by an ordinary
    // user.
    ASSERT_EQ(::chmod(QFile::encodeName(env.home() + "/Locked").constData(), 0), 0);
    // Permissions are restored before the assertion, so a failing check still leaves the tree
    // removable.
    const QStringList found = gatherAsAnOrdinaryUser(env.home());
    ::chmod(QFile::encodeName(env.home() + "/Locked").constData(), 0700);
    EXPECT_EQ(found, (QStringList{"Locked", "Open", "Open/seen.txt"}));
}

TEST_F(MetadataWalkTest, ReadsTypesFromContentWhenTheNameLeavesThemOpen)
{
    // scan and picture have no extension, so only their contents can place them under
    // com.adobe.pdf and public.image. named.pdf is found by its extension even though its contents
    // are plain text.
    env.writeFile("home/scan", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n");
    env.writeFile("home/picture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    env.writeFile("home/named.pdf", "not really a pdf");
    const auto pdfs = hb::MetadataPredicate::predicateWithFormat("kMDItemContentTypeTree == 'com.adobe.pdf'", {});
    const auto images = hb::MetadataPredicate::predicateWithFormat("kMDItemContentTypeTree == 'public.image'", {});
    std::atomic<bool> cancelled{false};
    QStringList found;
    for (const auto& item : hb::MetadataWalk::gather(env.home(), *pdfs, cancelled))
        found << item.path()->section('/', -1);
    for (const auto& item : hb::MetadataWalk::gather(env.home(), *images, cancelled))
        found << item.path()->section('/', -1);
    found.sort();
    EXPECT_EQ(found, (QStringList{"named.pdf", "picture", "scan"}));
}

TEST_F(MetadataWalkTest, QueryDeliversOnceSortedAndNothingAfterStop)
{
    env.writeFile("home/old.txt", "o");
    // The pause separates the two writes in time. The descending dateAdded sort (false in the
    // descriptor) is expected to put new.txt first.
    QThread::msleep(20);
    env.writeFile("home/new.txt", "n");
    auto query = std::make_unique<hb::MetadataQuery>();
    query->setSearchScopes({hb::NSMetadataQueryUserHomeScope});
    query->setPredicate(hb::MetadataPredicate::predicateWithFormat("kMDItemContentTypeTree == 'public.text'", {}));
    query->setSortDescriptors({{hb::kMDItemDateAdded, false}});
    int finished = 0;
    // The observer is registered with this query as the sender; the second query gets its own
    // observer, which shares the same counter.
    hb::NotificationCenter::defaultCenter().addObserver(this, hb::NSMetadataQueryDidFinishGatheringNotification,
                                                        query.get(), [&](const hb::Notification&) { ++finished; });
    ASSERT_TRUE(query->startQuery());
    // A second start while the first is running is refused.
    EXPECT_FALSE(query->startQuery());
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    QStringList names;
    for (const auto& item : query->results())
        names << item.path()->section('/', -1);
    EXPECT_EQ(names, (QStringList{"new.txt", "old.txt"}));

    auto stopped = std::make_unique<hb::MetadataQuery>();
    stopped->setSearchScopes({hb::NSMetadataQueryUserHomeScope});
    stopped->setPredicate(hb::MetadataPredicate::predicateWithFormat("kMDItemContentTypeTree == 'public.text'", {}));
    hb::NotificationCenter::defaultCenter().addObserver(this, hb::NSMetadataQueryDidFinishGatheringNotification,
                                                        stopped.get(), [&](const hb::Notification&) { ++finished; });
    ASSERT_TRUE(stopped->startQuery());
    stopped->stopQuery();
    // A never-true condition makes waitUntil simply wait 300 ms, giving the stopped query time to
    // post a notification it must not post. finished stays at 1, from the first query.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(stopped->results().empty());
    // Removes both observers, whose lambdas hold finished by reference, before it goes out of
    // scope.
    hb::NotificationCenter::defaultCenter().removeObserver(this);
}

}  // namespace
