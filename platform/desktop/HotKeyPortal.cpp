/*
 * Binds global hot keys through the desktop portal's GlobalShortcuts interface over D-Bus. The
 * backend first moves the process into its own systemd scope and then probes the interface's
 * version property; registrations made before that answer wait in m_bindings. For each binding it
 * opens a session carrying that one shortcut and then binds it. Each of these steps goes through a
 * PortalRequest that waits for the portal's Response signal, and the outcome is reported through
 * settled. Activated signals are matched back to a binding by session path and shortcut id, and
 * are delivered as key releases.
 */
#include "platform/desktop/HotKeyPortal.h"

#include "platform/desktop/ApplicationScope.h"

#include "platform/base/Log.h"
#include "platform/base/ProgramIdentity.h"
#include "platform/interface/Application.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <xkbcommon/xkbcommon.h>

#include <functional>
#include <vector>

namespace hb {

namespace portal {
// One shortcut as the portal passes it: an id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<Shortcut>;

// Marshals one shortcut as the D-Bus structure (sa{sv}), the element type of the portal's shortcut
// arrays.
QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
}  // namespace portal

}  // namespace hb

Q_DECLARE_METATYPE(hb::portal::Shortcut)
Q_DECLARE_METATYPE(hb::portal::ShortcutList)

namespace hb {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// What the desktop's shortcut settings call the shortcut.
QString shortcutDescription()
{
    return QStringLiteral("Open ") + programIdentity().name;
}
// The portal may first have to be started on the bus.
constexpr int probeTimeoutMs = 10000;

// Wraps an errno-style code and a message in the POSIX error domain, with the message as the
// localized description.
Error portalError(int code, const QString& description)
{
    return Error{NSPOSIXErrorDomain, code, {{NSLocalizedDescriptionKey, description}}};
}

// The keysym name of a key position (input code + 8) on the default layout of xkbcommon (the
// XKB_DEFAULT_* variables, else us): the portal names keys by keysym.
QString keysymName(int evdevCode)
{
    // Built once on first use and kept for the life of the process; a null keymap, when no context
    // or default keymap can be made, sends every key to the US-layout fallback below.
    static xkb_keymap* keymap = [] {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_keymap* map = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        if (context)
            xkb_context_unref(context);
        return map;
    }();
    xkb_keysym_t sym = XKB_KEY_NoSymbol;
    if (keymap) {
        const xkb_keysym_t* syms = nullptr;
        // Level 0 of layout 0 is the unshifted symbol of the first layout; xkb keycodes are evdev
        // codes plus 8, so evdev code 30 is looked up as keycode 38.
        if (xkb_keymap_key_get_syms_by_level(keymap, xkb_keycode_t(evdevCode + 8), 0, 0, &syms) > 0)
            sym = syms[0];
    }
    // A key that the keymap gives no symbol falls back to its US-layout character, which is mapped
    // straight to a keysym when it is a single character.
    if (sym == XKB_KEY_NoSymbol) {
        const std::optional<std::uint16_t> keyCode = KeyCodes::virtualKeyCodeForEvdevCode(evdevCode);
        const QString character = keyCode ? KeyCodes::usLayoutCharacter(*keyCode) : QString();
        if (character.size() == 1)
            sym = xkb_utf32_to_keysym(character.at(0).unicode());
    }
    char name[64] = {};
    // An empty name means the portal gets no preferred trigger for this key.
    if (sym == XKB_KEY_NoSymbol || xkb_keysym_get_name(sym, name, sizeof name) <= 0)
        return {};
    return QString::fromLatin1(name);
}

// The last element of a request's or session's object path: letters, digits and underscores.
QString senderPathElement(const QDBusConnection& bus)
{
    // A unique name such as ":1.42" becomes "1_42": the leading colon is dropped and dots become
    // underscores.
    return bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// One portal request: subscribed to its Response before the call is made (the answer may come at
// once), calls back once and goes.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(uint response, const QVariantMap& results)>;

    // Subscribing here, before request sends the call, keeps a Response that arrives right behind
    // the method reply from being missed.
    PortalRequest(const QDBusConnection& bus, const QString& path, Callback callback, QObject* parent)
        : QObject(parent), m_bus(bus), m_callback(std::move(callback))
    {
        follow(path);
    }
    ~PortalRequest() override { unsubscribe(); }

    // An older portal may answer on another path than the one the token asked for.
    void follow(const QString& path)
    {
        // Following the path it already listens on changes nothing; a different path drops the old
        // subscription first, so one request never listens on two paths.
        if (path == m_path)
            return;
        unsubscribe();
        m_path = path;
        m_bus.connect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(response(uint, QVariantMap)));
    }
    void fail(const QDBusError& error)
    {
        HBDebug() << "Portal call failed:" << error.name() << error.message();
        // A failed method call is reported as response code 2, which callers treat as neither
        // success (0) nor a user's cancel (1).
        answer(2, {});
    }

public slots:
    void response(uint code, const QVariantMap& results) { answer(code, results); }

private:
    void answer(uint code, const QVariantMap& results)
    {
        if (!m_callback)
            return;
        // Taking the callback out first makes any later Response or failure do nothing;
        // deleteLater only deletes at the event loop, so the object outlives the callback call
        // below.
        const Callback callback = std::exchange(m_callback, nullptr);
        deleteLater();
        callback(code, results);
    }
    void unsubscribe()
    {
        if (!m_path.isEmpty())
            m_bus.disconnect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                             SLOT(response(uint, QVariantMap)));
    }

    QDBusConnection m_bus;
    QString m_path;
    Callback m_callback;
};

class PortalHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    explicit PortalHotKeyBackend(const QDBusConnection& bus) : m_bus(bus)
    {
        qDBusRegisterMetaType<portal::Shortcut>();
        qDBusRegisterMetaType<portal::ShortcutList>();
        // Qt's D-Bus takes no object path among a signal slot's parameters: the message is read here.
        m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                      SLOT(activated(QDBusMessage)));
        // The portal tells the desktop which program binds the shortcut by the unit the program runs in.
        ApplicationScope::enter(m_bus, [self = QPointer<PortalHotKeyBackend>(this)] {
            // The QPointer stops a backend that was destroyed before the scope settled from
            // probing; enter may also call this at once, while the constructor is still running.
            if (self)
                self->probe();
        });
    }
    ~PortalHotKeyBackend() override
    {
        // Closing each session releases the shortcuts still bound; closeSession skips bindings
        // that have no session yet.
        for (const Binding& binding : m_bindings)
            closeSession(binding.session);
    }

    // registerHotKey hands back a ref before the portal has answered; the outcome comes later
    // through settled.
    bool settlesLater() const override { return true; }

    std::optional<Ref> registerHotKey(std::uint16_t keyCode, std::uint64_t modifierFlags, std::uint32_t id,
                                      Error* error) override
    {
        // Once the portal is known to offer nothing, registrations fail at once; while
        // availability is unknown they are queued, and probe opens their sessions.
        if (m_availability == Availability::unavailable) {
            if (error)
                *error = unavailableError();
            return std::nullopt;
        }
        // Refs count up from 1, one per registration.
        const Ref ref = m_nextRef++;
        m_bindings.push_back({ref, id, keyCode, modifierFlags, {}, false});
        if (m_availability == Availability::available)
            createSession(ref);
        return ref;
    }

    void unregisterHotKey(Ref ref) override
    {
        // An unknown ref, such as one already refused, is ignored.
        for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
            if (it->ref != ref)
                continue;
            // A session still on its way is closed when it arrives (its binding is gone by then).
            closeSession(it->session);
            m_bindings.erase(it);
            return;
        }
    }

public slots:
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options).
    void activated(const QDBusMessage& signal)
    {
        const QList<QVariant> arguments = signal.arguments();
        // A signal with fewer than the signature's four arguments is dropped.
        if (arguments.size() < 4)
            return;
        const QString session = arguments.at(0).value<QDBusObjectPath>().path();
        const QString shortcutId = arguments.at(1).toString();
        const qulonglong timestamp = arguments.at(2).toULongLong();
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(3));
        // The signal counts only when its session belongs to one of these bindings, the binding
        // was confirmed bound, the id matches that binding's key and modifiers, and grabs are not
        // suspended.
        const Binding* binding = bindingForSession(session);
        if (!binding || !binding->bound
            || shortcutId != PortalShortcuts::shortcutId(binding->keyCode, binding->modifierFlags) || grabsSuspended())
            return;
        // A non-empty activation token is handed to the application before the release is
        // reported.
        const QString token = options.value(QStringLiteral("activation_token")).toString();
        if (!token.isEmpty())
            Application::shared().setActivationToken(token);
        // Only a release is reported, with the signal's timestamp divided by 1000 (5,000,000
        // becomes 5000).
        released(binding->id, KeyEvent{KeyEvent::Type::keyUp, binding->keyCode, binding->modifierFlags,
                                       std::uint64_t(timestamp / 1000), false});
    }

