/*
 * Keeps the ordered list of destination tiles, with a pseudo entry as the first item, and stores
 * it in a shared user-defaults suite. Entries that cannot be read, and tiles whose volume is away,
 * are not shown but kept in m_kept, each tied to the path of the tile before it, so storedList
 * writes them back in place and bringBackReturned reinserts those that return. Additions check
 * write and read access, record whether a bookmark exists and go right after the pseudo entry;
 * updateData checks every tile against its bookmark. Changes pass through setDropLocations, which
 * emits dropLocationsChanged, and most are then written by syncData.
 */
#include "core/store/HBDataManager.h"

#include "core/store/HBConstants.h"
#include "core/store/HBURL.h"
#include "core/ui/HBUIDelegate.h"
#include "platform/base/Bundle.h"
#include "platform/base/Locations.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/UserDefaults.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/ResourceValues.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

#include <algorithm>

using namespace HBLocationEntryKey;

namespace {

// Folder names that get an icon of their own when added straight from the home folder; see
// addLocation.
const QStringList homeFolderIcons = {QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Music"),
                                     QStringLiteral("Pictures"), QStringLiteral("Movies")};

bool bundleHasImage(const QString& name)
{
    if (name.isEmpty())
        return false;
    // True when the bundle holds images/<name>.png or images/<name>.svg.
    return !hb::Bundle::resourcePath(QStringLiteral("images/%1.png").arg(name)).isEmpty()
           || !hb::Bundle::resourcePath(QStringLiteral("images/%1.svg").arg(name)).isEmpty();
}

hb::URL folderURL(const QString& path)
{
    return hb::URL::fileURLWithPath(path, true);
}

// Runs `body` inside the scope of the item's bookmark (its own or an ancestor's), when there is one.
template <typename Body>
auto withBookmarkScope(const hb::URL& url, Body body)
{
    // The bookmark may be the item's own or an ancestor's; body runs whether or not the scope
    // opened, and the scope closes before the result is returned.
    const std::optional<hb::URL> scoped = HBURL::shared().bookmarkedURL(url);
    if (scoped)
        hb::startAccessingSecurityScopedResource(*scoped);
    auto result = body();
    if (scoped)
        hb::stopAccessingSecurityScopedResource(*scoped);
    return result;
}

// The file identity; read inside the item's bookmark scope when the process has no access of its own.
std::optional<QString> fileIdentifier(const hb::URL& url)
{
    auto read = [&]() -> std::optional<QString> {
        const auto value = hb::resourceValue(url, hb::NSURLFileResourceIdentifierKey);
        if (!value || !value->isValid())
            return std::nullopt;
        return value->toString();
    };
    // Tried first without any scope, and only on failure inside the bookmark scope, so a folder
    // the process can already read needs no bookmark lookup.
    if (auto identifier = read())
        return identifier;
    return withBookmarkScope(url, read);
}

std::optional<hb::URL> urlFromUserInfo(const QVariant& value)
{
    if (value.typeId() == qMetaTypeId<hb::URL>())
        return value.value<hb::URL>();
    if (value.typeId() == QMetaType::QUrl) {
        const hb::URL url = hb::URL::fromQUrl(value.toUrl());
        return url.isEmpty() ? std::nullopt : std::optional(url);
    }
    // Only an absolute path is taken; a relative string such as "a/b" yields nothing.
    if (value.typeId() == QMetaType::QString && value.toString().startsWith(u'/'))
        return hb::URL::fileURLWithPath(value.toString());
    return std::nullopt;
}

std::optional<HBLocationList> defaultFolderList()
{
    const QVariant value = hb::Bundle::objectForInfoDictionaryKey(QStringLiteral("DefaultFolderlist"));
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    HBLocationList list;
    for (const QVariant& item : value.toList()) {
        const auto entry = HBLocationEntries::fromVariant(item);
        // One unreadable item throws away the whole default list, not just that item.
        if (!entry)
            return std::nullopt;
        list << *entry;
    }
    return list;
}

}  // namespace

