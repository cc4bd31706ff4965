/*
 * Tests the recent-files feature in three layers: the group-and-time search in MetadataQueryUtils,
 * RecentViewController::timeWindow, and the RecentViewController browser with its table, check
 * boxes and done button. Search results reach a recentViewProtocol delegate, and chosen URLs reach
 * a recentFilesProtocol delegate. Before each test a fixture fills a temporary home with typed
 * files, hidden items, applications, links, a pipe and a name that is not UTF-8, and removes that
 * name afterwards. Searches finish asynchronously, so tests wait on deliveries or on the loading
 * indicator before they check anything. Browser tests swap the alert presenter and the workspace
 * opener for recorders, so alerts and revealed folders can be compared as strings.
 */
#include "TestEnvironment.h"

#include "mainwindow/recent/CustomTableView.h"
#include "mainwindow/recent/MetadataQueryUtils.h"
#include "mainwindow/recent/RecentTableCellView.h"
#include "mainwindow/recent/RecentViewController.h"
#include "platform/base/Locations.h"
#include "platform/files/AccessRegistry.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Workspace.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

// GoogleTest picks up this overload when it prints QString values in failed expectations, so they
// show as quoted text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;
using hb::MetadataDate;

// A home folder with a file of every kind the groups tell apart, headers and all, and the things a
// search must pass over.
void fillHome(const TestEnvironment& env)
{
    // Each file starts with the header of its kind, so the groups are checked against content as
    // well as against the extension.
    env.writeFile("home/Documents/report.pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n");
    env.writeFile("home/Documents/scan", "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n");  // a PDF known by its content only
    env.writeFile("home/Documents/layout.wwf", "%PDF-1.4\n");               // conforms to PDF, is not one
    env.writeFile("home/Pictures/photo.png",
                  QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 29));
    // Zero padding follows the tag, so the file is longer than its header alone.
    env.writeFile("home/Music/song.mp3", QByteArray("ID3\x03\0\0\0\0\0\x0a", 10) + QByteArray(64, '\0'));
    env.writeFile("home/Videos/clip.mp4", QByteArray("\0\0\0\x18"
                                                     "ftypmp42\0\0\0\0mp42isom",
                                                     24));
    env.writeFile("home/notes.txt", "shopping list\n");
    env.writeFile("home/Downloads/bundle.zip", QByteArray("PK\x03\x04\x14\0\0\0", 8));
    env.writeFile("home/Downloads/blob.bin", QByteArray("\x01\x02\x03\x04\xfe\xff", 6));
    // This file is made executable below, and it is listed in never, so no group may return it.
    env.writeFile("home/Downloads/tool", QByteArray("\x7f"
                                                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
                                                    20)
                                             + QByteArray(44, '\0'));
    ::chmod(QFile::encodeName(env.home() + "/Downloads/tool").constData(), 0755);
    // The desktop entry and the AppImage are applications, and both are in never.
    env.writeFile("home/Desktop/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    env.writeFile("home/Desktop/Launcher.AppImage", QByteArray("\x7f"
                                                               "ELF\x02\x01\x01\0AI\x02",
                                                               11));
    // The log counts as text by content, but it is still listed in never.
    env.writeFile("home/build.log", "started\nfinished\n");
    // A hidden file, a file in a hidden folder and a file in a hidden subfolder: all three are in
    // never.
    env.writeFile("home/.secret.pdf", "%PDF-1.4\n");
    env.writeFile("home/.cache/thumb.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    env.writeFile("home/Documents/.drafts/draft.txt", "draft");
    env.makeFolder("home/Projects");
    // These two links point at each other. A search that followed them would loop without end, and
    // Folder must leave loopA out.
    ASSERT_EQ(::symlink("loopB", QFile::encodeName(env.home() + "/loopA").constData()), 0);
    ASSERT_EQ(::symlink("loopA", QFile::encodeName(env.home() + "/loopB").constData()), 0);
    // This link points back at its parent. Following it would revisit home, and Folder must leave
    // up out.
    ASSERT_EQ(::symlink("..", QFile::encodeName(env.home() + "/Projects/up").constData()), 0);
    ::mkfifo(QFile::encodeName(env.home() + "/pipe").constData(), 0600);
    // The name is built from raw bytes and passed straight to open, because a QString path cannot
    // carry a byte that is not UTF-8. The file is created empty.
    const int fd = ::open((QFile::encodeName(env.home()) + "/Documents/caf\xe9.pdf").constData(),
                          O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    // A failed create is ignored: the file is only one of the things a search must pass over.
    if (fd >= 0)
        ::close(fd);
}

// The temporary folder's own clean-up cannot name what does not read as UTF-8.
void removeRawNames(const TestEnvironment& env)
{
    ::unlink((QFile::encodeName(env.home()) + "/Documents/caf\xe9.pdf").constData());
}

// Keeps each batch handed to updateRecentFiles as a separate entry, so tests can count deliveries
// as well as read the items.
class Recorder : public recentViewProtocol {
public:
    std::vector<std::vector<hb::MetadataItem>> deliveries;
    void updateRecentFiles(std::vector<hb::MetadataItem> items) override { deliveries.push_back(std::move(items)); }
};

// Reduces items to their last path segment. An item with no path gives an empty string.
QStringList names(const std::vector<hb::MetadataItem>& items)
{
    QStringList result;
    for (const hb::MetadataItem& item : items)
        result << item.path().value_or(QString()).section(u'/', -1);
    return result;
}

// The current system-clock time as a MetadataDate, so windows can be built relative to now.
MetadataDate now()
{
    return std::chrono::system_clock::now();
}

// Runs MetadataQueryUtils on its own, with a Recorder as delegate, against the filled home.
class RecentQueryTest : public HarbrillTest {
protected:
    void SetUp() override { fillHome(env); }
    void TearDown() override { removeRawNames(env); }

    // The deliveries of one search, after it had time to finish.
    std::vector<std::vector<hb::MetadataItem>> search(const QString& group, MetadataDate from, MetadataDate to)
    {
        // The recorder is declared before utils, so it is destroyed after it. utils holds only a
        // pointer to it as delegate.
        Recorder recorder;
        MetadataQueryUtils utils;
        utils.delegate = &recorder;
        utils.startQuery(group, from, to);
        // The test waits for a delivery only when a query really started. Unknown groups start
        // none, and their test expects no delivery at all.
        if (utils.metadataQuery && utils.metadataQuery->isStarted()) {
            EXPECT_TRUE(waitUntil([&] { return !recorder.deliveries.empty(); }));
        }
        // The predicate never holds, so this waits out the whole timeout while events are
        // processed.
        waitUntil([] { return false; }, 100);  // a second delivery would come now
        return recorder.deliveries;
    }
    QStringList found(const QString& group)
    {
        // An hour on either side of now covers every file written in SetUp.
        const auto deliveries = search(group, now() - 1h, now() + 1h);
        // Every search must deliver exactly once. With no delivery, an empty list is returned, so
        // each includes check also fails by name.
        EXPECT_EQ(deliveries.size(), 1u) << group.toStdString();
        return deliveries.empty() ? QStringList() : names(deliveries.front());
    }
};

TEST_F(RecentQueryTest, EachGroupFindsItsKindAndNeverHiddenItemsApplicationsOrLogs)
{
    // Names that no group may return, whatever its kind: applications, the log, hidden items, the
    // pipe and the file whose name is not UTF-8.
    const QStringList never = {"tool",      "editor.desktop", "Launcher.AppImage",
                               "build.log", ".secret.pdf",    "thumb.png",
                               "draft.txt", "pipe",           "caf\xef\xbf\xbd.pdf"};
    // For each group, every name in includes must be found, and no name in excludes or never may
    // be.
    const struct {
        const char* group;
        QStringList includes;
        QStringList excludes;
    } cases[] = {
        {"All Type",
         {"report.pdf", "scan", "photo.png", "song.mp3", "clip.mp4", "notes.txt", "bundle.zip", "blob.bin", "Projects",
          "Documents"},
         {}},
        {"PDF", {"report.pdf", "scan", "layout.wwf"}, {"photo.png", "notes.txt", "Documents"}},
        {"Photos", {"photo.png"}, {"report.pdf", "clip.mp4"}},
        {"Music", {"song.mp3"}, {"clip.mp4", "notes.txt"}},
        {"Videos", {"clip.mp4"}, {"song.mp3", "photo.png"}},
        {"Text", {"notes.txt"}, {"report.pdf"}},
        {"Archive", {"bundle.zip"}, {"blob.bin", "notes.txt"}},
        {"Folder", {"Projects", "Documents", "Downloads"}, {"report.pdf", "up", "loopA"}},
        // Everything outside the named groups; PDFs are left out by their own type only.
        {"Other",
         {"blob.bin", "layout.wwf"},
         {"report.pdf", "scan", "photo.png", "song.mp3", "clip.mp4", "notes.txt", "bundle.zip", "Projects"}},
    };
    for (const auto& test : cases) {
        const QStringList result = found(QString::fromUtf8(test.group));
        for (const QString& name : test.includes)
            EXPECT_TRUE(result.contains(name)) << test.group << " lacks " << name.toStdString();
        // The group's own excludes and the shared never list are joined into one list of names
        // that must be absent.
        for (const QString& name : test.excludes + never)
            EXPECT_FALSE(result.contains(name)) << test.group << " has " << name.toStdString();
    }
}

TEST_F(RecentQueryTest, UnknownGroupsSearchNothing)
{
    // Near misses: lowercase, singular, empty and plural. Group names match exactly, so each of
    // these gives no delivery at all.
    for (const char* group : {"pdf", "Photo", "", "All Types"})
        EXPECT_TRUE(search(QString::fromUtf8(group), now() - 1h, now() + 1h).empty()) << group;
}

TEST_F(RecentQueryTest, BothBoundsAreStrictAndAnEmptyWindowDeliversOnce)
{
    const auto wide = search("PDF", now() - 1h, now() + 1h);
    ASSERT_EQ(wide.size(), 1u);
    // The wide search yields the dateAdded of report.pdf, and the bound checks below are built
    // from it.
    const auto report = std::find_if(wide[0].begin(), wide[0].end(),
                                     [](const auto& item) { return item.path()->endsWith("/report.pdf"); });
    ASSERT_NE(report, wide[0].end());
    const MetadataDate added = report->dateAdded();
    const auto contains = [&](MetadataDate from, MetadataDate to) {
        const auto deliveries = search("PDF", from, to);
        return deliveries.size() == 1 && names(deliveries[0]).contains("report.pdf");
    };
    // A window that starts exactly at dateAdded leaves the file out, but one that starts 1 µs
    // earlier takes it in, so the lower bound is strict. The two checks after it show the same for
    // the upper bound.
    EXPECT_FALSE(contains(added, now() + 1h));
    EXPECT_TRUE(contains(added - 1us, now() + 1h));
    EXPECT_FALSE(contains(now() - 1h, added));
    EXPECT_TRUE(contains(now() - 1h, added + 1us));

    // A window with no files still delivers once, with an empty list, so the view is told that
    // there is nothing.
    const auto empty = search("All Type", MetadataDate(631'152'000s), MetadataDate(662'688'000s));  // 1990
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].empty());
}

