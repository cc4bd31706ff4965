#include "TestEnvironment.h"

#include "platform/files/FileManager.h"
#include "platform/files/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hb;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class TrashTest : public HarbrillTest {
protected:
    void SetUp() override
    {
        work = env.makeFolder("work");
        env.grant(work);
    }
    // Replaces `name` in work with a new item of `text`, keeping the old one in the trash.
    std::optional<TrashedItem> replace(const QString& folder, const QString& name, const QByteArray& text)
    {
        env.writeFile(folder.mid(env.root().size() + 1) + "/new-" + name, text);
        std::optional<TrashedItem> trashed;
        Error error;
        EXPECT_TRUE(FileManager().replaceItem(URL::fileURLWithPath(folder + "/" + name),
                                              URL::fileURLWithPath(folder + "/new-" + name), {}, &error, &trashed))
            << error.localizedDescription().toStdString();
        return trashed;
    }
    QString work;
};

}  // namespace

// Items of one name each get a place of their own, and putting one back never replaces what is now in
// its place: it stays in the trash until that place is free.
TEST_F(TrashTest, ItemsOfOneNameGetPlacesOfTheirOwnAndComeBackOnlyToAFreePlace)
{
    env.writeFile("work/report.pdf", "first");
    const std::optional<TrashedItem> first = replace(work, "report.pdf", "second");
    const std::optional<TrashedItem> second = replace(work, "report.pdf", "third");
    ASSERT_TRUE(first && second);
    const QString trash = env.root() + "/data/Trash";
    EXPECT_EQ(first->item, trash + "/files/report.pdf");
    EXPECT_EQ(second->item, trash + "/files/report.2.pdf");
    EXPECT_EQ(second->info, trash + "/info/report.2.pdf.trashinfo");
    EXPECT_EQ(contents(first->item), "first");
    EXPECT_EQ(contents(second->item), "second");
    EXPECT_TRUE(contents(second->info).startsWith("[Trash Info]\nPath=" + QFile::encodeName(work) + "/report.pdf\n"));

    Error error;
    EXPECT_FALSE(Trash::restore(*first, &error));
    EXPECT_EQ(contents(work + "/report.pdf"), "third");
    EXPECT_EQ(contents(first->item), "first");
    ASSERT_TRUE(QFile::rename(work + "/report.pdf", work + "/elsewhere.pdf"));
    EXPECT_TRUE(Trash::restore(*first, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(contents(work + "/report.pdf"), "first");
    EXPECT_FALSE(QFile::exists(first->item));
    EXPECT_FALSE(QFile::exists(first->info));
}

// A volume's own trash: the administrator's shared .Trash (a sticky folder) holds a folder per user;
// a .Trash that is not sticky is passed over for .Trash-$uid.
TEST_F(TrashTest, AVolumeKeepsItsItemsInTheTrashAtItsTop)
{
    if (::geteuid() != 0)
        HB_SKIP_WITHOUT_ROOT_SETUP("mounting a volume needs root");
    const std::string uid = std::to_string(::getuid());
    struct Case {
        const char* name;
        mode_t sharedMode;  // 0: no shared .Trash
        QString trash;      // relative to the volume's top
    };
    const Case cases[] = {
        {"a shared sticky .Trash", 01777, QString::fromStdString(".Trash/" + uid)},
        {"a shared .Trash that is not sticky", 0777, QString::fromStdString(".Trash-" + uid)},
        {"no shared .Trash", 0, QString::fromStdString(".Trash-" + uid)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString top = env.makeFolder(QStringLiteral("work/volume-%1").arg(&c - cases));
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(top).constData(), "tmpfs", 0, "size=1m"), 0);
        if (c.sharedMode) {
            QDir().mkpath(top + "/.Trash");
            ::chmod(QFile::encodeName(top + "/.Trash").constData(), c.sharedMode);
        }
        env.writeFile(top.mid(env.root().size() + 1) + "/in/x", "old");
        const std::optional<TrashedItem> trashed = replace(top + "/in", "x", "new");
        ASSERT_TRUE(trashed);
        EXPECT_EQ(trashed->item, top + "/" + c.trash + "/files/x");
        EXPECT_TRUE(contents(trashed->info).startsWith("[Trash Info]\nPath=in/x\n"))
            << contents(trashed->info).toStdString();
        EXPECT_EQ(contents(trashed->item), "old");
        ::umount2(QFile::encodeName(top).constData(), MNT_DETACH);
    }
}

// Names longer than the trash allows are cut, never inside a letter: the item keeps a name that is text,
// by which it is found and put back. Both the first place and a numbered one are cut so.
TEST_F(TrashTest, ALongNameIsCutBetweenLettersAndItsItemComesBack)
{
    const QString names[] = {QString(125, QChar(0xe9)), QString(82, QChar(0x20ac)) + ".txt"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        env.writeFile("work/" + name, "first");
        const std::optional<TrashedItem> first = replace(work, name, "second");
        const std::optional<TrashedItem> second = replace(work, name, "third");
        ASSERT_TRUE(first && second);
        for (const TrashedItem* trashed : {&*first, &*second}) {
            const QByteArray kept = QFile::encodeName(Path::lastComponent(trashed->item));
            EXPECT_LE(kept.size() + 10, NAME_MAX);
            EXPECT_EQ(QString::fromUtf8(kept).toUtf8(), kept) << "cut inside a letter";
            EXPECT_TRUE(QFile::exists(trashed->item));
            EXPECT_TRUE(QFile::exists(trashed->info));
        }
        ASSERT_TRUE(QFile::remove(work + "/" + name));
        Error error;
        EXPECT_TRUE(Trash::restore(*second, &error)) << error.localizedDescription().toStdString();
        EXPECT_EQ(contents(work + "/" + name), "second");
        EXPECT_FALSE(QFile::exists(second->info));
        ASSERT_TRUE(QFile::remove(work + "/" + name));
        EXPECT_TRUE(Trash::restore(*first, &error)) << error.localizedDescription().toStdString();
        EXPECT_EQ(contents(work + "/" + name), "first");
        ASSERT_TRUE(QFile::remove(work + "/" + name));
    }
}

// An item comes back only from the very folders it was put in: a files or info folder made a link,
// or a trash swapped for another folder laid out alike, is refused with a word, and nothing outside
// is taken or deleted.
TEST_F(TrashTest, AnItemComesBackOnlyFromTheFoldersItWasPutIn)
{
    const QString trash = env.root() + "/data/Trash";
    const QString outside = env.makeFolder("outside");  // no grant covers it
    struct Case {
        const char* name;
        std::function<void()> tamper;
    };
    const auto planted = [&](const QString& folder) {
        env.makeFolder(folder.mid(env.root().size() + 1) + "/files");
        env.makeFolder(folder.mid(env.root().size() + 1) + "/info");
        env.writeFile(folder.mid(env.root().size() + 1) + "/files/a.txt", "planted");
        env.writeFile(folder.mid(env.root().size() + 1) + "/info/a.txt.trashinfo", "planted info");
    };
    const Case cases[] = {
        {"files made a link",
         [&] {
             planted(outside);
             ASSERT_TRUE(QFile::rename(trash + "/files", trash + "/files.away"));
             ASSERT_TRUE(QFile::link(outside + "/files", trash + "/files"));
         }},
        {"info made a link",
         [&] {
             planted(outside);
             ASSERT_TRUE(QFile::rename(trash + "/info", trash + "/info.away"));
             ASSERT_TRUE(QFile::link(outside + "/info", trash + "/info"));
         }},
        {"the trash swapped for another folder",
         [&] {
             ASSERT_TRUE(QFile::rename(trash, trash + ".away"));
             planted(trash);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(trash).removeRecursively();
        QDir(trash + ".away").removeRecursively();
        QDir(outside).removeRecursively();
        QDir().mkpath(outside);
        env.writeFile("work/a.txt", "mine");
        const std::optional<TrashedItem> trashed = replace(work, "a.txt", "new");
        ASSERT_TRUE(trashed);
        ASSERT_TRUE(QFile::remove(work + "/a.txt"));
        c.tamper();

        Error error;
        EXPECT_FALSE(Trash::restore(*trashed, &error));
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_FALSE(QFile::exists(work + "/a.txt"));
        if (QFile::exists(outside + "/files")) {
            EXPECT_EQ(contents(outside + "/files/a.txt"), "planted");
            EXPECT_EQ(contents(outside + "/info/a.txt.trashinfo"), "planted info");
        }
    }
}

// Asking whether a trash could keep items makes nothing; a trash whose info folder lies on another
// volume than its files folder keeps nothing.
TEST_F(TrashTest, AskingMakesNoTrashAndAnInfoFolderOnAnotherVolumeKeepsNothing)
{
    const QString trash = env.root() + "/data/Trash";
    EXPECT_TRUE(Trash::canKeepItemsIn(work));
    EXPECT_FALSE(QFileInfo::exists(trash));

    if (::geteuid() != 0)
        HB_SKIP_WITHOUT_ROOT_SETUP("mounting a volume needs root");
    const QString top = env.makeFolder("work/volume");
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(top).constData(), "tmpfs", 0, "size=1m"), 0);
    env.makeFolder("work/volume/in");
    EXPECT_TRUE(Trash::canKeepItemsIn(top + "/in"));
    EXPECT_EQ(QDir(top).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"in"});

    env.makeFolder("work/volume/.Trash-" + QString::number(::getuid()) + "/files");
    const QString info = env.makeFolder("work/volume/.Trash-" + QString::number(::getuid()) + "/info");
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(info).constData(), "tmpfs", 0, "size=1m"), 0);
    EXPECT_FALSE(Trash::canKeepItemsIn(top + "/in"));
    env.writeFile("work/volume/in/x", "old");
    env.writeFile("work/volume/in/new-x", "new");
    std::optional<TrashedItem> trashed;
    Error error;
    EXPECT_FALSE(FileManager().replaceItem(URL::fileURLWithPath(top + "/in/x"), URL::fileURLWithPath(top + "/in/new-x"),
                                           {}, &error, &trashed));
    EXPECT_EQ(contents(top + "/in/x"), "old");
    ::umount2(QFile::encodeName(info).constData(), MNT_DETACH);
    ::umount2(QFile::encodeName(top).constData(), MNT_DETACH);
}

