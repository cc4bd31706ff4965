/*
 * Tests the vendor-support layer: mailto composition, the local launch record, the update checker
 * and the feedback window. Alert::setPresenter and Workspace::setOpener replace dialogs and URL
 * opening with lambdas that record message texts and URLs and answer at once, and each fixture's
 * TearDown clears both. The update test writes a local RSS feed whose second item carries the
 * version under test, then points an updater at it. The feedback tests register two scenes with
 * StoryboardRegistry, a full form and one with no send button. They drive the modal window from a
 * task queued on MainQueue before the run starts.
 */
#include "platform/vendor/DMFeedbackController.h"
#include "platform/vendor/DM_SUUpdater.h"
#include "platform/vendor/DevMateKit.h"
#include "platform/vendor/LaunchRecord.h"
#include "platform/vendor/Mailto.h"

#include "platform/base/MainQueue.h"
#include "platform/interface/Alert.h"
#include "platform/interface/StoryboardRegistry.h"
#include "platform/interface/ViewController.h"
#include "platform/interface/Workspace.h"

#include "TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

QString decoded(const QUrl& mail, const QString& item)
{
    // Compares against the decoded text, so the test does not depend on how the composer chose to
    // escape it.
    return QUrlQuery(mail).queryItemValue(item, QUrl::FullyDecoded);
}

TEST(Mailto, SubjectAndBodyArriveAsWrittenWhateverTheyHold)
{
    const struct {
        QString subject;
        QString body;
        // The body as it should arrive: each lone \n becomes \r\n, while an existing \r\n stays
        // single, as the fourth case shows.
        QString bodyArriving;
    } cases[] = {
        {"plain words", "one line", "one line"},
        {"a & b = c", "x=1&y=2#top", "x=1&y=2#top"},
        {"1 + 1", "50% off?", "50% off?"},
        {"Grüße", "first\nsecond\r\nthird", "first\r\nsecond\r\nthird"},
    };
    for (const auto& mail : cases) {
        const QUrl url = hb::Mailto::compose("support@mirelda.com", mail.subject, mail.body);
        ASSERT_TRUE(url.isValid()) << mail.subject.toStdString();
        EXPECT_EQ(url.scheme(), "mailto");
        EXPECT_EQ(url.path(), "support@mirelda.com");
        EXPECT_EQ(decoded(url, "subject"), mail.subject);
        EXPECT_EQ(decoded(url, "body"), mail.bodyArriving);
        // Exactly two items shows that no & in the subject or body split off an extra item.
        EXPECT_EQ(QUrlQuery(url).queryItems().size(), 2) << url.toEncoded().toStdString();
    }
}

TEST_F(HarbrillTest, LaunchesAreCountedLocallyAndAnUnreadableRecordStartsAnew)
{
    // The record's folder is created first, so the garbage can be written where the record lives.
    QDir().mkpath(QFileInfo(hb::LaunchRecord::path()).path());
    QFile garbage(hb::LaunchRecord::path());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly) && garbage.write("{not json") > 0);
    garbage.close();

    // Both calls are expected to return false and still count a launch; starting from the
    // unreadable file, two calls must give a count of exactly 2.
    EXPECT_FALSE(DevMateKit::sendTrackingReport());
    EXPECT_FALSE(DevMateKit::sendTrackingReport());
    const hb::LaunchRecord record = hb::LaunchRecord::load();
    EXPECT_EQ(record.launchCount, 2);
    EXPECT_EQ(record.version, "1.0.0 (1)");
    EXPECT_TRUE(record.firstLaunch.isValid());
    // The first launch can be no later than the last.
    EXPECT_LE(record.firstLaunch, record.lastLaunch);
}

TEST(Updater, APackagedBuildWithoutAFeedHasNoUpdater)
{
    EXPECT_EQ(DM_SUUpdater::sharedUpdater(), nullptr);
}

