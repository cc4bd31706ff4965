/*
 * Runs a metadata query once in the background. startQuery turns the scopes into distinct root
 * folders, picks an order from the sort descriptors, and starts a thread that walks each root with
 * the predicate and merges the sorted results. The finished list reaches the object's own thread
 * through a queued call, which stores it and posts the finish-gathering notification. A shared
 * cancellation flag ties together the thread, the queued call, stopQuery and the destructor, so
 * the results of a stopped or destroyed query are dropped.
 */
#include "platform/desktop/MetadataQuery.h"

#include "platform/base/Locations.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/URL.h"
#include "platform/desktop/MetadataWalk.h"

#include <algorithm>

namespace hb {

MetadataQuery::MetadataQuery(QObject* parent) : QObject(parent) {}

MetadataQuery::~MetadataQuery()
{
    // Set before joining, so a walk that is still running stops early instead of holding up
    // destruction.
    m_cancelled->store(true);
    if (m_gatherer.joinable())
        m_gatherer.join();
}

bool MetadataQuery::startQuery()
{
    // A query starts only once: a second call, or a call made before a predicate is set, does
    // nothing and returns false.
    if (m_started || !m_predicate)
        return false;
    m_started = true;
    m_gathering = true;
    QStringList roots;
    for (const QString& scope : m_scopes) {
        // The home scope stands for the user database home, and every other scope is taken as a
        // folder path; empty results are dropped.
        const QString root = scope == NSMetadataQueryUserHomeScope ? Locations::userDatabaseHome() : scope;
        if (!root.isEmpty())
            roots << URL::normalisedPath(root);
    }
    // Paths are normalised first, so two spellings of one folder are walked only once.
    roots.removeDuplicates();
    // The first descriptor on the date added decides the order: paths break ties, so it is total.
    MetadataWalk::Order order;
    const auto byDate = std::find_if(
        m_sortDescriptors.begin(), m_sortDescriptors.end(),
        [](const SortDescriptor& descriptor) { return descriptor.key == kMDItemDateAdded; });
    if (byDate != m_sortDescriptors.end()) {
        order = [ascending = byDate->ascending](const MetadataItem& a, const MetadataItem& b) {
            if (a.dateAdded() != b.dateAdded())
                return ascending ? a.dateAdded() < b.dateAdded() : b.dateAdded() < a.dateAdded();
            return a.pathView() < b.pathView();  // the same order for items added at the same instant
        };
    }
    m_gatherer = std::thread(
        [this, roots, predicate = *m_predicate, order = std::move(order), cancelled = m_cancelled] {
            std::vector<MetadataItem> items;
            for (const QString& root : roots) {
                std::vector<MetadataItem> found = MetadataWalk::gather(root, predicate, *cancelled, 0, order);
                if (items.empty()) {
                    items = std::move(found);
                    continue;
                }
                // Each root's items arrive already sorted, so merging the new block after the old
                // one keeps the whole list sorted. Without an order the new items are simply
                // appended.
                const auto middle = static_cast<std::ptrdiff_t>(items.size());
                std::move(found.begin(), found.end(), std::back_inserter(items));
                if (order)
                    std::inplace_merge(items.begin(), items.begin() + middle, items.end(), order);
            }
            if (cancelled->load())
                return;
            // Queued to this object: the destructor joins this thread first, so `this` is alive when the call
            // is posted, and a posted call dies with the object.
            QMetaObject::invokeMethod(
                this,
                [this, found = std::make_shared<std::vector<MetadataItem>>(std::move(items)), cancelled] {
                    // Checked again here because stopQuery may run after the call is posted but
                    // before it is delivered.
                    if (!cancelled->load())
                        finishGathering(std::move(*found));
                },
                Qt::QueuedConnection);
        });
    return true;
}

void MetadataQuery::stopQuery()
{
    m_cancelled->store(true);
    m_gathering = false;
    m_stopped = true;
}

void MetadataQuery::finishGathering(std::vector<MetadataItem> results)
{
    m_results = std::move(results);
    m_gathering = false;
    NotificationCenter::defaultCenter().post(NSMetadataQueryDidFinishGatheringNotification, this);
}

}  // namespace hb
