/*
 * Turns the service pasteboard into notifications on the default centre: folders for addToLocation
 * go out as locationAddedNotification, files for moveHarbrill as receivedDataNotification, each as
 * a list of hb::URL values beside a shared HBServiceReply. performService reads and posts at once.
 * Alternatively, prepareService reads the files, checks them with HBSourceCheck and notes each
 * item's outcome ahead of time, and performPreparedService later only posts that prepared
 * hand-over. On both paths the answer is taken from the reply once the post returns, so it carries
 * what receivers noted while handling the notification. Pasteboard items the read dropped are
 * noted by noteLeftOut.
 */
#include "core/sources/HBExternalServices.h"

#include "core/sources/HBSourceCheck.h"
#include "core/store/HBConstants.h"
#include "platform/base/NotificationCenter.h"

#include <QFileInfo>
#include <QSet>

namespace {
QVariantList urlValues(const QList<QUrl>& urls)
{
    QVariantList values;
    for (const QUrl& url : urls)
        values.append(QVariant::fromValue(hb::URL::fromQUrl(url)));
    return values;
}

// The reply goes in only when there is one; addToLocation and moveHarbrill default it to null, and
// then the map holds only the URL list.
QVariantMap userInfo(const QString& key, const QList<QUrl>& urls, const HBServiceReplyRef& reply)
{
    QVariantMap info{{key, urlValues(urls)}};
    if (reply)
        info.insert(serviceReplyUserInfoKey, QVariant::fromValue(reply));
    return info;
}

// Notes the pasteboard's items that the read left out, and why.
void noteLeftOut(const hb::Pasteboard& pasteboard, const QList<QUrl>& read, HBServiceReply& reply)
{
    // A set of what the read kept, so each pasteboard item is looked up once.
    const QSet<QUrl> kept(read.cbegin(), read.cend());
    for (const QUrl& item : pasteboard.items()) {
        const std::optional<QUrl> local = hb::Pasteboard::localFileURL(item);
        // Items that map to no local file URL are noted by their display string, since they have
        // no path here.
        if (!local) {
            reply.note(item.toDisplayString(), HBServiceReply::Outcome::notAFileOnThisComputer);
            continue;
        }
        if (kept.contains(*local))
            continue;
        const QString path = local->path();
        const QFileInfo info(path);
        // An item the read dropped that exists on disk, or is a symlink even if dangling, was
        // dropped for its type and counts as notAFolder; otherwise it is missing.
        reply.note(path, info.exists() || info.isSymLink() ? HBServiceReply::Outcome::notAFolder
                                                           : HBServiceReply::Outcome::missing);
    }
}

// A hand-over of files read and checked off the GUI thread, ready to post.
struct PreparedHandOver {
    QVariantMap userInfo;
    HBServiceReplyRef reply;
};
}  // namespace

std::any HBExternalServices::prepareService(const QString& messageName, const hb::Pasteboard& pasteboard)
{
    // Only moveHarbrill is prepared; an empty std::any makes performPreparedService fall back to
    // performService.
    if (messageName != QLatin1String("moveHarbrill"))
        return {};
    const std::optional<QList<QUrl>> files = pasteboard.readURLs({.fileURLsOnly = true, .contentsConformToTypes = {}});
    // Nothing readable also falls back, so performService can report the error to the person.
    if (!files)
        return {};
    const auto reply = std::make_shared<HBServiceReply>();
    noteLeftOut(pasteboard, *files, *reply);
    QList<hb::URL> urls;
    urls.reserve(files->size());
    for (const QUrl& file : *files)
        urls << hb::URL::fromQUrl(file);
    // Shared: it rides in the user information for the receiver, while the reply already records
    // its verdicts.
    auto check = std::make_shared<const HBSourceCheck>(HBSourceCheck::of(urls));
    // The receiver takes exactly the accepted files, in order.
    qsizetype next = 0;
    for (const hb::URL& url : std::as_const(urls)) {
        // One cursor walks accepted as an in-order subsequence of urls: with urls a, b, c and
        // accepted a, c, a is taken, b is unusable with the cursor still on c, and c is taken.
        const bool taken = next < check->accepted.size() && check->accepted[next] == url;
        next += taken;
        reply->note(url.path(), taken ? HBServiceReply::Outcome::taken : HBServiceReply::Outcome::unusable);
    }
    QVariantMap info = userInfo(receivedDataUserInfoKey, *files, reply);
    info.insert(sourceCheckUserInfoKey, QVariant::fromValue(HBSourceCheckRef(std::move(check))));
    return PreparedHandOver{std::move(info), reply};
}

