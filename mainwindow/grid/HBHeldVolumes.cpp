/*
 * Records the volumes that a set of held items lies on, so that a destination folder can be tested
 * against them. The constructor looks up one item per parent folder, and anyOnAnotherVolumeThan
 * compares a folder's volume with the stored set.
 */
#include "mainwindow/grid/HBHeldVolumes.h"

#include "core/store/HBURL.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/ResourceValues.h"

#include <optional>

HBHeldVolumes::HBHeldVolumes(const QList<hb::URL>& items)
{
    QSet<QString> folders;
    // Items come folder by folder: most are told apart from the one before without a copy or a hash.
    std::optional<QStringView> last;
    for (const hb::URL& item : items) {
        const QString& path = item.path();
        // The folder is the path up to its last slash. A path with no slash gives -1, which is
        // clamped to 0 and so yields an empty folder.
        const QStringView folder = QStringView(path).left(qMax<qsizetype>(0, path.lastIndexOf(u'/')));
        if (last == folder)
            continue;
        last = folder;
        if (folders.contains(folder.toString()))
            continue;
        folders.insert(folder.toString());
        const QVariant volume = volumeOf(item);
        if (volume.isValid())
            m_volumes.insert(volume.toULongLong());
    }
}

bool HBHeldVolumes::anyOnAnotherVolumeThan(const hb::URL& folder) const
{
    if (m_volumes.isEmpty())
        return false;
    const QVariant volume = volumeOf(folder);
    if (!volume.isValid())
        return false;
    // With two or more stored volumes, any single folder volume differs from at least one of them.
    // With exactly one, only a different volume counts. An empty set or an unreadable folder
    // volume answers false.
    return m_volumes.size() > 1 || !m_volumes.contains(volume.toULongLong());
}

QVariant HBHeldVolumes::volumeOf(const hb::URL& item)
{
    const std::optional<hb::URL> scoped = HBURL::shared().bookmarkedURL(item);
    const bool started = scoped && hb::startAccessingSecurityScopedResource(*scoped);
    const QVariant volume = hb::resourceValue(item, hb::NSURLVolumeIdentifierKey).value_or(QVariant());
    if (started)
        hb::stopAccessingSecurityScopedResource(*scoped);
    return volume;
}
