/*
 * Runs the program's launch and lifecycle as both application delegate and Services provider.
 * applicationDidFinishLaunching registers defaults, starts the defaults trouble notice, offers
 * Services, then sets up the icon, tray item, value transformers and analytics before building the
 * window from the "Main" storyboard. If set-up is not complete, it shows the first-launch pages
 * and waits for setupCompleteNotification, whose handler setUpComplete swaps in the main
 * controller. Whether mainViewController is set decides how service requests and the tray's quit
 * item behave. Activity changes are passed on as notifications, and losing activity hides the
 * program.
 */
#include "app/AppDelegate.h"

#include "app/about/DevmateIntegrate.h"
#include "app/firstlaunch/HBPageViewController.h"
#include "core/analytics/GoogleReporter.h"
#include "core/hotkey/HBHotKeyManage.h"
#include "core/store/HBConstants.h"
#include "mainwindow/ViewController.h"
#include "mainwindow/controls/HBValueTransformers.h"
#include "mainwindow/controls/HotKeyToStringTransformer.h"
#include "mainwindow/controls/HBWindowController.h"
#include "platform/base/Bundle.h"
#include "platform/base/Log.h"
#include "platform/base/ProgramIdentity.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/desktop/Services.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QTimer>

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate()
{
    // Both registrations hold this, so both are undone here: the observer lambdas capture this,
    // and the Services layer was given this as its provider in applicationDidFinishLaunching.
    hb::NotificationCenter::defaultCenter().removeObserver(this);
    hb::Services::setServicesProvider(nullptr);
}

QVariantMap AppDelegate::registeredDefaults()
{
    // Integer settings are given as qlonglong and the rest as bool.
    return {{scriptInstalledDefaultsKey, false},      {initialToolTipDelayDefaultsKey, qlonglong(5)},
            {setupCompleteDefaultsKey, false},        {scriptRunDefaultsKey, qlonglong(0)},
            {notificationsActiveDefaultsKey, true},   {firstRunDefaultsKey, true},
            {launchAtLoginDefaultsKey, qlonglong(0)}, {hideExternalDrivesDefaultsKey, false},
            {playSoundEffectsDefaultsKey, true}};
}

void AppDelegate::applicationDidFinishLaunching()
{
    DevmateIntegrate::shared().startUpServices();
    // Registered before anything below reads a setting, such as the set-up check further down.
    hb::UserDefaults::standard().registerDefaults(registeredDefaults());
    // Started only after defaults are registered; its first report waits for the event loop, so it
    // comes after this launch code has run.
    m_defaultsTroubleNotice.start();

    // Failing to become the provider is only logged; the launch goes on without Services.
    if (std::optional<hb::Error> error = hb::Services::setServicesProvider(this))
        qWarning().noquote() << "Services are not offered:" << error->localizedDescription();
    // Writing the desktop entries waits until start-up is done: nothing needs them before.
    QTimer::singleShot(0, this, [] {
        // Runs from the zero-delay timer once the event loop turns, after this function has
        // returned.
        if (std::optional<hb::Error> error = hb::Services::updateDynamicServices())
            HBDebug() << "Services entries not written:" << error->localizedDescription();
    });

    setUpApplicationIcon();
    setUpStatusItem();
    // All of this happens before any controller is taken from the storyboard.
    registerValueTransformers();

    GoogleReporter::shared().configure(GoogleReporter::bundledTrackerId());
    // Opens the analytics session that applicationWillTerminate closes with session(false).
    GoogleReporter::shared().session(true);

    // An empty optional here leaves windowController null, which ends the launch below.
    storyBoard = hb::Storyboard::storyboardWithName(QStringLiteral("Main"));
    if (storyBoard)
        windowController = storyBoard->instantiateController<HBWindowController>(QStringLiteral("MainWC"));
    // A missing storyboard and a storyboard without "MainWC" both end here, and the program
    // terminates.
    if (!windowController) {
        qCritical().noquote() << "This build of Harbrill has no main window; it cannot start.";
        hb::Application::shared().terminate();
        return;
    }
    // Kept as a QPointer, so it reads null once the window is destroyed.
    window = windowController->window();
    hb::Application::shared().setMainWindow(window);

    if (hb::UserDefaults::standard().boolForKey(setupCompleteDefaultsKey)) {
        // The window waits until the tray item, the hot key or a second start asks for it.
        loadMainController();
        return;
    }

    // Registered before the pages appear, so a completion posted from them is caught.
    hb::NotificationCenter::defaultCenter().addObserver(this, setupCompleteNotification, nullptr,
                                                        [this](const hb::Notification&) { setUpComplete(); });
    std::unique_ptr<HBPageViewController> pages = storyBoard->instantiateController<HBPageViewController>(
        QStringLiteral("PageViewController"));
    if (!pages) {
        qCritical().noquote() << "This build of Harbrill has no first-launch pages; it cannot start.";
        hb::Application::shared().terminate();
        return;
    }
    // linkData runs while this function still owns the pages.
    pages->linkData();
    setupViewController = pages.get();
    // release() gives up the unique_ptr's hold as the pointer passes to the window controller;
    // setupViewController only watches it through its QPointer.
    windowController->setContentViewController(pages.release());
    adjustWindowToContent();
    windowController->showWindow();
    hb::Application::shared().makeKeyAndOrderFront(window);
    // Brings the pages in front and activates the program, since on a first launch nothing else
    // shows the window.
    hb::Application::shared().activateIgnoringOtherApps(true);
}

