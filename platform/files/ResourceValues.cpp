/*
 * Answers URL resource keys for an item. Its path is resolved beneath a grant into an open folder
 * plus a name, its status is read once with statx without following a final link, and
 * StatValues::value answers each key from that status. Most keys come straight from the status,
 * while the lock, access and volume keys make further calls. The two resourceValues forms differ
 * only in how the item is resolved: afresh through GrantResolver, or through a HeldFolders set
 * kept open across a run. resourceValue and checkResourceIsReachable are built on the first form.
 */
#include "platform/files/ResourceValues.h"

#include "platform/files/AccessRegistry.h"
#include "platform/files/GrantResolver.h"
#include "platform/files/HeldFolders.h"
#include "platform/files/StatValues.h"
#include "platform/files/Volumes.h"

#include <QDateTime>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hb {

namespace {

// The Finder lock: statx reports the immutable flag where the file system knows it; otherwise ask
// FS_IOC_GETFLAGS. File systems without the flag (tmpfs) are never locked.
QVariant isImmutable(const StatValues::ItemAt& item, const struct statx& st)
{
    // The mask tells whether this file system reports the flag at all; only then is the attribute
    // bit an answer.
    if (st.stx_attributes_mask & STATX_ATTR_IMMUTABLE)
        return bool(st.stx_attributes & STATX_ATTR_IMMUTABLE);
    // Other item types are answered false without being opened.
    if (!S_ISREG(st.stx_mode) && !S_ISDIR(st.stx_mode))
        return false;
    // O_NOFOLLOW keeps this on the item itself. When it cannot be opened the answer is an invalid
    // value, which leaves the key out of the map.
    const Descriptor fd(::openat(item.folder, item.name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen())
        return {};
    int flags = 0;
    const int result = ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags);
    // errno is kept at once, before any later call can change it.
    const int error = errno;
    if (result == 0)
        return bool(flags & FS_IMMUTABLE_FL);
    // These errors mean the flag does not exist for this file system or item, so it counts as not
    // locked; any other failure gives no answer.
    if (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS)
        return false;
    return {};
}

// Whether the process may read (or write) the item: the file's own permissions, and a grant. A link is
// judged by what it points to, which must itself lie beneath a grant.
bool isAccessible(const StatValues::ItemAt& item, const struct statx& st, bool writing)
{
    const int mode = writing ? W_OK : R_OK;
    const Need need = writing ? Need::writing : Need::reading;
    // A link cannot be checked in place. Its target is opened through the grant resolver, which
    // fails outside the grants, and is then checked on that descriptor with AT_EMPTY_PATH.
    if (S_ISLNK(st.stx_mode)) {
        const OpenedItem target = GrantResolver::open(item.path, need);
        return target && ::faccessat(target.fd.get(), "", mode, AT_EACCESS | AT_EMPTY_PATH) == 0;
    }
    if (::faccessat(item.folder, item.name, mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Read access was checked when the item was reached; write access may be missing (a read-only grant).
    return !writing || AccessRegistry::hasAccess(item.path, false);
}

QVariant volumeValue(const QString& path, const QString& key)
{
    // Answered before the volume lookup, so it is valid even where no volume is found for the
    // path.
    if (key == NSURLIsVolumeKey)
        return Volumes::isMountRoot(path);
    const auto volume = Volumes::volumeForPath(path);
    // Without a volume, every other volume key gives an invalid value and is left out.
    if (!volume)
        return {};
    if (key == NSURLVolumeURLKey)
        return QVariant::fromValue(volume->root);
    if (key == NSURLVolumeIsInternalKey)
        return volume->isInternal;
    if (key == NSURLVolumeIsReadOnlyKey)
        return volume->isReadOnly;
    if (key == NSURLVolumeIsRemovableKey)
        return volume->isRemovable;
    if (key == NSURLVolumeIsEjectableKey)
        return volume->isEjectable;
    if (key == NSURLVolumeIsBrowsableKey)
        return volume->isBrowsable;
    if (key == NSURLVolumeLocalizedNameKey)
        return volume->localizedName;
    if (key == NSURLVolumeUUIDStringKey)
        return volume->uuid;
    if (key == NSURLVolumeSupportsPersistentIDsKey)
        return volume->supportsPersistentIDs;
    return {};
}

}  // namespace

namespace StatValues {

bool read(int dirFd, const char* name, struct statx* st)
{
    // AT_NO_AUTOMOUNT reads a mount point as it stands instead of triggering an automount.
    return ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, st) == 0;
}

quint64 deviceOf(const struct statx& st)
{
    return makedev(st.stx_dev_major, st.stx_dev_minor);
}

bool isVolumeKey(const QString& key)
{
    return key == NSURLIsVolumeKey || key == NSURLVolumeURLKey || key == NSURLVolumeIsInternalKey
           || key == NSURLVolumeIsReadOnlyKey || key == NSURLVolumeIsRemovableKey || key == NSURLVolumeIsEjectableKey
           || key == NSURLVolumeIsBrowsableKey || key == NSURLVolumeLocalizedNameKey || key == NSURLVolumeUUIDStringKey
           || key == NSURLVolumeSupportsPersistentIDsKey;
}

QVariant value(const ItemAt& item, const struct statx& st, const QString& key)
{
    const QString& path = item.path;
    if (key == NSURLIsDirectoryKey)
        return S_ISDIR(st.stx_mode);
    // Folders give an invalid value, so they are left out of the maps and of the byte totals.
    if (key == NSURLTotalFileSizeKey || key == NSURLFileSizeKey)
        return S_ISDIR(st.stx_mode) ? QVariant() : QVariant(quint64(st.stx_size));
    if (key == NSURLIsSymbolicLinkKey)
        return S_ISLNK(st.stx_mode);
    if (key == NSURLIsRegularFileKey)
        return S_ISREG(st.stx_mode);
    // The name and hidden state come from the path text, not from the file system.
    if (key == NSURLNameKey)
        return Path::lastComponent(path);
    if (key == NSURLIsHiddenKey)
        return Path::lastComponent(path).startsWith(QLatin1Char('.'));
    if (key == NSURLVolumeIdentifierKey)
        return deviceOf(st);
    // For example, device 2049 and inode 12 give "2049:12".
    if (key == NSURLFileResourceIdentifierKey)
        return QStringLiteral("%1:%2").arg(deviceOf(st)).arg(quint64(st.stx_ino));
    // Truncated to milliseconds: 10 s and 999999999 ns give 10999 ms, while the nanoseconds key
    // keeps 10999999999.
    if (key == NSURLContentModificationDateKey)
        return QDateTime::fromMSecsSinceEpoch(qint64(st.stx_mtime.tv_sec) * 1000 + st.stx_mtime.tv_nsec / 1000000);
    if (key == HBURLContentModificationNanosecondsKey)
        return qint64(st.stx_mtime.tv_sec) * 1'000'000'000 + st.stx_mtime.tv_nsec;
    if (key == NSURLIsUserImmutableKey)
        return isImmutable(item, st);
    if (key == NSURLIsReadableKey)
        return isAccessible(item, st, false);
    if (key == NSURLIsWritableKey)
        return isAccessible(item, st, true);
    if (isVolumeKey(key))
        return volumeValue(path, key);
    return {};
}

}  // namespace StatValues

namespace {

std::optional<QVariantMap> valuesOf(const HeldItem& item, const QString& path, const QStringList& keys, Error* error)
{
    const auto failWith = [&](int code) {
        if (error)
            *error = Error::fromErrno(code, path, false);
        return std::nullopt;
    };
    // An item that could not be resolved carries its errno, which becomes the error.
    if (!item)
        return failWith(item.error);
    struct statx st {};
    if (!StatValues::read(item.folder, item.name.c_str(), &st))
        return failWith(errno);
    const StatValues::ItemAt at{item.folder, item.name.c_str(), path};
    QVariantMap values;
    // Every key is answered from the one status read. Invalid values are dropped, so the map holds
    // only the keys that apply.
    for (const QString& key : keys) {
        QVariant value = StatValues::value(at, st, key);
        if (value.isValid())
            values.insert(key, std::move(value));
    }
    return values;
}

}  // namespace

std::optional<QVariantMap> resourceValues(const URL& url, const QStringList& keys, Error* error)
{
    const QString& path = url.path();
    // An empty path fails as a missing item without being resolved.
    if (path.isEmpty())
        return valuesOf(HeldItem{-1, {}, ENOENT, {}}, path, keys, error);
    ResolvedItem item = GrantResolver::item(path, Need::reading);
    // The volume keys of a mount root need no access: the volume list shows every mounted volume.
    const bool onlyVolumeKeys = std::all_of(keys.begin(), keys.end(), StatValues::isVolumeKey);
    // With an absolute name statx ignores the folder descriptor. Opening "/" here therefore lets a
    // mount root outside every grant be read, but only for its volume keys.
    if (!item && item.error == EACCES && onlyVolumeKeys && Volumes::isMountRoot(path))
        item = {Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), path.toUtf8().toStdString()};
    return valuesOf(HeldItem::from(std::move(item)), path, keys, error);
}

std::optional<QVariantMap> resourceValues(const URL& url, const QStringList& keys, HeldFolders& folders, Error* error)
{
    const QString& path = url.path();
    if (path.isEmpty())
        return valuesOf(HeldItem{-1, {}, ENOENT, {}}, path, keys, error);
    // Resolved through the held folders, so items in one folder share one resolution of that
    // folder.
    return valuesOf(folders.item(path, Need::reading), path, keys, error);
}

std::optional<QVariant> resourceValue(const URL& url, const QString& key, Error* error)
{
    const auto values = resourceValues(url, {key}, error);
    if (!values)
        return std::nullopt;
    // A key that does not apply is missing from the map, so this gives an invalid QVariant rather
    // than none.
    return values->value(key);
}

bool checkResourceIsReachable(const URL& url, Error* error)
{
    // An empty key list still resolves and reads the item, so only its reachability is tested.
    return resourceValues(url, {}, error).has_value();
}

}  // namespace hb
