/*
 * Switches the status area between its three panes by name and feeds them from the delegate.
 * Choosing ChooseFolder refills that pane with the delegate's URLs and data source. Choosing that
 * pane or SelectFiles also refreshes the remark on both. A null delegate reads as no source and no
 * remark.
 */
#include "mainwindow/status/HBStatusTabViewController.h"

#include "core/store/HBConstants.h"
#include "mainwindow/status/HBInstallScriptFromTabController.h"
#include "mainwindow/status/HBSourceProtocol.h"
#include "mainwindow/status/HBStatusChooseFolderController.h"
#include "mainwindow/status/HBStatusForSelectFilesController.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"

namespace {
// These must match the order of the addChildViewController calls in the constructor.
enum TabIndex : qsizetype { selectFilesIndex = 0, chooseFolderIndex = 1, noScriptIndex = 2 };
}

HBStatusTabViewController::HBStatusTabViewController(QWidget* parent) : hb::TabViewController(parent)
{
    setAccessibleName(QStringLiteral("Status"));
    addChildViewController(new HBStatusForSelectFilesController);
    addChildViewController(new HBStatusChooseFolderController);
    addChildViewController(new HBInstallScriptFromTabController);
}

HBStatusTabViewController::~HBStatusTabViewController()
{
    // Whoever observed on the tabs' behalf stops with them.
    hb::NotificationCenter::defaultCenter().removeObserver(this);
}

void HBStatusTabViewController::viewDidLoad()
{
    // Until the defaults say a script is installed, the NoScript pane is shown as soon as the view
    // loads.
    if (!hb::UserDefaults::standard().boolForKey(scriptInstalledDefaultsKey))
        updateTab(noScriptTab);
}

void HBStatusTabViewController::updateTab(const QString& tabName)
{
    if (tabName == selectFilesTab) {
        setSelectedTabViewItemIndex(selectFilesIndex);
        showRemark();
    } else if (tabName == chooseFolderTab) {
        setSelectedTabViewItemIndex(chooseFolderIndex);
        auto* pane = qobject_cast<HBStatusChooseFolderController*>(viewControllerAtIndex(chooseFolderIndex));
        if (!pane)
            return;
        // Without a delegate both arguments are none; updateStatus then records that no files are
        // held and leaves the display unchanged.
        pane->updateStatus(delegate ? delegate->sourceURLs() : std::nullopt,
                           delegate ? delegate->dataSource() : std::nullopt);
        // The remark is refreshed on both panes, not only on the chosen one.
        showRemark();
    } else if (tabName == noScriptTab) {
        setSelectedTabViewItemIndex(noScriptIndex);
    } else {
        HBDebug() << "Unrecognized tab";
    }
}

void HBStatusTabViewController::shakeStatusLine()
{
    // Only the SelectFiles and NoScript panes shake; any other pane does nothing.
    ViewController* shown = selectedViewController();
    if (auto* selectFiles = qobject_cast<HBStatusForSelectFilesController*>(shown))
        selectFiles->shakeStatusLine();
    else if (auto* noScript = qobject_cast<HBInstallScriptFromTabController*>(shown))
        noScript->shakeStatusLine();
}

void HBStatusTabViewController::showRemark()
{
    // With no delegate the remark is empty, which hides the remark line on both panes.
    const QString remark = delegate ? delegate->remark() : QString();
    if (auto* selectFiles = qobject_cast<HBStatusForSelectFilesController*>(viewControllerAtIndex(selectFilesIndex)))
        selectFiles->showRemark(remark);
    if (auto* chooser = qobject_cast<HBStatusChooseFolderController*>(viewControllerAtIndex(chooseFolderIndex)))
        chooser->showRemark(remark);
}

void HBStatusTabViewController::showClickHint(const QString& hint)
{
    // The hint reaches only the choose-folder pane, which ignores it while no files are held.
    if (auto* pane = qobject_cast<HBStatusChooseFolderController*>(viewControllerAtIndex(chooseFolderIndex)))
        pane->showClickHint(hint);
}
