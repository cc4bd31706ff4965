/*
 * Implements the copy-test fixtures: granted source and destination folders, a sparse file that is
 * slow to copy, a small tmpfs, a thread-local drop of the capabilities that override file
 * permissions, and a fanotify hold on every opening of a file. SmallVolume,
 * WithoutFilePermissionOverride and HeldFile each undo their effect in their destructors. HeldFile
 * collects the descriptors of held openings in waitUntilReached and answers each with FAN_ALLOW in
 * release.
 */
#include "CopyFixtures.h"

#include <QFile>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void SourceAndDestinationTest::SetUp()
{
    source = env.makeFolder("source");
    destination = env.makeFolder("destination");
    env.grant(source);
    env.grant(destination);
}

bool writeSlowToCopy(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // 256 blocks of 1 MiB write 256 MiB of real data; resize then sets the length to `size`,
    // leaving anything past the data as a hole.
    const QByteArray block(1 << 20, 'h');
    for (int i = 0; i < 256; ++i) {
        if (file.write(block) != block.size())
            return false;
    }
    return file.resize(size);
}

SmallVolume::SmallVolume(const QString& mountPoint, const QString& size) : m_mountPoint(mountPoint)
{
    // Without root the volume stays unmounted and `reason` says why.
    if (::geteuid() != 0) {
        m_reason = "mounting a small tmpfs needs root";
        return;
    }
    const QByteArray options = "size=" + size.toUtf8();
    if (::mount("tmpfs", mountPoint.toUtf8().constData(), "tmpfs", 0, options.constData()) != 0) {
        m_reason = QStringLiteral("could not mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallVolume::~SmallVolume()
{
    // MNT_DETACH unmounts lazily, so a file still open on the volume does not make teardown fail.
    if (m_mounted)
        ::umount2(m_mountPoint.toUtf8().constData(), MNT_DETACH);
}

WithoutFilePermissionOverride::WithoutFilePermissionOverride()
{
    ::syscall(SYS_capget, &m_header, m_saved);
    // Only the effective set loses the two capabilities; the permitted set is kept, which lets the
    // destructor restore the saved sets.
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &m_header, reduced);
}

WithoutFilePermissionOverride::~WithoutFilePermissionOverride()
{
    ::syscall(SYS_capset, &m_header, m_saved);
}

HeldFile::HeldFile(const QString& path)
{
    // FAN_CLASS_CONTENT allows permission events; FAN_NONBLOCK lets each poll's read return at
    // once when nothing waits.
    m_group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC);
    if (m_group >= 0
        && ::fanotify_mark(m_group, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, QFile::encodeName(path).constData()) != 0) {
        ::close(m_group);
        m_group = -1;
    }
}

HeldFile::~HeldFile()
{
    release();
}

bool HeldFile::waitUntilReached(int timeoutMs)
{
    return m_group >= 0
           && waitUntil(
               [this] {
                   alignas(fanotify_event_metadata) char buffer[4096];
                   // When nothing waits, read returns -1, and FAN_EVENT_OK rejects that length, so
                   // no events are taken.
                   const ssize_t length = ::read(m_group, buffer, sizeof buffer);
                   auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
                   for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left))
                       m_waiting.push_back(event->fd);
                   return !m_waiting.empty();
               },
               timeoutMs);
}

void HeldFile::release()
{
    if (m_group < 0)
        return;
    for (const int opening : m_waiting) {
        // Answering FAN_ALLOW lets that opener go on; its descriptor is then closed.
        const fanotify_response allow{opening, FAN_ALLOW};
        [[maybe_unused]] const ssize_t written = ::write(m_group, &allow, sizeof allow);
        ::close(opening);
    }
    m_waiting.clear();
    // Closing the group allows whatever it still holds.
    ::close(m_group);
    m_group = -1;
}
