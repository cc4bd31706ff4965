/*
 * The welcome page. loadView builds the form, puts the bundled tray icon in it at 96 by 96 pixels,
 * and sends the next button to nextController. The detail line from FirstLaunchWords::welcomeLine
 * depends on whether a tray exists. It is set once the form is built and again on each appear.
 */
#include "app/firstlaunch/HBFirstLaunchVideoController.h"

#include "app/firstlaunch/FirstLaunchWords.h"
#include "platform/base/Bundle.h"
#include "platform/interface/StatusItem.h"
#include "ui_HBFirstLaunchVideoController.h"

#include <QIcon>

HBFirstLaunchVideoController::HBFirstLaunchVideoController(QWidget* parent) : hb::ViewController(parent) {}

HBFirstLaunchVideoController::~HBFirstLaunchVideoController() = default;

void HBFirstLaunchVideoController::loadView()
{
    ui = std::make_unique<Ui::HBFirstLaunchVideoController>();
    ui->setupUi(this);
    const QString icon = hb::Bundle::pathForResource(QStringLiteral("images"), QStringLiteral("statusBarIcon"),
                                                     {QStringLiteral("svg")});
    // An empty path means the svg is not in the bundle, and the form's own content stays.
    if (!icon.isEmpty())
        ui->appIcon->setPixmap(QIcon(icon).pixmap(96, 96));
    connect(ui->nextButton, &QPushButton::clicked, this, &HBFirstLaunchVideoController::nextController);
    showSession();
}

void HBFirstLaunchVideoController::appear()
{
    showSession();  // a tray may have come up meanwhile
}

void HBFirstLaunchVideoController::showSession()
{
    // appear may come before loadView has built the form.
    if (!ui)
        return;
    const QString line = FirstLaunchWords::welcomeLine(hb::StatusItem::isSystemTrayAvailable());
    ui->detailLabel->setText(line);
    ui->detailLabel->setAccessibleDescription(line);
}

void HBFirstLaunchVideoController::nextController()
{
    // Moving to the next page goes through the navigation base's postNextController.
    postNextController();
}
