/*
 * Copies or moves the held source items into a destination chosen through a notification, then
 * reports the choice and resets the source state. Every analytics event goes through sendReport,
 * which hands it to the reporter on the main queue and waits for it. The completion and undo
 * callbacks keep the undo flag in step with the undo manager. undoLastShift reads that flag, and
 * quitApp asks for confirmation while any shift is unfinished. showPermissionAlert shows a
 * received error or, for the placeholder error code, offers to grant a drive.
 */
#include "mainwindow/ViewController.h"

#include "core/analytics/GoogleReporter.h"
#include "core/engine/HBFileShiftServices.h"
#include "core/store/HBConstants.h"
#include "core/store/HBURL.h"
#include "mainwindow/status/HBStatusTabViewController.h"
#include "platform/base/Locations.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/UserDefaults.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Application.h"
#include "platform/interface/Sound.h"

#include <QPushButton>

#include <algorithm>

namespace {

// Folders of the home folder that are reported by their own name when they sit directly in it.
const QStringList homeFolderNames = {QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Music"),
                                     QStringLiteral("Pictures"), QStringLiteral("Movies")};

}  // namespace

void ViewController::destinationChosen(const hb::Notification& notification)
{
    // With no data held, the status line is shaken and nothing is shifted or reported.
    if (!isDataAvailable()) {
        // Nothing held: draw the eye to the status line instead.
        if (m_statusTabController)
            m_statusTabController->shakeStatusLine();
        return;
    }
    const QString destinationPath = notification.userInfo.value(destinationUserInfoKey).toString();
    // An empty or relative path is dropped before anything is reported, shifted or reset.
    if (!destinationPath.startsWith(QLatin1Char('/')))
        return;
    // Finder data reaches this point either by the hot key or otherwise; only the second case is
    // reported, as a status menu click.
    if (m_source.isFinderData() && !m_hotKeyPressed)
        sendReport(QStringLiteral("DataSource"), QStringLiteral("Finder"), QStringLiteral("StatusMenuClick"), {});

    // A tile's folder renamed since the tiles were last revalidated is followed before anything is shifted:
    // shifting into its old path would fail, and leave the tile on a path that no bookmark is stored under.
    hb::URL destination = hb::URL::fileURLWithPath(destinationPath, true);
    if (const std::optional<hb::URL> followed = m_destinationCollection.followLocation(destination))
        destination = *followed;
    const QString action = notification.userInfo.value(actionUserInfoKey).toString();
    const std::shared_ptr<HBSourceManager> source = m_source.manager();
    // The source list is read here, before cleanUpSourceAndResetState clears the source.
    const QList<hb::URL> sources = source->getSourceURLs();
    // An action value that is neither copy nor move shifts nothing, but the destination is still
    // reported and the state is still reset below.
    if (action == copyActionValue) {
        m_fileOperationServices.shiftFiles(sources, destination, Action::copy, false, source->dataSource());
        sendReport(QStringLiteral("ActionChosen"), copyActionValue);
    } else if (action == moveActionValue) {
        m_fileOperationServices.shiftFiles(sources, destination, Action::move, false, source->dataSource());
        sendReport(QStringLiteral("ActionChosen"), moveActionValue);
    }
    // This call only sends the destination report, with the destination as classified by
    // destinationKind.
    getDestination(destination);
    cleanUpSourceAndResetState();
}

void ViewController::getDestination(const hb::URL& destination)
{
    sendReport(QStringLiteral("Destination"), destinationKind(destination));
}

QString ViewController::destinationKind(const hb::URL& destination)
{
    // Example with home "/home/alice": "/home/alice/Documents" gives "Documents",
    // "/home/alice/x/Documents" gives "Other", "/home/alice/src/app" gives "/Users/Home/src/app",
    // and "/opt/data" comes back as it is.
    const QString home = hb::URL::normalisedPath(hb::Locations::userDatabaseHome());
    const QString path = destination.path();
    // A volume is reported as "Drive" before any home comparison is made, even when it lies under
    // home.
    if (HBURL::shared().isVolume(destination))
        return QStringLiteral("Drive");
    if (path == home)
        return QStringLiteral("Home");
    const QString name = destination.lastPathComponent();
    if (homeFolderNames.contains(name))
        return path == hb::Path::join(home, name) ? name : QStringLiteral("Other");
    // Only a whole leading home folder is neutralised: "/home/al" leaves "/home/alice/x" as it is.
    if (home.isEmpty() || !hb::URL::fileURLWithPath(home, true).contains(destination))
        return path;
    QString rest = path.mid(home.size());
    // If home ends in a slash, the rest lacks a leading one; the slash is added so the result
    // always reads "/Users/Home/…".
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return QStringLiteral("/Users/Home") + rest;
}

