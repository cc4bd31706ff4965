#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// A small exFAT image on a loop device, mounted with the FUSE driver a Debian desktop uses for sticks:
// a file system whose inode numbers are handed out afresh at every mount. Mounts happen in a mount
// namespace of the test process's own (entered once, propagation private), so neither the machine nor
// other tests see them. The namespace is the main thread's: the volume is for tests that read the mount
// table from it first after the volume was made (as ctest runs each test, in a process of its own).
// Needs root; `reason()` says why it could not be made.
class ExfatVolume {
public:
    // How the volume is mounted: from its loop device, as a stick is, or from a node of that device made
    // for the mount and removed after it, which leaves nothing to read the volume's UUID from (as with a
    // device that udev did not name and the user may not read).
    enum class Source { blockDevice, vanishedNode };

    explicit ExfatVolume(const QString& mountPoint, const QString& label = QStringLiteral("HBSTICK"))
        : m_mountPoint(mountPoint)
    {
        if (::geteuid() != 0) {
            m_reason = "needs root to mount a loop device";
            return;
        }
        for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty()) {
                m_reason = QStringLiteral("%1 is missing (exfatprogs, exfat-fuse)").arg(tool);
                return;
            }
        }
        if (!enterOwnMountNamespace()) {
            m_reason = "could not enter a mount namespace of its own: " + m_output;
            return;
        }
        if (!run("truncate", {"-s", "8M", image()}) || !run("mkfs.exfat", {"-L", label, image()})
            || !run("losetup", {"-f", "--show", image()})) {
            m_reason = "could not make the exFAT image: " + m_output;
            return;
        }
        m_loop = m_output;
        if (!mount())
            m_reason = "could not mount the exFAT image: " + m_output;
    }
    ~ExfatVolume()
    {
        unmount();
        if (!m_loop.isEmpty())
            run("losetup", {"-d", m_loop});
    }

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    // Mounts the volume again (the stick plugged in again).
    bool mount(Source source = Source::blockDevice)
    {
        QDir().mkpath(m_mountPoint);
        if (m_mounted)
            return true;
        if (source == Source::blockDevice) {
            m_mounted = run("mount.exfat-fuse", {m_loop, m_mountPoint});
            return m_mounted;
        }
        const QString node = m_images.filePath("stick");
        struct stat device {};
        if (::stat(m_loop.toUtf8().constData(), &device) != 0
            || ::mknod(node.toUtf8().constData(), S_IFBLK | 0600, device.st_rdev) != 0)
            return false;
        m_mounted = run("mount.exfat-fuse", {node, m_mountPoint});
        ::unlink(node.toUtf8().constData());
        return m_mounted;
    }
    void unmount()
    {
        if (m_mounted && !run("umount", {m_mountPoint}))
            run("umount", {"-l", m_mountPoint});
        m_mounted = false;
    }

private:
    bool enterOwnMountNamespace()
    {
        static const bool entered = [this] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                m_output = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            return true;
        }();
        return entered;
    }
    QString image() const { return m_images.filePath("exfat.img"); }
    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                        && process.exitCode() == 0;
        m_output = QString::fromLocal8Bit(process.readAll()).trimmed();
        if (!ok)
            m_output += QLatin1Char(' ') + process.errorString();
        return ok;
    }

    QTemporaryDir m_images;
    QString m_mountPoint;
    QString m_loop;
    QString m_reason;
    QString m_output;
    bool m_mounted = false;
};
