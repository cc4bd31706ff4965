/*
 * Builds the main window's content and routes every way of picking files into one current source.
 * loadView fills the destination store, may start a file-manager source, installs the lifetime
 * notification observers and builds the generated form. viewDidLoad then embeds the status panes
 * and loads the grid layout. Extra notification and defaults observers run only while the view is
 * shown: viewWillAppear adds them, and viewWillDisappear and the destructor remove them. Services
 * data, drags, recent files and activation each replace the source through m_source, and
 * updateStatus then keeps the first tile, the status tabs and the grid's held items in step.
 */
#include "mainwindow/ViewController.h"

#include "core/store/HBConstants.h"
#include "core/hotkey/HBHotKeyManage.h"
#include "core/sources/HBFinderData.h"
#include "core/sources/HBServiceReply.h"
#include "mainwindow/HBDesktopReminder.h"
#include "mainwindow/HBDestinationEditor.h"
#include "mainwindow/HBSettingsMenu.h"
#include "mainwindow/controls/HBScrollView.h"
#include "mainwindow/grid/HBCollectionView.h"
#include "mainwindow/grid/HBCollectionViewItem.h"
#include "mainwindow/grid/HBCollectionViewNib.h"
#include "mainwindow/grid/LocationArrayController.h"
#include "mainwindow/status/HBHotKeyNotification.h"
#include "mainwindow/status/HBStatusTabViewController.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/UserDefaultsController.h"
#include "platform/desktop/UserScriptTask.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/ResourceValues.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Application.h"
#include "platform/interface/StoryboardRegistry.h"

#include "ui_MainViewController.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QSet>
#include <QVBoxLayout>

// Ties this class to the "Main" and "MainViewController" names in the storyboard registry.
HB_REGISTER_SCENE("Main", "MainViewController", ViewController);

namespace {

// The grid holder's width while the content is wider than 332. changeSize picks 347 while it is
// narrower.
constexpr int holderWidth = 332;
constexpr int holderWidthWithScroller = 347;

// Keeps, in order, only the elements that convert to hb::URL. A value that is not a list gives an
// empty list.
QList<hb::URL> urlsOf(const QVariant& value)
{
    QList<hb::URL> urls;
    for (const QVariant& element : value.toList()) {
        if (element.canConvert<hb::URL>())
            urls << element.value<hb::URL>();
    }
    return urls;
}

hb::UserDefaults& standardDefaults()
{
    return hb::UserDefaults::standard();
}

// The reply of a service request that the notification carries, if any.
HBServiceReply* serviceReplyOf(const hb::Notification& notification)
{
    const QVariant value = notification.userInfo.value(serviceReplyUserInfoKey);
    // Gives nullptr when the key is absent or holds a value of another type.
    return value.canConvert<HBServiceReplyRef>() ? value.value<HBServiceReplyRef>().get() : nullptr;
}

}  // namespace

// m_source and the two delegate calls below all use m_coreUIDelegate, which the member order
// constructs first.
ViewController::ViewController(QWidget* parent)
    : hb::ViewController(parent),
      m_source(m_coreUIDelegate),
      m_destinations(new HBDestinationEditor(m_destinationCollection, this)),
      m_settings(new HBSettingsMenu(this)),
      m_hotKeyManager(&HBHotKeyManage::sharedInstance()),
      m_desktopReminder(new HBDesktopReminder(this)),
      m_hotKeyNotification(new HBHotKeyNotification(
          [this] {
              // The notification's button brings the window forward and activates the program, the
              // same way a hot-key firing does.
              hb::Application::shared().makeKeyAndOrderFront(window());
              hb::Application::shared().activateIgnoringOtherApps(true);
          },
          this))
{
    // Every quit, asked for or signalled, stops what still runs, as the quit alert says.
    connect(&hb::Application::shared(), &hb::Application::didTerminate, this,
            [this] { m_fileOperationServices.stopAllOperations(); });
    // The store and the operations manager show their alerts, panels and progress through the same
    // delegate as the source.
    m_destinationCollection.setUIDelegate(&m_coreUIDelegate);
    m_fileOperationServices.setUIDelegate(&m_coreUIDelegate);
}

