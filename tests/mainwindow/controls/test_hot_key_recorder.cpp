/*
 * Tests for the hot-key recorder popover, the hot-key label and the transformer that turns a
 * stored key code and modifier flags into display text. Each RecorderTest installs a recording
 * hot-key backend and registers key code 18 with Command as the starting hot key. It also builds a
 * window whose line edit holds focus, next to an anchor widget for the popover. Keys are sent to
 * that line edit as typing would be, so the tests show whether the recorder takes them first once
 * its monitor is installed. Checks read the recorder's text and colour, the backend's
 * registrations, the stored defaults and the controller's placeholder label.
 */
#include "TestEnvironment.h"

#include "core/hotkey/DDHotKeyCenter.h"
#include "core/hotkey/HBHotKeyManage.h"
#include "core/store/HBConstants.h"
#include "mainwindow/controls/HBCustomViews.h"
#include "mainwindow/controls/HBHotKeyViewController.h"
#include "mainwindow/controls/HBTextView.h"
#include "mainwindow/controls/HotKeyToStringTransformer.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/desktop/HotKey.h"
#include "platform/interface/ValueTransformer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

namespace Flag = hb::ModifierFlag;

// Kernel input codes of the keys the tests press.
enum InputCode : int { kEsc = 1, k2 = 3, kA = 30, kLeftShift = 42, kLeftCtrl = 29, kF5 = 63, kLeftMeta = 125 };

// A key as the tests press it: the Qt key, the kernel input code that becomes the native scan code
// in send, and the text the key types (empty for modifiers and F5).
struct Key {
    int qtKey;
    int inputCode;
    QString text;
};
// Super is sent as Key_Super_L with the left Meta input code; the keys pressed after it carry
// Qt::MetaModifier, which the recorder maps to Flag::Command.
const Key super{Qt::Key_Super_L, kLeftMeta, {}};
const Key control{Qt::Key_Control, kLeftCtrl, {}};
const Key shift{Qt::Key_Shift, kLeftShift, {}};
const Key two{Qt::Key_2, k2, QStringLiteral("2")};
const Key letterA{Qt::Key_A, kA, QStringLiteral("a")};
const Key f5{Qt::Key_F5, kF5, {}};
const Key escape{Qt::Key_Escape, kEsc, QStringLiteral("\x1b")};

// The recorder in its popover, with a recording hot-key backend and a window around the anchor that
// holds another text field (which must see none of the recorded keys).
class RecorderTest : public HarbrillTest {
protected:
    RecorderTest()
    {
        // The raw pointer is taken before ownership moves into HotKeys, so tests can still read
        // registrations and set refusals on the backend in force.
        auto recording = std::make_unique<hb::RecordingHotKeyBackend>();
        backend = recording.get();
        hb::HotKeys::setBackend(std::move(recording));
        HBHotKeyManage::sharedInstance().registerHotKeyWithKeyCode(18, Flag::Command);  // an earlier user's Super+1
        auto* layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
        anchor = new QWidget(&window);
        anchor->setFixedSize(40, 20);
        layout->addWidget(anchor);
        window.show();
        // The window is made active and its field focused so key events arrive as ordinary typing
        // would.
        QApplication::setActiveWindow(&window);
        other->setFocus();
    }
    // The popover is closed and waited for before hot keys are unregistered and a fresh backend
    // installed, so no registration from this test reaches the next.
    ~RecorderTest() override
    {
        if (popover)
            popover->close();
        // popover is a QPointer, so it turns null once the popover is destroyed; the wait gives up
        // after 2000 ms.
        waitUntil([this] { return popover.isNull(); }, 2000);
        DDHotKeyCenter::sharedHotKeyCenter().unregisterAllHotKeys();
        hb::HotKeys::setBackend(std::make_unique<hb::RecordingHotKeyBackend>());
    }

