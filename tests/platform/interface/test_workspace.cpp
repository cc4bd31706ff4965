/*
 * Exercises the workspace layer's file opening, revealing, URL-scheme lookup, icons and thumbnails
 * inside the test environment. The WorkspaceTest fixture installs an opener through
 * Workspace::setOpener that records each URL in `opened` and reports success, and it clears the
 * opener again in TearDown. The mail test instead uses the real opener, points the desktop lookup
 * at the test's own folders, and restores the environment variables it changed when it ends. The
 * thumbnail test writes a cache entry named by the MD5 of the file URL and checks that its
 * recorded modification time decides whether that entry is used.
 */
#include "TestEnvironment.h"

#include "platform/base/Locations.h"
#include "platform/interface/Thumbnails.h"
#include "platform/interface/Workspace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>

namespace {

class WorkspaceTest : public HarbrillTest {
protected:
    void SetUp() override
    {
        // Success is reported for every URL, so each call is judged only by what it passed on to
        // the opener.
        hb::Workspace::setOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    // The lambda captures this fixture, so it must not outlive the test.
    void TearDown() override { hb::Workspace::setOpener(nullptr); }
    QList<QUrl> opened;
};

TEST_F(WorkspaceTest, OpensFilesAndRevealsThroughTheParentFolderWhereNoFileManagerAnswers)
{
    const QString folder = env.makeFolder("Reports");
    const QString file = env.writeFile("Reports/a b.txt", "x");
    // The empty URL fails without reaching the opener, which is why exactly two URLs get recorded.
    EXPECT_TRUE(hb::Workspace::openFile(hb::URL::fileURLWithPath(folder, true)));
    EXPECT_FALSE(hb::Workspace::openFile(hb::URL()));
    // With no file manager answering, revealing the file opens its parent folder, so the second
    // recorded URL is the folder too.
    EXPECT_TRUE(hb::Workspace::activateFileViewerSelectingURLs({hb::URL::fileURLWithPath(file)}));
    EXPECT_FALSE(hb::Workspace::activateFileViewerSelectingURLs({}));
    ASSERT_EQ(opened.size(), 2);
    for (const QUrl& url : opened)
        EXPECT_EQ(hb::URL::fromQUrl(url).path(), folder);
}

// xdg-open answers success for a mail even where no program takes it, and what was written for it is lost.
TEST_F(HarbrillTest, AMailOpensOnlyWhereTheDesktopNamesAnInstalledMailProgram)
{
    // qgetenv gives a null array for an unset variable, so the guard can unset it again instead of
    // leaving it set but empty.
    QList<std::pair<const char*, QByteArray>> saved;
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DISPLAY"})
        saved.append({name, qgetenv(name)});
    // The guard still runs when an ASSERT returns from the test early.
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    });
    // Only this test's own folders: no program of the machine answers.
    qputenv("XDG_DATA_DIRS", env.makeFolder("system data").toUtf8());
    qputenv("XDG_CONFIG_DIRS", env.makeFolder("system config").toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    // xdg-open hands a URL to a desktop program only in a graphical session; the fake mail program needs
    // no display.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("DISPLAY", ":0");
    const QUrl mail("mailto:support@mirelda.com?subject=Hello");
    // Nothing in the test's folders claims mailto, so the lookup is empty and openURL must fail.
    EXPECT_EQ(hb::Workspace::applicationToOpenURLScheme("mailto"), QString());
    EXPECT_FALSE(hb::Workspace::openURL(mail)) << "no mail program";

    // A default naming a .desktop file that does not exist must not count as a handler.
    env.writeFile("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=gone.desktop\n");
    EXPECT_EQ(hb::Workspace::applicationToOpenURLScheme("mailto"), QString()) << "its program was removed";

    const QString received = env.root() + "/received";
    // The fake mailer writes its first argument, the URL given for %u, into `received`, so the
    // test can see what actually arrived.
    const QString mailer = env.writeFile("mailer", "#!/bin/sh\nprintf '%s' \"$1\" > '" + received.toUtf8() + "'\n");
    QFile::setPermissions(mailer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.writeFile("data/applications/mailer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Mailer\nExec=" + mailer.toUtf8()
                      + " %u\nMimeType=x-scheme-handler/mailto;\n");
    env.writeFile("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=mailer.desktop\n");
    EXPECT_EQ(hb::Workspace::applicationToOpenURLScheme("mailto"), QString("mailer.desktop"));
    EXPECT_TRUE(hb::Workspace::openURL(mail));
    // The mailer runs as its own process, so the test polls for up to 10 s until its output is
    // non-empty.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(received).size() > 0; }, 10000));
    QFile got(received);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(QUrl(QString::fromUtf8(got.readAll())), mail);
}

TEST_F(WorkspaceTest, EveryPathGetsAnIcon)
{
    const QString folder = env.makeFolder("f");
    const QString text = env.writeFile("f/notes.txt", "x");
    // A folder, a text file, a missing file and the root must each still get some icon.
    for (const QString& path : {folder, text, env.root() + "/missing.pdf", QString("/")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(hb::Workspace::iconForFile(path).isNull());
    }
}

TEST_F(WorkspaceTest, ThumbnailsComeFromACurrentCacheEntryElseFromThePictureItself)
{
    const QString document = env.writeFile("doc.odt", "not a picture");
    const hb::URL documentURL = hb::URL::fileURLWithPath(document);
    EXPECT_FALSE(hb::Thumbnails::thumbnailForFile(documentURL, QSize(50, 50)));

    const QString cacheFolder = hb::Locations::cacheHome() + "/thumbnails/normal";
    ASSERT_TRUE(QDir().mkpath(cacheFolder));
    // The file name is the hex MD5 of the encoded file URL plus ".png", which is the entry the
    // reader is expected to look up.
    const QString cached = cacheFolder + "/"
                           + QCryptographicHash::hash(documentURL.toQUrl().toEncoded(), QCryptographicHash::Md5).toHex()
                           + ".png";
    QImage thumbnail(128, 96, QImage::Format_ARGB32);
    thumbnail.fill(Qt::red);
    auto writeThumbnail = [&](qint64 mtime) {
        // Thumb::MTime holds the source's modification time in seconds; the entry is only current
        // when it matches the file.
        thumbnail.setText("Thumb::MTime", QString::number(mtime));
        ASSERT_TRUE(thumbnail.save(cached));
    };
    const qint64 modified = QFileInfo(document).lastModified().toSecsSinceEpoch();
    writeThumbnail(modified - 100);  // made for an older version of the file
    EXPECT_FALSE(hb::Thumbnails::thumbnailForFile(documentURL, QSize(50, 50)));
    writeThumbnail(modified);
    const std::optional<QImage> fromCache = hb::Thumbnails::thumbnailForFile(documentURL, QSize(50, 50));
    ASSERT_TRUE(fromCache);
    // The 128x96 entry is fitted into 50x50 keeping its shape: width 50, height 96*50/128 = 37.5,
    // which may be rounded either way.
    EXPECT_EQ(fromCache->width(), 50);
    EXPECT_NEAR(fromCache->height(), 37.5, 0.5);
    EXPECT_EQ(fromCache->pixelColor(10, 10), QColor(Qt::red));

    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString picturePath = env.root() + "/photo.png";
    ASSERT_TRUE(picture.save(picturePath));
    const std::optional<QImage> scaled = hb::Thumbnails::thumbnailForFile(hb::URL::fileURLWithPath(picturePath),
                                                                          QSize(50, 50));
    ASSERT_TRUE(scaled);
    // With no cache entry, the picture itself is scaled: 400x200 fitted into 50x50 gives 50x25.
    EXPECT_EQ(scaled->size(), QSize(50, 25));
}

}  // namespace
