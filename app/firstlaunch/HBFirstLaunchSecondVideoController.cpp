/*
 * The shortcut page, a video page named "Instant" whose text line comes from
 * FirstLaunchWords::shortcutLine. loadView builds the form, wires the player and buttons, and
 * follows the hot key manager's stateChanged signal, so the line changes as registration changes.
 * appear recomputes the line each time the page comes into view.
 */
#include "app/firstlaunch/HBFirstLaunchSecondVideoController.h"

#include "app/firstlaunch/FirstLaunchWords.h"
#include "core/hotkey/HBHotKeyManage.h"
#include "core/store/HBConstants.h"
#include "platform/base/UserDefaults.h"
#include "platform/interface/StatusItem.h"
#include "ui_HBFirstLaunchSecondVideoController.h"

HBFirstLaunchSecondVideoController::HBFirstLaunchSecondVideoController(QWidget* parent)
    : FirstLaunchVideoPage(QStringLiteral("Instant"), parent)
{
}

HBFirstLaunchSecondVideoController::~HBFirstLaunchSecondVideoController() = default;

void HBFirstLaunchSecondVideoController::loadView()
{
    ui = std::make_unique<Ui::HBFirstLaunchSecondVideoController>();
    ui->setupUi(this);
    connectControls(ui->playerView, ui->backButton, ui->nextButton);
    // Connected only after the form exists, so every signal finds the label there.
    connect(&HBHotKeyManage::sharedInstance(), &HBHotKeyManage::stateChanged, this,
            &HBFirstLaunchSecondVideoController::showShortcut);
    showShortcut();
}

void HBFirstLaunchSecondVideoController::appear()
{
    FirstLaunchVideoPage::appear();
    showShortcut();  // a tray may have come up meanwhile
}

void HBFirstLaunchSecondVideoController::showShortcut()
{
    // appear can run before loadView has built the form, so there is no label to fill yet.
    if (!ui)
        return;
    const QString line = FirstLaunchWords::shortcutLine(HBHotKeyManage::sharedInstance().state(),
                                                        hb::UserDefaults::standard().object(hotKeyDefaultsKey),
                                                        hb::StatusItem::isSystemTrayAvailable());
    ui->textLabel->setText(line);
    // Screen readers get the same text as the label.
    ui->textLabel->setAccessibleDescription(line);
}
