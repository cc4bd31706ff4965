/*
 * Tests HBHotKeyManage and the hot key center through a RecordingHotKeyBackend installed as the
 * hot key backend, which lists its registrations, refuses chosen combinations, settles bindings
 * later on request and simulates key releases. Each test registers through the manager or the
 * center, then compares three views: what the backend grabbed, what the manager's state reports,
 * and the record stored under the HotKey user default. storedRecord() drops the cached defaults
 * before reading, so the checks see what was written to storage rather than what is held in
 * memory. manager, center and fired come from HotKeyFixture.
 */
#include "HotKeyFixture.h"

#include "core/hotkey/DDHotKeyUtilities.h"
#include "platform/base/UserDefaults.h"

namespace Flag = hb::ModifierFlag;
using Registration = hb::RecordingHotKeyBackend::Registration;

namespace {
// Without this reset, a record set in memory but never saved would still pass the checks.
QVariant storedRecord()
{
    hb::UserDefaults::resetSharedInstances();  // read back what reached the file
    return hb::UserDefaults::standard().object("HotKey");
}

// A well-formed record: exactly two entries, both integral.
QVariantMap record(qlonglong keyCode, qlonglong flags)
{
    return {{"KeyCode", keyCode}, {"ModifierFlags", flags}};
}
}  // namespace

class HotKeyManageTest : public HotKeyFixture {
protected:
    HotKeyManageTest()
    {
        // setBackend takes ownership of the recording backend, so the fixture keeps only a raw
        // pointer through which it inspects and drives it.
        auto recording = std::make_unique<hb::RecordingHotKeyBackend>();
        backend = recording.get();
        hb::HotKeys::setBackend(std::move(recording));
    }
    // Reduces the registrations to (key code, modifier flags) pairs in the backend's order, so a
    // test compares the whole grab list with one EXPECT_EQ.
    std::vector<std::pair<std::uint16_t, std::uint64_t>> grabbed() const
    {
        std::vector<std::pair<std::uint16_t, std::uint64_t>> list;
        for (const Registration& r : backend->registrations())
            list.emplace_back(r.keyCode, r.modifierFlags);
        return list;
    }
    hb::RecordingHotKeyBackend* backend;
};

TEST_F(HotKeyManageTest, WithoutARecordCtrlAltHIsRegisteredAndStored)
{
    manager.registerHotKey();
    // With no stored record the default is used; 786432 below is the value of Flag::Control |
    // Flag::Option, which the later tests spell out for the same default.
    ASSERT_NE(manager.hotKey(), nullptr);
    // Super+1 opens the dock's first program on GNOME and KDE Plasma; Cinnamon's menu takes Super pressed
    // first; Ctrl+Alt+H is free everywhere, in either order.
    EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{4, 786432}}));
    const QVariantMap stored = storedRecord().toMap();
    EXPECT_EQ(stored.value("KeyCode").toLongLong(), 4);
    EXPECT_EQ(stored.value("ModifierFlags").toLongLong(), 786432);
    // Exactly two entries are stored, so nothing beyond the key code and the flags is written.
    EXPECT_EQ(stored.size(), 2);
    EXPECT_EQ(manager.state().kind, HBHotKeyState::Kind::inForce);
}

TEST_F(HotKeyManageTest, RecordOfTheWrongShapeFallsBackToTheDefault)
{
    // Each case breaks one rule: not a map, a list, no ModifierFlags, a key code given as a
    // string, a key code below 0 or above the 16-bit range (70000 > 65535), negative flags, a
    // fractional key code. Every one must register and store the default and display as an empty
    // string.
    const QVariant cases[] = {
        QString("Command-1"),
        QVariantList{18, 1048576},
        QVariantMap{{"KeyCode", 122}},
        QVariantMap{{"KeyCode", "122"}, {"ModifierFlags", 1048576}},
        record(-1, 1048576),
        record(70000, 1048576),
        record(122, -5),
        QVariantMap{{"KeyCode", 122.5}, {"ModifierFlags", 1048576}},
    };
    for (const QVariant& bad : cases) {
        hb::UserDefaults::standard().setObject("HotKey", bad);
        manager.registerHotKey();
        EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{4, Flag::Control | Flag::Option}}))
            << bad.toString().toStdString();
        EXPECT_EQ(storedRecord().toMap().value("KeyCode").toLongLong(), 4);
        EXPECT_EQ(manager.getHotKeyStringFromDictionary(bad), "");
        // Clears the grabs so that each case's list starts empty.
        center.unregisterAllHotKeys();
    }
}

