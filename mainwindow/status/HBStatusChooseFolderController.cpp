/*
 * The status pane that is shown while files are held. updateStatus fills it from the source the
 * tab controller hands over: the count or single name, a preview requested from HBFilePreview
 * (which answers later through previewReady), and a pulsing count. updateStatusInitalState puts it
 * back to grey placeholder text. sourceURLS, kept from the last updateStatus, is what the click
 * hint, the source-list popover and the cancel button all go by, so that these act only on the
 * files currently held.
 */
#include "mainwindow/status/HBStatusChooseFolderController.h"

#include "core/store/HBConstants.h"
#include "mainwindow/controls/HBCustomViews.h"
#include "mainwindow/status/HBFilePreview.h"
#include "mainwindow/status/HBSourceViewController.h"
#include "mainwindow/status/HBStatusPaneLayout.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/interface/LayerAnimation.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <limits>

namespace {
// Restored by showClickHint when it is given an empty hint.
const QString chooseFolderText = QStringLiteral("Choose a folder above");
const QString chooseFolderSubText = QStringLiteral("to move/copy selected items");
const QString placeholderStatusText = QStringLiteral("No files selected");
const QString placeholderSubText = QStringLiteral("select files to move or copy them");
}  // namespace

HBStatusChooseFolderController::HBStatusChooseFolderController(QWidget* parent)
    : hb::ViewController(parent), m_preview(new HBFilePreview(this))
{
    // The preview arrives asynchronously; showPreview ignores it if the view was never loaded.
    connect(m_preview, &HBFilePreview::previewReady, this, [this](const QImage& image) { showPreview(image); });
}

void HBStatusChooseFolderController::loadView()
{
    HBStatusPaneLayout layout(this);
    previewImageView = new HBNoDragImageView(this);
    previewImageView->setFixedSize(HBFilePreview::kSide, HBFilePreview::kSide);
    previewImageView->setAccessibleName(QStringLiteral("Preview"));
    layout.addLeading(previewImageView);
    fileCountLabel = new QLabel(this);
    // Named by what it shows ("3 selected"), as the status lines are.
    fileCountLabel->setAccessibleDescription(QStringLiteral("Selected Files"));
    layout.addLeading(fileCountLabel);
    statusLine = layout.addLine(chooseFolderText, QStringLiteral("Status"));
    subText = layout.addSubLine(chooseFolderSubText);
    remarkLine = layout.addNotice();
    remarkLine->setAccessibleDescription(QStringLiteral("Left out"));
    sourceList = layout.addButton(QStringLiteral("Files"), QStringLiteral("Show Selected Files"));
    connect(sourceList, &QPushButton::clicked, this, [this] { showSourceList(); });
    cancelSelectionButton = layout.addButton(QStringLiteral("✕"), QStringLiteral("Cancel Selection"));
    cancelSelectionButton->setToolTip(QStringLiteral("Let the selected files go"));
    // Remembers which files were shown at press time; the click below compares them with the files
    // held now, so a selection handed over mid-press cancels nothing.
    connect(cancelSelectionButton, &QPushButton::pressed, this, [this] { m_pressedOn = sourceURLS; });
    connect(cancelSelectionButton, &QPushButton::clicked, this, [this] {
        if (m_pressedOn == sourceURLS)
            cancelSelection();
    });
}

// For example, one URL ending in "b.txt" from recentFiles gives "Recent File: b.txt", and three
// URLs from any other source give "3 selected".
QString HBStatusChooseFolderController::fileCountText(const QList<hb::URL>& urls, std::optional<DataSource> dataSource)
{
    const bool recent = dataSource == DataSource::recentFiles;
    if (urls.size() == 1)
        return (recent ? QStringLiteral("Recent File: ") : QString()) + urls.first().lastPathComponent();
    return QString::number(urls.size()) + (recent ? QStringLiteral(" recent files") : QString())
           + QStringLiteral(" selected");
}

