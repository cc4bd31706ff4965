/*
 * Builds the sentences the first-launch pages show about bringing the program up, from the hot key
 * state, the stored hot key record and whether a tray exists. hotKeyShown decides which keys, if
 * any, can be named. shortcutLine and welcomeLine wrap the result in page sentences.
 */
#include "app/firstlaunch/FirstLaunchWords.h"

#include "core/hotkey/HBHotKeyManage.h"

namespace FirstLaunchWords {

QString hotKeyShown(const HBHotKeyState& state, const QVariant& record)
{
    using Kind = HBHotKeyState::Kind;
    // In these four kinds no key works, so no keys are named.
    switch (state.kind) {
    case Kind::unavailable:
    case Kind::unassigned:
    case Kind::taken:
    case Kind::failed:
        return {};
    case Kind::inForce:
        // The desktop's trigger text is shown unchanged, not upper-cased. An inForce state without
        // a trigger falls through to the stored record, like none and binding.
        if (state.trigger && !state.trigger->isEmpty())
            return *state.trigger;  // the desktop chose the keys
        break;
    case Kind::none:
    case Kind::binding:
        break;
    }
    const HBHotKeyManage& manager = HBHotKeyManage::sharedInstance();
    const QString stored = manager.getHotKeyStringFromDictionary(record);
    // With no stored record, the manager's default key code and modifiers are turned into text.
    const QString keys = stored.isEmpty() ? manager.getStringFrom(HBHotKeyManage::kDefaultKeyCode,
                                                                  HBHotKeyManage::kDefaultModifierFlags)
                                          : stored;
    return keys.toUpper();
}

QString shortcutLine(const HBHotKeyState& state, const QVariant& record, bool hasTray)
{
    static const QString comesUp = QStringLiteral(
        "and Harbrill comes up with the files selected in your file manager.");
    const QString keys = hotKeyShown(state, record);
    // Any named keys give the "Press" line; otherwise the line says what to do instead.
    if (!keys.isEmpty())
        return QStringLiteral("Press %1, or the shortcut you record later, %2").arg(keys, comesUp);
    const QString instead = hasTray ? QStringLiteral("click Harbrill’s icon in the tray")
                                    : QStringLiteral("start Harbrill again from your applications menu");
    // Only the unavailable kind says the session offers no global shortcut at all; the other empty
    // cases say none works yet.
    if (state.kind == HBHotKeyState::Kind::unavailable)
        return QStringLiteral("This session gives programs no global shortcut: %1, %2").arg(instead, comesUp);
    return QStringLiteral("No shortcut works in this session yet: %1, or record a shortcut later, %2")
        .arg(instead, comesUp);
}

QString welcomeLine(bool hasTray)
{
    static const QString clickFolder = QStringLiteral(
        "then click one of your folders: the selected files move there. Hold Ctrl to copy them instead.");
    if (hasTray)
        return QStringLiteral("Harbrill waits in your panel’s tray. Click its icon or press its shortcut, %1")
            .arg(clickFolder);
    return QStringLiteral("This session has no tray for Harbrill’s icon: press its shortcut, or start Harbrill "
                          "again from your applications menu, %1")
        .arg(clickFolder);
}

}  // namespace FirstLaunchWords
