/*
 * Runs the recent-files browser. loadView builds the filter pop-ups, the busy bar, the scrolling
 * table and the footer. viewDidLoad fills the filters, makes the controller the table's delegate
 * and data source, and starts the first search. A filter change recomputes the time window and
 * restarts the metadata query, and updateRecentFiles takes the results into resultArray and
 * reloads the table. Row views are made only for the range in sight, which is recomputed on every
 * reload and scroll. Ticks, from a checkbox or a row click, go through selectionDictionary into
 * selectedItemDict by path, and Done hands the files that still exist to the delegate.
 */
#include "mainwindow/recent/RecentViewController.h"

#include "mainwindow/recent/CustomTableView.h"
#include "mainwindow/recent/RecentTableCellView.h"
#include "platform/files/ResourceValues.h"
#include "platform/interface/Alert.h"
#include "platform/interface/StoryboardRegistry.h"
#include "platform/interface/Thumbnails.h"
#include "platform/interface/Workspace.h"

#include <QComboBox>
#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

HB_REGISTER_SCENE("HBRecentFiles", "RecentViewController", RecentViewController);

// The images live in this library's own resources, linked in only when asked for.
static void initialiseImages()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this call sits outside the anonymous
    // namespace below.
    Q_INIT_RESOURCE(recent);
}

