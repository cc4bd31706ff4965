/*
 * Content of a shortcut recorder popover. showPopover builds a fresh controller, gives it to a
 * transient popover and keeps a guarded pointer back to that popover. loadView shows a message
 * label above the shortcut field; when global hot keys are unavailable, it replaces the field with
 * an explanation and hint. While the view is shown, it is the shared text view's controller,
 * listens for the dismiss notification and sets the launched-hotkey default, which
 * viewWillDisappear clears. Refusal messages replace the label text in red and resize the popover
 * window.
 */
#include "mainwindow/controls/HBHotKeyViewController.h"

#include "core/hotkey/HBHotKeyManage.h"
#include "core/store/HBConstants.h"
#include "mainwindow/controls/HBCustomViews.h"
#include "mainwindow/controls/HBTextView.h"
#include "platform/base/UserDefaults.h"

#include <QLabel>
#include <QVBoxLayout>

HBHotKeyViewController::HBHotKeyViewController(QWidget* parent)
    : hb::ViewController(parent),
      textView(&HBTextView::sharedInstance()),
      hotKeyManager(&HBHotKeyManage::sharedInstance())
{
}

HBHotKeyViewController::~HBHotKeyViewController()
{
    // Removes every observation made in viewWillAppear, so the dismiss handler never runs on a
    // destroyed controller.
    hb::NotificationCenter::defaultCenter().removeObserver(this);
}

QPointer<hb::Popover> HBHotKeyViewController::showPopover(QWidget* anchor)
{
    auto content = std::make_unique<HBHotKeyViewController>();
    HBHotKeyViewController* controller = content.get();
    // The popover takes ownership of the content; the raw controller pointer is only used while
    // the popover keeps it alive.
    auto* popover = new hb::Popover(std::move(content), hb::PopoverBehavior::transient);
    // Set before showing, so refusals arriving right away can already resize the popover window.
    controller->presentingPopover = popover;
    popover->showRelativeToRect(anchor->rect(), anchor, hb::RectEdge::minY);
    return popover;
}

void HBHotKeyViewController::loadView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    placeHolderLabel = new QLabel(placeHolderText, this);
    placeHolderLabel->setAlignment(Qt::AlignCenter);
    placeHolderLabel->setWordWrap(true);
    placeHolderLabel->setMaximumWidth(220);
    placeHolderLabel->setAccessibleDescription(QStringLiteral("Recorder message"));
    layout->addWidget(placeHolderLabel);
    textField = new HBTextField(this);
    textField->setAccessibleName(QStringLiteral("Shortcut"));
    layout->addWidget(textField, 0, Qt::AlignHCenter);
    // A session without global hot keys has nothing to record.
    if (hotKeyManager->state().kind == HBHotKeyState::Kind::unavailable) {
        placeHolderLabel->setText(HBHotKeyMessages::unavailableTitle);
        textField->hide();
        auto* hint = new QLabel(HBHotKeyMessages::unavailableHint(hotKeyManager->state()), this);
        hint->setAlignment(Qt::AlignCenter);
        hint->setAccessibleDescription(QStringLiteral("Recorder hint"));
        layout->addWidget(hint);
    }
}

void HBHotKeyViewController::showRefusal(const QString& message)
{
    // Before loadView runs there is no label and the message is dropped.
    if (!placeHolderLabel)
        return;
    placeHolderLabel->setText(message);
    placeHolderLabel->setStyleSheet(QStringLiteral("color: rgb(204, 26, 26);"));
    if (presentingPopover && presentingPopover->window())
        presentingPopover->window()->adjustSize();
}

void HBHotKeyViewController::viewWillAppear()
{
    textView->controller = this;
    hb::NotificationCenter& center = hb::NotificationCenter::defaultCenter();
    // Removing first keeps a single observer when the view appears more than once.
    center.removeObserver(this, dimissHotKeyPopoverNotification);
    center.addObserver(this, dimissHotKeyPopoverNotification, nullptr,
                       [this](const hb::Notification& notification) { dimissPopOver(notification); });
    hb::UserDefaults::standard().setBool(launchedHotkeyDefaultsKey, true);
}

void HBHotKeyViewController::viewDidAppear()
{
    // The field is hidden when hot keys are unavailable, so no editing starts then.
    if (textField && textField->isVisibleTo(this))
        textField->beginEditing();
}

void HBHotKeyViewController::viewWillDisappear()
{
    hb::UserDefaults::standard().setBool(launchedHotkeyDefaultsKey, false);
}

void HBHotKeyViewController::dimissPopOver(const hb::Notification&)
{
    dismiss();
}

void HBHotKeyViewController::dismiss()
{
    // The guarded pointer is null once the popover is gone, which makes repeated dismissal
    // harmless.
    if (presentingPopover)
        presentingPopover->close();
}
