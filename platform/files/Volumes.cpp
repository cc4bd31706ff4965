/*
 * Reads the kernel's mount table from /proc/self/mountinfo and turns each visible mount into a
 * VolumeInfo, using the mount line itself, udev's label and UUID links, sysfs traits of the
 * backing disk and, for FAT or exFAT with no udev UUID, the boot sector. MountTable holds the
 * parsed list behind a mutex and parses again only when poll() on its open mountinfo descriptor
 * reports a change. All the Volumes functions except freeSize read through that one shared table;
 * freeSize asks statvfs directly.
 */
#include "platform/files/Volumes.h"

#include "platform/files/AccessRegistry.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <climits>
#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace hb {

namespace {

// `device` is the file system's device number from the major:minor field; the block device behind
// the source, when there is one, is looked up separately and may differ.
struct Mount {
    QString mountPoint;
    QString fsType;
    dev_t device = 0;
    VolumeInfo info;
};

// Mounts of these types are hidden (not browsable) unless mounted at "/"; tmpfs, overlay and
// squashfs count among them.
const QSet<QString>& pseudoTypes()
{
    static const QSet<QString> types = {"proc",      "sysfs",       "cgroup",          "cgroup2",    "devpts",
                                        "devtmpfs",  "mqueue",      "debugfs",         "tracefs",    "securityfs",
                                        "pstore",    "bpf",         "configfs",        "fusectl",    "hugetlbfs",
                                        "autofs",    "binfmt_misc", "efivarfs",        "rpc_pipefs", "nsfs",
                                        "selinuxfs", "tmpfs",       "ramfs",           "overlay",    "squashfs",
                                        "nfsd",      "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs", "swap"};
    return types;
}

bool isNetworkType(const QString& type)
{
    static const QSet<QString> types = {
        "nfs", "nfs4",  "cifs",   "smb3",       "smbfs",       "ncpfs",     "afs",         "ceph",          "glusterfs",
        "9p",  "davfs", "lustre", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.davfs2", "fuse.glusterfs"};
    return types.contains(type);
}

bool underSystemFolder(const QString& path)
{
    static const char* const roots[] = {"/proc", "/sys",     "/dev",      "/run", "/boot",
                                        "/snap", "/var/lib", "/var/snap", "/efi"};
    // Media mounted beneath /run/media/ stays browsable although /run is a system folder.
    if (path.startsWith(QLatin1String("/run/media/")))
        return false;
    for (const char* root : roots) {
        const QLatin1String r(root);
        // Equality is tested first, so at() is reached only for a longer path: "/sys/kernel"
        // matches "/sys", "/sysroot" does not.
        if (path == r || (path.startsWith(r) && path.at(r.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

// mountinfo escapes space, tab, newline and backslash as \ooo.
QString unescapeOctal(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            // Only three octal digits below 256 are decoded: "\040" becomes a space, while "\777"
            // or "\09x" are copied as they stand.
            if (ok && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// udev writes unsafe characters of labels as \xNN.
QString unescapeHex(const QByteArray& name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // "\x2f" becomes '/'; a backslash not followed by two hex digits is kept.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int value = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(name[i]);
    }
    return QString::fromUtf8(out);
}

// The names of udev's links to block devices in `folder` (labels, UUIDs), by device.
QHash<dev_t, QString> readDeviceLinks(const char* folder)
{
    QHash<dev_t, QString> labels;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return labels;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        // Flags 0 make fstatat follow the link to the device node, so the key is the node's
        // st_rdev; when several links lead to one device, the last one read replaces the others.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode))
            labels.insert(st.st_rdev, unescapeHex(QByteArray(entry->d_name)));
    }
    ::closedir(dir);
    return labels;
}

bool hasPersistentIDs(const QString& fsType)
{
    static const QSet<QString> types = {"vfat", "msdos", "exfat", "fuseblk", "fuse"};
    // FAT, exFAT and every FUSE type give no persistent inode numbers.
    return !types.contains(fsType) && !fsType.startsWith(QLatin1String("fuse."));
}

// The serial number of a FAT or exFAT file system, read from its boot sector as udev spells it, where
// udev has not named it (no udev in a container): empty for another file system or an unreadable device.
QString bootSectorSerial(const QString& device)
{
    const int fd = ::open(device.toUtf8().constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    unsigned char sector[512];
    const bool read = ::pread(fd, sector, sizeof sector, 0) == ssize_t(sizeof sector);
    ::close(fd);
    // Bytes 510 and 511 must hold the 0x55 0xAA boot signature, else nothing is read as a serial.
    if (!read || sector[510] != 0x55 || sector[511] != 0xaa)
        return {};
    const auto is = [&](int at, const char* text) { return std::memcmp(sector + at, text, std::strlen(text)) == 0; };
    int at = -1;
    // Each file system is recognised by its type text and then has its volume serial at its own
    // offset: exFAT at 100, FAT32 at 67, FAT12/16 at 39.
    if (is(3, "EXFAT   "))
        at = 100;
    else if (is(82, "FAT32   "))
        at = 67;
    else if (is(54, "FAT1"))
        at = 39;
    if (at < 0)
        return {};
    // The serial is little-endian: bytes B8 F3 DD 7B give 0x7BDDF3B8, printed as "7BDD-F3B8".
    const quint32 serial = quint32(sector[at]) | quint32(sector[at + 1]) << 8 | quint32(sector[at + 2]) << 16
                           | quint32(sector[at + 3]) << 24;
    return QStringLiteral("%1-%2")
        .arg(serial >> 16, 4, 16, QLatin1Char('0'))
        .arg(serial & 0xffff, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 64 bytes, trimmed; empty when the file cannot be opened.
    return file.read(64).trimmed();
}

struct BlockTraits {
    bool removable = false;
    bool diskImage = false;
};

BlockTraits blockTraits(dev_t device)
{
    BlockTraits traits;
    // Major number 0 means no real block device (a virtual file system), so neither trait is set.
    if (major(device) == 0)
        return traits;
    char buffer[PATH_MAX];
    const QByteArray link = QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device)).toUtf8();
    if (!::realpath(link.constData(), buffer))
        return traits;
    QString sysPath = QString::fromUtf8(buffer);
    // A partition's sysfs folder holds a "partition" file; its parent is the whole disk, e.g.
    // .../block/sda/sda1 becomes .../block/sda, whose name and removable flag are used.
    if (QFile::exists(sysPath + "/partition"))
        sysPath = sysPath.left(sysPath.lastIndexOf('/'));
    const QString diskName = sysPath.mid(sysPath.lastIndexOf('/') + 1);
    traits.diskImage = diskName.startsWith(QLatin1String("loop"));
    traits.removable = readSmallFile(sysPath + "/removable") == "1" || sysPath.contains(QLatin1String("/usb"));
    return traits;
}

QList<Mount> parseMountInfo(const QByteArray& text)
{
    const QHash<dev_t, QString> labels = readDeviceLinks("/dev/disk/by-label");
    const QHash<dev_t, QString> uuids = readDeviceLinks("/dev/disk/by-uuid");
    QList<Mount> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        // A mountinfo line is "id parent major:minor root mountpoint options [optional...] - type
        // source superoptions"; the "-" must come at index 6 or later and be followed by type and
        // source. Blank and short lines fail this and are skipped.
        if (fields.size() < 7 || separator < 6 || separator + 2 >= fields.size())
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        if (numbers.size() != 2)
            continue;
        Mount mount;
        mount.device = makedev(numbers[0].toUInt(), numbers[1].toUInt());
        mount.mountPoint = unescapeOctal(fields[4]);
        mount.fsType = QString::fromUtf8(fields[separator + 1]);
        const QString source = unescapeOctal(fields[separator + 2]);
        // A root other than "/" means a bind mount of a subfolder, which is hidden.
        const bool bindOfSubfolder = fields[3] != "/";
        const bool isRoot = mount.mountPoint == QLatin1String("/");

        dev_t block = mount.device;
        struct stat st {};
        const bool fromBlockDevice = source.startsWith(QLatin1String("/dev/"))
                                     && ::stat(source.toUtf8().constData(), &st) == 0 && S_ISBLK(st.st_mode);
        // When the source is a block device node, its device number replaces the mount's for the
        // disk traits, labels and UUID.
        if (fromBlockDevice)
            block = st.st_rdev;
        const BlockTraits traits = blockTraits(block);

        VolumeInfo& info = mount.info;
        info.root = URL::fileURLWithPath(mount.mountPoint, true);
        info.deviceId = mount.device;
        // Field 5 holds the per-mount options, so a read-only bind counts as read-only.
        info.isReadOnly = fields[5].split(',').contains("ro");
        info.isRemovable = traits.removable;
        info.isEjectable = traits.removable || traits.diskImage;
        info.isInternal = !traits.removable && !traits.diskImage && !isNetworkType(mount.fsType);
        info.isBrowsable = isRoot
                           || (!pseudoTypes().contains(mount.fsType) && !underSystemFolder(mount.mountPoint)
                               && !bindOfSubfolder);
        info.supportsPersistentIDs = hasPersistentIDs(mount.fsType);
        info.uuid = uuids.value(block);
        // The boot sector is read only when udev gave no UUID, the source is a block device and
        // the type lacks persistent IDs.
        if (info.uuid.isEmpty() && fromBlockDevice && !info.supportsPersistentIDs)
            info.uuid = bootSectorSerial(source);
        info.localizedName = labels.value(block);
        if (info.localizedName.isEmpty())
            info.localizedName = isRoot ? QStringLiteral("Computer") : info.root.lastPathComponent();
        mounts.append(mount);
    }
    // A later mount on the same folder hides the earlier one.
    QList<Mount> visible;
    // Walking from the last mount backwards keeps only the latest mount on each folder, and
    // prepend keeps the table's order: A then B on /mnt leaves only B.
    for (qsizetype i = mounts.size() - 1; i >= 0; --i) {
        const bool shadowed = std::any_of(visible.begin(), visible.end(),
                                          [&](const Mount& m) { return m.mountPoint == mounts[i].mountPoint; });
        if (!shadowed)
            visible.prepend(mounts[i]);
    }
    return visible;
}

// The mount table, read again only when the kernel reports a change of it.
class MountTable {
public:
    QList<Mount> mounts()
    {
        std::lock_guard lock(m_mutex);
        // The descriptor stays open between calls so that poll() can report changes; while it
        // cannot be opened, each call tries again.
        if (m_fd < 0)
            m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        // The first call always parses; later ones only when poll() with zero timeout reports
        // POLLPRI or POLLERR, which the kernel raises on mountinfo when the mount table changes.
        bool changed = !m_loaded;
        if (m_fd >= 0 && !changed) {
            pollfd p{m_fd, POLLPRI, 0};
            changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
        }
        if (changed) {
            m_mounts = parseMountInfo(readAll());
            m_loaded = true;
        }
        // A copy is returned under the lock, so callers never see the list change beneath them.
        return m_mounts;
    }

private:
    QByteArray readAll()
    {
        QByteArray text;
        // The same descriptor is reused, so each read starts again from offset 0.
        if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) < 0)
            return text;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // A read interrupted by a signal is retried; 0 (end of file) or another error ends the
            // text.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, n);
        }
        return text;
    }

    std::mutex m_mutex;
    int m_fd = -1;
    bool m_loaded = false;
    QList<Mount> m_mounts;
};

MountTable& mountTable()
{
    // One table for the process; its function-local static is created once even under concurrent
    // first calls.
    static MountTable table;
    return table;
}

bool pathInside(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return true;
    // The character after the prefix must be '/' or the end: "/media/ab" is not inside "/media/a".
    return path.startsWith(root) && (path.size() == root.size() || path.at(root.size()) == QLatin1Char('/'));
}

}  // namespace

namespace Volumes {

QList<VolumeInfo> mountedVolumes(bool skipHidden)
{
    QList<VolumeInfo> volumes;
    for (const Mount& mount : mountTable().mounts()) {
        if (skipHidden && !mount.info.isBrowsable)
            continue;
        // "/" is moved to the front; the others keep the table's order.
        if (mount.mountPoint == QLatin1String("/"))
            volumes.prepend(mount.info);
        else
            volumes.append(mount.info);
    }
    return volumes;
}

std::optional<VolumeInfo> volumeForPath(const QString& path)
{
    const QString target = AccessRegistry::canonicalPath(path, false);
    std::optional<VolumeInfo> best;
    qsizetype bestLength = -1;
    for (const Mount& mount : mountTable().mounts()) {
        // The longest mount point containing the path wins: "/home/x" with mounts on "/" and
        // "/home" picks "/home".
        if (mount.mountPoint.size() > bestLength && pathInside(target, mount.mountPoint)) {
            best = mount.info;
            bestLength = mount.mountPoint.size();
        }
    }
    return best;
}

bool isMountRoot(const QString& path)
{
    const QString target = AccessRegistry::canonicalPath(path, true);
    const auto mounts = mountTable().mounts();
    return std::any_of(mounts.begin(), mounts.end(), [&](const Mount& m) { return m.mountPoint == target; });
}

std::optional<quint64> freeSize(const QString& path, Error* error)
{
    struct statvfs st {};
    if (::statvfs(path.toUtf8().constData(), &st) != 0) {
        if (error)
            *error = Error::fromErrno(errno, path, false);
        return std::nullopt;
    }
    // f_bavail counts the blocks free to unprivileged users, so blocks kept back for root are left
    // out.
    return quint64(st.f_bavail) * quint64(st.f_frsize);
}

}  // namespace Volumes

}  // namespace hb
