/*
 * Moves items into a per-user trash and back. The trash has a files folder holding the items and
 * an info folder holding one .trashinfo file per item, which records its original path and
 * deletion time. The trash is chosen by mount: the home trash under the data home when it lies on
 * the item's mount, otherwise one at the top of the item's volume, so putting an item in is a
 * rename. reserve() claims a free name by creating its info file, and the Reservation gives that
 * file back unless moveIn() renames the item into files. restore() moves an item back only while
 * both trash folders are the ones recorded, and holds() recognises trash paths by their names.
 */
#include "platform/files/Trash.h"

#include "platform/base/Locations.h"
#include "platform/base/URL.h"
#include "platform/files/Descriptor.h"
#include "platform/files/GrantResolver.h"
#include "platform/files/Volumes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace hb::Trash {

namespace {

bool fail(Error* error, int posixError, const QString& path)
{
    if (error)
        *error = Error::fromErrno(posixError, path, true);
    return false;
}

// Reported when no trash on the item's mount can be found or made, or when its folders are
// unsuitable.
bool failUnkept(Error* error, const QString& path)
{
    if (error)
        *error = Error{
            NSCocoaErrorDomain,
            NSFileWriteUnknownError,
            {{NSLocalizedDescriptionKey,
              QStringLiteral("\u201c%1\u201d cannot be kept in the trash").arg(Path::lastComponent(path))},
             {NSLocalizedRecoverySuggestionErrorKey, QStringLiteral("No trash can hold items of the volume it is on.")},
             {NSFilePathErrorKey, path}}};
    return false;
}

std::optional<quint64> mountOf(int folder, const char* name, int flags)
{
    struct statx status {};
    // Without STATX_MNT_ID in the returned mask the kernel gave no mount id, which counts as
    // unknown.
    if (::statx(folder, name, flags | AT_NO_AUTOMOUNT, STATX_MNT_ID, &status) != 0 || !(status.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return status.stx_mnt_id;
}

// Whether we may make entries in the open folder (the file system's answer, read-only mounts included).
bool mayMakeIn(int folder)
{
    // Making an entry needs search as well as write permission. AT_EACCESS checks with the
    // effective ids.
    return ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// A folder of the user's, not a link, found (or made) in an open folder; when only looking, one that is
// missing counts while it could be made there.
struct OwnFolder {
    Descriptor fd;
    bool makeable = false;
    // True when the folder is open or, when only looking, could be made.
    explicit operator bool() const { return fd.isOpen() || makeable; }
};

// The folder `name` of the open folder `parent`, made (private to the user) when missing and `make` is
// set.
OwnFolder ownFolder(int parent, const char* name, bool make = true)
{
    // An existing folder is not an error; it is checked below like a new one.
    if (make && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return {};
    Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // O_NOFOLLOW makes a link fail here. Only a folder missing outright, in a parent where entries
    // can be made, counts as makeable.
    if (!folder.isOpen())
        return OwnFolder{{}, !make && errno == ENOENT && mayMakeIn(parent)};
    struct stat status {};
    // A folder owned by anyone else is refused, even one that already existed.
    if (::fstat(folder.get(), &status) != 0 || status.st_uid != ::getuid())
        return {};
    return OwnFolder{std::move(folder)};
}

// The trash that keeps items of the mount `mount` (the folder at `folderPath` lies on it), with the
// folder its info files name paths from (empty: they name absolute paths). When only looking, its root
// is not open where it is not there yet but could be made.
struct TrashFolder {
    Descriptor root;
    // Empty for the home trash, whose info files name absolute paths; the volume root otherwise.
    QString topdir;
    // The root as a path, used to name the trashed item and its info file.
    QString rootPath;
};

std::optional<TrashFolder> homeTrash(quint64 mount, bool make)
{
    const QString dataHome = Locations::dataHome();
    const QString rootPath = dataHome + QStringLiteral("/Trash");
    QString existing = dataHome;
    // Walks up to the nearest ancestor that exists, so the mount can be judged before the data
    // home is made. For example, a missing "/home/u/.local/share" is judged by "/home/u/.local" if
    // that folder exists.
    while (existing.size() > 1 && !QFileInfo::exists(existing))
        existing = Path::parent(existing);
    // The home trash is used only on the item's own mount, so the item can be renamed into it.
    if (mountOf(AT_FDCWD, existing.toUtf8().constData(), 0) != mount)
        return std::nullopt;
    // When only looking and the data home is still missing, the trash counts if the nearest
    // existing ancestor lets entries be made. The root is then left unopened.
    if (!make && existing != dataHome) {
        const Descriptor top(::open(existing.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!top.isOpen() || !mayMakeIn(top.get()))
            return std::nullopt;
        return TrashFolder{{}, {}, rootPath};
    }
    // mkpath also succeeds when the folder already exists.
    if (make && !QDir().mkpath(dataHome))
        return std::nullopt;
    const Descriptor data(::open(dataHome.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!data.isOpen())
        return std::nullopt;
    OwnFolder root = ownFolder(data.get(), "Trash", make);
    if (!root)
        return std::nullopt;
    return TrashFolder{std::move(root.fd), {}, rootPath};
}

std::optional<TrashFolder> topdirTrash(const QString& folderPath, quint64 mount, bool make)
{
    const std::optional<VolumeInfo> volume = Volumes::volumeForPath(folderPath);
    if (!volume)
        return std::nullopt;
    const QString topdir = volume->root.path();
    const Descriptor top(::open(topdir.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The volume root has to sit on the same mount as the item; otherwise no trash is taken from
    // it.
    if (!top.isOpen() || mountOf(top.get(), "", AT_EMPTY_PATH) != mount)
        return std::nullopt;
    const std::string uid = std::to_string(::getuid());
    // Keeps a root of "/" from giving paths that start with "//".
    const QString topPrefix = topdir == u"/" ? QString() : topdir;
    // An administrator's $topdir/.Trash: a real folder with the sticky bit, holding one folder per user.
    struct stat shared {};
    // AT_SYMLINK_NOFOLLOW and the type and sticky-bit checks refuse a link or an ordinary folder
    // named .Trash. When the user's folder cannot be had inside it, the code falls through to the
    // user's own folder.
    if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode)
        && (shared.st_mode & S_ISVTX)) {
        const Descriptor sharedFolder(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFolder.isOpen()) {
            if (OwnFolder root = ownFolder(sharedFolder.get(), uid.c_str(), make))
                return TrashFolder{std::move(root.fd), topdir,
                                   topPrefix + QStringLiteral("/.Trash/") + QString::fromStdString(uid)};
        }
    }
    // Used when the shared folder is absent or unsuitable, or yields no folder belonging to the
    // user.
    const std::string own = ".Trash-" + uid;
    OwnFolder root = ownFolder(top.get(), own.c_str(), make);
    if (!root)
        return std::nullopt;
    return TrashFolder{std::move(root.fd), topdir, topPrefix + u'/' + QString::fromStdString(own)};
}

std::optional<TrashFolder> trashFor(const QString& folderPath, quint64 mount, bool make)
{
    // The home trash comes first. The volume's trash is tried only when the home trash is on
    // another mount or cannot be made.
    std::optional<TrashFolder> trash = homeTrash(mount, make);
    if (!trash)
        trash = topdirTrash(folderPath, mount, make);
    return trash;
}

std::optional<ItemIdentity> identityOf(int folder)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return std::nullopt;
    // Recorded with the trashed item so that restore() can tell whether the trash folders have
    // been swapped since.
    return ItemIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

// The first `limit` bytes of the UTF-8 text at most, never ending inside a letter.
std::string cutBetweenLetters(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // A byte of the form 10xxxxxx continues a letter, so the cut moves back to the letter's first
    // byte. With a limit of 3, "abé" (é as two bytes) is cut to "ab".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The path as the info file spells it: bytes outside the unreserved characters of URLs escaped.
QByteArray escaped(const QString& path)
{
    // Slashes are kept as they are; every other byte of the UTF-8 form outside the unreserved set
    // is percent-encoded.
    return QUrl::toPercentEncoding(path, "/");
}

// "name", then "name.2", "name.3" and so on before the extension, within the file-name limit with room
// for the info file's ".trashinfo".
std::string candidateName(const std::string& name, int n)
{
    // Where NAME_MAX is 255, this leaves 245 bytes for the name.
    constexpr std::size_t limit = NAME_MAX - 10;
    if (n == 1)
        return cutBetweenLetters(name, limit);
    // A dot at the start marks a hidden name, not an extension: ".profile" becomes ".profile.2",
    // while "a.tar.gz" becomes "a.tar.2.gz".
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const std::string suffix = '.' + std::to_string(n) + extension;
    // Only the stem is cut, never the number or the extension, so the suffix survives a long name.
    return cutBetweenLetters(stem, limit > suffix.size() ? limit - suffix.size() : 0) + suffix;
}

// The folder at `path` if it is still the one of `identity`, reached without following a link in its
// own place, and the user's.
Descriptor sameFolder(const QString& path, const ItemIdentity& identity)
{
    // The parent is reached following links; only the final component is opened without following
    // one.
    const Descriptor parent(::open(Path::parent(path).toUtf8().constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen())
        return {};
    Descriptor folder(::openat(parent.get(), Path::lastComponent(path).toUtf8().constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // A folder with another owner, or with another device and inode than recorded, is not the
    // trash folder the item was put in.
    if (!folder.isOpen() || ::fstat(folder.get(), &status) != 0 || status.st_uid != ::getuid()
        || ItemIdentity{quint64(status.st_dev), quint64(status.st_ino)} != identity)
        return {};
    return folder;
}

bool failTrashChanged(Error* error, const TrashedItem& trashed)
{
    if (error)
        *error = Error{
            NSCocoaErrorDomain,
            NSFileReadUnknownError,
            {{NSLocalizedDescriptionKey, QStringLiteral("\u201c%1\u201d was not taken back from the trash")
                                             .arg(Path::lastComponent(trashed.originalPath))},
             {NSLocalizedRecoverySuggestionErrorKey,
              QStringLiteral("The trash folder it was kept in is not the one it was put in: it was moved, replaced "
                             "or made a link since.")},
             {NSFilePathErrorKey, trashed.item}}};
    return false;
}

bool failGone(Error* error, const TrashedItem& trashed)
{
    if (error)
        *error = Error{NSCocoaErrorDomain,
                       NSFileReadNoSuchFileError,
                       {{NSLocalizedDescriptionKey, QStringLiteral("\u201c%1\u201d is no longer in the trash")
                                                        .arg(Path::lastComponent(trashed.originalPath))},
                        {NSLocalizedRecoverySuggestionErrorKey,
                         QStringLiteral("The trash was emptied, or the item was taken out of it, since it was "
                                        "replaced.")},
                        {NSFilePathErrorKey, trashed.item}}};
    return false;
}

}  // namespace

// The moved-from reservation is left with no descriptors and marked filled, so its destructor
// neither removes the info file nor closes anything.
Reservation::Reservation(Reservation&& other) noexcept
    : m_files(std::exchange(other.m_files, -1)),
      m_info(std::exchange(other.m_info, -1)),
      m_name(std::move(other.m_name)),
      m_trashed(std::move(other.m_trashed)),
      m_filled(std::exchange(other.m_filled, true))
{
}

Reservation::~Reservation()
{
    // A reservation that was never filled removes the info file it claimed, which frees the name
    // again.
    if (!m_filled && m_info >= 0)
        ::unlinkat(m_info, (m_name + ".trashinfo").c_str(), 0);
    if (m_files >= 0)
        ::close(m_files);
    if (m_info >= 0)
        ::close(m_info);
}

bool Reservation::moveIn(int folder, const std::string& name, Error* error)
{
    // RENAME_NOREPLACE fails rather than overwrite anything that appeared under the reserved name.
    if (::renameat2(folder, name.c_str(), m_files, m_name.c_str(), RENAME_NOREPLACE) != 0)
        return fail(error, errno, m_trashed.originalPath);
    // Only from here on does the info file stay when the reservation ends.
    m_filled = true;
    return true;
}

std::optional<Reservation> reserve(int folder, const QString& originalPath, Error* error)
{
    // The mount of the item's folder picks the trash. When the mount cannot be read, no trash is
    // used.
    const std::optional<quint64> mount = mountOf(folder, "", AT_EMPTY_PATH);
    const QString folderPath = Path::parent(originalPath);
    std::optional<TrashFolder> trash = mount ? trashFor(folderPath, *mount, true) : std::nullopt;
    if (!trash) {
        failUnkept(error, originalPath);
        return std::nullopt;
    }
    Descriptor files = ownFolder(trash->root.get(), "files").fd;
    Descriptor info = ownFolder(trash->root.get(), "info").fd;
    const std::optional<ItemIdentity> filesFolder = files.isOpen() ? identityOf(files.get()) : std::nullopt;
    const std::optional<ItemIdentity> infoFolder = info.isOpen() ? identityOf(info.get()) : std::nullopt;
    // Both folders must belong to the user and lie on the item's mount, so the later rename into
    // files stays on one file system.
    if (!filesFolder || !infoFolder || mountOf(files.get(), "", AT_EMPTY_PATH) != mount
        || mountOf(info.get(), "", AT_EMPTY_PATH) != mount) {
        failUnkept(error, originalPath);
        return std::nullopt;
    }

    // Paths in a volume's trash are relative to its root. With topdir "/media/disk",
    // "/media/disk/a/b.txt" is written as "a/b.txt"; the home trash writes the absolute path.
    const QString relative = trash->topdir.isEmpty() ? originalPath
                             : trash->topdir == u"/" ? originalPath.mid(1)
                                                     : originalPath.mid(trash->topdir.size() + 1);
    const QByteArray contents
        = "[Trash Info]\nPath=" + escaped(relative) + "\nDeletionDate="
          + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
    const std::string name = Path::lastComponent(originalPath).toStdString();
    // Tries up to 9999 names, skipping any whose item name or info file is already taken.
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = candidateName(name, n);
        struct stat taken {};
        // A name already used in files is skipped even when its info file is gone.
        if (::fstatat(files.get(), candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        const std::string infoName = candidate + ".trashinfo";
        // O_EXCL makes creating the info file the claim on the name, so two reservations racing
        // for one name cannot both get it.
        const Descriptor written(::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!written.isOpen()) {
            if (errno == EEXIST)
                continue;
            fail(error, errno, originalPath);
            return std::nullopt;
        }
        Reservation reservation;
        // From here the reservation owns both folder descriptors and closes them when it ends.
        reservation.m_files = files.release();
        reservation.m_info = info.release();
        reservation.m_name = candidate;
        reservation.m_trashed = TrashedItem{
            trash->rootPath + QStringLiteral("/files/") + QString::fromStdString(candidate),
            trash->rootPath + QStringLiteral("/info/") + QString::fromStdString(infoName), originalPath, *filesFolder,
            *infoFolder};
        if (::write(written.get(), contents.constData(), std::size_t(contents.size())) != contents.size()) {
            fail(error, errno ? errno : EIO, originalPath);
            return std::nullopt;  // the reservation gives its info file back
        }
        return reservation;
    }
    // Every candidate name was taken.
    fail(error, EEXIST, originalPath);
    return std::nullopt;
}

bool canKeepItemsIn(const QString& folderPath)
{
    // The folder must be reachable for writing beneath a grant.
    const OpenedItem folder = GrantResolver::open(folderPath, Need::writing, O_RDONLY | O_DIRECTORY);
    if (!folder)
        return false;
    const std::optional<quint64> mount = mountOf(folder.fd.get(), "", AT_EMPTY_PATH);
    if (!mount)
        return false;
    // Only looks; nothing is made here.
    const std::optional<TrashFolder> trash = trashFor(folderPath, *mount, false);
    if (!trash)
        return false;
    if (!trash->root.isOpen())
        return true;  // made with its files and info folders at the first item
    const auto keeps = [&](const char* name) {
        const OwnFolder kept = ownFolder(trash->root.get(), name, false);
        // Each of files and info must belong to the user and lie on the folder's mount, or be
        // missing from a place where it could be made.
        return kept && (!kept.fd.isOpen() || mountOf(kept.fd.get(), "", AT_EMPTY_PATH) == mount);
    };
    return keeps("files") && keeps("info");
}

bool restore(const TrashedItem& trashed, Error* error)
{
    // The original place must be writable beneath a grant before anything is touched.
    const ResolvedItem place = GrantResolver::item(trashed.originalPath, Need::writing);
    if (!place)
        return fail(error, place.error, trashed.originalPath);
    // Both folders are reopened by path and compared with the identities recorded by reserve().
    const Descriptor files = sameFolder(Path::parent(trashed.item), trashed.filesFolder);
    const Descriptor info = sameFolder(Path::parent(trashed.info), trashed.infoFolder);
    if (!files.isOpen() || !info.isOpen())
        return failTrashChanged(error, trashed);
    const std::string name = Path::lastComponent(trashed.item).toStdString();
    // RENAME_NOREPLACE leaves anything now at the original path alone, and the error then names
    // that path.
    if (::renameat2(files.get(), name.c_str(), place.folder.get(), place.name.c_str(), RENAME_NOREPLACE) != 0) {
        // A missing source means the item has left the trash.
        if (errno == ENOENT)
            return failGone(error, trashed);
        return fail(error, errno, errno == EEXIST ? trashed.originalPath : trashed.item);
    }
    ::unlinkat(info.get(), Path::lastComponent(trashed.info).toStdString().c_str(), 0);
    return true;
}

namespace {

bool isUserId(const QString& text)
{
    // Only a non-empty run of digits counts as a user id.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isInTrashFolder(const QString& path, const QStringList& homeTrashes)
{
    // The home trash matches as itself or as anything below it, under either spelling of its path.
    for (const QString& home : homeTrashes)
        if (!home.isEmpty() && (path == home || path.startsWith(home + u'/')))
            return true;
    // Elsewhere a trash is known by its name: a component ".Trash-<digits>", or ".Trash" followed
    // by a digits component, anywhere in the path. For example, "/mnt/x/.Trash-1000/files/a" is
    // held.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].startsWith(QLatin1String(".Trash-")) && isUserId(parts[i].mid(7)))
            return true;
        if (parts[i] == QLatin1String(".Trash") && i + 1 < parts.size() && isUserId(parts[i + 1]))
            return true;
    }
    return false;
}

}  // namespace

bool holds(const QString& path)
{
    const QString homeTrash = Locations::dataHome() + QStringLiteral("/Trash");
    // Both the path as written and its canonical form are listed, so a data home reached through
    // links still matches.
    const QStringList homeTrashes{homeTrash, QFileInfo(homeTrash).canonicalFilePath()};
    if (isInTrashFolder(path, homeTrashes))
        return true;
    // The folder as the file system reaches it: the item itself may be a link, which is not the trash.
    const QString folder = QFileInfo(Path::parent(path)).canonicalFilePath();
    // An empty canonical parent means the folder could not be resolved, and the item is then not
    // taken as held.
    return !folder.isEmpty() && isInTrashFolder(Path::join(folder, Path::lastComponent(path)), homeTrashes);
}

}  // namespace hb::Trash
