#pragma once

#include "app/firstlaunch/FirstLaunchVideoPage.h"

#include <memory>

namespace Ui {
class HBFirstLaunchSecondVideoController;
}

// Bringing Harbrill up with its shortcut, shown in a short video; the line names the keys that work in
// this session, or how to bring Harbrill up without them.
class HBFirstLaunchSecondVideoController : public FirstLaunchVideoPage {
    Q_OBJECT
public:
    explicit HBFirstLaunchSecondVideoController(QWidget* parent = nullptr);
    ~HBFirstLaunchSecondVideoController() override;

    void appear() override;

protected:
    void loadView() override;

private:
    void showShortcut();

    std::unique_ptr<Ui::HBFirstLaunchSecondVideoController> ui;
};
