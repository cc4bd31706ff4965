/*
 * Checks that the status tab controller selects its panes by name through updateTab, and that the
 * folder-choosing pane shows the files and remark given by the delegate. Also checks which status
 * lines shake, and that the panes' accessible names follow the shown text. StatusTabsTest marks
 * the script as installed in user defaults, keeps a loaded controller in tabs and a FakeSource
 * that tests attach as its delegate. Tests reach the panes by index: 0 is select files, 1 is
 * choose folder and 2 is no script. Log output is captured only in the name test, through a global
 * list filled by a message handler. The ChooseFolderPane tests build the pane alone, without a tab
 * controller.
 */
#include "TestEnvironment.h"

#include "core/store/HBConstants.h"
#include "mainwindow/status/HBInstallScriptFromTabController.h"
#include "mainwindow/status/HBSourceProtocol.h"
#include "mainwindow/status/HBStatusChooseFolderController.h"
#include "mainwindow/status/HBStatusForSelectFilesController.h"
#include "mainwindow/status/HBStatusTabViewController.h"
#include "platform/base/UserDefaults.h"
#include "platform/interface/LayerAnimation.h"

#include <QAccessible>
#include <QLabel>
#include <QLoggingCategory>
#include <QVariantAnimation>

namespace {

// Delegate whose accessors return the public fields unchanged, so a test changes what the
// controller reads between two updateTab calls by assigning them. An empty optional means no files
// or no known source.
class FakeSource : public HBSourceProtocol {
public:
    std::optional<QList<hb::URL>> urls;
    std::optional<DataSource> source;
    std::optional<QList<hb::URL>> sourceURLs() const override { return urls; }
    std::optional<DataSource> dataSource() const override { return source; }
    QString remark() const override { return said; }
    // Returned by remark(); it starts empty, and the remark test shows that an empty remark hides
    // the remark line.
    QString said;
};

// Builds file URLs under /tmp/held/ that need not exist, e.g. {"a.txt"} gives /tmp/held/a.txt with
// the directory flag false. Only the count and the last name matter to the pane's count text.
QList<hb::URL> files(const QStringList& names)
{
    QList<hb::URL> urls;
    for (const QString& name : names)
        urls << hb::URL::fileURLWithPath(QStringLiteral("/tmp/held/") + name, false);
    return urls;
}

// Global because a Qt message handler is a plain function and cannot capture test state; collect
// appends to it only while it is installed.
QStringList logged;
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

class StatusTabsTest : public HarbrillTest {
protected:
    // loaded() controllers read this default when they load to pick their first pane, as
    // TheMissingScriptShowsItsTabOnLoading shows for both values.
    StatusTabsTest() { hb::UserDefaults::standard().setBool(scriptInstalledDefaultsKey, true); }

    // Dereferences the cast unchecked, so it relies on the choose-folder pane sitting at index 1.
    HBStatusChooseFolderController& chooser() const
    {
        return *qobject_cast<HBStatusChooseFolderController*>(tabs->viewControllerAtIndex(1));
    }