HBDataManager::HBDataManager(QObject* parent) : QObject(parent)
{
    m_defaultData = defaultFolderList();
    m_dropLocations = loadStoredLocations();
    // The lambda captures this, so the destructor must remove this observer.
    hb::NotificationCenter::defaultCenter().addObserver(
        this, permissionGrantedNotification, nullptr,
        [this](const hb::Notification& notification) { permissionChanged(notification); });
}

HBDataManager::~HBDataManager()
{
    hb::NotificationCenter::defaultCenter().removeObserver(this, permissionGrantedNotification);
}

void HBDataManager::setDropLocations(const HBLocationList& locations)
{
    m_dropLocations = locations;
    emit dropLocationsChanged();
}

HBLocationList HBDataManager::loadStoredLocations()
{
    hb::UserDefaults* suite = hb::UserDefaults::suite(locationsSuiteName);
    // Without the suite there is nothing stored and the list starts empty.
    if (!suite)
        return {};
    // A list a newer version wrote under a type this one does not know still gives the entries it can read;
    // the store keeps a copy of it as it was before it is written over.
    const QVariant stored = suite->salvagedObject(sharedDataKey);
    if (!stored.isValid())
        return {};
    if (stored.typeId() != QMetaType::QVariantList) {
        // Kept aside, not overwritten by the next write of the list.
        qCWarning(hbLog) << "the stored destination list is not a list; kept as" << sharedDataKey + ".unreadable";
        suite->setObject(sharedDataKey + QStringLiteral(".unreadable"), stored);
        // Returning empty means the next syncData writes the in-memory list over SharedData, while
        // the copy stays untouched.
        return {};
    }
    // Whatever is readable survives a damaged entry; the pseudo entry is put first. What cannot be read
    // is written back as it was, where it was.
    std::optional<HBLocationEntry> pseudo;
    HBLocationList folders;
    m_kept.clear();
    for (const QVariant& item : stored.toList()) {
        const auto entry = HBLocationEntries::fromVariant(item);
        if (!entry) {
            qCWarning(hbLog) << "a destination entry that cannot be read is kept as it is, not shown:" << item;
            // Anchored to the path of the last readable non-pseudo folder before it, or to an
            // empty path when none came first, so storedList can put it back after that folder.
            m_kept.append({folders.isEmpty() ? QString() : folders.last().value(path), item, false});
        } else if (!HBLocationEntries::isPseudoEntry(*entry)) {
            folders << *entry;
        } else if (!pseudo) {
            // Only the first pseudo entry is kept; later ones are dropped.
            pseudo = entry;
        }
    }
    // A list holding only unreadable items loads as empty, yet those items stay in m_kept and are
    // written back.
    if (folders.isEmpty() && !pseudo)
        return {};
    // Without a stored pseudo entry, a fresh one made with true goes first.
    folders.prepend(pseudo.value_or(HBLocationEntries::pseudoEntry(true)));
    return folders;
}

QVariantList HBDataManager::storedList() const
{
    QVariantList list;
    QSet<QString> tiles;
    for (const HBLocationEntry& tile : m_dropLocations) {
        list << HBLocationEntries::toVariantList({tile}).first();
        tiles << tile.value(path);
        // Each tile is followed by every kept entry anchored to its path, in m_kept order.
        for (const KeptEntry& kept : m_kept) {
            if (kept.after == tile.value(path))
                list << kept.stored;
        }
    }
    // Those whose tile went by another way than this store's own revalidation.
    for (const KeptEntry& kept : m_kept) {
        // A kept entry whose anchor is no longer shown goes at the end, so no kept entry is lost
        // on a write.
        if (!tiles.contains(kept.after))
            list << kept.stored;
    }
    return list;
}

qsizetype HBDataManager::endOfFollowers(const QString& tile) const
{
    // The index just past the last follower of tile, so new followers go after the existing ones;
    // with none, the end of m_kept.
    for (qsizetype at = m_kept.size() - 1; at >= 0; --at) {
        if (m_kept[at].after == tile)
            return at + 1;
    }
    return m_kept.size();
}

