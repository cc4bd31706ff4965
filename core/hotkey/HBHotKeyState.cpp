/*
 * Turns a hot-key state into the sentences the person reads: the status notice, the select-files
 * hint, the notification for a taken combination, and the recorder's lines. HBHotKeyState::refused
 * sorts a refusal error into a Kind. The recorder's refusal line goes through it, so the recorder
 * and the notice agree on what counts as taken. Every message names the combination through the
 * local keys helper. The messages about reaching the window branch on trayShown.
 */
#include "core/hotkey/HBHotKeyState.h"

#include "core/hotkey/DDHotKeyUtilities.h"
#include "platform/desktop/HotKey.h"

namespace {
QString keys(const HBHotKeyState& state)
{
    // Upper-cased so every message shows the combination in the same case.
    return hotKeyDisplayString(state.keyCode, state.modifierFlags).toUpper();
}
}  // namespace

HBHotKeyState HBHotKeyState::refused(std::uint16_t keyCode, std::uint64_t modifierFlags, const hb::Error& error)
{
    // Starts as failed: only the POSIX-domain codes tested below map to a named kind, and any
    // other domain or code stays failed.
    Kind kind = Kind::failed;
    if (error.domain == hb::NSPOSIXErrorDomain && error.code == hb::HotKeyError::taken)
        kind = Kind::taken;
    else if (error.domain == hb::NSPOSIXErrorDomain
             && (error.code == hb::HotKeyError::noHotKeys || error.code == hb::HotKeyError::noDisplay))
        kind = Kind::unavailable;
    // The error is kept only for failed, the one kind whose notice quotes it. For taken and
    // unavailable it becomes a default hb::Error, so two refusals of the same kind and keys
    // compare equal under operator== whatever error came with them.
    return {kind, keyCode, modifierFlags, std::nullopt, kind == Kind::failed ? error : hb::Error{}};
}

namespace HBHotKeyMessages {

QString notice(const HBHotKeyState& state)
{
    using Kind = HBHotKeyState::Kind;
    switch (state.kind) {
    case Kind::taken:
        return QStringLiteral("%1 is taken by another program: click it to record another hot key.").arg(keys(state));
    case Kind::unavailable:
        // Without a tray icon there is no icon to click, so the person is sent to a second start
        // instead.
        if (!state.trayShown)
            return QStringLiteral("This session has no global hot key and no tray: start Harbrill again (from the "
                                  "applications menu) to open it.");
        // With a tray, the tray icon is the way to the window.
        return QStringLiteral("No global hot key in this session: open Harbrill from its tray icon.");
    case Kind::unassigned:
        return QStringLiteral("The desktop gave Harbrill's hot key no keys: set them in its shortcut settings, or "
                              "click the hot key to record one.");
    case Kind::failed:
        return QStringLiteral("The hot key %1 does not work: %2 Click it to record another.")
            .arg(keys(state), state.error.localizedDescription());
    case Kind::inForce:
        // With a tray a working hot key needs no notice, so the break falls through to the empty
        // return.
        if (!state.trayShown)
            return QStringLiteral("This session has no tray: press %1 to open Harbrill.")
                .arg(state.trigger.value_or(keys(state)));
        break;
    case Kind::none:
    case Kind::binding:
        break;
    }
    // Empty means nothing to show: the hot key works with a tray, is still being bound, or nothing
    // is registered.
    return {};
}

QString selectFilesHint(const HBHotKeyState& state)
{
    // Every kind but unavailable, taken and failed included, still points to the hot key.
    if (state.kind != HBHotKeyState::Kind::unavailable)
        return QStringLiteral("then press the hot key, or pick recent files");
    return state.trayShown ? QStringLiteral("then click the tray icon, or pick recent files")
                           : QStringLiteral("then start Harbrill again, or pick recent files");
}

QString takenTitle(const HBHotKeyState& state)
{
    return QStringLiteral("Hot key %1 is taken").arg(keys(state));
}

QString takenBody(const HBHotKeyState& state)
{
    return QStringLiteral("Another program already uses %1, so it cannot open Harbrill. Click the hot key in "
                          "Harbrill's window to record another.")
        .arg(keys(state));
}

QString refusal(std::uint16_t keyCode, std::uint64_t modifierFlags, const hb::Error& error)
{
    // Classifies through refused so the recorder's idea of taken matches the notice. Failed and
    // unavailable share the second line, which quotes the caller's error directly, because refused
    // keeps the error only for failed.
    const HBHotKeyState state = HBHotKeyState::refused(keyCode, modifierFlags, error);
    if (state.kind == HBHotKeyState::Kind::taken)
        return QStringLiteral("%1 is taken by another program: type another").arg(keys(state));
    return QStringLiteral("%1 cannot be the hot key: %2").arg(keys(state), error.localizedDescription());
}

QString unavailableHint(const HBHotKeyState& state)
{
    return state.trayShown ? QStringLiteral("Open Harbrill from its tray icon")
                           : QStringLiteral("Start Harbrill again to open it");
}

QString typing(std::uint16_t keyCode, std::uint64_t modifierFlags)
{
    return QStringLiteral("%1 is typing, not a shortcut: hold Ctrl, Alt or Super with the key")
        .arg(keys({HBHotKeyState::Kind::none, keyCode, modifierFlags, std::nullopt, {}}));
}

}  // namespace HBHotKeyMessages