bool HBExternalServices::performPreparedService(const QString& messageName, hb::Pasteboard& pasteboard,
                                                const QString& userData, const std::any& prepared,
                                                hb::ServiceAnswer& answer)
{
    // Null when prepareService returned nothing or another type; then the request is read afresh.
    const auto* handOver = std::any_cast<PreparedHandOver>(&prepared);
    if (!handOver)
        return performService(messageName, pasteboard, userData, answer);
    hb::NotificationCenter::defaultCenter().post(receivedDataNotification, nullptr, handOver->userInfo);
    // Read after the post, so it includes what the receiver noted; without setHeard from a
    // receiver the answer says Harbrill is not ready.
    answer = handOver->reply->answer(messageName);
    return true;
}

bool HBExternalServices::performService(const QString& messageName, hb::Pasteboard& pasteboard, const QString& userData,
                                        hb::ServiceAnswer& answer)
{
    const auto reply = std::make_shared<HBServiceReply>();
    QString error;
    if (messageName == QLatin1String("addToLocation"))
        addToLocation(pasteboard, userData, &error, reply);
    else if (messageName == QLatin1String("moveHarbrill"))
        moveHarbrill(pasteboard, userData, &error, reply);
    else
        return false;
    // A read error replaces the reply's answer with a failure carrying that message.
    answer = error.isEmpty() ? reply->answer(messageName) : hb::ServiceAnswer{false, error};
    return true;
}

void HBExternalServices::addToLocation(hb::Pasteboard& pboard, const QString&, QString* error,
                                       const HBServiceReplyRef& reply)
{
    const std::optional<QList<QUrl>> folders = pboard.readURLs(
        {.fileURLsOnly = true, .contentsConformToTypes = {hb::UTTypeFolder, hb::UTTypeDirectory}});
    // The receivers expect a list: with nothing on the pasteboard there is nothing to post.
    if (folders) {
        // The reply may be null when called directly, and then nothing is noted.
        if (reply)
            noteLeftOut(pboard, *folders, *reply);
        hb::NotificationCenter::defaultCenter().post(locationAddedNotification, nullptr,
                                                     userInfo(locationAddedUserInfoKey, *folders, reply));
    } else if (error) {
        *error = QStringLiteral("Name at least one folder for addToLocation.");
    }
    // Cleared whether or not folders were read, unlike moveHarbrill, which leaves the pasteboard
    // as it was.
    pboard.clearContents();
}

void HBExternalServices::moveHarbrill(hb::Pasteboard& pboard, const QString&, QString* error,
                                      const HBServiceReplyRef& reply)
{
    const std::optional<QList<QUrl>> files = pboard.readURLs({.fileURLsOnly = true, .contentsConformToTypes = {}});
    if (!files) {
        if (error)
            *error = QStringLiteral("Name at least one file or folder for moveHarbrill.");
        // Nothing is posted, so no receiver hears of the request.
        return;
    }
    if (reply)
        noteLeftOut(pboard, *files, *reply);
    hb::NotificationCenter::defaultCenter().post(receivedDataNotification, nullptr,
                                                 userInfo(receivedDataUserInfoKey, *files, reply));
}