QList<HBDataManager::KeptEntry> HBDataManager::takeFollowers(const QString& tile)
{
    QList<KeptEntry> followers;
    // Walks backwards so takeAt does not shift indices still to be visited; prepending restores
    // the original order.
    for (qsizetype at = m_kept.size() - 1; at >= 0; --at) {
        if (m_kept[at].after == tile)
            followers.prepend(m_kept.takeAt(at));
    }
    return followers;
}

void HBDataManager::dropTile(HBLocationList& list, qsizetype index, bool keepIt)
{
    const QString before = index > 0 ? list[index - 1].value(path) : QString();
    // Followers are taken out before the insertion point is found, because taking them shifts the
    // indices of m_kept. Example: tiles P,A,B with kept x after B; dropping B with keepIt gives
    // A's followers, then B, then x, all anchored to A.
    QList<KeptEntry> entries = takeFollowers(list[index].value(path));
    if (keepIt)
        entries.prepend({before, HBLocationEntries::toVariantList({list[index]}).first(), true});
    qsizetype position = endOfFollowers(before);
    for (KeptEntry& kept : entries) {
        kept.after = before;
        m_kept.insert(position++, kept);
    }
    list.removeAt(index);
}

void HBDataManager::bringBackReturned(HBLocationList& list)
{
    for (qsizetype at = 0; at < m_kept.size();) {
        const KeptEntry kept = m_kept[at];
        // Only tiles dropped for an absent volume can return; unreadable entries give no entry and
        // therefore no bookmark, so they are always kept.
        const std::optional<HBLocationEntry> entry = kept.onAbsentVolume ? HBLocationEntries::fromVariant(kept.stored)
                                                                         : std::nullopt;
        const hb::URL url = entry ? folderURL(entry->value(path)) : hb::URL();
        const std::optional<QByteArray> data = entry ? HBURL::shared().bookmark(url, false) : std::nullopt;
        // A volume that is there but cannot be told from another may well be its own: it is shown again.
        const bool back = data
                          && (HBURL::shared().resolveStoredBookmark(*data, url)
                              || HBURL::shared().isOnUnconfirmedVolume(*data));
        if (!back) {
            // Its volume is back and it is not on it: gone while the volume was away.
            if (data && !HBURL::shared().isOnAbsentVolume(*data))
                m_kept.removeAt(at);
            else
                ++at;
            continue;
        }
        m_kept.removeAt(at);
        // Right behind the tile it followed; those kept after it follow it again.
        qsizetype tile = list.size();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].value(path) == kept.after) {
                tile = i + 1;
                break;
            }
        }
        list.insert(tile, *entry);
        QList<KeptEntry> following;
        // The entries that shared its anchor and stood after it now follow the returned tile, and
        // keep their place in m_kept.
        for (qsizetype later = m_kept.size() - 1; later >= at; --later) {
            if (m_kept[later].after == kept.after) {
                following.prepend(m_kept.takeAt(later));
            }
        }
        for (KeptEntry& next : following) {
            next.after = entry->value(path);
            m_kept.insert(at++, next);
        }
        at = 0;  // what follows it may have come back with it
    }
}

void HBDataManager::fillDefaultData()
{
    // Runs only on an empty list, where it adds just the pseudo entry.
    if (m_dropLocations.isEmpty())
        addLocations({HBLocationEntries::pseudoEntry(true)});
}

std::optional<QString> HBDataManager::syncData()
{
    hb::UserDefaults* suite = hb::UserDefaults::suite(locationsSuiteName);
    if (!suite)
        return std::nullopt;
    // storedList includes the kept entries, so each save writes them back along with the tiles.
    suite->setObject(sharedDataKey, storedList());
    const std::optional<QString> problem = suite->synchronizeWithReason();
    if (!problem)
        return std::nullopt;
    // No suite counts as success; a failure comes back as "file path: reason".
    return QStringLiteral("%1: %2").arg(suite->filePath(), *problem);
}

