#include "core/sources/HBSourceCheck.h"

#include "core/store/HBURL.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/ResourceValues.h"

namespace {

// A resource value of the item that is there and says yes or no; none when it cannot be read.
std::optional<bool> boolValue(const hb::URL& url, const QString& key)
{
    const auto value = hb::resourceValue(url, key);
    if (!value || !value->isValid())
        return std::nullopt;
    return value->toBool();
}

bool isAcceptable(const hb::URL& url, const std::optional<hb::URL>& scoped)
{
    if (!scoped)
        return false;
    const bool entered = hb::startAccessingSecurityScopedResource(*scoped);
    const std::optional<bool> isVolume = entered ? boolValue(url, hb::NSURLIsVolumeKey) : std::nullopt;
    const std::optional<bool> isReadable = entered ? boolValue(url, hb::NSURLIsReadableKey) : std::nullopt;
    hb::stopAccessingSecurityScopedResource(*scoped);
    return isVolume && isReadable && !*isVolume && *isReadable;
}

}  // namespace

HBSourceCheck HBSourceCheck::of(const QList<hb::URL>& urls)
{
    HBSourceCheck check;
    // One walk up the folders for the items of each folder, not one per item.
    const QList<std::optional<hb::URL>> scopes = HBURL::shared().bookmarkedURLs(urls);
    check.accepted.reserve(urls.size());
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (isAcceptable(urls[i], scopes[i]))
            check.accepted << urls[i];
        else
            check.rejected = true;
    }
    check.accepted.squeeze();
    return check;
}