    // Loading the view is what makes the controller choose its initial tab, so a controller
    // returned here already has a selected index.
    std::unique_ptr<HBStatusTabViewController> loaded()
    {
        auto controller = std::make_unique<HBStatusTabViewController>();
        controller->loadViewIfNeeded();
        return controller;
    }
    // A default member initializer, so it runs before the constructor body.
    std::unique_ptr<HBStatusTabViewController> tabs = loaded();
    // Not attached to tabs until a test assigns tabs->delegate.
    FakeSource source;
};

TEST_F(StatusTabsTest, PanesAreChosenByTheirExactNamesAndAnUnknownNameIsLoggedAndChangesNothing)
{
    // Turns on the debug messages that carry "Unrecognized tab", so that they reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("harbrill.debug=true"));
    // The previous handler is kept and put back at the end. EXPECT failures do not return early,
    // so the restore always runs.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    tabs->delegate = &source;
    const struct {
        QString name;
        qsizetype selected;
    } cases[] = {{QStringLiteral("NoScript"), 2},
                 {QStringLiteral("ChooseFolder"), 1},
                 {QStringLiteral("SelectFiles"), 0},
                 {QStringLiteral("choosefolder"), 0},
                 {QString(), 0}};
    for (const auto& c : cases) {
        logged.clear();
        tabs->updateTab(c.name);
        EXPECT_EQ(tabs->selectedTabViewItemIndex(), c.selected) << c.name.toStdString();
        // Matching is case-sensitive. NoScript gives 2, ChooseFolder gives 1 and SelectFiles gives
        // 0, all with no log. "choosefolder" and the empty name log and leave index 0, which
        // SelectFiles set just before, so the case order makes "unchanged" equal to 0.
        EXPECT_EQ(logged.contains(QStringLiteral("Unrecognized tab")),
                  c.selected == 0 && c.name != QLatin1String("SelectFiles"))
            << c.name.toStdString();
    }
    qInstallMessageHandler(previous);
    // Clears the rules set above so that later tests do not get debug output.
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(StatusTabsTest, TheMissingScriptShowsItsTabOnLoading)
{
    // The default is read at load time: false selects the NoScript pane (2), and true selects pane
    // 0.
    hb::UserDefaults::standard().setBool(scriptInstalledDefaultsKey, false);
    EXPECT_EQ(loaded()->selectedTabViewItemIndex(), 2);
    hb::UserDefaults::standard().setBool(scriptInstalledDefaultsKey, true);
    EXPECT_EQ(loaded()->selectedTabViewItemIndex(), 0);
}

TEST_F(StatusTabsTest, ChoosingAFolderRefillsThePaneWithTheCurrentSourceEveryTime)
{
    tabs->delegate = &source;
    source.urls = files({"a.txt", "b.txt"});
    source.source = DataSource::finder;
    // Each choose-folder update reads both delegate accessors again: two finder files give "2
    // selected", and one recentFiles file gives "Recent File: report.pdf".
    tabs->updateTab(HBStatusTabViewController::chooseFolderTab);
    EXPECT_EQ(chooser().fileCountLabel->text(), QStringLiteral("2 selected"));

    source.urls = files({"report.pdf"});
    source.source = DataSource::recentFiles;
    tabs->updateTab(HBStatusTabViewController::chooseFolderTab);
    EXPECT_EQ(chooser().fileCountLabel->text(), QStringLiteral("Recent File: report.pdf"));
    EXPECT_EQ(chooser().sourceURLS, source.urls);

    // Without a delegate the pane is still selected, receives nothing and keeps what it shows.
    tabs->delegate = nullptr;
    // Switches away first, so that the next call selects pane 1 again instead of leaving it
    // unchanged.
    tabs->updateTab(HBStatusTabViewController::selectFilesTab);
    tabs->updateTab(HBStatusTabViewController::chooseFolderTab);
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), 1);
    EXPECT_EQ(chooser().fileCountLabel->text(), QStringLiteral("Recent File: report.pdf"));
    // The pane gets an empty optional, which the count line ignores while sourceURLS takes it, as
    // the held-files test shows for both kinds of empty.
    EXPECT_EQ(chooser().sourceURLS, std::nullopt);
}

TEST_F(StatusTabsTest, OnlyTheSelectFilesAndNoScriptPanesShake)
{
    const struct {
        QString tab;
        bool shakes;
    } cases[] = {{QStringLiteral("SelectFiles"), true},
                 {QStringLiteral("ChooseFolder"), false},
                 {QStringLiteral("NoScript"), true}};
    for (const auto& c : cases) {
        tabs->updateTab(c.tab);
        QWidget* line = nullptr;
        // Each pane type has its own statusLine member, so the selected one is found by trying the
        // casts in turn. The choose-folder pane is the remaining case.
        if (auto* pane = qobject_cast<HBStatusForSelectFilesController*>(tabs->selectedViewController()))
            line = pane->statusLine;
        else if (auto* scriptPane = qobject_cast<HBInstallScriptFromTabController*>(tabs->selectedViewController()))
            line = scriptPane->statusLine;
        else
            line = chooser().statusLine;
        // Read before shaking because the animation is relative to it: with x = 20 it starts at 30
        // and is back at 20 halfway through.
        const double x = line->x();
        tabs->shakeStatusLine();
        const QVariantAnimation* shake = hb::LayerAnimation::animationForKey(line, QStringLiteral("position.x"));
        ASSERT_EQ(shake != nullptr, c.shakes) << c.tab.toStdString();
        if (shake) {
            EXPECT_EQ(shake->startValue().toDouble(), x + 10.0);
            EXPECT_EQ(shake->keyValueAt(0.5).toDouble(), x);
            // 120 ms per loop is 60 ms out and 60 ms back, run twice.
            EXPECT_EQ(shake->duration(), 120) << "0.06 s each way";
            EXPECT_EQ(shake->loopCount(), 2);
        }
    }
}

TEST(ChooseFolderPane, TheCountLineNamesOneFileAndCountsSeveralSayingWhenTheyAreRecent)
{
    const struct {
        QStringList names;
        std::optional<DataSource> source;
        QString text;
    } cases[] = {
        {{"report.pdf"}, DataSource::recentFiles, QStringLiteral("Recent File: report.pdf")},
        {{"report.pdf"}, DataSource::finder, QStringLiteral("report.pdf")},
        {{"1", "2", "3", "4", "5", "6", "7"}, DataSource::recentFiles, QStringLiteral("7 recent files selected")},
        {{"1", "2", "3", "4", "5", "6", "7"}, DataSource::finder, QStringLiteral("7 selected")},
        {{"1", "2"}, std::nullopt, QStringLiteral("2 selected")},
    };
    // One file is named, with "Recent File: " in front for recentFiles. Several are counted, with
    // "recent files" only for recentFiles. A missing source counts like finder: {"1","2"} gives "2
    // selected".
    for (const auto& c : cases)
        EXPECT_EQ(HBStatusChooseFolderController::fileCountText(files(c.names), c.source), c.text);
}