HBDataManager::AddOutcome HBDataManager::addLocation(const std::optional<hb::URL>& url,
                                                     const std::optional<QString>& imageName)
{
    if (!url || url->isEmpty())
        return AddOutcome::none;
    // Write access is checked before read access, so a folder with neither gets only the write
    // alert. Each alert goes to the main queue, and a manager destroyed in the meantime shows
    // none.
    if (!HBURL::shared().isWritable(*url)) {
        hb::MainQueue::async([store = QPointer(this), url = *url] {
            if (store)
                store->showNoWriteAccessAlert(url);
        });
        return AddOutcome::notWritable;
    }
    if (!HBURL::shared().isReadable(*url)) {
        hb::MainQueue::async([store = QPointer(this), url = *url] {
            if (store)
                store->showNoReadAccessAlert(url);
        });
        return AddOutcome::notReadable;
    }
    HBLocationEntry entry = HBLocationEntries::folderEntry(url->path());
    if (imageName) {
        entry[icon] = *imageName;
    } else if (HBURL::shared().isVolume(*url)) {
        entry[icon] = QStringLiteral("drive");
    } else {
        const QString home = hb::Locations::userDatabaseHome();
        const QString name = url->lastPathComponent();
        // Example: with home /home/u, the folder /home/u/Music gets the icon "Music", while
        // /data/Music gets none of its own.
        if (!home.isEmpty() && homeFolderIcons.contains(name)
            && url->path() == hb::URL::normalisedPath(home) + u'/' + name)
            entry[icon] = name;
    }
    addLocations({entry});
    // The newest entry stands right after the pseudo entry.
    return m_dropLocations.value(1).value(permissionStatus) == QLatin1String("true") ? AddOutcome::added
                                                                                     : AddOutcome::addedWithoutAccess;
}

void HBDataManager::addLocations(const HBLocationList& entries)
{
    HBLocationList list = m_dropLocations;
    for (HBLocationEntry entry : entries) {
        if (HBLocationEntries::isPseudoEntry(entry)) {
            if (!list.isEmpty() && HBLocationEntries::isPseudoEntry(list.first()))
                list.first() = entry;
            else
                list.prepend(entry);
            continue;
        }
        const hb::URL url = folderURL(entry.value(path));
        // Stored as the strings "true" and "false", which addLocation and storedList carry as they
        // are.
        const bool stored = withBookmarkScope(url, [&] { return HBURL::shared().bookmark(url, false).has_value(); });
        entry[permissionStatus] = stored ? QStringLiteral("true") : QStringLiteral("false");
        if (!stored)
            markEntryNeedsPermission(entry);
        if (list.isEmpty() || !HBLocationEntries::isPseudoEntry(list.first()))
            list.prepend(HBLocationEntries::pseudoEntry(true));
        // Each new entry goes in at index 1, so adding A and then B gives pseudo, B, A.
        list.insert(1, entry);
    }
    setDropLocations(list);
    // The outcome of syncData is not passed on.
    syncData();
}

void HBDataManager::addToLocationWithURLAndImage(const hb::URL& url, const std::optional<QString>& imageName,
                                                 bool suppressMessage)
{
    // The duplicate test compares file identities, not paths.
    if (!doesLocationExist(url))
        addLocation(url, imageName);
    else if (!suppressMessage)
        hb::MainQueue::async([store = QPointer(this), url] {
            if (store)
                store->showAlreadyPresentAlert(url);
        });
    // Saved even when nothing was added.
    syncData();
}

bool HBDataManager::doesLocationExist(const hb::URL& url)
{
    if (m_dropLocations.isEmpty())
        return false;
    // If the new folder's identity cannot be read, it counts as not present; each tile's identity
    // is read again on every call.
    const std::optional<QString> identifier = fileIdentifier(url);
    if (!identifier)
        return false;
    for (const HBLocationEntry& entry : m_dropLocations) {
        if (HBLocationEntries::isPseudoEntry(entry))
            continue;
        if (fileIdentifier(folderURL(entry.value(path))) == identifier)
            return true;
    }
    return false;
}