TEST_F(HotKeyManageTest, StoredRecordIsRegisteredAndLeftAsItIs)
{
    QVariantMap stored = record(122, Flag::Command | Flag::Shift);
    stored.insert("KeyCode", 122.0);  // a number of another type is still that number
    hb::UserDefaults::standard().setObject("HotKey", stored);
    manager.registerHotKey();
    EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{122, Flag::Command | Flag::Shift}}));
    // The record is compared whole with what was set, so registering must not rewrite 122.0 as an
    // integer.
    EXPECT_EQ(storedRecord(), QVariant(stored));
    EXPECT_EQ(manager.getHotKeyAsString(), "Super+Shift+F1");
}

TEST_F(HotKeyManageTest, FiresOncePerReleaseAndANewCombinationReplacesTheOld)
{
    manager.registerHotKeyWithKeyCode(122, Flag::Command | Flag::Shift);
    // release gives 0 for a combination that is not grabbed and 1 for the one that is.
    EXPECT_EQ(backend->release(18, Flag::Command), 0);
    EXPECT_EQ(backend->release(122, Flag::Command | Flag::Shift), 1);
    EXPECT_EQ(fired, 1);

    // Registering from a key-down event takes its key and flags: key 0 with Option replaces 122
    // with Command and Shift, which then fires no more, and the new pair is stored.
    manager.registerHotKeyWithInput(hb::KeyEvent{hb::KeyEvent::Type::keyDown, 0, Flag::Option, 0, false});
    EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{0, Flag::Option}}));
    EXPECT_EQ(backend->release(122, Flag::Command | Flag::Shift), 0);
    EXPECT_EQ(backend->release(0, Flag::Option), 1);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(storedRecord(), QVariant(record(0, Flag::Option)));
}

TEST_F(HotKeyManageTest, RefusedCombinationLeavesThePreviousOneInForceAndStored)
{
    manager.registerHotKeyWithKeyCode(122, Flag::Command);
    // Makes the backend reject only this one pair.
    backend->refuse(5, Flag::Control);
    const std::optional<hb::Error> refusal = manager.registerHotKeyWithKeyCode(5, Flag::Control);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->code, hb::HotKeyError::taken);
    // The old pair 122 with Command is still in force with no error, still grabbed, still stored
    // and still firing.
    EXPECT_EQ(manager.state(), (HBHotKeyState{HBHotKeyState::Kind::inForce, 122, Flag::Command, std::nullopt, {}}));
    ASSERT_NE(manager.hotKey(), nullptr);
    EXPECT_EQ(manager.hotKey()->keyCode(), 122);
    EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{122, Flag::Command}}));
    EXPECT_EQ(storedRecord(), QVariant(record(122, Flag::Command)));
    EXPECT_EQ(backend->release(122, Flag::Command), 1);
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeyManageTest, RegisteringTheKeyInForceAgainKeepsItAndReportsIt)
{
    // The default is registered twice, then the same pair by key code; each repeat must keep the
    // single grab, neither adding a second nor being refused as taken.
    constexpr std::uint64_t ctrlAlt = Flag::Control | Flag::Option;
    manager.registerHotKey();
    manager.registerHotKey();
    manager.registerHotKeyWithKeyCode(4, ctrlAlt);
    ASSERT_NE(manager.hotKey(), nullptr);
    EXPECT_EQ(manager.getHotKeyAsString(), manager.getStringFrom(4, ctrlAlt));
    EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{4, ctrlAlt}}));
    EXPECT_EQ(manager.state().kind, HBHotKeyState::Kind::inForce) << "the duplicate is no refusal";
    EXPECT_EQ(backend->release(4, ctrlAlt), 1);
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeyManageTest, ARefusalAtStartIsTheStateAndLeavesTheStoredRecordAsItIs)
{
    using Kind = HBHotKeyState::Kind;
    int changes = 0;
    // The lambda is tied to listening as its context object, so the connection ends when listening
    // is destroyed at the end of the test.
    QObject listening;
    QObject::connect(&manager, &HBHotKeyManage::stateChanged, &listening, [&] { ++changes; });
    hb::UserDefaults::standard().setObject("HotKey", record(18, Flag::Command));
    backend->refuse(18, Flag::Command);
    manager.registerHotKey();
    EXPECT_EQ(manager.state().kind, Kind::taken);
    EXPECT_EQ(manager.state().keyCode, 18);
    EXPECT_EQ(manager.state().modifierFlags, Flag::Command);
    EXPECT_EQ(manager.hotKey(), nullptr);
    EXPECT_EQ(storedRecord(), QVariant(record(18, Flag::Command))) << "the person's choice stays for when it is free";
    // Exactly one stateChanged for the refusal at start.
    EXPECT_EQ(changes, 1);

    // Another combination recorded then is in force.
    EXPECT_FALSE(manager.registerHotKeyWithKeyCode(19, Flag::Command).has_value());
    EXPECT_EQ(manager.state().kind, Kind::inForce);
    EXPECT_EQ(changes, 2);

    // A session without global hot keys refuses every combination.
    center.unregisterAllHotKeys();
    backend->setUnavailable(true);
    manager.registerHotKey();
    EXPECT_EQ(manager.state().kind, Kind::unavailable);
    EXPECT_TRUE(grabbed().empty());
}