private:
    // Stays unknown until probe answers; it is also set to unavailable when a session cannot be
    // created.
    enum class Availability { unknown, available, unavailable };
    // One registration: its ref, the caller's id, the key asked for, the session path once
    // CreateSession answers, and whether BindShortcuts confirmed it.
    struct Binding {
        Ref ref;
        std::uint32_t id;
        std::uint16_t keyCode;
        std::uint64_t modifierFlags;
        QString session;  // once the portal created it
        bool bound;
    };

    static Error unavailableError()
    {
        return portalError(HotKeyError::noHotKeys,
                           QStringLiteral("The desktop offers programs no global shortcuts in this session."));
    }

    Binding* binding(Ref ref)
    {
        for (Binding& b : m_bindings)
            if (b.ref == ref)
                return &b;
        return nullptr;
    }
    const Binding* bindingForSession(const QString& session) const
    {
        for (const Binding& b : m_bindings)
            if (!b.session.isEmpty() && b.session == session)
                return &b;
        return nullptr;
    }

    // Whether the portal offers global shortcuts: it answers for the interface's version.
    void probe()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << shortcutsInterface << QStringLiteral("version");
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, probeTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *finished;
            // An error, a timeout included, settles every queued binding with the unavailable
            // error; m_bindings is emptied before any of them is settled.
            if (reply.isError()) {
                qCInfo(hbLog).noquote() << "No global hot key in this session: the desktop portal offers no global"
                                           " shortcuts ("
                                               + reply.error().message() + ")";
                m_availability = Availability::unavailable;
                const std::vector<Binding> pending = std::exchange(m_bindings, {});
                for (const Binding& b : pending)
                    settled(b.ref, {unavailableError(), {}});
                return;
            }
            // Any successful answer counts; the version it returns is not looked at.
            m_availability = Availability::available;
            std::vector<Ref> pending;
            for (const Binding& b : m_bindings)
                pending.push_back(b.ref);
            for (Ref ref : pending)
                createSession(ref);
        });
    }

    // Tokens are the command name followed by a counter, so each request and session in one run
    // gets its own.
    QString nextToken() { return programIdentity().command + QString::number(++m_tokens); }
    QString requestPath(const QString& token) const
    {
        // The path the portal is expected to answer on, for instance
        // /org/freedesktop/portal/desktop/request/1_42/<token> for the unique name ":1.42".
        return portalPath + QStringLiteral("/request/") + senderPathElement(m_bus) + QLatin1Char('/') + token;
    }

    // Calls a portal method that answers through a request; `callback` gets the Response.
    void request(const QString& method, QList<QVariant> arguments, const QString& token,
                 PortalRequest::Callback callback)
    {
        // The request is parented to the backend and the watcher to the request, so answering the
        // request also drops a reply watcher that has not finished.
        auto* pending = new PortalRequest(m_bus, requestPath(token), std::move(callback), this);
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
        call.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), pending);
        connect(watcher, &QDBusPendingCallWatcher::finished, pending, [pending](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *finished;
            if (reply.isError())
                pending->fail(reply.error());
            else
                pending->follow(reply.value().path());
        });
    }

    // The registration's one shortcut: its id, what the desktop's settings call it and the keys asked for.
    portal::ShortcutList shortcuts(const Binding& requested) const
    {
        QVariantMap properties{{QStringLiteral("description"), shortcutDescription()}};
        const QString trigger = PortalShortcuts::preferredTrigger(requested.keyCode, requested.modifierFlags);
        if (!trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        // The id ties the Activated signal and BindShortcuts' answer back to this binding; the
        // trigger is only a preference that the desktop may override.
        return {{PortalShortcuts::shortcutId(requested.keyCode, requested.modifierFlags), properties}};
    }

    void createSession(Ref ref)
    {
        // One token serves as both the request handle token and the session handle token;
        // binding(ref) must exist here, which holds because registerHotKey and probe pass only
        // refs in m_bindings.
        const QString token = nextToken();
        // KDE Plasma's portal binds the shortcuts a session is opened with, and no others.
        const QVariantMap options{{QStringLiteral("handle_token"), token},
                                  {QStringLiteral("session_handle_token"), token},
                                  {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts(*binding(ref)))}};
        request(QStringLiteral("CreateSession"), {options}, token, [this, ref](uint code, const QVariantMap& results) {
            // Documented as an object path; some portals send it as a string.
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            const QString session = handle.typeId() == qMetaTypeId<QDBusObjectPath>()
                                        ? handle.value<QDBusObjectPath>().path()
                                        : handle.toString();
            Binding* hotKey = binding(ref);
            if (!hotKey) {
                closeSession(session);  // unregistered meanwhile
                return;
            }
            // The portal offers the interface, but the desktop behind it keeps no shortcuts for programs
            // (weston, say): no registration will fare better.
            if (code != 0 || session.isEmpty()) {
                // Setting unavailable makes later registrations fail at once; bindings already
                // waiting keep their own requests.
                m_availability = Availability::unavailable;
                return refuse(ref, unavailableError());
            }
            // The session is stored before binding, so unregistering from now on closes it and
            // Activated can find the binding.
            hotKey->session = session;
            bindShortcut(ref);
        });
    }

    void bindShortcut(Ref ref)
    {
        const Binding* requested = binding(ref);
        // requested still exists here, because bindShortcut runs right after its session was
        // stored.
        const QString id = PortalShortcuts::shortcutId(requested->keyCode, requested->modifierFlags);
        const QString token = nextToken();
        const QVariantMap options{{QStringLiteral("handle_token"), token}};
        // BindShortcuts takes the session, the shortcuts, a parent window identifier left empty,
        // and the options.
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(requested->session)), QVariant::fromValue(shortcuts(*requested)),
                 QString(), options},
                token, [this, ref, id](uint code, const QVariantMap& results) {
                    Binding* hotKey = binding(ref);
                    // A binding unregistered meanwhile had its session closed then, so nothing is
                    // left to do.
                    if (!hotKey)
                        return;
                    // Code 1 is the user's cancel; any other non-zero code counts as a failure.
                    if (code == 1)
                        return refuse(
                            ref,
                            portalError(ECANCELED, QStringLiteral("The hot key was not confirmed on the desktop.")));
                    if (code != 0)
                        return refuse(ref, portalError(EIO, QStringLiteral("The desktop did not bind the hot key.")));
                    bool listed = false;
                    std::optional<QString> confirmedTrigger;
                    const auto bound = qdbus_cast<portal::ShortcutList>(results.value(QStringLiteral("shortcuts")));
                    // Only entries with this binding's id count; if the id appears more than once,
                    // the last trigger description wins.
                    for (const portal::Shortcut& shortcut : bound) {
                        if (shortcut.id != id)
                            continue;
                        listed = true;
                        const QVariant description = shortcut.properties.value(QStringLiteral("trigger_description"));
                        if (description.isValid())
                            confirmedTrigger = description.toString();
                    }
                    // A success that lists the shortcut not among those bound has bound nothing.
                    if (!listed)
                        return refuse(ref, portalError(EIO, QStringLiteral("The desktop bound no hot key.")));
                    hotKey->bound = true;
                    HBDebug() << "Hot key bound through the portal:" << id
                              << confirmedTrigger.value_or(QStringLiteral("(keys not told)"));
                    // Success is settled with the trigger the desktop reported, or with none when
                    // it gave none.
                    settled(ref, {std::nullopt, confirmedTrigger});
                });
    }

    void refuse(Ref ref, const Error& error)
    {
        qCWarning(hbLog).noquote() << "Hot key not bound through the portal:" << error.localizedDescription();
        // Unregistering first closes the session and drops the binding, so settled reports a ref
        // that is already gone.
        unregisterHotKey(ref);
        settled(ref, {error, {}});
    }

    void closeSession(const QString& session)
    {
        if (session.isEmpty())
            return;
        // Close is sent without waiting for a reply; an empty path, from a session never created,
        // sends nothing.
        m_bus.send(QDBusMessage::createMethodCall(portalService, session, sessionInterface, QStringLiteral("Close")));
    }

    QDBusConnection m_bus;
    Availability m_availability = Availability::unknown;
    std::vector<Binding> m_bindings;
    Ref m_nextRef = 1;
    int m_tokens = 0;
};

}  // namespace