    // Returns true only once the shared recorder's monitor is installed, so the tests that assert
    // on it never press a key before recording has started.
    bool openRecorder()
    {
        popover = HBHotKeyViewController::showPopover(anchor);
        QApplication::setActiveWindow(popover->window());
        return waitUntil([this] { return recorder().monitor && recorder().monitor->isInstalled(); });
    }

    // Every popover uses this one shared view, so its monitor outlives a popover; that is why the
    // first test checks the monitor is gone after each close.
    static HBTextView& recorder() { return HBTextView::sharedInstance(); }

    // Keys go to the window's field, as typing would; the recorder must take them first.
    void send(QEvent::Type type, const Key& key, Qt::KeyboardModifiers modifiers)
    {
        // The native scan code is the input code plus 8, as X11 keycodes are evdev codes offset by
        // 8; for example kA 30 becomes 38 and k2 3 becomes 11.
        QKeyEvent event(type, key.qtKey, modifiers, quint32(key.inputCode + 8), 0, 0, key.text);
        // The event goes to the window's field, not the recorder, so a recorder that fails to
        // intercept leaves text in other.
        QCoreApplication::sendEvent(other, &event);
    }
    void press(const Key& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::KeyPress, key, modifiers);
    }
    void release(const Key& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::KeyRelease, key, modifiers);
    }

    // Flattens the backend's registrations into (key code, flags) pairs so a test can compare all
    // grabs in force with one vector.
    std::vector<std::pair<std::uint16_t, std::uint64_t>> grabbed() const
    {
        std::vector<std::pair<std::uint16_t, std::uint64_t>> list;
        for (const auto& r : backend->registrations())
            list.emplace_back(r.keyCode, r.modifierFlags);
        return list;
    }

    hb::RecordingHotKeyBackend* backend;
    QWidget window;
    QLineEdit* other;
    QWidget* anchor;
    QPointer<hb::Popover> popover;
};

TEST_F(RecorderTest, ACombinationCompletedByAKeyIsShownAndRegisteredOnlyWithCommandControlOrOption)
{
    struct Case {
        const char* name;
        std::vector<std::pair<Key, Qt::KeyboardModifiers>> presses;  // each pressed in turn, held
        QString text;
        bool accepted;
        std::uint16_t keyCode;
        std::uint64_t flags;
        QString word;  // the recorder's line after the presses
    };
    // Appended to the shown combination for keys rejected because no Ctrl, Alt or Super is held,
    // as in the A alone and Shift then A cases.
    const QString typing = QStringLiteral(" is typing, not a shortcut: hold Ctrl, Alt or Super with the key");
    const Case cases[] = {
        {"Super then 2",
         {{super, Qt::NoModifier}, {two, Qt::MetaModifier}},
         QStringLiteral("SUPER+2"),
         true,
         19,
         Flag::Command,
         HBHotKeyViewController::placeHolderText},
        {"Control then A",
         {{control, Qt::NoModifier}, {letterA, Qt::ControlModifier}},
         QStringLiteral("CTRL+A"),
         true,
         0,
         Flag::Control,
         HBHotKeyViewController::placeHolderText},
        {"F5 alone", {{f5, Qt::NoModifier}}, QString(), true, 96, 0, HBHotKeyViewController::placeHolderText},
        {"A alone", {{letterA, Qt::NoModifier}}, QStringLiteral("A"), false, 0, 0, QStringLiteral("A") + typing},
        {"Shift then A",
         {{shift, Qt::NoModifier}, {letterA, Qt::ShiftModifier}},
         QStringLiteral("SHIFT+A"),
         false,
         0,
         0,
         QStringLiteral("SHIFT+A") + typing},
    };
    // Key code 18 with Command is registered again for each case, so an accepted case such as
    // Control then A does not change what the next case expects to be kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBHotKeyManage::sharedInstance().registerHotKeyWithKeyCode(18, Flag::Command);
        ASSERT_TRUE(openRecorder());
        for (const auto& [key, modifiers] : c.presses)
            press(key, modifiers);

        // The F5 case gives no expected text, so only its colour and registration (key code 96, no
        // flags) are checked.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(recorder().toPlainText(), c.text);
        }
        EXPECT_EQ(recorder().textColor(), c.accepted ? HBTextView::acceptedColor() : HBTextView::incompleteColor());
        // A rejected combination leaves the earlier hot key in place: A alone expects {18,
        // Command} in both the backend and the stored KeyCode and ModifierFlags, while Super then
        // 2 expects {19, Command}.
        const std::pair<std::uint16_t, std::uint64_t> expected
            = c.accepted ? std::pair<std::uint16_t, std::uint64_t>{c.keyCode, c.flags}
                         : std::pair<std::uint16_t, std::uint64_t>{18, Flag::Command};
        EXPECT_EQ(grabbed(), (std::vector{expected})) << "exactly one hot key in force";
        const QVariantMap stored = hb::UserDefaults::standard().object(hotKeyDefaultsKey).toMap();
        EXPECT_EQ(stored.value(QStringLiteral("KeyCode")).toLongLong(), expected.first);
        EXPECT_EQ(stored.value(QStringLiteral("ModifierFlags")).toULongLong(), expected.second);
        // Recording stops only on acceptance; after a rejected key the monitor is still installed
        // until the popover closes below.
        EXPECT_EQ(recorder().monitor->isInstalled(), !c.accepted) << "an accepted combination ends recording";
        EXPECT_TRUE(other->text().isEmpty()) << "no key reached the window's field";
        const auto* controller = qobject_cast<HBHotKeyViewController*>(popover->contentViewController());
        EXPECT_EQ(controller->placeHolderLabel->text(), c.word) << "a key that cannot be the hot key is told why";

        popover->close();
        ASSERT_TRUE(waitUntil([this] { return popover.isNull(); }));
        EXPECT_FALSE(recorder().monitor->isInstalled());
    }
}