TEST_F(HotKeyManageTest, ADesktopThatAnswersLaterSettlesTheState)
{
    using Kind = HBHotKeyState::Kind;
    // The backend answers later: a registration stays in the binding state until settle passes it
    // an error or a trigger.
    backend->setSettlesLater(true);
    const hb::Error portalError{hb::NSPOSIXErrorDomain,
                                EIO,
                                {{hb::NSLocalizedDescriptionKey, QString("The desktop did not bind the hot key.")}}};
    const struct {
        const char* name;
        hb::HotKeySettlement settlement;
        Kind kind;
        bool inForce;
    } cases[] = {
        {"bound, in the desktop's words", {std::nullopt, QString("Meta+Alt+H")}, Kind::inForce, true},
        {"bound without saying to what", {std::nullopt, std::nullopt}, Kind::inForce, true},
        {"bound to no keys", {std::nullopt, QString()}, Kind::unassigned, true},
        {"refused", {portalError, std::nullopt}, Kind::failed, false},
    };
    // Each round unregisters first so that only one registration is left to settle. A missing
    // trigger still counts as in force, while an empty trigger counts as unassigned yet keeps the
    // hot key registered; an error leaves no hot key at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        center.unregisterAllHotKeys();
        manager.registerHotKeyWithKeyCode(4, Flag::Command | Flag::Option);
        ASSERT_EQ(manager.state().kind, Kind::binding);
        ASSERT_EQ(backend->registrations().size(), 1);
        backend->settle(backend->registrations().first().ref, c.settlement);
        EXPECT_EQ(manager.state().kind, c.kind);
        EXPECT_EQ(manager.state().trigger, c.settlement.trigger);
        EXPECT_EQ(manager.hotKey() != nullptr, c.inForce);
        EXPECT_EQ(center.registeredHotKeys().size(), c.inForce ? 1 : 0);
    }
    // The last case was the refusal, so its error remains in the state.
    EXPECT_EQ(manager.state().error, portalError);

    // The answer about a combination replaced meanwhile changes nothing.
    manager.registerHotKeyWithKeyCode(4, Flag::Command | Flag::Option);
    // The first registration's ref is kept so that it can be settled after the combination has
    // been replaced.
    const hb::HotKeyBackend::Ref first = backend->registrations().first().ref;
    manager.registerHotKeyWithKeyCode(19, Flag::Command);
    backend->settle(first, {portalError, std::nullopt});
    // The late refusal of the replaced ref is ignored: the state stays binding, on key 19.
    EXPECT_EQ(manager.state().kind, Kind::binding);
    EXPECT_EQ(manager.state().keyCode, 19);
}