TEST_F(RecentQueryTest, NewestFirst)
{
    // The pause gives latest.txt a dateAdded later than every SetUp file, so it must come first.
    QThread::msleep(20);
    env.writeFile("home/latest.txt", "new");
    const auto deliveries = search("All Type", now() - 1h, now() + 1h);
    ASSERT_EQ(deliveries.size(), 1u);
    const auto& items = deliveries[0];
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(names(items).first(), QStringLiteral("latest.txt"));
    // Every pair of neighbours must be in non-increasing dateAdded order.
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_GE(items[i - 1].dateAdded(), items[i].dateAdded());
}

TEST(RecentTimeWindow, StartsAtDayWeekAndMonthBoundaries)
{
    // A fixed Wednesday afternoon, so every expected start and end can be written out in full.
    const QDateTime wednesday(QDate(2026, 12, 9), QTime(15, 30));
    // The week start follows the system locale, so the test holds in any locale. With Monday (1)
    // as first day and Wednesday (3): (3 − 1 + 7) % 7 = 2 days back.
    const QDate weekStart = wednesday.date().addDays(
        -((wednesday.date().dayOfWeek() - QLocale::system().firstDayOfWeek() + 7) % 7));
    // Converts through milliseconds since the epoch, the same scale on which the expected bounds
    // are compared.
    const auto at = [](const QDateTime& moment) {
        return MetadataDate(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
    };
    // Index 0 is today so far, 1 is the whole of yesterday, 2 is this week and 3 is this month.
    // Index 7, beyond the named ones, gives the same window as this week.
    const struct {
        int index;
        QDateTime start;
        QDateTime end;
    } cases[] = {
        {0, QDate(2026, 12, 9).startOfDay(), wednesday},
        {1, QDate(2026, 12, 8).startOfDay(), QDate(2026, 12, 9).startOfDay()},
        {2, weekStart.startOfDay(), wednesday},
        {3, QDate(2026, 12, 1).startOfDay(), wednesday},
        {7, weekStart.startOfDay(), wednesday},
    };
    for (const auto& test : cases) {
        const auto [start, end] = RecentViewController::timeWindow(test.index, at(wednesday));
        EXPECT_EQ(start, at(test.start)) << test.index;
        EXPECT_EQ(end, at(test.end)) << test.index;
    }
}

// Records each hand-over of chosen URLs and counts close requests.
class Chooser : public recentFilesProtocol {
public:
    std::vector<QList<hb::URL>> results;
    int closes = 0;
    void onResult(const QList<hb::URL>& urls) override { results.push_back(urls); }
    void onClose() override { ++closes; }
};

class RecentBrowserTest : public HarbrillTest {
protected:
    void SetUp() override
    {
        fillHome(env);
        // As after the first launch, when the user granted the home folder.
        env.grant(env.home());
        // Each alert is recorded as message and informative text joined by " / ", and it answers
        // with the first button so no dialog waits.
        hb::Alert::setPresenter([this](const hb::Alert& alert) {
            alerts << alert.messageText + " / " + alert.informativeText;
            return int(hb::NSAlertFirstButtonReturn);
        });
        // Each opened URL is recorded as a local path and reported as a success, so nothing is
        // launched.
        hb::Workspace::setOpener([this](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        });
        // The browser is built after both hooks are set, so it uses the recorders from its first
        // search.
        browser = std::make_unique<RecentViewController>();
        browser->delegate = &chooser;
        browser->resize(420, 500);
        browser->show();
        // The first search, for All Type and This Week, must finish before any test looks at rows.
        ASSERT_TRUE(waitUntil([&] { return browser->filesLoadingIndicator->isHidden(); }));
    }
    void TearDown() override
    {
        // The browser goes first, while the hooks it was built with are still set.
        browser.reset();
        removeRawNames(env);
        hb::Alert::setPresenter(nullptr);
        hb::Workspace::setOpener(nullptr);
    }

    // Sets the type popup, calls the handler directly and then waits for the new search to finish.
    void choose(const QString& group)
    {
        browser->fileTypePopUpButton->setCurrentText(group);
        browser->fileTypeChanged();
        ASSERT_TRUE(waitUntil([&] { return browser->filesLoadingIndicator->isHidden(); }));
    }
    // Returns −1 when no row has the name. A leading '/' is matched, so a name never matches the
    // tail of a longer one.
    std::int64_t rowOf(const QString& name) const
    {
        for (std::size_t row = 0; row < browser->resultArray.size(); ++row) {
            if (browser->resultArray[row].path()->endsWith(u'/' + name))
                return static_cast<std::int64_t>(row);
        }
        return -1;
    }
    // The row's view, scrolled into sight first: rows out of sight have none.
    RecentTableCellView* cell(std::int64_t row) const
    {
        // Scrolls to the middle of the row. With a row height of 30, row 3 gives y = 105.
        browser->scrollArea->ensureVisible(0, static_cast<int>(browser->tableView->rowHeight() * (row + 0.5)));
        return qobject_cast<RecentTableCellView*>(browser->tableView->viewAtRow(row));
    }
    // Check box, table selection and the chosen count agree for the row.
    void expectInStep(std::int64_t row, bool chosen) const
    {
        ASSERT_NE(cell(row), nullptr);
        EXPECT_EQ(cell(row)->selectFileButton->isChecked(), chosen) << row;
        EXPECT_EQ(browser->tableView->selectedRowIndexes().count(row) == 1, chosen) << row;
        EXPECT_EQ(browser->numberOfSelectedRowsTextField->text(), QString::number(browser->selectedItemDict.size()));
        EXPECT_EQ(browser->doneButton->isEnabled(), !browser->selectedItemDict.isEmpty());
    }
    // The file names of one hand-over, sorted so the comparison ignores order. at throws if there
    // is no hand-over with that index.
    QStringList handedOver(std::size_t index = 0) const
    {
        QStringList paths;
        for (const hb::URL& url : chooser.results.at(index))
            paths << url.lastPathComponent();
        paths.sort();
        return paths;
    }

    Chooser chooser;
    QStringList alerts;
    QStringList opened;
    std::unique_ptr<RecentViewController> browser;
};

TEST_F(RecentBrowserTest, OpensOnThisWeekAndAllTypeAndCountsTheRows)
{
    EXPECT_EQ(browser->fileTypePopUpButton->currentText(), QStringLiteral("All Type"));
    EXPECT_EQ(browser->timeFramePopUpButton->currentText(), QStringLiteral("This Week"));
    // Nine entries, one for each group tested in RecentQueryTest.
    EXPECT_EQ(browser->fileTypePopUpButton->count(), 9);
    EXPECT_GT(browser->resultArray.size(), 5u);
    EXPECT_EQ(browser->recentItemsTextFiield->text(),
              QStringLiteral("%1 recent items").arg(browser->resultArray.size()));
    EXPECT_EQ(browser->tableView->numberOfRows(), static_cast<std::int64_t>(browser->resultArray.size()));

    browser->timeFramePopUpButton->setCurrentIndex(1);  // yesterday: nothing here was added then
    browser->timeFrameChanged();
    ASSERT_TRUE(waitUntil([&] { return browser->filesLoadingIndicator->isHidden(); }));
    EXPECT_EQ(browser->recentItemsTextFiield->text(), QStringLiteral("0 recent items"));
    // With no rows, the grid colour is fully transparent.
    EXPECT_EQ(browser->tableView->property("gridColor").value<QColor>().alpha(), 0);
}

TEST_F(RecentBrowserTest, MakesRowViewsOnlyForRowsInSight)
{
    // 120 files, far more rows than fit in 500 pixels.
    for (int i = 0; i < 120; ++i)
        env.writeFile(QStringLiteral("home/Many/file%1.txt").arg(i), "x");
    // A new time window takes in what was added since the browser opened.
    browser->typeSelected = QStringLiteral("Text");
    browser->timeFrameChanged();
    ASSERT_TRUE(waitUntil([&] { return browser->filesLoadingIndicator->isHidden(); }));
    CustomTableView& table = *browser->tableView;
    ASSERT_GT(table.numberOfRows(), 100);
    EXPECT_NE(table.viewAtRow(0), nullptr);
    // The last row is out of sight, so it has no view yet.
    EXPECT_EQ(table.viewAtRow(table.numberOfRows() - 1), nullptr);
    EXPECT_EQ(browser->recentItemsTextFiield->text(), QStringLiteral("%1 recent items").arg(table.numberOfRows()));
    // Hovering never makes a view.
    table.mouseMoved(table.rectOfRow(table.numberOfRows() - 1).center());
    EXPECT_EQ(table.viewAtRow(table.numberOfRows() - 1), nullptr);
    // cell scrolls the row into sight, and that makes its view.
    EXPECT_NE(cell(table.numberOfRows() - 1), nullptr);
}

// Files added in the millisecond before the window was worked out are in it.
TEST_F(RecentBrowserTest, TheWindowEndsAtTheMomentItIsWorkedOut)
{
    // Repeated five times, so that a single lucky timing cannot pass the check.
    for (int i = 0; i < 5; ++i) {
        const MetadataDate before = now();
        browser->datecalc();
        EXPECT_GE(browser->timeEnd, before) << i;
    }
}

TEST_F(RecentBrowserTest, CheckBoxAndRowClickToggleTheSameChoice)
{
    const std::int64_t row = rowOf("notes.txt");
    ASSERT_GE(row, 0);
    cell(row)->selectFileButton->click();
    expectInStep(row, true);
    // A row click turns off what the check box turned on. The table selection, the box and the
    // count must all follow.
    browser->tableViewDidClickRow(*browser->tableView, row);
    expectInStep(row, false);
    browser->tableViewDidClickRow(*browser->tableView, row);
    expectInStep(row, true);
    cell(row)->selectFileButton->click();
    expectInStep(row, false);
}

TEST_F(RecentBrowserTest, ChoicesSurviveAFilterChangeOncePerFile)
{
    cell(rowOf("report.pdf"))->selectFileButton->click();
    cell(rowOf("notes.txt"))->selectFileButton->click();
    choose("PDF");
    // The same file found by the new search shows as chosen and cannot be chosen a second time.
    const std::int64_t report = rowOf("report.pdf");
    ASSERT_GE(report, 0);
    expectInStep(report, true);
    cell(rowOf("scan"))->selectFileButton->click();
    // Three, not four: notes.txt and report.pdf carried over, plus scan. report.pdf counts once
    // although it was found by both searches.
    EXPECT_EQ(browser->numberOfSelectedRowsTextField->text(), QStringLiteral("3"));

    // Done hands every chosen file over, then clears the choice and disables itself.
    browser->doneButton->click();
    ASSERT_EQ(chooser.results.size(), 1u);
    EXPECT_EQ(handedOver(), (QStringList{"notes.txt", "report.pdf", "scan"}));
    EXPECT_TRUE(browser->selectedItemDict.isEmpty());
    EXPECT_FALSE(browser->doneButton->isEnabled());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(RecentBrowserTest, VanishedFilesAreReportedAndLeftOut)
{
    cell(rowOf("report.pdf"))->selectFileButton->click();
    cell(rowOf("notes.txt"))->selectFileButton->click();
    // notes.txt is removed after it was chosen, so it is gone only when done is pressed.
    ASSERT_TRUE(QFile::remove(env.home() + "/notes.txt"));
    browser->doneButton->click();
    ASSERT_EQ(chooser.results.size(), 1u);
    EXPECT_EQ(handedOver(), QStringList{"report.pdf"});
    EXPECT_EQ(alerts, QStringList{"File not Found / File Deleted/Moved. Refresh and Try again"});

    // Revealing a vanished file takes its row away with the same alert; a present one is shown.
    const std::size_t rows = browser->resultArray.size();
    ASSERT_TRUE(QFile::remove(env.home() + "/Music/song.mp3"));
    // Revealing a deleted file removes its row and raises a second alert.
    browser->showFileButtonAction(cell(rowOf("song.mp3"))->showFileButton);
    EXPECT_EQ(browser->resultArray.size(), rows - 1);
    EXPECT_EQ(rowOf("song.mp3"), -1);
    EXPECT_EQ(alerts.size(), 2);
    browser->showFileButtonAction(cell(rowOf("photo.png"))->showFileButton);
    // A present file is revealed by opening its containing folder, with a trailing slash.
    EXPECT_EQ(opened, QStringList{env.home() + "/Pictures/"});
}

TEST_F(RecentBrowserTest, HoverMovesTheRevealButtonAndPressesBelowTheRowsDoNothing)
{
    CustomTableView& table = *browser->tableView;
    ASSERT_GE(table.numberOfRows(), 6);
    const auto revealShown = [&](std::int64_t row) { return !cell(row)->showFileButton->isHidden(); };
    table.mouseMoved(table.rectOfRow(2).center());
    EXPECT_TRUE(revealShown(2));
    table.mouseMoved(table.rectOfRow(5).center());
    EXPECT_FALSE(revealShown(2));
    EXPECT_TRUE(revealShown(5));
    // Five pixels below the last row. The table is resized so this point lies inside the widget.
    const QPoint below(10, table.rectOfRow(table.numberOfRows() - 1).bottom() + 5);
    table.resize(table.width(), below.y() + 20);
    table.mouseMoved(below);
    // Moving below the rows leaves the reveal button on the last row it was shown on.
    EXPECT_TRUE(revealShown(5));
    table.mouseExited();
    EXPECT_FALSE(revealShown(5));

    QTest::mouseClick(&table, Qt::LeftButton, {}, below);
    EXPECT_TRUE(browser->selectedItemDict.isEmpty());
    EXPECT_TRUE(table.selectedRowIndexes().empty());
    // A press near the right edge of a row, away from the check box, still chooses that row.
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(table.width() - 2, table.rectOfRow(1).center().y()));
    EXPECT_EQ(browser->selectedItemDict.size(), 1);
}

TEST_F(RecentBrowserTest, FilesOutsideWhatTheProgramMayReadAreStillThere)
{
    // With every grant cleared, the chosen file is still handed over and its folder is still
    // opened, with no alert.
    hb::AccessRegistry::resetForTesting();
    cell(rowOf("report.pdf"))->selectFileButton->click();
    browser->showFileButtonAction(cell(rowOf("notes.txt"))->showFileButton);
    EXPECT_EQ(opened, QStringList{env.home() + "/"});
    browser->doneButton->click();
    ASSERT_EQ(chooser.results.size(), 1u);
    EXPECT_EQ(handedOver(), QStringList{"report.pdf"});
    EXPECT_TRUE(alerts.isEmpty());
}

// Each row shows its file: the desktop's thumbnail where it made one, else the picture itself, else the
// icon of the file's type.
TEST_F(RecentBrowserTest, RowsShowTheThumbnailOrTheIconOfTheFilesType)
{
    // Places a red thumbnail where the freedesktop thumbnail cache looks for it: the MD5 of the
    // encoded file URL, in hex, under thumbnails/normal. Thumb::MTime must equal the file's
    // modification time in seconds, or the thumbnail counts as stale.
    const hb::URL photo = hb::URL::fileURLWithPath(env.home() + "/Pictures/photo.png");
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.setText("Thumb::MTime", QString::number(QFileInfo(photo.path()).lastModified().toSecsSinceEpoch()));
    const QString cache = hb::Locations::cacheHome() + "/thumbnails/normal";
    ASSERT_TRUE(QDir().mkpath(cache));
    ASSERT_TRUE(red.save(
        cache + "/" + QCryptographicHash::hash(photo.toQUrl().toEncoded(), QCryptographicHash::Md5).toHex() + ".png"));
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // sky.png has no cached thumbnail, so its row must show the picture itself, which is blue.
    ASSERT_TRUE(blue.save(env.home() + "/Pictures/sky.png"));
    // A new browser, so its search takes in sky.png and finds the cache entry.
    browser = std::make_unique<RecentViewController>();
    browser->resize(420, 500);
    browser->show();
    ASSERT_TRUE(waitUntil([&] { return browser->filesLoadingIndicator->isHidden(); }));

    const auto shown = [&](const char* name) {
        const std::int64_t row = rowOf(name);
        // A missing row gives a null image, so the assertions below fail instead of crashing.
        RecentTableCellView* view = row < 0 ? nullptr : cell(row);
        return view ? view->fileThumbnailImageView->pixmap().toImage() : QImage();
    };
    const QImage thumbnail = shown("photo.png");
    const QImage picture = shown("sky.png");
    ASSERT_FALSE(thumbnail.isNull());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(thumbnail.pixelColor(thumbnail.rect().center()), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(picture.rect().center()), QColor(Qt::blue));
    const QImage text = shown("notes.txt");
    EXPECT_FALSE(text.isNull());
    // Text, PDF and archive rows must each get a different type icon.
    EXPECT_NE(text, shown("report.pdf")) << "each type its own icon";
    EXPECT_NE(text, shown("bundle.zip"));
}

TEST_F(RecentBrowserTest, CloseAsksTheDelegate)
{
    // Closing calls onClose once and hands nothing over.
    browser->closeButton->click();
    EXPECT_EQ(chooser.closes, 1);
    EXPECT_TRUE(chooser.results.empty());
}

}  // namespace
