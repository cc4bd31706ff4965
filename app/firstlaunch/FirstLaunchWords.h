#pragma once

#include "core/hotkey/HBHotKeyState.h"

#include <QString>
#include <QVariant>

// What the first-launch pages tell about this session: the shortcut that brings Harbrill up, in the
// words the status area shows it in, and whether a tray holds Harbrill's icon.
namespace FirstLaunchWords {
// The keys of the hot key in force, or of the one that set-up registers (the stored record, else the
// default); empty while no key works.
QString hotKeyShown(const HBHotKeyState& state, const QVariant& record);
// The shortcut page's line.
QString shortcutLine(const HBHotKeyState& state, const QVariant& record, bool hasTray);
// The welcome page's line on bringing Harbrill up, moving and copying.
QString welcomeLine(bool hasTray);
}  // namespace FirstLaunchWords
