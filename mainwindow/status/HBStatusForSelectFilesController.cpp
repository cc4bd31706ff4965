/*
 * The status pane that is shown while no files are held. It asks for a selection, shows a remark
 * on why the last request gave none, and opens recent files. On each hot-key state change, its
 * base class's update runs and then the second line is rewritten from the manager's current state.
 */
#include "mainwindow/status/HBStatusForSelectFilesController.h"

#include "core/hotkey/HBHotKeyManage.h"
#include "mainwindow/status/HBStatusPaneLayout.h"

#include <QLabel>
#include <QPushButton>

HBStatusForSelectFilesController::HBStatusForSelectFilesController(QWidget* parent) : HBHotKeyStatusPane(parent) {}

void HBStatusForSelectFilesController::loadView()
{
    HBStatusPaneLayout layout(this);
    statusLine = layout.addLine(QStringLiteral("Select files in your file manager"), QStringLiteral("Status"));
    // Starts with the hint for an empty state until the first hot-key change rewrites it.
    subText = layout.addSubLine(HBHotKeyMessages::selectFilesHint({}));
    remarkLine = layout.addNotice();
    remarkLine->setAccessibleDescription(QStringLiteral("Why no files are held"));
    recentFilesButton = layout.addButton(QStringLiteral("Recent Files"), QStringLiteral("Recent Files"));
    connect(recentFilesButton, &QPushButton::clicked, this, [this] { getRecentFiles(); });
    finishLayout(layout);
}

void HBStatusForSelectFilesController::showRemark(const QString& remark)
{
    loadViewIfNeeded();
    remarkLine->setText(remark);
    remarkLine->setVisible(!remark.isEmpty());
}

void HBStatusForSelectFilesController::hotKeyStateChanged()
{
    // The base update runs first; subText is checked because a state change can arrive before
    // loadView.
    HBHotKeyStatusPane::hotKeyStateChanged();
    if (subText)
        subText->setText(HBHotKeyMessages::selectFilesHint(HBHotKeyManage::sharedInstance().state()));
}
