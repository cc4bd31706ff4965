#include "core/sources/HBSourceCheck.h"

#include "core/store/HBURL.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/HeldFolders.h"
#include "platform/files/ResourceValues.h"
#include "platform/files/Trash.h"

namespace {

// The scope of the items being checked, kept open while the next item lies in the same one.
class OpenScope {
public:
    OpenScope() = default;
    OpenScope(const OpenScope&) = delete;
    OpenScope& operator=(const OpenScope&) = delete;
    ~OpenScope() { leave(); }

    // Whether the scope of `scoped` is open.
    bool enter(const hb::URL& scoped)
    {
        if (m_scoped && *m_scoped == scoped)
            return m_entered;
        leave();
        m_scoped = scoped;
        m_entered = hb::startAccessingSecurityScopedResource(scoped);
        return m_entered;
    }

private:
    void leave()
    {
        if (m_scoped)
            hb::stopAccessingSecurityScopedResource(*m_scoped);
        m_scoped.reset();
        m_entered = false;
    }
    std::optional<hb::URL> m_scoped;
    bool m_entered = false;
};

// Both values read and saying yes or no: not a volume, and readable.
bool isAcceptable(const std::optional<QVariantMap>& values)
{
    if (!values)
        return false;
    const QVariant isVolume = values->value(hb::NSURLIsVolumeKey);
    const QVariant isReadable = values->value(hb::NSURLIsReadableKey);
    return isVolume.isValid() && isReadable.isValid() && !isVolume.toBool() && isReadable.toBool();
}

}  // namespace

HBSourceCheck HBSourceCheck::of(const QList<hb::URL>& urls)
{
    HBSourceCheck check;
    // One walk up the folders for the items of each folder, and each folder opened once.
    const QList<std::optional<hb::URL>> scopes = HBURL::shared().bookmarkedURLs(urls);
    const QStringList keys{hb::NSURLIsVolumeKey, hb::NSURLIsReadableKey};
    OpenScope scope;
    hb::HeldFolders folders;
    check.accepted.reserve(urls.size());
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (hb::Trash::holds(urls[i].path()))
            check.trashed << urls[i].lastPathComponent();
        else if (scopes[i] && scope.enter(*scopes[i]) && isAcceptable(hb::resourceValues(urls[i], keys, folders)))
            check.accepted << urls[i];
        else
            check.rejected = true;
    }
    check.accepted.squeeze();
    return check;
}