ViewController::~ViewController()
{
    // Drops the shown-time observers first, then this object's remaining observations in the
    // default center, so no handler reaches a controller being destroyed. After that, the
    // operations manager stops calling back and the source is released.
    stopObservingWhileShown();
    hb::NotificationCenter::defaultCenter().removeObserver(this);
    m_fileOperationServices.delegate = nullptr;
    m_source.dropSource();
}

hb::UserDefaultsController& ViewController::defaults() const
{
    return hb::UserDefaultsController::shared();
}

void ViewController::setStopSourceManager(bool stop)
{
    // Emits only on a real change, so the undo button and property bindings see each value once.
    if (m_stopSourceManager == stop)
        return;
    m_stopSourceManager = stop;
    emit stopSourceManagerChanged(stop);
}

void ViewController::setUndoEnabled(bool enabled)
{
    if (m_undoEnabled == enabled)
        return;
    m_undoEnabled = enabled;
    emit undoEnabledChanged(enabled);
}

// Life cycle

void ViewController::loadView()
{
    m_destinationCollection.fillDefaultData();
    initializeApp();
    // Any leftover source is released before a new file-manager source may start.
    m_source.dropSource();
    // On first run, or while the script cannot be found, no file-manager source is started here.
    // willBecomeActive may start one later.
    if (!standardDefaults().boolForKey(firstRunDefaultsKey) && canWeGoWithScript())
        m_source.startFinderSource();
    addObservers();

    m_ui = std::make_unique<Ui::MainViewController>();
    m_ui->setupUi(this);
    m_visualEffectsView = m_ui->visualEffectsView;
    m_collectionViewMainHolder = m_ui->collectionViewMainHolder;
    m_undoButton = m_ui->undoButton;
    m_instructionTextField = m_ui->instructionTextField;
    m_thumbdrives = m_ui->thumbdrives;
    // Hidden until the destination editor, which gets it next, shows the drives hint.
    m_thumbdrives->hide();
    m_destinations->setDrivesHint(m_thumbdrives, m_instructionTextField);
    // Set from the current flag before connecting, because the signal fires only on later changes.
    m_undoButton->setEnabled(m_undoEnabled);
    connect(this, &ViewController::undoEnabledChanged, m_undoButton, &QWidget::setEnabled);
    // Clicking Undo reverts the last shift.
    connect(m_undoButton, &QPushButton::clicked, this, [this] { undoLastShift(); });
    addDestinationObservers();
    m_settings->build(m_ui->settingsButton);
}

void ViewController::initializeApp()
{
    m_fileOperationServices.delegate = this;
    // Runs each time the program is initialized, before any new shift is started from this
    // controller.
    m_fileOperationServices.removeLeftoversOfKilledCopies();
    addHotKeyToLaunchAppOnSelection();
    // The same value updateStatus sets when no data is available, so the first tile starts in its
    // no-files state.
    m_destinationCollection.setFirstItem(true);
    // Cleared so that a stale true cannot arm the grid. observeValueForKeyPath requires this key
    // to be true.
    standardDefaults().setBool(sourceAvailableDefaultsKey, false);
}

void ViewController::addHotKeyToLaunchAppOnSelection()
{
    // One observation however often the hot key is registered again.
    hb::NotificationCenter& center = hb::NotificationCenter::defaultCenter();
    center.removeObserver(this, hotKeyFiredNotification);
    center.addObserver(this, hotKeyFiredNotification, nullptr, [this](const hb::Notification&) { hotKeyFired(); });
    // The manager pointer is checked, so registration is skipped when there is none.
    if (m_hotKeyManager)
        m_hotKeyManager->registerHotKey();
}

