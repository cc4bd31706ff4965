#include "platform/interface/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtEndian>

#include <X11/Xlib.h>

#include <functional>

namespace hb {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");
constexpr char themeSetting[] = "Net/ThemeName";

// The portal wraps its answer in variants, one or two deep by its version.
QVariant unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

// The desktop's X settings (its settings daemon owns the _XSETTINGS_Sn selection and keeps them in a
// property of its window), read on a connection of its own and read again when they change, also when
// another daemon takes over (a desktop restarting its settings daemon, or a second one replacing it).
class ColorScheme::XSettingsWatch {
public:
    explicit XSettingsWatch(std::function<void(const QByteArray&)> changed) : m_changed(std::move(changed))
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const QByteArray selection = "_XSETTINGS_S" + QByteArray::number(DefaultScreen(m_display));
        m_selection = XInternAtom(m_display, selection.constData(), False);
        m_manager = XInternAtom(m_display, "MANAGER", False);
        m_property = XInternAtom(m_display, "_XSETTINGS_SETTINGS", False);
        // A new owner announces itself on the root window.
        XSelectInput(m_display, DefaultRootWindow(m_display), StructureNotifyMask);
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
        follow();
    }
    ~XSettingsWatch()
    {
        m_notifier.reset();
        if (m_display)
            XCloseDisplay(m_display);
    }
    XSettingsWatch(const XSettingsWatch&) = delete;
    XSettingsWatch& operator=(const XSettingsWatch&) = delete;

private:
    // Watches the selection's owner of now and tells its settings (none while there is no owner).
    void follow()
    {
        m_owner = XGetSelectionOwner(m_display, m_selection);
        if (m_owner != None)
            XSelectInput(m_display, m_owner, PropertyChangeMask | StructureNotifyMask);
        XFlush(m_display);
        m_changed(read());
    }
    QByteArray read() const
    {
        if (m_owner == None)
            return {};
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        QByteArray settings;
        if (XGetWindowProperty(m_display, m_owner, m_property, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                               &count, &remaining, &data)
                == Success
            && data && format == 8)
            settings = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        if (data)
            XFree(data);
        return settings;
    }
    void drain()
    {
        bool changed = false;
        bool newOwner = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == PropertyNotify)
                changed = changed || event.xproperty.atom == m_property;
            else if (event.type == ClientMessage)
                newOwner = newOwner
                           || (event.xclient.message_type == m_manager && Atom(event.xclient.data.l[1]) == m_selection);
            else if (event.type == DestroyNotify)
                newOwner = newOwner || (m_owner != None && event.xdestroywindow.window == m_owner);
        }
        if (newOwner)
            follow();
        else if (changed)
            m_changed(read());
    }

    std::function<void(const QByteArray&)> m_changed;
    Display* m_display = nullptr;
    Window m_owner = None;
    Atom m_selection = None;
    Atom m_manager = None;
    Atom m_property = None;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

namespace {

// A connection of its own: the desktop portal knows a connection by the program's unit at its first
// call, and the program's main connection must first call once the program runs in its own scope,
// which the hot key needs (its shortcuts are named after the program from that scope).
QDBusConnection portalBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("hb-appearance"));
}

}  // namespace

ColorScheme::ColorScheme(QObject* parent) : QObject(parent)
{
    // KDE Plasma names its GTK theme Breeze whatever its colours: there the platform theme and the portal
    // tell them.
    const bool plasma
        = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':')).contains(QLatin1String("KDE"));
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !plasma) {
        m_xsettings = std::make_unique<XSettingsWatch>([this](const QByteArray& settings) {
            const std::optional<QString> theme = xsettingsString(settings, themeSetting);
            m_theme = theme ? fromThemeName(*theme) : ColorSchemePreference::none;
            update();
        });
    }
    portalBus().connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                        SLOT(portalSettingChanged(QDBusMessage)));
    readPortal();
}

ColorScheme::~ColorScheme() = default;

ColorSchemePreference ColorScheme::preference() const
{
    return m_portal != ColorSchemePreference::none ? m_portal : m_theme;
}