namespace {

QIcon image(const QString& name)
{
    return QIcon(QStringLiteral(":/recent/images/%1.svg").arg(name));
}

hb::MetadataDate toDate(const QDateTime& moment)
{
    // Converts a Qt moment to the metadata date type through milliseconds since the epoch.
    return hb::MetadataDate(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

const QString cellIdentifier = QStringLiteral("TableCell");
constexpr QSize thumbnailSize(24, 24);  // a row's file icon

// Gone from where the search found it. A file the program may not read is still there: whether it can
// be shifted is the source's business, which says so itself.
bool hasVanished(const hb::URL& url)
{
    hb::Error error;
    if (hb::checkResourceIsReachable(url, &error))
        return false;
    return error.code == hb::NSFileNoSuchFileError || error.code == hb::NSFileReadNoSuchFileError;
}

}  // namespace

RecentViewController::RecentViewController(QWidget* parent) : hb::ViewController(parent)
{
    // The resources must be registered before the image() lookups that follow can find anything.
    initialiseImages();
    checkboxDeselectedImage = image(QStringLiteral("checkbox"));
    checkboxSelectedImage = image(QStringLiteral("checkbox_selected"));
    doneButtonDisabledImage = image(QStringLiteral("button_disabled"));
    doneButtonActiveImage = image(QStringLiteral("button_active"));
    // Both ends of the window are placeholders; datecalc in viewDidLoad replaces them with the
    // real window.
    timeStart = timeEnd = std::chrono::system_clock::now();
    setAccessibleName(QStringLiteral("Recent files"));
}

RecentViewController::~RecentViewController()
{
    // Row views call back into the controller while they go.
    if (tableView) {
        tableView->setDelegate(nullptr);
        tableView->setDataSource(nullptr);
    }
}

void RecentViewController::loadView()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outerVisualEffect = new QWidget(this);
    // Dark, as the popover's vibrant material; palettes rather than style sheets keep making rows cheap.
    QPalette dark = outerVisualEffect->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    outerVisualEffect->setPalette(dark);
    outerVisualEffect->setAutoFillBackground(true);
    outer->addWidget(outerVisualEffect);
    auto* layout = new QVBoxLayout(outerVisualEffect);

    auto* filters = new QHBoxLayout;
    fileTypePopUpButton = new QComboBox(outerVisualEffect);
    fileTypePopUpButton->setAccessibleName(QStringLiteral("File type"));
    timeFramePopUpButton = new QComboBox(outerVisualEffect);
    timeFramePopUpButton->setAccessibleName(QStringLiteral("Time frame"));
    closeButton = new QPushButton(QStringLiteral("✕"), outerVisualEffect);
    closeButton->setAccessibleName(QStringLiteral("Close"));
    closeButton->setFlat(true);
    filters->addWidget(fileTypePopUpButton);
    filters->addWidget(timeFramePopUpButton);
    filters->addStretch(1);
    filters->addWidget(closeButton);
    layout->addLayout(filters);

    filesLoadingIndicator = new QProgressBar(outerVisualEffect);
    // A range of 0 to 0 turns the bar into a busy indicator instead of a percentage.
    filesLoadingIndicator->setRange(0, 0);
    filesLoadingIndicator->setTextVisible(false);
    filesLoadingIndicator->setMaximumHeight(4);
    filesLoadingIndicator->setAccessibleName(QStringLiteral("Searching"));
    layout->addWidget(filesLoadingIndicator);

    scrollArea = new QScrollArea(outerVisualEffect);
    QScrollArea* scroll = scrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(360, 300);
    // Made without a parent; the scroll area's setWidget below takes it over.
    tableView = new CustomTableView;
    tableView->setAccessibleName(QStringLiteral("Recent files list"));
    QPalette light = tableView->palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    tableView->setPalette(light);
    tableView->setAutoFillBackground(true);
    // rowsInSight divides the scroll offset by this height to find which rows are showing.
    tableView->setRowHeight(30);
    // Builds the RecentTableCellView that tableViewViewForRow asks for under the same identifier.
    tableView->registerViewFactory(cellIdentifier, [] { return std::make_unique<RecentTableCellView>(); });
    scroll->setWidget(tableView);
    layout->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    recentItemsTextFiield = new QLabel(outerVisualEffect);
    recentItemsTextFiield->setAccessibleName(QStringLiteral("Recent items"));
    numberOfSelectedRowsTextField = new QLabel(outerVisualEffect);
    numberOfSelectedRowsTextField->setAccessibleName(QStringLiteral("Chosen items"));
    doneButton = new QPushButton(outerVisualEffect);
    doneButton->setAccessibleName(QStringLiteral("Done"));
    doneButton->setFlat(true);
    doneButton->setAutoFillBackground(true);
    doneButton->setFixedSize(80, 28);
    // Stays disabled until selectionCount sees at least one chosen file.
    doneButton->setEnabled(false);
    showDoneImage(doneButtonDisabledImage);
    footer->addWidget(recentItemsTextFiield, 1);
    footer->addWidget(numberOfSelectedRowsTextField);
    footer->addWidget(doneButton);
    layout->addLayout(footer);

    // Both scrolling and range changes, such as the table growing after a reload, bring new rows
    // into view that need views made.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeRowsInSight(); });
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { makeRowsInSight(); });
    // activated fires only on a user's choice, not on setCurrentIndex, so filling the pop-ups in
    // viewDidLoad starts no extra search.
    connect(fileTypePopUpButton, &QComboBox::activated, this, [this] { fileTypeChanged(); });
    connect(timeFramePopUpButton, &QComboBox::activated, this, [this] { timeFrameChanged(); });
    connect(doneButton, &QPushButton::clicked, this, [this] { doneButtonClicked(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { recentCloseButtonClicked(); });
}

void RecentViewController::viewDidLoad()
{
    filesLoadingIndicator->hide();
    fileTypePopUpButton->clear();
    fileTypePopUpButton->addItems(fileType);
    fileTypePopUpButton->setCurrentIndex(0);
    timeFramePopUpButton->clear();
    timeFramePopUpButton->addItems(timeFrame);
    // Index 2 is "This Week", which matches the default timeSelected, so the first window agrees
    // with the choice shown.
    timeFramePopUpButton->setCurrentIndex(2);
    doneButton->setText(QStringLiteral("Done"));
    QFont title(QStringLiteral("Helvetica Neue"));
    title.setPointSizeF(15);
    doneButton->setFont(title);
    tableView->setDelegate(this);
    tableView->setDataSource(this);
    // The window must be computed before the first query. querySearch does nothing until
    // metadataQueryUtils exists, which is why the utilities are created first.
    datecalc();
    metadataQueryUtils = std::make_unique<MetadataQueryUtils>();
    metadataQueryUtils->delegate = this;
    querySearch();
}

std::pair<hb::MetadataDate, hb::MetadataDate> RecentViewController::timeWindow(int index, hb::MetadataDate now)
{
    // The calendar works in milliseconds; the window's end keeps the moment whole, or files added in
    // its last millisecond would fall outside.
    const QDate today = QDateTime::fromMSecsSinceEpoch(
                            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count())
                            .date();
    // Index 0 runs from midnight today to now. Index 1 covers the whole of yesterday. Index 3 runs
    // from the first of this month to now. Index 2 and any other index fall through to the week
    // below.
    switch (index) {
    case 0:
        return {toDate(today.startOfDay()), now};
    case 1:
        return {toDate(today.addDays(-1).startOfDay()), toDate(today.startOfDay())};
    case 3:
        return {toDate(QDate(today.year(), today.month(), 1).startOfDay()), now};
    default:
        break;
    }
    const int firstDay = QLocale::system().firstDayOfWeek();
    // Counts the days back to the locale's first weekday. On a Wednesday (3) with a Monday start
    // (1) it is 2; with a Sunday start (7) it is (3 - 7 + 7) % 7 = 3.
    const int back = (today.dayOfWeek() - firstDay + 7) % 7;
    return {toDate(today.addDays(-back).startOfDay()), now};
}

void RecentViewController::datecalc()
{
    // The clock is read afresh on each call, so a window that ends at "now" ends at the moment of
    // the change.
    std::tie(timeStart, timeEnd) = timeWindow(timeSelected, std::chrono::system_clock::now());
}

void RecentViewController::timeFrameChanged()
{
    timeSelected = timeFramePopUpButton->currentIndex();
    datecalc();
    querySearch();
}

void RecentViewController::fileTypeChanged()
{
    typeSelected = fileTypePopUpButton->currentText();
    querySearch();
}

void RecentViewController::querySearch()
{
    // The old results are dropped and the table emptied, and the busy bar shows until
    // updateRecentFiles hides it.
    resultArray.clear();
    tableView->reloadData();
    filesLoadingIndicator->show();
    if (!metadataQueryUtils)
        return;
    // The running query is stopped, its observer removed and the query released before the new
    // filter's query starts.
    if (metadataQueryUtils->metadataQuery) {
        metadataQueryUtils->metadataQuery->stopQuery();
        metadataQueryUtils->removeGatheringObserver();
        metadataQueryUtils->metadataQuery.reset();
    }
    metadataQueryUtils->startQuery(typeSelected, timeStart, timeEnd);
}

void RecentViewController::updateRecentFiles(std::vector<hb::MetadataItem> items)
{
    resultArray = std::move(items);
    filesLoadingIndicator->hide();
    // New results are shown from the top rather than at the previous scroll offset.
    scrollArea->verticalScrollBar()->setValue(0);
    tableView->reloadData();
}

std::int64_t RecentViewController::numberOfRowsInTableView(hb::TableView& table)
{
    const auto count = static_cast<std::int64_t>(resultArray.size());
    // Asked first by every reload: where the rows in sight are, once for all the rows.
    m_sight = rowsInSight();
    recentItemsTextFiield->setText(QStringLiteral("%1 recent items").arg(count));
    // An empty table hides its grid lines.
    table.setProperty("gridColor", count == 0 ? QColor(Qt::transparent) : QColor::fromRgbF(0.8, 0.8, 0.8, 0.5));
    return count;
}

std::unique_ptr<QWidget> RecentViewController::tableViewViewForRow(hb::TableView& table, std::int64_t row)
{
    // Most rows are out of sight and nothing is chosen: they cost no more than this test.
    if (!isInSight(row) && selectedItemDict.isEmpty())
        return nullptr;
    // When something is chosen, rows out of sight still reach this point, so a chosen row is
    // selected in the table even though it gets no view.
    const std::optional<QString> path = resultArray[static_cast<std::size_t>(row)].path();
    if (!path)
        return nullptr;
    const bool chosen = selectedItemDict.contains(*path);
    if (chosen)
        table.selectRowIndexes({row}, true);
    // Views are made for the rows in sight only; scrolling makes the others as they come.
    if (!isInSight(row))
        return nullptr;
    const hb::URL url = hb::URL::fileURLWithPath(*path);
    const QString extension = url.pathExtension();
    // The file's own thumbnail where the desktop made one (or it is a picture), else its type's icon.
    const std::optional<QImage> thumbnail = hb::Thumbnails::thumbnailForFile(url, thumbnailSize);
    // The type icon is cached by extension and fetched only for files without a thumbnail.
    if (!thumbnail && !iconImageDictionary.contains(extension))
        iconImageDictionary.insert(extension, hb::Workspace::iconForFile(*path));

    auto cell = table.makeViewWithIdentifier<RecentTableCellView>(cellIdentifier);
    // If no cell can be made, the row is left without a view.
    if (!cell)
        return nullptr;
    cell->setFileName(url.lastPathComponent());
    cell->fileThumbnailImageView->setPixmap(thumbnail ? QPixmap::fromImage(*thumbnail)
                                                      : iconImageDictionary.value(extension).pixmap(thumbnailSize));
    cell->showFileButton->hide();
    // The tag is the row plus one, so a button that has no tag, which reads as 0, never matches
    // row 0. selectFileClicked subtracts the one again.
    cell->selectFileButton->setProperty("tag", static_cast<qlonglong>(row + 1));
    // setCheckbox blocks signals, so setting the state here does not fire toggled and re-enter
    // selectFileClicked.
    setCheckbox(cell->selectFileButton, chosen);
    // A reused cell keeps its connections: make them once.
    if (!cell->property("wired").toBool()) {
        cell->setProperty("wired", true);
        QPushButton* box = cell->selectFileButton;
        QPushButton* reveal = cell->showFileButton;
        // Toggled, not clicked: assistive technologies toggle a check box without clicking it.
        connect(box, &QPushButton::toggled, this, [this, box] { selectFileClicked(box); });
        connect(reveal, &QPushButton::clicked, this, [this, reveal] { showFileButtonAction(reveal); });
    }
    return cell;
}

std::pair<std::int64_t, std::int64_t> RecentViewController::rowsInSight() const
{
    constexpr std::int64_t margin = 10;
    // Clamped to at least 1 so that a zero row height cannot divide by zero.
    const auto height = std::max<std::int64_t>(1, static_cast<std::int64_t>(tableView->rowHeight()));
    const std::int64_t top = scrollArea ? scrollArea->verticalScrollBar()->value() : 0;
    const std::int64_t shown = scrollArea ? scrollArea->viewport()->height() : tableView->height();
    // Keeps a margin of ten rows on each side. With a height of 30, a scroll offset of 300 and a
    // viewport of 240, the range is max(0, 10 - 10) = 0 to 540 / 30 + 10 = 28.
    return {std::max<std::int64_t>(0, top / height - margin), (top + shown) / height + margin};
}

bool RecentViewController::isInSight(std::int64_t row) const
{
    // m_sight starts as {0, -1}, so no row counts as in sight before the first reload.
    return row >= m_sight.first && row <= m_sight.second;
}

void RecentViewController::makeRowsInSight()
{
    m_sight = rowsInSight();
    const auto [first, last] = m_sight;
    std::set<std::int64_t> missing;
    // Stops at the last row, so the part of the margin beyond the list is skipped.
    for (std::int64_t row = first; row <= last && row < tableView->numberOfRows(); ++row) {
        // Only rows with no view yet and with a path are remade, because a pathless row never gets
        // a view.
        if (!tableView->viewAtRow(row) && resultArray[static_cast<std::size_t>(row)].path())
            missing.insert(row);
    }
    if (!missing.empty())
        tableView->reloadDataForRowIndexes(missing);
}

void RecentViewController::setCheckbox(QPushButton* box, bool on)
{
    // Without the blocker, setChecked would emit toggled and call selectFileClicked again.
    const QSignalBlocker quiet(box);
    box->setChecked(on);
    box->setIcon(on ? checkboxSelectedImage : checkboxDeselectedImage);
}

void RecentViewController::setRowSelected(std::int64_t row, bool selected)
{
    // Extending adds the row to the selection. Deselecting rebuilds the set without the row and
    // replaces the whole selection with it.
    if (selected) {
        tableView->selectRowIndexes({row}, true);
        return;
    }
    std::set<std::int64_t> rows = tableView->selectedRowIndexes();
    rows.erase(row);
    tableView->selectRowIndexes(rows, false);
}

void RecentViewController::selectFileClicked(QPushButton* sender)
{
    const std::int64_t row = sender->property("tag").toLongLong() - 1;
    // The box has already toggled, so its new checked state decides whether the row is chosen or
    // released.
    if (sender->isChecked()) {
        setCheckbox(sender, true);
        selectionDictionary(row, false);
        setRowSelected(row, true);
    } else {
        setCheckbox(sender, false);
        setRowSelected(row, false);
        selectionDictionary(row, true);
    }
}

void RecentViewController::tableViewDidClickRow(hb::TableView& table, std::int64_t row)
{
    QPushButton* box = nullptr;
    // Finds the row's checkbox by tag among the table's buttons. A row without a made view has no
    // box, so clicking it does nothing.
    for (QPushButton* button : table.findChildren<QPushButton*>()) {
        if (button->property("tag").toLongLong() == row + 1)
            box = button;
    }
    if (!box)
        return;
    // The table's selection, not the box, decides which way the click goes.
    if (!table.selectedRowIndexes().count(row)) {
        setCheckbox(box, true);
        setRowSelected(row, true);
        selectionDictionary(row, false);
    } else {
        setCheckbox(box, false);
        setRowSelected(row, false);
        selectionDictionary(row, true);
    }
}

void RecentViewController::selectionDictionary(std::int64_t row, bool deselect)
{
    // Rows outside the results are ignored.
    if (row < 0 || row >= static_cast<std::int64_t>(resultArray.size()))
        return;
    const std::optional<QString> path = resultArray[static_cast<std::size_t>(row)].path();
    if (path) {
        if (deselect)
            selectedItemDict.remove(*path);
        else
            selectedItemDict.insert(*path, hb::URL::fileURLWithPath(*path));
        selectionCount();
        return;
    }
    // A row whose path can no longer be read is removed from the list, with an alert, instead of
    // being chosen.
    removeMissingRow(row);
}

void RecentViewController::removeMissingRow(std::int64_t row)
{
    // The label is refreshed only when the row's path was actually chosen and has now been
    // removed.
    if (const std::optional<QString> path = resultArray[static_cast<std::size_t>(row)].path();
        path && selectedItemDict.remove(*path))
        selectionCount();
    // Erasing shifts every later row up by one. The full reload rebuilds the views so their tags
    // match the new indices.
    resultArray.erase(resultArray.begin() + row);
    tableView->reloadData();
    alertDialogOKCancelWithErrortitle(QStringLiteral("File not Found"),
                                      QStringLiteral("File Deleted/Moved. Refresh and Try again"));
}

void RecentViewController::showDoneImage(const QIcon& image)
{
    // The image is the button's face, its title white on it in either state.
    QPalette palette = doneButton->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The image, scaled to the button's fixed 80 by 28 size, is painted as the button's
        // background brush in every state.
        palette.setBrush(group, QPalette::Button, QBrush(image.pixmap(doneButton->size())));
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    doneButton->setPalette(palette);
}

void RecentViewController::selectionCount()
{
    const auto count = selectedItemDict.size();
    numberOfSelectedRowsTextField->setText(QString::number(count));
    // Done is enabled exactly when at least one file is chosen.
    doneButton->setEnabled(count > 0);
    showDoneImage(count > 0 ? doneButtonActiveImage : doneButtonDisabledImage);
}

void RecentViewController::showFileButtonAction(QPushButton* sender)
{
    // A row that cannot be found, -1 included, is ignored.
    const std::int64_t row = tableView->rowForView(sender);
    if (row < 0 || row >= static_cast<std::int64_t>(resultArray.size()))
        return;
    const std::optional<QString> path = resultArray[static_cast<std::size_t>(row)].path();
    if (!path) {
        removeMissingRow(row);
        return;
    }
    const hb::URL url = hb::URL::fileURLWithPath(*path);
    if (!hasVanished(url)) {
        // Opens the file viewer with this file selected.
        hb::Workspace::activateFileViewerSelectingURLs({url});
        return;
    }
    // Gone since the search: the row leaves the list, and a chosen file leaves the choice with it.
    removeMissingRow(row);
}

void RecentViewController::alertDialogOKCancelWithErrortitle(const QString& title, const QString& text)
{
    hb::Alert alert;
    alert.messageText = title;
    alert.informativeText = text;
    alert.alertStyle = hb::AlertStyle::warning;
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.runModal();
}

void RecentViewController::doneButtonClicked()
{
    bool missing = false;
    // Erases while it iterates: erase returns the next entry, so the iterator is advanced only
    // when nothing was removed.
    for (auto chosen = selectedItemDict.begin(); chosen != selectedItemDict.end();) {
        if (hasVanished(chosen.value())) {
            chosen = selectedItemDict.erase(chosen);
            missing = true;
        } else {
            ++chosen;
        }
    }
    // The list is taken after the vanished files are dropped. The alert is modal, so the delegate
    // is told only after the user dismisses it.
    const QList<hb::URL> urls = selectedItemDict.values();
    if (missing)
        alertDialogOKCancelWithErrortitle(QStringLiteral("File not Found"),
                                          QStringLiteral("File Deleted/Moved. Refresh and Try again"));
    // The delegate is called even when every chosen file has vanished, and then it gets an empty
    // list.
    if (delegate)
        delegate->onResult(urls);
    // Clearing the choice and reloading unticks every box, and selectionCount resets the count and
    // disables Done.
    selectedItemDict.clear();
    tableView->reloadData();
    selectionCount();
}

void RecentViewController::recentCloseButtonClicked()
{
    // With no delegate set, the close button does nothing.
    if (delegate)
        delegate->onClose();
}