TEST(ChooseFolderPane, HeldFilesShowTheInstructionAndAnEndlessPulseWhileNoneChangeNothingVisible)
{
    TestEnvironment env;
    HBStatusChooseFolderController pane;
    pane.updateStatus(files({"a", "b", "c"}), DataSource::finder);
    EXPECT_EQ(pane.statusLine->text(), QStringLiteral("Choose a folder above"));
    EXPECT_EQ(pane.subText->text(), QStringLiteral("to move/copy selected items"));
    const QVariantAnimation* pulse = hb::LayerAnimation::animationForKey(pane.fileCountLabel,
                                                                         QStringLiteral("opacity"));
    ASSERT_NE(pulse, nullptr);
    // A loop count of -1 makes a QVariantAnimation repeat until stopped.
    EXPECT_EQ(pulse->loopCount(), -1);
    EXPECT_EQ(pulse->keyValueAt(0.5).toDouble(), 0.3);
    // The label's own opacity stays 1.0; the dip to 0.3 exists only inside the animation.
    EXPECT_EQ(hb::LayerAnimation::opacity(pane.fileCountLabel), 1.0);

    // Both a missing list and an empty list count as no files: the label keeps "3 selected" while
    // sourceURLS takes the value passed in.
    for (const std::optional<QList<hb::URL>>& none :
         {std::optional<QList<hb::URL>>(), std::optional(QList<hb::URL>())}) {
        pane.updateStatus(none, DataSource::finder);
        EXPECT_EQ(pane.fileCountLabel->text(), QStringLiteral("3 selected"));
        EXPECT_EQ(pane.sourceURLS, none);
    }
}

// A screen reader reads the status lines by what they show, not by what they are for; the second line
// says what a click on the tile pointed at does, and comes back to its own text after.
TEST(ChooseFolderPane, StatusLinesAreReadByTheirTextAndTheSecondLineTakesTheClickHint)
{
    TestEnvironment env;
    HBStatusChooseFolderController pane;
    // Given before any files are held, so subText below still shows its default text.
    pane.showClickHint(QStringLiteral("click moves them to \"Music\""));
    pane.updateStatus(files({"a", "b", "c"}), DataSource::finder);
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    EXPECT_EQ(name(pane.fileCountLabel), QStringLiteral("3 selected"));
    EXPECT_EQ(name(pane.statusLine), QStringLiteral("Choose a folder above"));
    EXPECT_EQ(name(pane.subText), QStringLiteral("to move/copy selected items")) << "no hint before files are held";

    pane.showClickHint(QStringLiteral("click copies them to \"USB\", on another drive"));
    EXPECT_EQ(name(pane.subText), QStringLiteral("click copies them to \"USB\", on another drive"));
    // An empty hint puts the default text back.
    pane.showClickHint(QString());
    EXPECT_EQ(name(pane.subText), QStringLiteral("to move/copy selected items"));

    // The other two panes are built alone, and every QLabel in them must report its text as its
    // accessible name. Each pane is deleted at the end of its pass.
    for (auto* other : {static_cast<hb::ViewController*>(new HBStatusForSelectFilesController),
                        static_cast<hb::ViewController*>(new HBInstallScriptFromTabController)}) {
        other->loadViewIfNeeded();
        for (QLabel* label : other->findChildren<QLabel*>())
            EXPECT_EQ(name(label), label->text());
        delete other;
    }
}

// Why no files are held, or what was left out of them, is said on the pane shown for the source, and
// goes when there is nothing more to say.
TEST_F(StatusTabsTest, TheSourcesRemarkIsShownOnThePaneOfTheSource)
{
    tabs->delegate = &source;
    // The select-files pane is at index 0 and is kept by reference, so it can be checked after the
    // controller has moved on to another pane.
    auto& selectFiles = *qobject_cast<HBStatusForSelectFilesController*>(tabs->viewControllerAtIndex(0));
    source.said = QStringLiteral("Thunar does not tell its selection in this session: drag the files here instead");
    // The remark is shown even though the source has no files yet.
    tabs->updateTab(QStringLiteral("SelectFiles"));
    EXPECT_EQ(selectFiles.remarkLine->text(), source.said);
    EXPECT_FALSE(selectFiles.remarkLine->isHidden());

    source.urls = files({"a.txt", "b.txt"});
    source.source = DataSource::finder;
    source.said = QStringLiteral("1 item left out, its name is not UTF-8: caf\\xE9.txt");
    tabs->updateTab(QStringLiteral("ChooseFolder"));
    EXPECT_EQ(chooser().remarkLine->text(), source.said);
    EXPECT_FALSE(chooser().remarkLine->isHidden());

    source.said.clear();
    // showRemark reads the delegate's remark again. An empty remark hides the line on both panes,
    // including the one that is not selected.
    tabs->showRemark();
    EXPECT_TRUE(chooser().remarkLine->isHidden());
    EXPECT_TRUE(selectFiles.remarkLine->isHidden());
}

}  // namespace