std::optional<hb::URL> HBDataManager::followLocation(const hb::URL& url)
{
    const auto entry = std::find_if(m_dropLocations.cbegin(), m_dropLocations.cend(), [&](const HBLocationEntry& e) {
        return !HBLocationEntries::isPseudoEntry(e) && e.value(path) == url.path();
    });
    if (entry == m_dropLocations.cend())
        return std::nullopt;
    // No bookmark, or one that does not resolve, gives nothing and leaves the entry as it is.
    const std::optional<QByteArray> data = HBURL::shared().bookmark(url, false);
    const std::optional<hb::URL> resolved = data ? HBURL::shared().resolveStoredBookmark(*data, url) : std::nullopt;
    if (!resolved)
        return std::nullopt;
    const hb::URL folder = folderURL(resolved->path());
    // A folder that moved gets its new path and name stored, and the resolved folder is returned
    // either way.
    if (folder.path() != url.path()) {
        HBLocationList list = m_dropLocations;
        // The index found in m_dropLocations is also valid in the copy, which has the same order.
        HBLocationEntry& moved = list[entry - m_dropLocations.cbegin()];
        moved[path] = folder.path();
        moved[name] = folder.lastPathComponent();
        setDropLocations(list);
        syncData();
    }
    return folder;
}

void HBDataManager::updateData()
{
    HBLocationList list = m_dropLocations;
    const qsizetype keptBefore = m_kept.size();
    bringBackReturned(list);
    // bringBackReturned alone changes the list when it restores or discards kept entries.
    bool changed = m_kept.size() != keptBefore;
    // Walks backwards so dropTile's removal does not shift tiles still to be visited.
    for (qsizetype index = list.size() - 1; index >= 0; --index) {
        HBLocationEntry& entry = list[index];
        if (HBLocationEntries::isPseudoEntry(entry))
            continue;
        const hb::URL url = folderURL(entry.value(path));
        const std::optional<QByteArray> data = HBURL::shared().bookmark(url, false);
        const std::optional<hb::URL> resolved = data ? HBURL::shared().resolveStoredBookmark(*data, url) : std::nullopt;
        // A tile whose volume is away is kept for its return; one that may be on an unconfirmed
        // volume stays shown; any other tile that does not resolve is dropped for good; one that
        // moved takes its new path.
        if (!resolved && data && HBURL::shared().isOnAbsentVolume(*data)) {
            dropTile(list, index, true);
            changed = true;
        } else if (!resolved && data && HBURL::shared().isOnUnconfirmedVolume(*data)) {
            continue;  // may well be there: kept as it is
        } else if (!resolved) {
            dropTile(list, index, false);
            changed = true;
        } else if (resolved->path() != entry.value(path)) {
            entry[path] = resolved->path();
            entry[name] = resolved->lastPathComponent();
            changed = true;
        }
    }
    if (changed)
        setDropLocations(list);
    // Saved even when nothing changed.
    syncData();
}

void HBDataManager::moveItem(qsizetype fromIndex, qsizetype toIndex)
{
    const qsizetype count = m_dropLocations.size();
    // Index 0, the pseudo entry, can neither move nor be displaced; this method emits the change
    // but does not call syncData.
    if (fromIndex < 1 || fromIndex >= count || toIndex < 1 || toIndex >= count || fromIndex == toIndex)
        return;
    HBLocationList list = m_dropLocations;
    list.move(fromIndex, toIndex);
    setDropLocations(list);
}

void HBDataManager::removeFromLocation(qsizetype index)
{
    // Removed without going through m_kept, so entries anchored to it stay there and storedList
    // writes them at the end.
    if (index < 1 || index >= m_dropLocations.size())
        return;
    HBLocationList list = m_dropLocations;
    list.removeAt(index);
    setDropLocations(list);
    syncData();
}