TEST_F(HotKeyManageTest, DisplayText)
{
    // DISPLAY is saved and unset, then put back at the end only if it had been set.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");  // the US layout stands in without an X server
    const struct {
        std::uint16_t keyCode;
        std::uint64_t flags;
        QString text;
    } cases[] = {
        {122, Flag::Command | Flag::Shift, "Super+Shift+F1"},
        {58, Flag::Option | Flag::Control, "Alt+Ctrl"},
        {55, Flag::Command, "Super"},
        {18, Flag::Command, "Super+1"},
        {0, Flag::Control | Flag::Option | Flag::Shift | Flag::Command, "Super+Shift+Alt+Ctrl+A"},
        {49, Flag::Control, "Ctrl+⎵"},
        {36, Flag::CapsLock, "↩"},
        {63, 0, "Super"},
        {72, 0, "🔊"},
        {90, Flag::Shift, "Shift+F20"},
        {125, 0, "↓"},
        {1000, Flag::Command, "Super"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager.getStringFrom(c.keyCode, c.flags), c.text) << c.keyCode;
    // Pins the special-key symbol table at 46 entries.
    EXPECT_EQ(specialKeySymbolTable().size(), 46);
    EXPECT_EQ(manager.getHotKeyStringFromDictionary(record(122, Flag::Command | Flag::Shift)), "Super+Shift+F1");
    if (!display.isNull())
        qputenv("DISPLAY", display);
}

TEST_F(HotKeyManageTest, RegistryKeepsDistinctCombinationsAndReleasesWhatItDrops)
{
    int taskRuns = 0;
    const auto task = [&](const hb::KeyEvent& event) {
        EXPECT_EQ(event.type, hb::KeyEvent::Type::keyUp);
        ++taskRuns;
    };
    // The same key with different modifiers makes two hot keys with different IDs; an exact
    // duplicate returns nullptr and the count stays at two.
    const auto plain = center.registerHotKeyWithKeyCode(18, Flag::Command, task);
    const auto shifted = center.registerHotKeyWithKeyCode(18, Flag::Command | Flag::Shift, task);
    ASSERT_TRUE(plain && shifted);
    EXPECT_NE(plain->hotKeyID(), shifted->hotKeyID());
    EXPECT_EQ(center.registerHotKeyWithKeyCode(18, Flag::Command, task), nullptr);
    EXPECT_EQ(center.registeredHotKeys().size(), 2);

    // An equal hot key built elsewhere is refused, the registered one itself is taken as it is.
    EXPECT_EQ(center.registerHotKey(DDHotKey::hotKeyWithKeyCode(18, Flag::Command, task)), nullptr);
    // Passing the registered object itself returns it, and the backend still holds only two grabs.
    EXPECT_EQ(center.registerHotKey(plain), plain);
    EXPECT_EQ(backend->registrations().size(), 2);

    // Releasing the shifted pair runs the task once, with a keyUp event.
    backend->release(18, Flag::Command | Flag::Shift);
    EXPECT_EQ(taskRuns, 1);

    // Unregistering through an equal stand-in lets go of the system registration too.
    center.unregisterHotKey(DDHotKey::hotKeyWithKeyCode(18, Flag::Command, nullptr));
    // plain loses its system reference, and only the shifted grab remains.
    EXPECT_FALSE(plain->hotKeyRef().has_value());
    EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{18, Flag::Command | Flag::Shift}}));

    manager.registerHotKeyWithKeyCode(3, Flag::Control);
    // Removing by the manager as target and hotKeyFired as action must release the manager's 3
    // with Control grab; the check then expects no grab left at all.
    center.unregisterHotKeysWithTarget(&manager, "hotKeyFired");
    EXPECT_TRUE(grabbed().empty());
}

TEST_F(HotKeyManageTest, ActionReachesOnlyATargetThatAnswersIt)
{
    auto stranger = std::make_unique<QObject>();  // has no such action
    // Both are registered by target and action name; the stranger has no hotKeyFired, so releasing
    // 7 reaches nothing, both before and after the stranger is destroyed, and fired stays 0.
    const auto ignored = center.registerHotKeyWithKeyCode(7, Flag::Option, stranger.get(), "hotKeyFired", QVariant());
    const auto managed = center.registerHotKeyWithKeyCode(8, Flag::Option, &manager, "hotKeyFired", QVariant());
    ASSERT_TRUE(ignored && managed);
    backend->release(7, Flag::Option);
    stranger.reset();
    backend->release(7, Flag::Option);
    EXPECT_EQ(fired, 0);
    // Only the manager answers hotKeyFired, so releasing 8 raises fired to 1.
    backend->release(8, Flag::Option);
    EXPECT_EQ(fired, 1);
}
