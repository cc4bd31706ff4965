/*
 * Tests hb::ColorScheme's reading of the X settings and of the portal's answer, and
 * hb::SchemePalette's choice of palette. A local builder serialises three settings in either byte
 * order, so the search for a string setting is checked in both orders and against truncated input.
 * Portal values and theme names are mapped to a ColorSchemePreference. For palettes, the
 * platform's own palette must stay when the preference is none or already matches its darkness,
 * and be replaced otherwise.
 */
#include "platform/interface/ColorScheme.h"
#include "platform/interface/SchemePalette.h"

#include "TestEnvironment.h"

#include <QDBusVariant>
#include <QtEndian>

namespace {

using hb::ColorScheme;
using hb::ColorSchemePreference;

// The X settings as a settings daemon serialises them: an integer, a colour and the theme's name.
QByteArray xsettings(bool bigEndian, const QByteArray& themeName)
{
    QByteArray out;
    // Writes the low `bytes` bytes of value. For example, 400 (0x0190) in four bytes gives 90 01
    // 00 00 little-endian and 00 00 01 90 big-endian.
    const auto card = [&](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            out.append(char((value >> shift) & 0xff));
        }
    };
    // Zero-pads to a multiple of four. "Net/DoubleClickTime" has 19 bytes and gets one pad byte;
    // "Adwaita-dark" has 12 and gets none.
    const auto padded = [&](const QByteArray& bytes) {
        out.append(bytes);
        out.append(QByteArray((4 - bytes.size() % 4) % 4, '\0'));
    };
    // Each setting starts with its type, an unused byte, the name's 2-byte length, the padded name
    // and a 4-byte serial.
    const auto head = [&](char type, const QByteArray& name) {
        out.append(type);
        out.append('\0');
        card(quint32(name.size()), 2);
        padded(name);
        card(7, 4);  // the setting's serial
    };
    // The header holds the byte-order byte and three unused bytes, then the serial of the whole
    // set and the number of settings, three.
    out.append(char(bigEndian ? 1 : 0));
    out.append(QByteArray(3, '\0'));
    card(3, 4);
    card(3, 4);
    head(0, "Net/DoubleClickTime");
    card(400, 4);
    // Type 2, a colour, is four 16-bit channels.
    head(2, "Gtk/Colour");
    for (int channel = 0; channel < 4; ++channel)
        card(0xffff, 2);
    // Type 1, a string, is a 4-byte length followed by the padded bytes.
    head(1, "Net/ThemeName");
    card(quint32(themeName.size()), 4);
    padded(themeName);
    return out;
}

TEST(ColorSchemeTest, TheThemeNameIsReadFromTheXSettingsInEitherByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        const QByteArray settings = xsettings(bigEndian, "Adwaita-dark");
        EXPECT_EQ(ColorScheme::xsettingsString(settings, "Net/ThemeName"), QStringLiteral("Adwaita-dark")) << bigEndian;
        EXPECT_EQ(ColorScheme::xsettingsString(settings, "Net/IconThemeName"), std::nullopt) << bigEndian;
        // Cut anywhere, the settings give no name and are never read past their end.
        for (qsizetype size = 0; size < settings.size() - 4; ++size)
            EXPECT_EQ(ColorScheme::xsettingsString(settings.left(size), "Net/ThemeName"), std::nullopt) << size;
    }
}

TEST(ColorSchemeTest, ThePortalsAnswerAndTheThemesNameGiveThePreference)
{
    // A 1 wrapped twice in QDBusVariant must still read as dark, while a string, even "dark",
    // gives none.
    const QVariant nested = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))));
    const struct {
        QVariant value;
        ColorSchemePreference preference;
    } answers[] = {{1u, ColorSchemePreference::dark},
                   {2u, ColorSchemePreference::light},
                   {0u, ColorSchemePreference::none},
                   {nested, ColorSchemePreference::dark},
                   {QStringLiteral("dark"), ColorSchemePreference::none},
                   {QVariant(), ColorSchemePreference::none}};
    for (const auto& answer : answers)
        EXPECT_EQ(ColorScheme::fromPortalValue(answer.value), answer.preference)
            << answer.value.toString().toStdString();

    const struct {
        const char* name;
        ColorSchemePreference preference;
    } themes[] = {{"Adwaita-dark", ColorSchemePreference::dark}, {"Mint-Y-Dark-Aqua", ColorSchemePreference::dark},
                  {"BlackMATE", ColorSchemePreference::dark},    {"Greybird", ColorSchemePreference::light},
                  {"Adwaita", ColorSchemePreference::light},     {"", ColorSchemePreference::none}};
    // Dark names differ in case and in where the marker sits; an empty name gives no preference.
    for (const auto& theme : themes)
        EXPECT_EQ(ColorScheme::fromThemeName(QString::fromLatin1(theme.name)), theme.preference) << theme.name;
}

TEST(ColorSchemeTest, ThePlatformsPaletteStaysWhereItHasTheColoursAsked)
{
    // Black text on light grey, and white text on dark grey.
    const QPalette light(Qt::black, QColor(240, 240, 240));
    const QPalette dark(Qt::white, QColor(40, 40, 40));
    const struct {
        ColorSchemePreference preference;
        const QPalette* platform;
        bool kept;
        bool dark;
    } cases[] = {
        {ColorSchemePreference::none, &light, true, false}, {ColorSchemePreference::none, &dark, true, true},
        {ColorSchemePreference::dark, &dark, true, true},   {ColorSchemePreference::light, &light, true, false},
        {ColorSchemePreference::dark, &light, false, true}, {ColorSchemePreference::light, &dark, false, false},
    };
    for (const auto& c : cases) {
        const QPalette chosen = hb::SchemePalette::paletteFor(c.preference, *c.platform);
        EXPECT_EQ(chosen == *c.platform, c.kept) << int(c.preference) << hb::SchemePalette::isDark(*c.platform);
        EXPECT_EQ(hb::SchemePalette::isDark(chosen), c.dark) << int(c.preference);
        // Text with a grey level above 128 is light text, so the check ties isDark to the
        // palette's actual colours.
        EXPECT_EQ(qGray(chosen.color(QPalette::WindowText).rgb()) > 128, c.dark) << int(c.preference);
    }
}

}  // namespace