void HBDataManager::permissionChanged(const hb::Notification& notification)
{
    const std::optional<hb::URL> url = urlFromUserInfo(notification.userInfo.value(urlUserInfoKey));
    if (!url)
        return;
    // Only the first tile with that exact path is refreshed, and the list is replaced only if the
    // refresh changed it.
    for (qsizetype index = 0; index < m_dropLocations.size(); ++index) {
        if (HBLocationEntries::isPseudoEntry(m_dropLocations[index])
            || m_dropLocations[index].value(path) != url->path())
            continue;
        HBLocationList list = m_dropLocations;
        refreshLocation(list[index]);
        if (list[index] != m_dropLocations[index])
            setDropLocations(list);
        return;
    }
}

void HBDataManager::refreshLocation(HBLocationEntry& entry)
{
    const hb::URL url = folderURL(entry.value(path));
    const bool stored = withBookmarkScope(url, [&] { return HBURL::shared().bookmark(url, false).has_value(); });
    // Without a bookmark the entry stays as it was, still marked "false".
    if (!stored)
        return;
    const QString folderName = url.lastPathComponent();
    entry[permissionStatus] = QStringLiteral("true");
    entry[name] = folderName;
    // Its own bundled image if there is one, otherwise "folder".
    entry[icon] = bundleHasImage(folderName) ? folderName : QStringLiteral("folder");
}

void HBDataManager::markEntryNeedsPermission(HBLocationEntry& entry)
{
    const QString oldName = entry.value(name);
    // Example: "Music" becomes "Add Music" with icon "AltMusic" if the bundle has it, otherwise
    // "AltGenericIcon".
    entry[name] = QStringLiteral("Add ") + oldName;
    const QString altIcon = QStringLiteral("Alt") + oldName;
    entry[icon] = bundleHasImage(altIcon) ? altIcon : QStringLiteral("AltGenericIcon");
}

void HBDataManager::setFirstItem(bool addFolder)
{
    if (m_dropLocations.isEmpty())
        return;
    const HBLocationEntry wanted = HBLocationEntries::pseudoEntry(addFolder);
    // Only the name is compared; when it matches, the icon is left alone.
    if (m_dropLocations.first().value(name) == wanted.value(name))
        return;
    HBLocationList list = m_dropLocations;
    list.first()[name] = wanted.value(name);
    list.first()[icon] = wanted.value(icon);
    setDropLocations(list);
}

void HBDataManager::dangerousCleanAll()
{
    hb::UserDefaults* suite = hb::UserDefaults::suite(locationsSuiteName);
    if (!suite)
        return;
    // The in-memory tiles and m_kept stay, so the next syncData writes them back.
    suite->removeObject(sharedDataKey);
    suite->synchronize();
}

void HBDataManager::showAlert(const QString& messageText, const QString& informativeText) const
{
    // Without a UI delegate no alert is shown.
    if (m_uiDelegate)
        m_uiDelegate->runAlert({messageText, informativeText, {}});
}

void HBDataManager::showNoWriteAccessAlert(const hb::URL& url) const
{
    showAlert(QStringLiteral("Folder \"%1\" does not have write access").arg(url.lastPathComponent()),
              QStringLiteral(" Folder added has no permission to write. Go to the file manager -> Properties -> "
                             "Permissions and change the permission "));
}

void HBDataManager::showNoReadAccessAlert(const hb::URL& url) const
{
    showAlert(QStringLiteral("Folder %1 does not have read access").arg(url.lastPathComponent()),
              QStringLiteral(" Folder added has no permission to read. Go to the file manager -> Properties -> "
                             "Permissions and change the permission "));
}

void HBDataManager::showAlreadyPresentAlert(const hb::URL& url) const
{
    // Shown by addToLocationWithURLAndImage when doesLocationExist finds the folder, unless the
    // message is suppressed.
    showAlert(QStringLiteral("\"%1 \" already present in Harbrill").arg(url.lastPathComponent()),
              QStringLiteral("The folder you have selected to add is already present in Harbrill"));
}