TEST_F(RecorderTest, EscapeOrReturnAloneClosesThePopoverAndKeepsTheHotKey)
{
    // Return is built here with input code 28 and a carriage return as its text.
    const Key returnKey{Qt::Key_Return, 28, QStringLiteral("\r")};
    for (const Key& key : {escape, returnKey}) {
        ASSERT_TRUE(openRecorder());
        int dismissals = 0;
        // Counts dismiss notifications during the single press; the observer is removed right
        // after so later iterations start counting from zero.
        hb::NotificationCenter::defaultCenter().addObserver(this, dimissHotKeyPopoverNotification, nullptr,
                                                            [&](const hb::Notification&) { ++dismissals; });
        press(key);
        hb::NotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_EQ(dismissals, 1);
        EXPECT_TRUE(waitUntil([this] { return popover.isNull(); }));
        // Dismissing by Escape or Return registers nothing new: the backend still holds only {18,
        // Command}.
        EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{18, Flag::Command}}));
    }
}

// Spelled out, a long combination would wrap out of the recorder's box: it shrinks onto one line.
TEST_F(RecorderTest, ALongCombinationStaysOnTheRecordersOneLine)
{
    ASSERT_TRUE(openRecorder());
    // Each press carries the modifiers already held, so the final A arrives with Meta, Shift and
    // Control together.
    press(super);
    press(shift, Qt::MetaModifier);
    press(control, Qt::MetaModifier | Qt::ShiftModifier);
    press(letterA, Qt::MetaModifier | Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(recorder().toPlainText(), QStringLiteral("SUPER+SHIFT+CTRL+A"));
    // The spelled-out text must fit the recorder's box without wrapping, so its first block has to
    // lay out as exactly one line.
    EXPECT_EQ(recorder().document()->firstBlock().layout()->lineCount(), 1);
}

TEST_F(RecorderTest, ModifiersAloneShowWhileHeldAndEmptyWhenReleased)
{
    ASSERT_TRUE(openRecorder());
    press(shift);
    EXPECT_EQ(recorder().toPlainText(), QStringLiteral("SHIFT"));
    EXPECT_EQ(recorder().textColor(), HBTextView::incompleteColor());
    // Releasing the only modifier clears the line, and a modifier alone never registers anything:
    // the backend still holds one grab.
    release(shift, Qt::ShiftModifier);
    EXPECT_TRUE(recorder().toPlainText().isEmpty());
    EXPECT_EQ(grabbed().size(), 1u);
}

TEST_F(RecorderTest, TheHotKeyInForceCanBeRecordedBecauseItsGrabIsLetGoWhileRecording)
{
    // As these expectations show, a grab in force answers release with 1; once recording starts
    // the backend's grabs are suspended, so 18 answers 0.
    EXPECT_EQ(backend->release(18, Flag::Command), 1);
    ASSERT_TRUE(openRecorder());
    EXPECT_TRUE(backend->grabsSuspended());
    EXPECT_EQ(backend->release(18, Flag::Command), 0) << "the session's grab would take the keys from the recorder";
    press(super);
    press(two, Qt::MetaModifier);
    // Accepting Super+2 ends the suspension; the new grab on 19 answers 1 and the old 18 no longer
    // answers.
    EXPECT_FALSE(backend->grabsSuspended());
    EXPECT_EQ(backend->release(19, Flag::Command), 1);
    EXPECT_EQ(backend->release(18, Flag::Command), 0);
}

TEST_F(RecorderTest, ACombinationTheSessionRefusesIsShownAsRefusedAndRecordingGoesOn)
{
    // The backend refuses Super+2 from the start, so accepting it must fail at registration rather
    // than in the recorder's own checks.
    backend->refuse(19, Flag::Command);
    ASSERT_TRUE(openRecorder());
    auto* controller = qobject_cast<HBHotKeyViewController*>(popover->contentViewController());
    ASSERT_TRUE(controller);
    press(super);
    press(two, Qt::MetaModifier);
    EXPECT_EQ(recorder().toPlainText(), QStringLiteral("SUPER+2"));
    EXPECT_EQ(recorder().textColor(), HBTextView::refusedColor());
    EXPECT_EQ(controller->placeHolderLabel->text(),
              QStringLiteral("SUPER+2 is taken by another program: type another"));
    EXPECT_TRUE(recorder().monitor->isInstalled()) << "still recording";
    // A refused combination changes nothing: the backend still holds {18, Command} and the stored
    // KeyCode stays 18.
    EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{18, Flag::Command}}))
        << "the previous one stays";
    EXPECT_EQ(hb::UserDefaults::standard().object(hotKeyDefaultsKey).toMap().value(QStringLiteral("KeyCode")).toInt(),
              18);

    // Recording continued after the refusal, so a second combination is accepted and replaces the
    // grab on 18.
    press(control);
    press(letterA, Qt::ControlModifier);
    EXPECT_EQ(recorder().textColor(), HBTextView::acceptedColor());
    EXPECT_FALSE(recorder().monitor->isInstalled());
    EXPECT_EQ(grabbed(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{0, Flag::Control}}));
}

