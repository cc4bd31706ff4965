/*
 * Holds the file list of one source and what to tell the user about it. Every way in runs the URLs
 * through HBSourceCheck, and accept() stores the accepted ones, turns trashed names into a remark
 * and schedules the permission warning. The creators and finderURLs go through acceptChecked,
 * which also sets sourceAvailable when URLs remain; filterReadableURLs only replaces the list. A
 * file-manager source gets its URLs later: requestFinderSelection makes the helper, and its answer
 * returns through finderURLs unless emptySource ran first.
 */
#include "core/sources/HBSourceManager.h"

#include "core/engine/HBDelayOnMain.h"
#include "core/sources/HBFinderData.h"
#include "core/store/HBConstants.h"
#include "core/ui/HBUIDelegate.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"

#include <QPointer>

std::shared_ptr<HBSourceManager> HBSourceManager::create(DataSource dataSource, const QList<hb::URL>& urls,
                                                         HBUIDelegate* uiDelegate)
{
    // The constructor is private, so make_shared cannot reach it; owning the object through a
    // shared_ptr from the start is what lets requestFinderSelection call shared_from_this.
    std::shared_ptr<HBSourceManager> manager(new HBSourceManager(dataSource, uiDelegate));
    manager->acceptURLs(urls);
    return manager;
}

std::shared_ptr<HBSourceManager> HBSourceManager::createChecked(DataSource dataSource, const HBSourceCheck& checked,
                                                                HBUIDelegate* uiDelegate)
{
    std::shared_ptr<HBSourceManager> manager(new HBSourceManager(dataSource, uiDelegate));
    manager->acceptChecked(checked);
    return manager;
}

void HBSourceManager::acceptURLs(const QList<hb::URL>& urls)
{
    acceptChecked(HBSourceCheck::of(urls));
}

void HBSourceManager::acceptChecked(const HBSourceCheck& checked)
{
    accept(checked);
    // Only a nonempty result sets the flag, so acceptChecked never clears it; only emptySource
    // writes false.
    if (!m_sourceURLs.isEmpty())
        hb::UserDefaults::standard().setBool(sourceAvailableDefaultsKey, true);
}

void HBSourceManager::requestFinderSelection()
{
    // A helper already set means the request was made, so repeated calls send nothing.
    if (m_dataSource != DataSource::finder || m_finderDataManager)
        return;
    m_finderDataManager = std::make_shared<HBFinderData>();
    m_finderDataManager->getSelectedFinderURLsWithDelegate(shared_from_this());
}

QString HBSourceManager::remark() const
{
    QStringList said{m_answerRemark, m_filterRemark};
    // Drops whichever remark is empty, so one remark alone comes out without a stray newline.
    said.removeAll(QString());
    return said.join(u'\n');
}

void HBSourceManager::finderURLs(const std::optional<QList<hb::URL>>& urls, const QString& remark)
{
    if (!m_finderDataManager || m_sourceDead)
        return;
    m_answerRemark = remark;
    // An absent or empty answer keeps the previous URLs and filter remark; only the answer remark
    // changes.
    if (urls && !urls->isEmpty())
        acceptURLs(*urls);
    // Also a failed or empty answer is news: the window says why, instead of what it showed before.
    hb::NotificationCenter::defaultCenter().post(selectionAnsweredNotification, this);
}

void HBSourceManager::emptySource()
{
    m_sourceURLs.clear();
    m_finderDataManager.reset();
    m_sourceDead = true;
    hb::UserDefaults::standard().setBool(sourceAvailableDefaultsKey, false);
}

void HBSourceManager::filterReadableURLs(const QList<hb::URL>& urls)
{
    // Unlike acceptChecked, this leaves sourceAvailable as it is.
    accept(HBSourceCheck::of(urls));
}

void HBSourceManager::accept(const HBSourceCheck& checked)
{
    m_sourceURLs = checked.accepted;
    m_filterRemark.clear();
    // Example: one trashed item named a.txt gives "a.txt is in the trash…"; three give "3 items
    // are in the trash…".
    if (!checked.trashed.isEmpty())
        m_filterRemark = checked.trashed.size() == 1
                             ? QStringLiteral("%1 is in the trash, so it was left there: restore it first")
                                   .arg(checked.trashed.first())
                             : QStringLiteral("%1 items are in the trash, so they were left there: restore them first")
                                   .arg(checked.trashed.size());
    // Later, so the caller's own work (publishing "sourceAvailable") is done first.
    // It is shown even when this source has been replaced meanwhile.
    if (checked.rejected && m_uiDelegate)
        delayOnMain(0.4, [ui = QPointer(m_uiDelegate)] {
            // The QPointer turns null if the delegate object is destroyed during the 0.4-second
            // wait, and the alert is then skipped.
            if (ui)
                showNoReadPermissionAlert(*ui);
        });
}

void HBSourceManager::showNoReadPermissionAlert(HBUIDelegate& uiDelegate)
{
    uiDelegate.runAlert(
        {QStringLiteral(" No read permission to some selected items "),
         QStringLiteral("The items for which read permission are not granted will not be selected to Move or Copy"),
         {}});
}