void ViewController::addObservers()
{
    // These stay for the controller's life: the window is hidden whenever the program resigns, and
    // activation, Services input, failures and resizing must still reach it then.
    hb::NotificationCenter& center = hb::NotificationCenter::defaultCenter();
    // Maps each notification name to its member handler. The loop below turns each pair into an
    // observer.
    const std::pair<QString, void (ViewController::*)(const hb::Notification&)> observed[] = {
        {changeSizeNotification, &ViewController::changeSize},
        {willBecomeActiveNotification, &ViewController::willBecomeActive},
        {willResignActiveNotification, &ViewController::willResignActive},
        {locationAddedNotification, &ViewController::locationAdded},
        {receivedDataNotification, &ViewController::receivedData},
        {showAlertNotification, &ViewController::showPermissionAlert},
        {didBecomeActiveNotification, &ViewController::didBecomeActive},
        {fromDragSourceNotification, &ViewController::fromDragSource},
        {selectionAnsweredNotification, &ViewController::selectionAnswered},
    };
    for (const auto& [name, handler] : observed) {
        // Removing before adding keeps one observation per name when addObservers runs more than
        // once.
        center.removeObserver(this, name);
        center.addObserver(this, name, nullptr,
                           [this, handler](const hb::Notification& notification) { (this->*handler)(notification); });
    }
}

void ViewController::viewDidLoad()
{
    embedStatusControllers();
    loadCollectionView();
    scheduleCheckUp();
}

void ViewController::loadCollectionView()
{
    const std::optional<HBCollectionViewNib> nib = loadCollectionViewNib(this, &m_destinationCollection);
    // On failure, the grid members stay null. Every later use of m_collectionView and
    // m_collectionViewHolder checks for that.
    if (!nib) {
        HBDebug() << "Nib cannot be loaded";
        return;
    }
    m_collectionViewHolder = nib->holder;
    m_locationArrayController = nib->arrayController;
    m_collectionView = nib->collectionView;
    m_source.setGrid(m_collectionView);
    m_destinations->setGrid(m_collectionView);

    if (m_collectionView) {
        // The status pane says what a click on the tile pointed at does.
        connect(m_collectionView, &HBCollectionView::clickHintChanged, this, [this](const QString& hint) {
            if (m_statusTabController)
                m_statusTabController->showClickHint(hint);
        });
        m_collectionView->setDelegate(this);
        // Reorder drags and file drags are the two kinds that collectionViewValidateDrop and
        // collectionViewAcceptDrop tell apart.
        m_collectionView->registerForDraggedTypes({reorderPasteboardType, hb::fileURLPasteboardType});
        m_collectionView->setAllowsMultipleSelection(false);
        m_collectionView->setSelectable(true);
    }
    if (m_collectionViewHolder && m_collectionViewMainHolder) {
        m_verticalConstraint = new QVBoxLayout(m_collectionViewMainHolder);
        m_verticalConstraint->setContentsMargins(0, 0, 0, 0);
        // Stretch 1 fills the container's height, and the holder stays centred horizontally at the
        // fixed width set next.
        m_verticalConstraint->addWidget(m_collectionViewHolder, 1, Qt::AlignHCenter);
        // Setting the constraint here also lets changeSize act. Until then, its empty value makes
        // changeSize return early.
        m_horizontalConstraint = holderWidth;
        applyHorizontalConstraint();
    }
}

void ViewController::viewWillAppear()
{
    if (m_collectionView)
        m_collectionView->makeFirstResponder();
    observeWhileShown();
}

void ViewController::viewWillDisappear()
{
    // The store is synced before the view goes away, so edits made while it was shown are kept.
    m_destinationCollection.syncData();
    // The hot-key state lasts only until the view disappears.
    m_hotKeyPressed = false;
    stopObservingWhileShown();
}