TEST_F(RecorderTest, InASessionWithoutGlobalHotKeysTheRecorderSaysSoAndRecordsNothing)
{
    // With every hot key dropped and the backend unavailable, registerHotKey leaves the manager in
    // the unavailable state before any popover opens.
    DDHotKeyCenter::sharedHotKeyCenter().unregisterAllHotKeys();
    backend->setUnavailable(true);
    HBHotKeyManage::sharedInstance().registerHotKey();
    ASSERT_EQ(HBHotKeyManage::sharedInstance().state().kind, HBHotKeyState::Kind::unavailable);

    // The popover is shown directly rather than through openRecorder, because here the monitor
    // must never be installed.
    popover = HBHotKeyViewController::showPopover(anchor);
    QApplication::setActiveWindow(popover->window());
    auto* controller = qobject_cast<HBHotKeyViewController*>(popover->contentViewController());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->placeHolderLabel->text(), QStringLiteral("No global hot keys in this session"));
    EXPECT_FALSE(controller->textField->isVisible());
    // Waits 300 ms and expects the monitor still not to be installed.
    EXPECT_FALSE(waitUntil([] { return recorder().monitor && recorder().monitor->isInstalled(); }, 300));
    press(super);
    press(two, Qt::MetaModifier);
    EXPECT_TRUE(backend->registrations().isEmpty());
    // With no recorder taking keys, the typed 2 lands in the window's field.
    EXPECT_EQ(other->text(), QStringLiteral("2")) << "the keys were not taken from the window";
}

