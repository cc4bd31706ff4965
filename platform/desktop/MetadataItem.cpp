/*
 * Answers attribute queries for one metadata result from its stored path, date and shared content
 * type. The three type attributes come back empty when no type was set.
 */
#include "platform/desktop/MetadataItem.h"

namespace hb {

MetadataValue MetadataItem::valueForAttribute(MetadataAttribute attribute) const
{
    switch (attribute) {
    case MetadataAttribute::dateAdded:
        return m_dateAdded;
    case MetadataAttribute::path:
        // An empty path becomes an empty value, which no equality test ever matches.
        return m_path.isEmpty() ? MetadataValue() : MetadataValue(m_path);
    // Hidden items are never gathered.
    case MetadataAttribute::invisible:
        return false;
    case MetadataAttribute::contentTypeTree:
        return m_type ? MetadataValue(m_type->contentTypeTree) : MetadataValue();
    case MetadataAttribute::contentType:
        return m_type ? MetadataValue(m_type->contentType) : MetadataValue();
    case MetadataAttribute::kind:
        return m_type ? MetadataValue(m_type->kind) : MetadataValue();
    case MetadataAttribute::supportFileType:
    case MetadataAttribute::unknown:
        break;
    }
    return {};
}

const QStringList* MetadataItem::lendList(MetadataAttribute attribute) const
{
    // Lends the shared type's tree so predicate evaluation can test membership without copying it
    // for every item; null sends callers to valueForAttribute.
    return attribute == MetadataAttribute::contentTypeTree && m_type ? &m_type->contentTypeTree : nullptr;
}

}  // namespace hb