bool AppDelegate::performService(const QString& messageName, hb::Pasteboard& pasteboard, const QString& userData,
                                 hb::ServiceAnswer& answer)
{
    // Before set-up ends there is no main controller, so the request gets a refusal with a reason.
    // The true return says an answer was filled in, and its false flag carries the refusal.
    if (!mainViewController) {
        answer = {false, QStringLiteral("Harbrill is not set up yet: finish its first-launch pages, then try again.")};
        return true;
    }
    return handleServiceObject.performService(messageName, pasteboard, userData, answer);
}

void AppDelegate::setUpApplicationIcon()
{
    // Task bars and window lists show it for every window: the icon theme's where the package installed
    // it, else the copy in the bundle (a run from the build folder).
    const QString name = hb::programIdentity().applicationId;
    // The resource name comes from the application id, with only the svg extension tried.
    const QString bundled = hb::Bundle::pathForResource(QStringLiteral("images"), name, {QStringLiteral("svg")});
    // The theme icon is preferred; the bundled file is only the fallback.
    QApplication::setWindowIcon(QIcon::fromTheme(name, QIcon(bundled)));
}

std::any AppDelegate::prepareService(const QString& messageName, const hb::Pasteboard& pasteboard)
{
    // Forwarded even before set-up ends; the refusal comes later, in performPreparedService.
    return handleServiceObject.prepareService(messageName, pasteboard);
}

bool AppDelegate::performPreparedService(const QString& messageName, hb::Pasteboard& pasteboard,
                                         const QString& userData, const std::any& prepared, hb::ServiceAnswer& answer)
{
    // Without the main controller, the prepared value is dropped and performService gives its
    // refusal.
    if (!mainViewController)
        return performService(messageName, pasteboard, userData, answer);
    return handleServiceObject.performPreparedService(messageName, pasteboard, userData, prepared, answer);
}

void AppDelegate::setUpStatusItem()
{
    hbStatusItem.setTitle(QStringLiteral("Harbrill"));
    // The svg file is tried first, then the png; an empty path means neither was found, and the
    // item keeps only its title.
    const QString icon = hb::Bundle::pathForResource(QStringLiteral("images"), QStringLiteral("statusBarIcon"),
                                                     {QStringLiteral("svg"), QStringLiteral("png")});
    if (!icon.isEmpty())
        hbStatusItem.setImage(QIcon(icon), true);
    // A click on the item and the "Open Harbrill" entry both reach statusClicked.
    hbStatusItem.setAction([this] { statusClicked(); });
    hbStatusItem.addMenuItem(QStringLiteral("Open Harbrill"), [this] { statusClicked(); });
    hbStatusItem.addMenuItem(QStringLiteral("Quit Harbrill"), [this] { quitFromMenu(); });
    // The result of show() tells the hot key manager whether a tray holds the item.
    HBHotKeyManage::sharedInstance().setTrayShown(hbStatusItem.show());
}