TEST_F(RecorderTest, LaunchedHotkeyIsSetExactlyWhileThePopoverIsShown)
{
    hb::UserDefaults& defaults = hb::UserDefaults::standard();
    EXPECT_FALSE(defaults.boolForKey(launchedHotkeyDefaultsKey));
    ASSERT_TRUE(openRecorder());
    // The launched-hotkey default is true only while the popover is open and goes back to false
    // once it has closed.
    EXPECT_TRUE(defaults.boolForKey(launchedHotkeyDefaultsKey));
    popover->close();
    ASSERT_TRUE(waitUntil([this] { return popover.isNull(); }));
    EXPECT_FALSE(defaults.boolForKey(launchedHotkeyDefaultsKey));
}

// Short texts get a larger font: F5 is set at 32 points, while SUPER+1 and SUPER+SHIFT+F1 are set
// at 22; every text gets a baseline offset of 5.
TEST(HotKeyToStringTransformer, ShortTextsAreLargerAndEverythingIsRaisedByFivePoints)
{
    const struct {
        qlonglong keyCode;
        qlonglong flags;
        QString text;
        double pointSize;
    } cases[] = {
        {96, 0, QStringLiteral("F5"), 32},
        {18, qlonglong(Flag::Command), QStringLiteral("SUPER+1"), 22},
        {122, qlonglong(Flag::Command | Flag::Shift), QStringLiteral("SUPER+SHIFT+F1"), 22},
    };
    HotKeyToStringTransformer transformer;
    // The transformer works one way only, from a stored map to display text.
    EXPECT_FALSE(transformer.allowsReverseTransformation());
    for (const auto& c : cases) {
        const QVariant value = transformer.transformedValue(
            QVariantMap{{QStringLiteral("KeyCode"), c.keyCode}, {QStringLiteral("ModifierFlags"), c.flags}});
        ASSERT_TRUE(value.canConvert<HBAttributedString>());
        const auto text = value.value<HBAttributedString>();
        EXPECT_EQ(text.string, c.text);
        EXPECT_EQ(text.font.pointSizeF(), c.pointSize) << c.text.toStdString();
        EXPECT_EQ(text.baselineOffset, 5.0);
    }
}

}  // namespace