// On a shared volume the administrator's sticky .Trash belongs to another user, who may rename what is
// in it: a .Trash/$uid swapped for a folder of theirs gives nothing of theirs back.
TEST_F(TrashTest, AnotherUsersSwapOfTheSharedTrashGivesNothingBack)
{
    if (::geteuid() != 0)
        HB_SKIP_WITHOUT_ROOT_SETUP("mounting a volume and acting as another user need root");
    const QString top = env.makeFolder("work/shared");
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(top).constData(), "tmpfs", 0, "size=1m"), 0);
    const uid_t other = 4321;
    const auto ownedByOther = [&](const QString& path) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), other, other), 0);
    };
    const QString shared = env.makeFolder("work/shared/.Trash");
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    ownedByOther(shared);
    env.writeFile("work/shared/in/x", "mine");
    const std::optional<TrashedItem> trashed = replace(top + "/in", "x", "new");
    ASSERT_TRUE(trashed);
    const QString own = shared + "/" + QString::number(::getuid());
    ASSERT_EQ(trashed->item, own + "/files/x");
    ASSERT_TRUE(QFile::remove(top + "/in/x"));

    ASSERT_TRUE(QFile::rename(own, shared + "/moved-away"));
    env.writeFile(own.mid(env.root().size() + 1) + "/files/x", "planted");
    env.writeFile(own.mid(env.root().size() + 1) + "/info/x.trashinfo", "[Trash Info]\nPath=in/x\n");
    for (const QString& path : {own, own + "/files", own + "/files/x", own + "/info", own + "/info/x.trashinfo"})
        ownedByOther(path);
    Error error;
    EXPECT_FALSE(Trash::restore(*trashed, &error));
    EXPECT_FALSE(QFile::exists(top + "/in/x"));
    EXPECT_EQ(contents(own + "/files/x"), "planted");
    EXPECT_EQ(contents(shared + "/moved-away/files/x"), "mine");
    ::umount2(QFile::encodeName(top).constData(), MNT_DETACH);
}