class UpdaterTest : public HarbrillTest {
protected:
    void TearDown() override
    {
        hb::Alert::setPresenter(nullptr);
        hb::Workspace::setOpener(nullptr);
    }
    // Returns the file URL of a feed whose first item is version 0.9 and whose second has
    // `version`; when the second is newer, its enclosure is the one that must be offered.
    QUrl feedOf(const QString& version)
    {
        const QString appcast
            = QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\" "
                             "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                             "<channel><item><enclosure url=\"https://mirelda.com/harbrill/old.tar.gz\" "
                             "sparkle:version=\"0.9\"/></item>"
                             "<item><enclosure url=\"https://mirelda.com/harbrill/new.tar.gz\" sparkle:version=\"%1\" "
                             "sparkle:shortVersionString=\"2.1\"/></item></channel></rss>")
                  .arg(version);
        return QUrl::fromLocalFile(env.writeFile("appcast.xml", appcast.toUtf8()));
    }
};

TEST_F(UpdaterTest, ChecksAnswerFromTheFeedAndOnlyAskedChecksTellOfNothingNew)
{
    const struct {
        const char* feedVersion;  // none: the feed cannot be read
        bool asked;
        QString message;  // empty: no alert
    } cases[] = {
        {"45", true, "A new version of Harbrill is available!"},
        {"45", false, "A new version of Harbrill is available!"},
        {"1", true, "You're up to date!"},
        {"1", false, ""},
        {nullptr, true, "Update check failed"},
        {nullptr, false, ""},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(std::string(check.feedVersion ? check.feedVersion : "unreadable")
                     + (check.asked ? " asked" : " background"));
        QStringList shown;
        hb::Alert::setPresenter([&](const hb::Alert& alert) {
            shown << alert.messageText;
            return int(hb::NSAlertFirstButtonReturn);
        });
        QList<QUrl> opened;
        // The comma operator records the URL and then reports success.
        hb::Workspace::setOpener([&](const QUrl& url) { return opened << url, true; });

        // A path to a file that does not exist makes the feed unreadable.
        DM_SUUpdater updater(check.feedVersion ? feedOf(check.feedVersion)
                                               : QUrl::fromLocalFile(env.root() + "/none.xml"));
        // The spy is made before the check starts, so a check that finishes quickly is not missed.
        QSignalSpy finished(&updater, &DM_SUUpdater::checkFinished);
        if (check.asked)
            updater.checkForUpdates(nullptr);
        else
            updater.checkForUpdatesInBackground();
        // Each check, asked or in the background, must end with checkFinished within 10 s.
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(shown, check.message.isEmpty() ? QStringList() : QStringList{check.message});
        // "Download" opens the newest version's page.
        const bool newer = check.message.startsWith("A new version");
        // Only the cases offering a new version open a URL, and it must be the newer item's
        // enclosure and not the 0.9 one. Background checks stay silent when up to date or failing,
        // but still announce a new version.
        EXPECT_EQ(opened, newer ? QList<QUrl>{QUrl("https://mirelda.com/harbrill/new.tar.gz")} : QList<QUrl>());
    }
}

// A form as the feedback layout has it.
class FeedbackForm : public hb::ViewController {
public:
    // The object names are what the controller is expected to look up; leaving out the send button
    // makes the layout incomplete.
    FeedbackForm(bool withSendButton = true)
    {
        auto* layout = new QVBoxLayout(this);
        for (const char* name : {"nameField", "emailField"}) {
            auto* field = new QLineEdit(this);
            field->setObjectName(name);
            layout->addWidget(field);
        }
        auto* message = new QPlainTextEdit(this);
        message->setObjectName("messageView");
        layout->addWidget(message);
        if (withSendButton) {
            auto* send = new QPushButton("Send", this);
            send->setObjectName("sendButton");
            layout->addWidget(send);
        }
    }
};