void HBStatusChooseFolderController::updateStatus(const std::optional<QList<hb::URL>>& urls,
                                                  std::optional<DataSource> dataSource)
{
    loadViewIfNeeded();
    // Stored even when none or empty, so that the hint, the list and the cancel button see that
    // nothing is held; the early return then leaves the pane's display as it was.
    sourceURLS = urls;
    if (!urls || urls->isEmpty())
        return;
    previewImageView->show();
    fileCountLabel->show();
    fileCountLabel->setText(fileCountText(*urls, dataSource));
    m_preview->request(*urls);
    statusLine->setText(chooseFolderText);
    subText->setText(chooseFolderSubText);
    // Starts the count's opacity animation under the key "opacity", after which the label is set
    // fully opaque and shown with the cancel button.
    hb::LayerAnimation::addAnimation(
        fileCountLabel, {QStringLiteral("opacity"), 1.0, 0.3, 0.8, true, std::numeric_limits<float>::max()},
        QStringLiteral("opacity"));
    hb::LayerAnimation::setOpacity(fileCountLabel, 1.0);
    fileCountLabel->show();
    cancelSelectionButton->show();
}

void HBStatusChooseFolderController::showRemark(const QString& remark)
{
    loadViewIfNeeded();
    remarkLine->setText(remark);
    remarkLine->setVisible(!remark.isEmpty());
}

// A null subText means the view was never loaded.
void HBStatusChooseFolderController::showClickHint(const QString& hint)
{
    if (!subText || !sourceURLS || sourceURLS->isEmpty())
        return;
    subText->setText(hint.isEmpty() ? chooseFolderSubText : hint);
}

void HBStatusChooseFolderController::showPreview(const QImage& image)
{
    if (previewImageView)
        previewImageView->setPixmap(QPixmap::fromImage(image));
}

void HBStatusChooseFolderController::updateStatusInitalState()
{
    loadViewIfNeeded();
    // An empty path (no placeholder image in the bundle) gives an empty pixmap.
    const QString placeholder = hb::Bundle::pathForResource(QStringLiteral("images"), QStringLiteral("filePlaceholder"),
                                                            {QStringLiteral("svg"), QStringLiteral("png")});
    previewImageView->setPixmap(placeholder.isEmpty() ? QPixmap() : QPixmap(placeholder));
    fileCountLabel->hide();
    hb::LayerAnimation::removeAnimation(statusLine, QStringLiteral("opacity"));
    hb::LayerAnimation::setOpacity(statusLine, 1.0);
    // Greys both lines for the placeholder state.
    for (QLabel* label : {statusLine.data(), subText.data()})
        label->setStyleSheet(QStringLiteral("color: grey;"));
    statusLine->setText(placeholderStatusText);
    subText->setText(placeholderSubText);
    sourceList->hide();
    previewImageView->hide();
    cancelSelectionButton->hide();
}

void HBStatusChooseFolderController::cancelSelection()
{
    // Only posts the notification; whoever observes emptySourceNotification does the letting go.
    hb::NotificationCenter::defaultCenter().post(emptySourceNotification, nullptr);
}

void HBStatusChooseFolderController::prepareForSegue(const hb::StoryboardSegue& segue)
{
    // Only the source-list segue fills a destination.
    if (segue.identifier != QLatin1String(sourceListSegueIdentifier))
        return;
    auto* list = qobject_cast<HBSourceViewController*>(segue.destinationController.data());
    // With no held files the list is left unfilled.
    if (list && sourceURLS)
        list->loadData(*sourceURLS);
}

void HBStatusChooseFolderController::showSourceList()
{
    // m_sourceListPopover is a QPointer that turns null once the popover is gone, so a click while
    // it is still shown opens no second one.
    if (m_sourceListPopover)
        return;
    auto list = std::make_unique<HBSourceViewController>();
    // Goes through prepareForSegue so that the popover's list is filled the same way a storyboard
    // segue would fill it.
    prepareForSegue({QString::fromLatin1(sourceListSegueIdentifier), this, list.get()});
    m_sourceListPopover = new hb::Popover(std::move(list), hb::PopoverBehavior::transient);
    // Anchored to the Files button's maxY edge.
    m_sourceListPopover->showRelativeToRect(sourceList->rect(), sourceList, hb::RectEdge::maxY);
}