// An item inside any trash is told apart from one that only has a trash-like name, also when a link
// leads into the trash; the home trash is where the data folder says.
TEST_F(TrashTest, ItemsInsideATrashAreToldApart)
{
    const QString home = env.root() + "/data/Trash";
    env.writeFile("data/Trash/files/old.txt", "old");
    QDir().mkpath(work + "/elsewhere");
    ASSERT_TRUE(QFile::link(home + "/files", work + "/into-trash"));
    ASSERT_TRUE(QFile::link(home + "/files/old.txt", work + "/link-to-old.txt"));
    const struct {
        QString path;
        bool inside;
    } cases[] = {
        {home + "/files/old.txt", true},
        {home + "/files/folder/deeper.txt", true},
        {home + "/info/old.txt.trashinfo", true},
        {home, true},
        {work + "/into-trash/old.txt", true},
        {"/media/usb/.Trash-1000/files/photo.jpg", true},
        {"/media/usb/.Trash/1000/files/photo.jpg", true},
        {"/media/usb/.Trash-1001/files/dir/photo.jpg", true},
        {work + "/link-to-old.txt", false},
        {work + "/elsewhere/old.txt", false},
        {env.root() + "/data/Trashcan/old.txt", false},
        {"/media/usb/.Trash-abc/files/photo.jpg", false},
        {"/media/usb/.Trash/files/photo.jpg", false},
        {"/home/someone/Trash/files/notes.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Trash::holds(c.path), c.inside) << c.path.toStdString();
}