void ViewController::observeWhileShown()
{
    // Clears any earlier set first, so a second appearance does not register the same observers
    // twice.
    stopObservingWhileShown();
    hb::UserDefaultsController& controller = defaults();
    m_defaultsObservations << controller.addObserver(
        scriptInstalledKeyPath, this, [this](const QVariant&) { observeValueForKeyPath(scriptInstalledKeyPath); });
    m_defaultsObservations << controller.addObserver(
        sourceAvailableKeyPath, this, [this](const QVariant&) { observeValueForKeyPath(sourceAvailableKeyPath); });

    hb::NotificationCenter& center = hb::NotificationCenter::defaultCenter();
    center.addObserver(this, destinationSelectedNotification, nullptr,
                       [this](const hb::Notification& notification) { destinationChosen(notification); });
    center.addObserver(this, removeSelectedNotification, nullptr,
                       [this](const hb::Notification& notification) { removeSelected(notification); });
    center.addObserver(this, addToGridNotification, nullptr,
                       [this](const hb::Notification& notification) { locationAddedFomOpenPanel(notification); });
    center.addObserver(this, emptySourceNotification, nullptr,
                       [this](const hb::Notification& notification) { cancelSelection(notification); });
    center.addObserver(this, forRecentFilesNotification, nullptr,
                       [this](const hb::Notification& notification) { forRecentFiles(notification); });
}

void ViewController::stopObservingWhileShown()
{
    // Each defaults observation is removed by its connection, and the list is then emptied for the
    // next appearance.
    for (const QMetaObject::Connection& connection : std::as_const(m_defaultsObservations))
        defaults().removeObserver(connection);
    m_defaultsObservations.clear();
    hb::NotificationCenter& center = hb::NotificationCenter::defaultCenter();
    for (const QString& name : {destinationSelectedNotification, removeSelectedNotification, addToGridNotification,
                                emptySourceNotification, forRecentFilesNotification})
        center.removeObserver(this, name);
}

void ViewController::observeValueForKeyPath(const QString& keyPath)
{
    if (keyPath == sourceAvailableKeyPath) {
        const std::shared_ptr<HBSourceManager>& source = m_source.manager();
        // Arms the grid only for a file-manager or recent-files source that holds URLs while the
        // defaults flag is true. For example, a service source with files is not armed here.
        const bool armable = source
                             && (source->dataSource() == DataSource::finder
                                 || source->dataSource() == DataSource::recentFiles)
                             && !source->getSourceURLs().isEmpty()
                             && defaults().valueForKeyPath(sourceAvailableKeyPath).toBool();
        if (armable)
            m_source.armGrid();
    }
    // The status is refreshed for either key path, whether or not the grid was armed.
    updateStatus();
}

void ViewController::keyPressEvent(QKeyEvent* event)
{
    // Escape hides the program instead of passing the key on. Other keys go to the base class.
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    hb::ViewController::keyPressEvent(event);
}

void ViewController::cancelOperation()
{
    hb::Application::shared().hide();
}

// Notifications

void ViewController::changeSize(const hb::Notification& notification)
{
    const QVariant value = notification.userInfo.value(sizeUserInfoKey);
    bool isNumber = false;
    const double size = value.toDouble(&isNumber);
    // Ignored when the value is not a number or before loadCollectionView has set up the holder.
    if (!isNumber || !m_collectionViewHolder || !m_horizontalConstraint)
        return;
    // For example, 400 gives 332 and 300 gives 347. Exactly 332 keeps the current width, and the
    // holder is only re-laid out.
    if (size > 332.0)
        m_horizontalConstraint = holderWidth;
    else if (size < 332.0)
        m_horizontalConstraint = holderWidthWithScroller;
    applyHorizontalConstraint();
}

void ViewController::applyHorizontalConstraint()
{
    // Callers check first that the holder exists and that the constraint has a value.
    m_collectionViewHolder->setFixedWidth(*m_horizontalConstraint);
    m_collectionViewHolder->updateGeometry();
    if (m_collectionViewMainHolder && m_collectionViewMainHolder->layout())
        m_collectionViewMainHolder->layout()->activate();
}