std::unique_ptr<HotKeyBackend> makePortalHotKeyBackend(const QDBusConnection& bus)
{
    return std::make_unique<PortalHotKeyBackend>(bus);
}

QString PortalShortcuts::preferredTrigger(std::uint16_t keyCode, std::uint64_t modifierFlags)
{
    const std::optional<int> evdev = KeyCodes::evdevCodeForVirtualKeyCode(keyCode);
    const QString key = evdev ? keysymName(*evdev) : QString();
    // Without a keysym name no trigger is proposed, and shortcuts then sends none.
    if (key.isEmpty())
        return {};
    QStringList parts;
    // Modifiers are always written in this order, whatever order the flags were set in: Control
    // with Shift on the key named "a" gives "CTRL+SHIFT+a".
    const std::pair<std::uint64_t, const char*> modifiers[] = {
        {ModifierFlag::Command, "LOGO"},
        {ModifierFlag::Control, "CTRL"},
        {ModifierFlag::Option, "ALT"},
        {ModifierFlag::Shift, "SHIFT"},
    };
    for (const auto& [flag, name] : modifiers)
        if (modifierFlags & flag)
            parts << QLatin1String(name);
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString PortalShortcuts::shortcutId(std::uint16_t keyCode, std::uint64_t modifierFlags)
{
    // The key code and flags make one id per combination: key code 0 with flags 0x120000 gives
    // "open-<command>-0-120000", with the flags in hexadecimal.
    return QStringLiteral("open-%1-%2-%3")
        .arg(programIdentity().command, QString::number(keyCode), QString::number(modifierFlags, 16));
}

}  // namespace hb

#include "HotKeyPortal.moc"