namespace {

TEST_F(RecorderTest, TheHotKeyLabelShowsNoKeyThatDoesNotWork)
{
    using Kind = HBHotKeyState::Kind;
    // The label looks up the transformer by this name, so it is registered for this test and
    // removed at its end so other tests do not find it.
    hb::ValueTransformer::setValueTransformer(std::make_shared<HotKeyToStringTransformer>(),
                                              QStringLiteral("HotKeyToStringTransformer"));
    HBHotKeyLabel label(&window);
    HBHotKeyManage& manager = HBHotKeyManage::sharedInstance();
    DDHotKeyCenter& center = DDHotKeyCenter::sharedHotKeyCenter();
    // The cases run in order, each arrange step building on the state the previous case left in
    // the manager and the backend.
    const struct {
        const char* name;
        std::function<void()> arrange;
        Kind kind;
        QString text;
        QString description;
        bool struckOut;
    } cases[] = {
        {"in force", [] {}, Kind::inForce, QStringLiteral("SUPER+1"), QStringLiteral("SUPER+1"), false},
        {"three signs", [&] { manager.registerHotKeyWithKeyCode(122, Flag::Command | Flag::Shift); }, Kind::inForce,
         QStringLiteral("SUPER+SHIFT+F1"), QStringLiteral("SUPER+SHIFT+F1"), false},
        {"back to Super+1", [&] { manager.registerHotKeyWithKeyCode(18, Flag::Command); }, Kind::inForce,
         QStringLiteral("SUPER+1"), QStringLiteral("SUPER+1"), false},
        {"taken",
         [&] {
             center.unregisterAllHotKeys();
             backend->refuse(18, Flag::Command);
             manager.registerHotKey();
         },
         Kind::taken, QStringLiteral("SUPER+1"), QStringLiteral("SUPER+1 (does not work)"), true},
        {"asked of the desktop",
         [&] {
             // With settlement deferred, registering Super+2 leaves the state at binding, and the
             // label shows its no-key text rather than a key that does not work yet.
             backend->setSettlesLater(true);
             manager.registerHotKeyWithKeyCode(19, Flag::Command);
         },
         Kind::binding, HBHotKeyLabel::noKeyText, HBHotKeyLabel::noKeyDescription, false},
        {"bound, in the desktop's words",
         [&] {
             // Settles the latest registration with the desktop's own name for the key, which the
             // label then shows instead of SUPER+2.
             backend->settle(backend->registrations().last().ref, {std::nullopt, QStringLiteral("Meta+2")});
         },
         Kind::inForce, QStringLiteral("Meta+2"), QStringLiteral("Meta+2"), false},
        {"no hot keys in the session",
         [&] {
             center.unregisterAllHotKeys();
             backend->setUnavailable(true);
             manager.registerHotKey();
         },
         Kind::unavailable, HBHotKeyLabel::noKeyText, HBHotKeyLabel::noKeyDescription, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        ASSERT_EQ(manager.state().kind, c.kind);
        EXPECT_EQ(label.shownText(), c.text);
        // The label's size hint must be at least its inner QLabel's, so the longest text is not
        // clipped.
        EXPECT_GE(label.sizeHint().width(), label.findChild<QLabel*>()->sizeHint().width()) << "the text fits";
        EXPECT_EQ(label.accessibleDescription(), c.description);
        EXPECT_EQ(label.findChild<QLabel*>()->font().strikeOut(), c.struckOut);
    }
    hb::ValueTransformer::setValueTransformer(nullptr, QStringLiteral("HotKeyToStringTransformer"));
}

TEST_F(RecorderTest, TheHotKeyLabelFollowsTheStoredHotKeyAndOpensTheRecorder)
{
    hb::ValueTransformer::setValueTransformer(std::make_shared<HotKeyToStringTransformer>(),
                                              QStringLiteral("HotKeyToStringTransformer"));
    HBHotKeyLabel label(&window);
    label.show();
    // The label starts with the hot key from the fixture and changes as soon as a new key is
    // registered through the manager.
    EXPECT_EQ(label.shownText(), QStringLiteral("SUPER+1"));
    HBHotKeyManage::sharedInstance().registerHotKeyWithKeyCode(19, Flag::Command);
    EXPECT_EQ(label.shownText(), QStringLiteral("SUPER+2"));

    label.click();
    // Stored in the fixture's pointer so the destructor closes this popover like those from
    // openRecorder.
    popover = label.recorderPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(waitUntil([] { return recorder().monitor && recorder().monitor->isInstalled(); }));
    hb::ValueTransformer::setValueTransformer(nullptr, QStringLiteral("HotKeyToStringTransformer"));
}

}  // namespace