void ViewController::willBecomeActive(const hb::Notification&)
{
    m_destinationCollection.updateData();
    // Set after folders were added (locationAdded, locationAddedFomOpenPanel), so this activation
    // drops the source instead of reading a new selection.
    if (m_stopSourceManager) {
        m_source.dropSource();
    } else if (!m_source.manager() && canWeGoWithScript()) {
        m_source.setFinderData(true);
        m_source.startFinderSource();
        // Until the file manager answers, nothing is held: what was shown before is not this selection.
        updateStatus();
    }
    // The flag is one-shot: it is cleared whichever branch ran.
    setStopSourceManager(false);
    m_destinations->hideDrivesHint();
}

void ViewController::willResignActive(const hb::Notification&)
{
    m_settings->closeAboutBox();
    // Clearing the flag here too means a resign after adding folders does not carry it into the
    // next activation.
    setStopSourceManager(false);
    // Resigning always lets go of the held files.
    cleanUpSourceAndResetState();
    m_hotKeyPressed = false;
}

void ViewController::hotKeyFired()
{
    hb::Application::shared().resignIfFocusLeft();
    // Set before the window comes forward. It stays true until the view disappears or the program
    // resigns.
    m_hotKeyPressed = true;
    hb::Application::shared().makeKeyAndOrderFront(window());
    hb::Application::shared().activateIgnoringOtherApps(true);
    sendReport(QStringLiteral("DataSource"), QStringLiteral("Finder"), QStringLiteral("HotKey"), {});
}

void ViewController::receivedData(const hb::Notification& notification)
{
    if (!notification.userInfo.contains(receivedDataUserInfoKey))
        return;
    // Files from the Services menu are not a file-manager selection.
    m_source.setFinderData(false);
    cleanUpSourceAndResetState();
    const QVariant checked = notification.userInfo.value(sourceCheckUserInfoKey);
    // A pre-checked source is taken as it is, and its items are not noted again on the reply.
    if (checked.canConvert<HBSourceCheckRef>() && checked.value<HBSourceCheckRef>()) {
        // Checked on the way in, with the outcome of each item noted: nothing here goes through the items.
        if (HBServiceReply* reply = serviceReplyOf(notification))
            reply->setHeard();
        takeReceivedSource(m_source.replaceChecked(DataSource::service, *checked.value<HBSourceCheckRef>()));
        return;
    }
    const QList<hb::URL> urls = urlsOf(notification.userInfo.value(receivedDataUserInfoKey));
    // The replacement may keep fewer URLs than were received. The reply below is told which ones
    // were kept.
    const std::shared_ptr<HBSourceManager> source = m_source.replace(DataSource::service, urls);
    if (HBServiceReply* reply = serviceReplyOf(notification)) {
        reply->setHeard();
        QSet<QString> taken;
        // Matches by path. For example, if a and b arrive and only a is kept, a is noted as taken
        // and b as unusable.
        for (const hb::URL& url : source->getSourceURLs())
            taken.insert(url.path());
        for (const hb::URL& url : urls)
            reply->note(url.path(), taken.contains(url.path()) ? HBServiceReply::Outcome::taken
                                                               : HBServiceReply::Outcome::unusable);
    }
    takeReceivedSource(source);
}

void ViewController::takeReceivedSource(const std::shared_ptr<HBSourceManager>& source)
{
    // Only a source with files arms the grid and is reported. An empty one still updates the
    // status and brings the window forward.
    if (!source->getSourceURLs().isEmpty()) {
        m_source.armGrid();
        sendReport(QStringLiteral("DataSource"), QStringLiteral("Services"));
    }
    updateStatus();
    hb::Application::shared().activateIgnoringOtherApps(true);
    showWindowWhenHidden();
}

void ViewController::selectionAnswered(const hb::Notification& notification)
{
    // Answers for a source that has since been replaced are ignored by comparing the sender with
    // the current manager.
    if (m_source.manager() && notification.object == m_source.manager().get())
        updateStatus();
}

void ViewController::cancelSelection(const hb::Notification&)
{
    cleanUpSourceAndResetState();
    updateStatus();
}

