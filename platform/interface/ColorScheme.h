#pragma once

#include <QByteArray>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace hb {

// What the session asks of the colours of programs.
enum class ColorSchemePreference { none, dark, light };

// The session's colour scheme, followed as it changes: the desktop portal's appearance setting
// ("color-scheme") where it states one (GNOME, KDE Plasma), else whether the GTK theme the desktop
// publishes in its X settings is a dark one (Xfce, MATE and Cinnamon switch themes, not schemes; not
// KDE Plasma, whose colours the platform theme has).
class ColorScheme : public QObject {
    Q_OBJECT
public:
    explicit ColorScheme(QObject* parent = nullptr);
    ~ColorScheme() override;

    ColorSchemePreference preference() const;

    // The portal's value of "color-scheme" (1 dark, 2 light, anything else none).
    static ColorSchemePreference fromPortalValue(const QVariant& value);
    // A GTK theme by its name: dark where the name says so.
    static ColorSchemePreference fromThemeName(const QString& name);
    // The string setting NAME in the X settings' serialised form; none where absent or malformed.
    static std::optional<QString> xsettingsString(const QByteArray& settings, const QByteArray& name);

signals:
    void preferenceChanged(hb::ColorSchemePreference preference);

private slots:
    void portalSettingChanged(const QDBusMessage& message);  // the portal's SettingChanged

private:
    class XSettingsWatch;
    void readPortal();
    void update();

    ColorSchemePreference m_portal = ColorSchemePreference::none;
    ColorSchemePreference m_theme = ColorSchemePreference::none;
    ColorSchemePreference m_last = ColorSchemePreference::none;
    std::unique_ptr<XSettingsWatch> m_xsettings;
};

}  // namespace hb