void ColorScheme::readPortal()
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                       QStringLiteral("Read"));
    call << appearanceGroup << schemeKey;
    // Asked without waiting: the bus may have to start the portal first.
    auto* watcher = new QDBusPendingCallWatcher(portalBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *answered;
        if (reply.isError())
            return;
        m_portal = fromPortalValue(reply.value().variant());
        update();
    });
}

void ColorScheme::portalSettingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != appearanceGroup
        || arguments.at(1).toString() != schemeKey)
        return;
    // Each of the portal's back ends tells its own value (KDE's and GTK's, say): the portal's answer to a
    // read is the one that holds.
    readPortal();
}

void ColorScheme::update()
{
    const ColorSchemePreference now = preference();
    if (now == m_last)
        return;
    m_last = now;
    emit preferenceChanged(now);
}

ColorSchemePreference ColorScheme::fromPortalValue(const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    bool ok = false;
    const uint scheme = plain.toUInt(&ok);
    if (!ok)
        return ColorSchemePreference::none;
    return scheme == 1   ? ColorSchemePreference::dark
           : scheme == 2 ? ColorSchemePreference::light
                         : ColorSchemePreference::none;
}

ColorSchemePreference ColorScheme::fromThemeName(const QString& name)
{
    if (name.isEmpty())
        return ColorSchemePreference::none;
    // MATE's dark theme says so only in its colour.
    const bool dark = name.contains(QLatin1String("dark"), Qt::CaseInsensitive)
                      || name.compare(QLatin1String("BlackMATE"), Qt::CaseInsensitive) == 0;
    return dark ? ColorSchemePreference::dark : ColorSchemePreference::light;
}

std::optional<QString> ColorScheme::xsettingsString(const QByteArray& settings, const QByteArray& name)
{
    // Byte order, three bytes of padding, serial, count; then each setting: type, padding, name length,
    // the name padded to four bytes, its serial, and its value (a string: length, bytes padded to four).
    const auto padded = [](quint32 length) { return (length + 3u) & ~3u; };
    if (settings.size() < 12)
        return std::nullopt;
    const bool bigEndian = settings.at(0) == 1;  // MSBFirst
    qsizetype at = 0;
    const auto card32 = [&](qsizetype offset) -> std::optional<quint32> {
        if (offset < 0 || offset + 4 > settings.size())
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const uchar*>(settings.constData() + offset);
        return bigEndian ? qFromBigEndian<quint32>(bytes) : qFromLittleEndian<quint32>(bytes);
    };
    const auto card16 = [&](qsizetype offset) -> std::optional<quint16> {
        if (offset < 0 || offset + 2 > settings.size())
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const uchar*>(settings.constData() + offset);
        return bigEndian ? qFromBigEndian<quint16>(bytes) : qFromLittleEndian<quint16>(bytes);
    };
    const std::optional<quint32> count = card32(8);
    if (!count)
        return std::nullopt;
    at = 12;
    for (quint32 i = 0; i < *count; ++i) {
        if (at + 4 > settings.size())
            return std::nullopt;
        const char type = settings.at(at);
        const std::optional<quint16> nameLength = card16(at + 2);
        if (!nameLength)
            return std::nullopt;
        const qsizetype nameAt = at + 4;
        if (nameAt + *nameLength > settings.size())
            return std::nullopt;
        const QByteArray settingName = settings.mid(nameAt, *nameLength);
        const qsizetype valueAt = nameAt + padded(*nameLength) + 4;
        switch (type) {
        case 0:  // integer
            at = valueAt + 4;
            break;
        case 1: {  // string
            const std::optional<quint32> length = card32(valueAt);
            if (!length || valueAt + 4 + qsizetype(*length) > settings.size())
                return std::nullopt;
            if (settingName == name)
                return QString::fromUtf8(settings.mid(valueAt + 4, *length));
            at = valueAt + 4 + padded(*length);
            break;
        }
        case 2:  // colour: four 16-bit channels
            at = valueAt + 8;
            break;
        default:
            return std::nullopt;
        }
        if (at > settings.size())
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace hb
