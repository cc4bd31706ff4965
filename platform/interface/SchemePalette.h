#pragma once

#include "platform/interface/ColorScheme.h"

#include <QObject>
#include <QPalette>

namespace hb {

// Gives the application's widgets (menus, panels, dialogs) the colours of the session's scheme and
// changes them with it: the platform theme's own palette where the session states no scheme or the
// theme already has the colours asked for, else a dark or a light palette of the style. What a widget
// paints in colours of its own stays as it is.
class SchemePalette : public QObject {
    Q_OBJECT
public:
    explicit SchemePalette(QObject* parent = nullptr);

    // The palette for a preference, given the platform theme's palette.
    static QPalette paletteFor(ColorSchemePreference preference, const QPalette& platform);
    static bool isDark(const QPalette& palette);

private:
    void apply(ColorSchemePreference preference);

    QPalette m_platform;
    ColorScheme m_scheme;
};

}  // namespace hb
