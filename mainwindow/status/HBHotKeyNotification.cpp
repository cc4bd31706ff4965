/*
 * Turns the shared hot-key manager's state into desktop notifications. There is one while another
 * program holds the combination, it is taken down once a combination is in force again, and there
 * is a single note for a session without a tray. Every state change goes through stateChanged. It
 * compares the taken combination with m_shownFor so that the same one is never announced twice. It
 * reaches the notification centre through center(), which makes one on first use when setCenter
 * was not called. Activating a notification calls the bringForward callback.
 */
#include "mainwindow/status/HBHotKeyNotification.h"

#include "core/hotkey/HBHotKeyManage.h"
#include "platform/desktop/UserNotificationCenter.h"

#include <QDBusConnection>

HBHotKeyNotification::HBHotKeyNotification(std::function<void()> bringForward, QObject* parent)
    : QObject(parent), m_bringForward(std::move(bringForward))
{
    connect(&HBHotKeyManage::sharedInstance(), &HBHotKeyManage::stateChanged, this, [this] { stateChanged(); });
}

void HBHotKeyNotification::setCenter(hb::UserNotificationCenter* center)
{
    // Disconnects the old centre so that its activations stop bringing the window forward;
    // m_center is a QPointer, so a deleted centre reads as null here.
    if (m_center)
        disconnect(m_center, nullptr, this, nullptr);
    m_center = center;
    if (m_center)
        connect(m_center, &hb::UserNotificationCenter::didActivateNotification, this, [this] {
            if (m_bringForward)
                m_bringForward();
        });
}

hb::UserNotificationCenter& HBHotKeyNotification::center()
{
    // The centre made here is parented to this object, and setCenter wires its activation like a
    // given one.
    if (!m_center)
        setCenter(new hb::UserNotificationCenter(QDBusConnection::sessionBus(), this));
    return *m_center;
}

void HBHotKeyNotification::stateChanged()
{
    const HBHotKeyState& state = HBHotKeyManage::sharedInstance().state();
    if (state.kind == HBHotKeyState::Kind::taken) {
        const std::pair<std::uint16_t, std::uint64_t> combination{state.keyCode, state.modifierFlags};
        // The same keyCode and modifier flags taken again return here, so the notification on
        // screen is not replaced; a different taken combination removes the old one first.
        if (m_shownFor == combination)
            return;
        center().removeAllDeliveredNotifications();
        center().scheduleNotification(
            {HBHotKeyMessages::takenTitle(state), HBHotKeyMessages::takenBody(state), HBHotKeyMessages::takenButton});
        m_shownFor = combination;
    } else if (m_shownFor && state.kind == HBHotKeyState::Kind::inForce) {
        center().removeAllDeliveredNotifications();
        m_shownFor.reset();
    }
    // Without a tray the window says how to come back to it; the person may not be looking at it.
    const QString notice = HBHotKeyMessages::notice(state);
    // Told at most once per object, and not while taken, since the taken notification already has
    // the screen.
    if (!state.trayShown && !m_noTrayTold && !notice.isEmpty() && state.kind != HBHotKeyState::Kind::taken) {
        center().scheduleNotification({HBHotKeyMessages::noTrayTitle, notice, HBHotKeyMessages::takenButton});
        m_noTrayTold = true;
    }
}
