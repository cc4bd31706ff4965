// The main view controller's status area: the tabs below the grid and the drop bar that holds them.

#include "mainwindow/ViewController.h"

#include "mainwindow/controls/HBCustomViews.h"
#include "mainwindow/status/HBStatusTabViewController.h"

#include "ui_MainViewController.h"

#include <QVBoxLayout>

namespace {
const QString statusControllersSegue = QStringLiteral("statusControllers");
}

void ViewController::embedStatusControllers()
{
    // Embedding happens once: once prepareForSegue has stored the tab controller, later calls
    // return, and nothing is built without the UI.
    if (m_statusTabController || !m_ui)
        return;
    auto* areaLayout = new QVBoxLayout(m_ui->statusArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new HBBottomBarView(m_ui->statusArea);
    areaLayout->addWidget(bar);
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new HBStatusTabViewController(bar);
    barLayout->addWidget(tabs);
    // The tab controller is stored only through prepareForSegue, which also makes it the source
    // delegate and selects tab 0.
    prepareForSegue({statusControllersSegue, this, tabs});
    // Loaded after the hand-over, so a missing script still shows its tab.
    tabs->loadViewIfNeeded();
}

void ViewController::prepareForSegue(const hb::StoryboardSegue& segue)
{
    // Segues with other identifiers, or whose destination is not a status tab controller, leave
    // the state unchanged.
    if (segue.identifier != statusControllersSegue)
        return;
    auto* tabs = qobject_cast<HBStatusTabViewController*>(segue.destinationController.data());
    if (!tabs)
        return;
    m_statusTabController = tabs;
    tabs->delegate = &m_source;
    tabs->setSelectedTabViewItemIndex(0);
}

void ViewController::updateStatusTabs()
{
    if (!m_statusTabController)
        return;
    m_statusTabController->showRemark();
    // Held data always wins and shows the choose-folder tab; the script check is reached only when
    // nothing is held.
    if (isDataAvailable()) {
        m_statusTabController->updateTab(HBStatusTabViewController::chooseFolderTab);
        return;
    }
    if (canWeGoWithScript()) {
        // The select-files tab is set only when a tab other than index 0 is currently selected.
        if (m_statusTabController->selectedTabViewItemIndex() != 0)
            m_statusTabController->updateTab(HBStatusTabViewController::selectFilesTab);
    } else {
        m_statusTabController->updateTab(HBStatusTabViewController::noScriptTab);
    }
}
