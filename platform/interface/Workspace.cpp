#include "platform/interface/Workspace.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>

namespace hb::Workspace {

namespace {
Opener& opener()
{
    static Opener instance;
    return instance;
}
}  // namespace

void setOpener(Opener newOpener)
{
    opener() = std::move(newOpener);
}

QString applicationToOpenURLScheme(const QString& scheme)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    const QString entry = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // An association left behind by a removed program opens nothing.
    if (entry.isEmpty() || QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry).isEmpty())
        return {};
    return entry;
}

bool openURL(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (opener())
        return opener()(url);
    // Without a mail program xdg-open hands a mail to a web browser or to nothing, and still succeeds:
    // a mail goes out only to the program the desktop names for it.
    if (url.scheme() == QLatin1String("mailto"))
        return !applicationToOpenURLScheme(url.scheme()).isEmpty()
               && QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    return QDesktopServices::openUrl(url);
}

bool openFile(const URL& url)
{
    if (url.isEmpty())
        return false;
    return openURL(url.toQUrl());
}

bool activateFileViewerSelectingURLs(const QList<URL>& urls)
{
    if (urls.isEmpty())
        return false;
    if (!opener()) {
        QStringList uris;
        for (const URL& url : urls)
            uris << url.absoluteString();
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // No file manager on the bus: show the folder that holds the first item.
    return openFile(urls.first().deletingLastPathComponent());
}

namespace {
// A bare window manager names no icon theme (or not even the folders themes live in), and Qt's own has
// no icons for file types: there they come from an installed theme that has them, as the file managers
// run there take them.
void ensureFileTypeIcons()
{
    static const bool ensured = [] {
        const QString probe = QStringLiteral("text-x-generic");
        if (!QIcon::fromTheme(probe).isNull())
            return true;
        QStringList folders = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::locateAll(
                 QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!folders.contains(folder))
                folders.append(folder);
        QIcon::setThemeSearchPaths(folders);
        const QString current = QIcon::themeName();
        for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("gnome"),
                                     QStringLiteral("oxygen"), QStringLiteral("Tango")}) {
            if (QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                       QStringLiteral("icons/%1/index.theme").arg(theme))
                    .isEmpty())
                continue;
            QIcon::setThemeName(theme);
            if (!QIcon::fromTheme(probe).isNull())
                return true;
        }
        QIcon::setThemeName(current);
        return false;
    }();
    Q_UNUSED(ensured);
}
}  // namespace

QIcon iconForFile(const QString& path)
{
    ensureFileTypeIcons();
    const QFileInfo info(path);
    const bool isFolder = info.isDir();
    const QMimeType type = isFolder ? QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"))
                                    : QMimeDatabase().mimeTypeForFile(info);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    return icon;
}

}  // namespace hb::Workspace
