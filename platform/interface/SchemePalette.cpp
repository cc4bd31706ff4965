/*
 * Keeps the application palette matched to the session's colour-scheme preference and reapplies it
 * whenever that preference changes. The constructor records the palette in effect at that moment
 * as the platform's, connects the scheme's change signal to apply, and applies the current
 * preference once. paletteFor chooses one of three palettes: the recorded platform palette, the
 * fixed dark palette built here, or the style's standard palette. apply logs which one it chose
 * and sets it for the whole application.
 */
#include "platform/interface/SchemePalette.h"

#include "platform/base/Log.h"

#include <QApplication>
#include <QStyle>

namespace hb {

namespace {

// Each role is set in every colour group by the first loop. The second loop then overrides only
// the Disabled group, so greyed-out text and selections stay distinct from enabled ones.
QPalette darkPalette()
{
    const QColor window(53, 53, 53);
    const QColor base(36, 36, 36);
    const QColor text(238, 238, 236);
    const QColor disabled(127, 127, 127);
    const QColor highlight(42, 130, 218);
    QPalette palette;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, window},
                                       {QPalette::WindowText, text},
                                       {QPalette::Base, base},
                                       {QPalette::AlternateBase, window},
                                       {QPalette::ToolTipBase, base},
                                       {QPalette::ToolTipText, text},
                                       {QPalette::PlaceholderText, disabled},
                                       {QPalette::Text, text},
                                       {QPalette::Button, window},
                                       {QPalette::ButtonText, text},
                                       {QPalette::BrightText, QColor(255, 80, 80)},
                                       {QPalette::Light, window.lighter(150)},
                                       {QPalette::Midlight, window.lighter(125)},
                                       {QPalette::Mid, window.darker(125)},
                                       {QPalette::Dark, window.darker(150)},
                                       {QPalette::Shadow, Qt::black},
                                       {QPalette::Highlight, highlight},
                                       {QPalette::HighlightedText, Qt::white},
                                       {QPalette::Link, highlight.lighter(130)},
                                       {QPalette::LinkVisited, highlight.lighter(110)}})
        palette.setColor(role, colour);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, window.lighter(130));
    return palette;
}

}  // namespace

// m_platform is read before apply first runs, so it holds the palette from before this class
// changed anything. Every later choice compares against it.
SchemePalette::SchemePalette(QObject* parent) : QObject(parent), m_platform(QApplication::palette())
{
    connect(&m_scheme, &ColorScheme::preferenceChanged, this, &SchemePalette::apply);
    apply(m_scheme.preference());
}

bool SchemePalette::isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255. The dark palette's window (53, 53, 53) has lightness 53, so it
    // counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

QPalette SchemePalette::paletteFor(ColorSchemePreference preference, const QPalette& platform)
{
    // The platform palette is kept when it already has the asked-for brightness. For example,
    // preference dark with a platform window of lightness 40 gives true == true, so the platform
    // palette is returned. Preference light on that same platform gives true != false, which falls
    // through to the style's standard palette.
    if (preference == ColorSchemePreference::none || isDark(platform) == (preference == ColorSchemePreference::dark))
        return platform;
    if (preference == ColorSchemePreference::dark)
        return darkPalette();
    return QApplication::style()->standardPalette();
}

void SchemePalette::apply(ColorSchemePreference preference)
{
    const QPalette palette = paletteFor(preference, m_platform);
    qCInfo(hbLog).noquote() << "Colours:"
                            << (palette == m_platform ? QStringLiteral("the platform theme's")
                                : isDark(palette)     ? QStringLiteral("dark")
                                                      : QStringLiteral("light"));
    QApplication::setPalette(palette);
}

}  // namespace hb