void ViewController::operationComplete(const hb::URL&)
{
    if (hb::UserDefaults::standard().boolForKey(playSoundEffectsDefaultsKey)) {
        std::optional<hb::Sound> sound = hb::Sound::named(QStringLiteral("Confirm"));
        if (!sound || !sound->play())
            HBDebug() << "Did not play sound";
    }
    // Every completed shift can change what is undoable, so the flag is read fresh from the undo
    // manager.
    setUndoEnabled(m_fileOperationServices.undoManager().canUndo());
}

void ViewController::canUndo(bool)
{
    setUndoEnabled(m_fileOperationServices.undoManager().canUndo());
}

void ViewController::undoLastShift()
{
    if (!m_undoEnabled)
        return;
    m_fileOperationServices.undoLastShift();
    sendReport(QStringLiteral("Button"), QStringLiteral("Undo"));
}

bool ViewController::isOperationInProgress() const
{
    // A shift that has ended, its end not yet handled by the manager's next tick, no longer runs.
    const auto& operations = m_fileOperationServices.operations();
    // True when at least one tracked operation is not complete; with no operations it is false and
    // quitting needs no confirmation.
    return std::any_of(operations.begin(), operations.end(), [](const auto& entry) {
        return entry.second->getProgressData().operationState != OperationState::complete;
    });
}

void ViewController::quitApp()
{
    if (isOperationInProgress()) {
        hb::Alert alert;
        alert.alertStyle = hb::AlertStyle::critical;
        alert.messageText = QStringLiteral("Move or copying operation in progress");
        alert.informativeText = QStringLiteral(
            "There are items being moved/copied which will be canceled if you quit. Are you sure you want to quit "
            "Harbrill? ");
        alert.addButtonWithTitle(QStringLiteral("Cancel"));
        alert.addButtonWithTitle(QStringLiteral("Quit"));
        // Only the second button, "Quit", goes on; Cancel or any other return keeps the app
        // running.
        if (alert.runModal() != hb::NSAlertSecondButtonReturn)
            return;
    }
    hb::Application::shared().terminate();
}

void ViewController::sendReport(const QString& category, const QString& action)
{
    sendReport(category, action, {}, {});
}

void ViewController::sendReport(const QString& category, const QString& action, const QString& label,
                                const QMap<QString, QString>& parameters)
{
    // The lambda captures by reference, which holds only because sync waits for the event to be
    // sent.
    hb::MainQueue::sync([&] { GoogleReporter::shared().event(category, action, label, parameters); });
}

void ViewController::showPermissionAlert(const hb::Notification& notification)
{
    const QVariant value = notification.userInfo.value(errorDataUserInfoKey);
    // A notification without a convertible error shows no alert.
    if (!value.canConvert<hb::Error>())
        return;
    const hb::Error error = value.value<hb::Error>();
    // Errors other than the placeholder code get a plain alert built from the error itself.
    if (error.code != placeholderFrameworkError().code) {
        hb::Alert::alertWithError(error).runModal();
        return;
    }
    hb::Alert alert;
    alert.alertStyle = hb::AlertStyle::critical;
    alert.messageText = QStringLiteral("Harbrill is not activated for this drive");
    alert.informativeText = QStringLiteral(
        "Once activated, you will be able to quickly move or copy files within this drive");
    alert.addButtonWithTitle(QStringLiteral("Select drive..."));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    // Only the first button, "Select drive...", brings the window forward and opens the volume
    // popover.
    if (alert.runModal() != hb::NSAlertFirstButtonReturn)
        return;
    // The drive is granted from the volume popover, beside the drives button when it shows.
    hb::Application::shared().makeKeyAndOrderFront(window());
    volumePermission(m_thumbdrives && m_thumbdrives->isVisible() ? static_cast<QWidget*>(m_thumbdrives) : this);
}