void AppDelegate::registerValueTransformers()
{
    using hb::ValueTransformer;
    // Each transformer is registered under its class name as a string, and that string is the name
    // it is registered by.
    ValueTransformer::setValueTransformer(std::make_shared<URLFolderNameTransformer>(),
                                          QStringLiteral("URLFolderNameTransformer"));
    ValueTransformer::setValueTransformer(std::make_shared<FolderImageNameToImageTransformer>(),
                                          QStringLiteral("FolderImageNameToImageTransformer"));
    ValueTransformer::setValueTransformer(std::make_shared<FilePathToIconTransformer>(),
                                          QStringLiteral("FilePathToIconTransformer"));
    ValueTransformer::setValueTransformer(std::make_shared<HBUltaBoolTransformer>(),
                                          QStringLiteral("HBUltaBoolTransformer"));
    ValueTransformer::setValueTransformer(std::make_shared<HotKeyToStringTransformer>(),
                                          QStringLiteral("HotKeyToStringTransformer"));
}

void AppDelegate::loadMainController()
{
    // With no storyboard, the controller is null and the method only logs. mainViewController then
    // stays null, so services keep being refused and the quit item terminates at once.
    std::unique_ptr<ViewController> controller = storyBoard ? storyBoard->instantiateController<ViewController>(
                                                     QStringLiteral("MainViewController"))
                                                            : nullptr;
    if (!controller) {
        qCritical().noquote() << "This build of Harbrill has no main controller.";
        return;
    }
    mainViewController = controller.get();
    // As at launch, the raw pointer is kept in a QPointer and the window controller receives the
    // released one.
    windowController->setContentViewController(controller.release());
    adjustWindowToContent();
}

void AppDelegate::adjustWindowToContent()
{
    // window may be null if the launch ended before it was taken from the window controller.
    if (window)
        window->adjustSize();
}

void AppDelegate::statusClicked()
{
    // Also when the program is already active: the window may be behind another one.
    if (windowController)
        windowController->showWindow();
    hb::Application::shared().makeKeyAndOrderFront(window);
    hb::Application::shared().activateIgnoringOtherApps(true);
}

void AppDelegate::setUpComplete()
{
    // Removed first, so one set-up completes only once, even if the notification is posted again.
    hb::NotificationCenter::defaultCenter().removeObserver(this, setupCompleteNotification);
    if (!windowController)
        return;
    // The window is hidden while its content changes from the pages to the main controller.
    windowController->orderOut();
    windowController->setContentViewController(nullptr);
    setupViewController = nullptr;
    loadMainController();
    // Unlike a launch with set-up already complete, the window is shown right away here.
    windowController->showWindow();
}

void AppDelegate::quitFromMenu()
{
    // Only the main controller gets to ask first; without it, the quit is immediate.
    if (mainViewController)
        mainViewController->quitApp();
    else
        hb::Application::shared().terminate();
}

void AppDelegate::applicationWillResignActive()
{
    // The whole program hides as soon as it stops being active; the notification goes out after.
    hb::Application::shared().hide();
    hb::NotificationCenter::defaultCenter().post(willResignActiveNotification);
}

void AppDelegate::applicationWillBecomeActive()
{
    // These three hooks only rebroadcast the application event for observers in the program.
    hb::NotificationCenter::defaultCenter().post(willBecomeActiveNotification);
}

void AppDelegate::applicationDidBecomeActive()
{
    hb::NotificationCenter::defaultCenter().post(didBecomeActiveNotification);
}

void AppDelegate::applicationWillTerminate()
{
    // Closes the analytics session opened in applicationDidFinishLaunching.
    GoogleReporter::shared().session(false);
}