class FeedbackControllerTest : public HarbrillTest {
protected:
    void SetUp() override
    {
        // Registered for each test and unregistered in TearDown, so the scene names do not leak
        // into other tests.
        hb::StoryboardRegistry::registerScene("TestFeedback", "TestFeedback",
                                              [] { return std::make_unique<FeedbackForm>(); });
        hb::StoryboardRegistry::registerScene("NoSend", "NoSend", [] { return std::make_unique<FeedbackForm>(false); });
    }
    void TearDown() override
    {
        hb::StoryboardRegistry::unregisterScene("TestFeedback", "TestFeedback");
        hb::StoryboardRegistry::unregisterScene("NoSend", "NoSend");
        hb::Alert::setPresenter(nullptr);
        hb::Workspace::setOpener(nullptr);
    }
    // Runs the window; `whileShown` acts in it from inside the modal run.
    std::optional<bool> run(DMFeedbackController& controller, std::function<void()> whileShown)
    {
        // Queued before the modal run begins, so it runs from inside that run's event loop while
        // the window is shown.
        hb::MainQueue::async(std::move(whileShown));
        std::optional<bool> sent;
        controller.showFeedbackWindowInMode(DMFeedbackDefaultMode, [&](bool result) { sent = result; });
        // An empty result means the completion callback never ran before the modal run returned.
        return sent;
    }
    template <class T>
    T* child(DMFeedbackController& controller, const char* name)
    {
        // findChild returns null when no widget of that type has the name.
        return controller.window()->findChild<T*>(name);
    }
};

TEST_F(FeedbackControllerTest, AMissingOrIncompleteLayoutGivesNoController)
{
    // Both an unknown name and a layout without a sendButton must give no controller.
    EXPECT_FALSE(DMFeedbackController::withWindowNibName("NoSuchLayout"));
    EXPECT_FALSE(DMFeedbackController::withWindowNibName("NoSend"));
}

TEST_F(FeedbackControllerTest, SendMailsTheFormToSupportAndEndsTheRunButKeepsTheFormWhenNoMailProgramOpens)
{
    std::unique_ptr<DMFeedbackController> controller = DMFeedbackController::withWindowNibName("TestFeedback");
    ASSERT_TRUE(controller);
    bool mailOpens = false;
    QList<QUrl> opened;
    // The opener records each URL and returns mailOpens, so the first click fails and the later
    // one succeeds.
    hb::Workspace::setOpener([&](const QUrl& url) { return opened << url, mailOpens; });
    QStringList alerts;
    hb::Alert::setPresenter(
        [&](const hb::Alert& alert) { return alerts << alert.messageText, int(hb::NSAlertFirstButtonReturn); });

    const std::optional<bool> sent = run(*controller, [&] {
        child<QLineEdit>(*controller, "nameField")->setText("Ada Lovelace");
        child<QLineEdit>(*controller, "emailField")->setText("ada@example.org");
        child<QPlainTextEdit>(*controller, "messageView")->setPlainText("Tiles & colours = lovely\nThanks");
        child<QPushButton>(*controller, "sendButton")->click();
        // No mail program: the form stays with what was written; the second try goes out.
        EXPECT_TRUE(controller->window()->isVisible());
        EXPECT_EQ(alerts, QStringList{"Harbrill could not open your mail program."});
        // Its first button copies the whole mail, to send it another way.
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
            "To: support@mirelda.com\nSubject: Harbrill feedback\n\nTiles & colours = lovely\nThanks\n\nName: Ada "
            "Lovelace\nE-mail: ada@example.org\n"))
            << QGuiApplication::clipboard()->text().toStdString();
        // Only from here on does the opener succeed, so the second click must send the mail and
        // end the run.
        mailOpens = true;
        child<QPushButton>(*controller, "sendButton")->click();
    });

    EXPECT_EQ(sent, true);
    EXPECT_FALSE(controller->window()->isVisible());
    // Both clicks reached the opener; only the last URL, which went out, is checked.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last().path(), "support@mirelda.com");
    EXPECT_EQ(decoded(opened.last(), "subject"), "Harbrill feedback");
    // Lines end in \r\n: the message, a blank line, the Name and E-mail lines, then a program and
    // version line.
    EXPECT_EQ(decoded(opened.last(), "body"), "Tiles & colours = lovely\r\nThanks\r\n\r\nName: Ada Lovelace\r\nE-mail: "
                                              "ada@example.org\r\nHarbrill 1.0.0 (1)\r\n");
}

TEST_F(FeedbackControllerTest, ClosingTheWindowEndsTheRunUnsent)
{
    std::unique_ptr<DMFeedbackController> controller = DMFeedbackController::withWindowNibName("TestFeedback");
    ASSERT_TRUE(controller);
    // Closing ends the run with false, not with the result left unset.
    EXPECT_EQ(run(*controller, [&] { controller->window()->close(); }), false);
}

}  // namespace