void ViewController::locationAdded(const hb::Notification& notification)
{
    if (!notification.userInfo.contains(locationAddedUserInfoKey))
        return;
    HBServiceReply* reply = serviceReplyOf(notification);
    if (reply)
        reply->setHeard();
    // true, together with the reply, makes the editor announce folders that are already present.
    m_destinations->addFolders(urlsOf(notification.userInfo.value(locationAddedUserInfoKey)), true, reply);
    // The activation that follows then drops the source instead of starting a file-manager one.
    setStopSourceManager(true);
    hb::Application::shared().activateIgnoringOtherApps(true);
    showWindowWhenHidden();
}

void ViewController::locationAddedFomOpenPanel(const hb::Notification& notification)
{
    if (!notification.userInfo.contains(locationAddedUserInfoKey))
        return;
    m_destinations->addFolders(urlsOf(notification.userInfo.value(locationAddedUserInfoKey)), false);
    setStopSourceManager(true);
}

void ViewController::removeSelected(const hb::Notification& notification)
{
    const QObject* selected = notification.userInfo.value(collectionviewSelectedUserInfoKey).value<QObject*>();
    // A missing value, or an object that is not a tile, removes nothing.
    if (const auto* tile = qobject_cast<const HBCollectionViewItem*>(selected))
        m_destinations->removeFolderOf(*tile);
}

void ViewController::showWindowWhenHidden()
{
    // An already visible window is left where it is.
    if (!window()->isVisible())
        hb::Application::shared().makeKeyAndOrderFront(window());
}

// Sources

void ViewController::sourceFinderWithStateAndMonitor()
{
    m_source.setFinderData(true);
    m_source.startFinderSource();
}

void ViewController::sourceAsDrag(const hb::DraggingInfo& draggingInfo)
{
    cleanUpSourceAndResetState();
    // The current source is released first. The new source takes the dragged file URLs.
    const std::shared_ptr<HBSourceManager> source = m_source.replace(DataSource::pasteBoard,
                                                                     draggingInfo.draggingPasteboard().fileURLs());
    // The status is updated before the early return, so an empty drop also shows that nothing is
    // held.
    updateStatus();
    if (source->getSourceURLs().isEmpty() || !m_collectionView)
        return;
    // The grid switches to drag mode only when files are held and the grid exists.
    m_source.showDragMode(draggingInfo);
    // A drop from another program leaves the focus with that program: the window comes forward, so that
    // the click that shifts the files can follow, instead of the program resigning and letting them go.
    if (!draggingInfo.sourceIsInProgram())
        hb::Application::shared().activateIgnoringOtherApps(true);
}

void ViewController::sourceAsRecentFilesWithSourceURLS(const QList<hb::URL>& urls)
{
    m_source.setFinderData(false);
    cleanUpSourceAndResetState();
    if (!m_source.replace(DataSource::recentFiles, urls)->getSourceURLs().isEmpty()) {
        // Unlike the Services path, this arms the grid with focus.
        m_source.armGridWithFocus();
        sendReport(QStringLiteral("DataSource"), QStringLiteral("RecentFiles"));
    }
    updateStatus();
    hb::Application::shared().activateIgnoringOtherApps(true);
    showWindowWhenHidden();
}

void ViewController::cleanUpSourceAndResetState()
{
    m_source.cleanUpSourceAndResetState();
}

void ViewController::updateStatus()
{
    // The first tile is in its no-files state exactly when no data is available.
    m_destinationCollection.setFirstItem(!isDataAvailable());
    updateStatusTabs();
    if (m_collectionView)
        m_collectionView->setHeldItems(getURLS().value_or(QList<hb::URL>()));
}

bool ViewController::isDataAvailable() const
{
    return m_source.isDataAvailable();
}

std::optional<QList<hb::URL>> ViewController::getURLS() const
{
    return m_source.getURLS();
}

std::optional<QList<hb::URL>> ViewController::sourceURLs() const
{
    return m_source.sourceURLs();
}

std::optional<DataSource> ViewController::dataSource() const
{
    return m_source.dataSource();
}

// Grid drops

