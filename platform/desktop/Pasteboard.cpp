/*
 * Holds a list of URLs for service requests. On reading, it filters them by whether they are local
 * files and by folder type. It turns them into bytes and back as a count followed by one blob for
 * each encoded URL.
 */
#include "platform/desktop/Pasteboard.h"

#include "platform/desktop/ServicesBytes.h"

#include <QFile>

#include <sys/stat.h>

namespace hb {

namespace {
bool isFolder(const QString& path)
{
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool conforms(const QString& path, const QStringList& types)
{
    // Only the two folder types are recognised, so a type list without either of them matches no
    // item.
    const bool wantsFolder = types.contains(UTTypeFolder) || types.contains(UTTypeDirectory);
    return wantsFolder && isFolder(path);
}
}  // namespace

// Other hosts and relative paths would otherwise be taken for some local path.
std::optional<QUrl> Pasteboard::localFileURL(const QUrl& item)
{
    if (!item.isLocalFile() || !(item.host().isEmpty() || item.host() == QLatin1String("localhost"))
        || !item.path().startsWith(u'/'))
        return std::nullopt;
    return QUrl::fromLocalFile(item.path());
}

Pasteboard Pasteboard::withFileURLs(const QList<URL>& urls)
{
    Pasteboard pasteboard;
    for (const URL& url : urls)
        pasteboard.m_items.append(url.toQUrl());
    return pasteboard;
}

void Pasteboard::writeObjects(const QList<QUrl>& urls)
{
    m_items.append(urls);
}

void Pasteboard::clearContents()
{
    m_items.clear();
}

std::optional<QList<QUrl>> Pasteboard::readURLs(const PasteboardReadingOptions& options) const
{
    // Only an empty pasteboard gives none; filters that reject every item give an empty list.
    if (m_items.isEmpty())
        return std::nullopt;
    QList<QUrl> urls;
    for (const QUrl& item : m_items) {
        const std::optional<QUrl> local = localFileURL(item);
        if (options.fileURLsOnly && !local)
            continue;
        // A type filter needs a local path to check, so items that are not local files never pass
        // it.
        if (!options.contentsConformToTypes.isEmpty()
            && !(local && conforms(local->path(), options.contentsConformToTypes)))
            continue;
        urls.append(local.value_or(item));
    }
    return urls;
}

QByteArray Pasteboard::serialized() const
{
    BytesWriter writer;
    writer.u32(std::uint32_t(m_items.size()));
    for (const QUrl& item : m_items)
        writer.blob(item.toEncoded());
    return writer.bytes();
}

std::optional<Pasteboard> Pasteboard::fromSerialized(const QByteArray& bytes)
{
    BytesReader reader(bytes);
    // The count is checked before any item is read: with 12 bytes left after it, at most 3 items
    // pass, whatever the count claims.
    const std::optional<std::uint32_t> count = reader.u32();
    // Each item takes at least its length field, so a count beyond that is a lie.
    if (!count || *count > std::uint64_t(reader.remaining()) / 4 || *count > kMaximumSerializedItems)
        return std::nullopt;
    Pasteboard pasteboard;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::optional<QByteArray> encoded = reader.blob();
        if (!encoded)
            return std::nullopt;
        const QUrl url = QUrl::fromEncoded(*encoded, QUrl::StrictMode);
        // One malformed item rejects the whole pasteboard.
        if (!url.isValid())
            return std::nullopt;
        pasteboard.m_items.append(url);
    }
    // Trailing bytes after the last item also reject it.
    if (!reader.atEnd())
        return std::nullopt;
    return pasteboard;
}

}  // namespace hb