std::uint64_t ViewController::collectionViewValidateDrop(hb::CollectionView&, hb::DraggingInfo& draggingInfo,
                                                         std::int64_t& proposedDropIndex,
                                                         hb::CollectionViewDropOperation& proposedDropOperation)
{
    // Reorder drags are validated by the destination editor.
    if (draggingInfo.draggingPasteboard().containsType(reorderPasteboardType))
        return m_destinations->validateReorderDrop(proposedDropIndex, proposedDropOperation);
    // A drag with neither type is answered with move, and the proposal is left unchanged.
    if (!draggingInfo.draggingPasteboard().containsType(hb::fileURLPasteboardType))
        return hb::NSDragOperationMove;
    // A drop past the last tile counts as the first. For example, with 5 locations, index 5
    // becomes 0.
    if (proposedDropIndex >= m_destinationCollection.numberOfLocations())
        proposedDropIndex = 0;
    proposedDropOperation = hb::CollectionViewDropOperation::on;
    // The move operation is chosen when the drag's source allows it, otherwise copy.
    return (draggingInfo.draggingSourceOperationMask() & hb::NSDragOperationMove) ? hb::NSDragOperationMove
                                                                                  : hb::NSDragOperationCopy;
}

bool ViewController::collectionViewAcceptDrop(hb::CollectionView&, hb::DraggingInfo& draggingInfo, std::int64_t index,
                                              hb::CollectionViewDropOperation)
{
    // Marked as not file-manager data before the source is replaced or tiles reordered.
    m_source.setFinderData(false);
    if (draggingInfo.draggingPasteboard().containsType(reorderPasteboardType))
        m_destinations->acceptReorderDrop();
    else if (draggingInfo.draggingPasteboard().containsType(hb::fileURLPasteboardType)) {
        sourceAsDrag(draggingInfo);
        // Tile 0 is skipped. Any other tile that was dropped on shows its views.
        if (index != 0 && m_collectionView) {
            if (auto* tile = qobject_cast<HBCollectionViewItem*>(m_collectionView->itemAtIndex(index)))
                tile->showViews();
        }
    }
    // The report is sent for reorders and file drops alike, and the drop is always accepted.
    sendReport(QStringLiteral("DataSource"), QStringLiteral("PasteBoard"), QStringLiteral("DraggedToGrid"), {});
    return true;
}

// The file-manager script

bool ViewController::canWeGoWithScript()
{
    // Once the script is found, the cached flag answers without touching the file system.
    if (standardDefaults().boolForKey(scriptInstalledDefaultsKey))
        return true;
    const std::optional<hb::URL> folder = hb::UserScriptTask::applicationScriptsDirectory(true);
    if (!folder) {
        HBDebug() << "Caught";
        return false;
    }
    // Access is opened only for the reachability check and closed again below, whatever the
    // result.
    hb::startAccessingSecurityScopedResource(*folder);
    const bool reachable = hb::checkResourceIsReachable(folder->appendingPathComponent(HBFinderData::scriptFileName));
    // Only success is cached, so a missing script is looked for again on every call.
    if (reachable)
        standardDefaults().setBool(scriptInstalledDefaultsKey, true);
    hb::stopAccessingSecurityScopedResource(*folder);
    return reachable;
}

// Accessors

LocationArrayController* ViewController::locationArrayController() const
{
    // Like the widget accessors below, this gives nullptr before it is set up or after the object
    // is destroyed, because it is held through QPointer.
    return m_locationArrayController;
}

HBCollectionView* ViewController::collectionView() const
{
    return m_collectionView;
}

QPushButton* ViewController::undoButton() const
{
    return m_undoButton;
}

QLineEdit* ViewController::instructionTextField() const
{
    return m_instructionTextField;
}

QPushButton* ViewController::thumbdrives() const
{
    return m_thumbdrives;
}

QBoxLayout* ViewController::verticalConstraint() const
{
    return m_verticalConstraint;
}

HBStatusTabViewController* ViewController::statusTabController() const
{
    // Null until the status panes have been handed over.
    return m_statusTabController;
}
