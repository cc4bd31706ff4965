/*
 * Presents one destination tile of the grid and turns clicks, keys and screen reader actions into
 * destination choices. setRepresentedObject fills the name and icon from an HBLocationEntry.
 * Presses, releases and keys end in click, which does one of three things depending on whether the
 * tile is an action tile (empty path), has permission, and a source is held: open a folder panel,
 * ask for permission, or post destinationSelectedNotification with a copy or move action from
 * copyMove. A left press turns into a grid drag after five drag events. Hover and focus are
 * reported to the owning HBCollectionView, and hover fades the new-folder buttons in and out.
 */
#include "mainwindow/grid/HBCollectionViewItem.h"

#include "ui_HBCollectionViewItem.h"

#include "core/store/HBConstants.h"
#include "core/store/HBURL.h"
#include "mainwindow/controls/HBCollectionItemView.h"
#include "mainwindow/controls/HBCustomBox.h"
#include "mainwindow/controls/HBValueTransformers.h"
#include "mainwindow/folders/HBPermissionPanel.h"
#include "mainwindow/grid/HBCollectionView.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/files/AccessRegistry.h"
#include "platform/interface/EventMonitor.h"
#include "platform/interface/Popover.h"
#include "platform/interface/Workspace.h"

#include <QAccessibleActionInterface>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <utility>

namespace {

// Length of each button fade in fadeHoverButtons.
constexpr int hoverFadeMilliseconds = 200;
// Number of mouseDragged events after a press at which the grid takes the press over as a tile
// drag; fewer leave the release free to act as a click.
constexpr int dragEventsBeforeDrag = 5;
// Name looked up in the transformer registry; when nothing is registered under it, showContent
// makes its own transformer.
const QString imageTransformerName = QStringLiteral("FolderImageNameToImageTransformer");

// Shared by both hover buttons: a translucent white that brightens on hover and further on press.
QString hoverButtonStyle()
{
    return QStringLiteral(
        "QPushButton { color: white; background: rgba(255, 255, 255, 46); border: none; border-radius: 11px;"
        "  font-size: 15px; font-weight: bold; padding: 0 0 2px 0; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 90); }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 140); }");
}

}  // namespace

HBCollectionViewItem::HBCollectionViewItem(QWidget* parent)
    : hb::CollectionViewItem(parent), ui(std::make_unique<Ui::HBCollectionViewItem>())
{
    ui->setupUi(this);
    // The keyboard reaches tiles by Tab and the arrow keys; a click leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
    // Handles copied out of the generated UI; the hide, show and fade helpers test them before
    // use.
    pathImageView = ui->pathImageView;
    pathName = ui->pathName;
    newFolderButton = ui->newFolderButton;
    newFolderPanel = ui->newFolderPanel;
    backgroundBox = ui->backgroundBox;

    // Both hover buttons start hidden and keep the arrow cursor over them, whatever cursor the
    // grid shows.
    for (QPushButton* button : {ui->newFolderButton, ui->newFolderPanel}) {
        button->setStyleSheet(hoverButtonStyle());
        button->setCursor(Qt::ArrowCursor);
        button->hide();
    }
    connect(ui->newFolderButton, &QPushButton::clicked, this, &HBCollectionViewItem::newFolder);
    connect(ui->newFolderPanel, &QPushButton::clicked, this, [this] { newFolderWithPanel(); });

    // The menu has no parent widget; the tile owns it through the unique_ptr.
    contextualMenu = std::make_unique<QMenu>();
    contextualMenu->setAccessibleName(QStringLiteral("Destination Menu"));
    contextualMenu->addAction(ui->actionOpenFolder);
    contextualMenu->addAction(ui->actionNewFolderWithPanel);
    contextualMenu->addSeparator();
    contextualMenu->addAction(ui->actionRemoveFolder);
    connect(ui->actionOpenFolder, &QAction::triggered, this, &HBCollectionViewItem::openFolder);
    connect(ui->actionNewFolderWithPanel, &QAction::triggered, this, [this] { newFolderWithPanel(); });
    connect(ui->actionRemoveFolder, &QAction::triggered, this, &HBCollectionViewItem::removeFolder);
    // An item a screen reader presses leaves the menu open, as a click would not.
    connect(contextualMenu.get(), &QMenu::triggered, contextualMenu.get(), &QMenu::close);
    // Shifting into a subfolder needs something to shift.
    connect(contextualMenu.get(), &QMenu::aboutToShow, this,
            [this] { ui->actionNewFolderWithPanel->setEnabled(isDataAvailable()); });

    // Hover comes from the inner item view's signals, not from enter and leave events on the tile
    // itself.
    connect(ui->itemView, &HBCollectionItemView::mouseEntered, this, &HBCollectionViewItem::mouseEntered);
    connect(ui->itemView, &HBCollectionItemView::mouseExited, this, &HBCollectionViewItem::mouseExited);
}

HBCollectionViewItem::~HBCollectionViewItem() = default;

HBCollectionView* HBCollectionViewItem::grid() const
{
    // Null when the tile's collection view is not an HBCollectionView; every caller checks for
    // that.
    return qobject_cast<HBCollectionView*>(collectionView());
}

HBLocationEntry HBCollectionViewItem::locationEntry() const
{
    // A default, empty entry comes back when the variant does not hold an HBLocationEntry.
    return representedObject().value<HBLocationEntry>();
}

void HBCollectionViewItem::setRepresentedObject(const QVariant& object)
{
    hb::CollectionViewItem::setRepresentedObject(object);
    // The base class stores the object first, since showContent reads it back through
    // locationEntry.
    showContent(locationEntry());
}

void HBCollectionViewItem::showContent(const HBLocationEntry& entry)
{
    const QString name = entry.value(HBLocationEntryKey::name);
    setAccessibleName(name);
    // Elided in the middle to the label's current width; the full name stays in the tooltip and
    // the accessible name.
    ui->pathName->setText(ui->pathName->fontMetrics().elidedText(name, Qt::ElideMiddle, ui->pathName->width()));
    ui->pathName->setToolTip(name);

    std::shared_ptr<hb::ValueTransformer> transformer = hb::ValueTransformer::valueTransformerForName(
        imageTransformerName);
    if (!transformer)
        transformer = std::make_shared<FolderImageNameToImageTransformer>();
    // An entry without an icon key yields an empty variant, which becomes an empty pixmap on the
    // image view.
    const QVariant image = entry.contains(HBLocationEntryKey::icon)
                               ? transformer->transformedValue(entry.value(HBLocationEntryKey::icon))
                               : QVariant();
    const QIcon icon = image.value<QIcon>();
    ui->pathImageView->setPixmap(
        icon.isNull() ? QPixmap() : icon.pixmap(ui->pathImageView->size(), ui->pathImageView->devicePixelRatioF()));
}

bool HBCollectionViewItem::isDataAvailable() const
{
    // Whether a source is held comes from the same defaults flag that the grid checks.
    return hb::UserDefaults::standard().boolForKey(sourceAvailableDefaultsKey);
}

bool HBCollectionViewItem::isPermitted() const
{
    // Permission is stored as text, and only the exact value "true" counts.
    return locationEntry().value(HBLocationEntryKey::permissionStatus) == QStringLiteral("true");
}

bool HBCollectionViewItem::isAction() const
{
    const HBLocationEntry entry = locationEntry();
    // An action tile has the path key with an empty value; an entry that lacks the key altogether
    // is not an action tile.
    return entry.contains(HBLocationEntryKey::path) && entry.value(HBLocationEntryKey::path).isEmpty();
}

QString HBCollectionViewItem::copyMove() const
{
    const HBCollectionView* collectionView = grid();
    // Without a grid the result is move; otherwise it mirrors the grid's current mode.
    return collectionView && collectionView->currentDragOperation == hb::NSDragOperationCopy ? copyActionValue
                                                                                             : moveActionValue;
}

QString HBCollectionViewItem::copyMove(std::uint64_t gestureModifierFlags) const
{
    // A copy modifier held during the gesture wins, and here Alt counts too, although it never
    // switches the grid's mode. Example: Alt+click while the grid is in move mode gives
    // copyActionValue.
    return HBCollectionView::holdsCopyModifier(gestureModifierFlags) ? copyActionValue : copyMove();
}

// --- Choosing -----------------------------------------------------------------------------------

void HBCollectionViewItem::selectDestination(const std::optional<QString>& path, const std::optional<QString>& action)
{
    // Only a choice that carries an action flashes the box; a plain selection made without a
    // source does not.
    if (action)
        animateBoxOnSelection();
    // An explicit path overrides the tile's own folder, as for a newly created folder.
    const QString destination = path ? *path : locationEntry().value(HBLocationEntryKey::path);
    hb::NotificationCenter::defaultCenter().post(destinationSelectedNotification, this,
                                                 {{destinationUserInfoKey, destination},
                                                  {actionUserInfoKey, action.value_or(noneActionValue)},
                                                  {sourceUserInfoKey, finderSourceValue}});
}

void HBCollectionViewItem::animateBoxOnSelection()
{
    if (!backgroundBox)
        return;
    // Stopping a running flash also deletes it, since each flash is started with
    // DeleteWhenStopped.
    if (m_flashAnimation)
        m_flashAnimation->stop();
    backgroundBox->setFillColor(Qt::transparent);
    const QColor flash = QColor::fromRgbF(0.26f, 0.26f, 0.26f, 0.8f);
    const QColor settled = QColor::fromRgbF(86 / 255.0f, 69 / 255.0f, 0.0f, 0.06f);
    // Flash, clear, flash, then a slower fade to the settled tint: 80 + 80 + 80 + 300 = 540 ms in
    // all.
    const std::pair<int, QColor> steps[] = {{80, flash}, {80, QColor(Qt::transparent)}, {80, flash}, {300, settled}};
    auto* sequence = new QSequentialAnimationGroup(this);
    for (const auto& [milliseconds, color] : steps) {
        // No start value is set, so each step animates from wherever the previous step left
        // fillColor.
        auto* step = new QPropertyAnimation(backgroundBox, "fillColor", sequence);
        step->setDuration(milliseconds);
        step->setEndValue(color);
        sequence->addAnimation(step);
    }
    m_flashAnimation = sequence;
    sequence->start(QAbstractAnimation::DeleteWhenStopped);
}

void HBCollectionViewItem::newFolderCreated(const QString& folderPath, const std::optional<QString>& actionString)
{
    // Cleared before anything else so that hideViews below is not blocked by create-folder mode.
    inCreateFolderMode = false;
    QPointer<HBCollectionViewItem> self(this);
    selectDestination(folderPath, actionString);
    // self is checked after posting, so nothing runs on a tile that was deleted meanwhile; the
    // buttons stay while the pointer is still on the tile.
    if (self && !mouseInCellState)
        hideViews();
}

void HBCollectionViewItem::newFolderCancelled()
{
    inCreateFolderMode = false;
    // The buttons stay while the pointer is still on the tile.
    if (!mouseInCellState)
        hideViews();
}

// --- Mouse --------------------------------------------------------------------------------------

void HBCollectionViewItem::mousePressEvent(QMouseEvent* event)
{
    // Every press is accepted, so it does not travel on to the parent widgets.
    event->accept();
    if (event->button() == Qt::RightButton) {
        rightMouseDown(*event);
    } else if (event->button() == Qt::LeftButton) {
        // m_pressSeen marks a press this tile received. m_pressCopies keeps a copy modifier held
        // at press time, because it may be let go before the button.
        m_pressSeen = true;
        m_pressCopies = HBCollectionView::holdsCopyModifier(hb::modifierFlagsFromQt(event->modifiers()));
        mouseDown(*event);
    }
}

void HBCollectionViewItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a double click here.
    mousePressEvent(event);
}

void HBCollectionViewItem::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Only moves with the left button held count toward a drag.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(*event);
}

void HBCollectionViewItem::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The grid hears every left release first, including one that turns out to be no click.
    if (HBCollectionView* collectionView = grid())
        collectionView->mouseUpOnItem(*this, *event);
    // A release whose press went elsewhere is no click: the window manager took the press (Alt+press
    // moves windows) and nothing must be shifted by mistake.
    if (!std::exchange(m_pressSeen, false))
        return;
    mouseUp(*event);
}

void HBCollectionViewItem::keyPressEvent(QKeyEvent* event)
{
    const std::uint64_t flags = hb::modifierFlagsFromQt(event->modifiers());
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Auto-repeat is ignored, so holding the key down clicks once.
        if (!event->isAutoRepeat())
            click(flags);
        event->accept();
        return;
    case Qt::Key_Menu:
        showContextMenu(mapToGlobal(rect().center()));
        event->accept();
        return;
    case Qt::Key_F10:
        // Only Shift+F10 with no other modifier opens the menu; any other combination passes on to
        // the base class.
        if (flags == hb::NSEventModifierFlagShift) {
            showContextMenu(mapToGlobal(rect().center()));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // The arrow keys go on to the grid, which moves the focus.
    hb::CollectionViewItem::keyPressEvent(event);
}

void HBCollectionViewItem::focusInEvent(QFocusEvent* event)
{
    hb::CollectionViewItem::focusInEvent(event);
    // Focus is shown on the box and reported to the grid, which may then point at this tile.
    showFocus(true);
}

void HBCollectionViewItem::focusOutEvent(QFocusEvent* event)
{
    hb::CollectionViewItem::focusOutEvent(event);
    showFocus(false);
}

void HBCollectionViewItem::showFocus(bool focused)
{
    if (backgroundBox)
        backgroundBox->setShowsFocusRing(focused);
    if (HBCollectionView* collectionView = grid())
        collectionView->tileFocused(this, focused);
}

void HBCollectionViewItem::rightMouseDown(const QMouseEvent& event)
{
    showContextMenu(event.globalPosition().toPoint());
}

void HBCollectionViewItem::showContextMenu(const QPoint& globalPosition)
{
    // Action tiles and tiles without permission offer no menu, whether it is asked for by mouse,
    // key or screen reader.
    if (isAction() || !isPermitted())
        return;
    contextualMenu->popup(globalPosition);
}

void HBCollectionViewItem::setDropHighlight(bool lit)
{
    if (backgroundBox)
        backgroundBox->setDropHighlighted(lit);
}

QStringList HBCollectionViewItem::accessibilityActionNames() const
{
    // Press is always offered; the menu action only where showContextMenu would actually show the
    // menu.
    QStringList names{QAccessibleActionInterface::pressAction()};
    if (!isAction() && isPermitted())
        names << QAccessibleActionInterface::showMenuAction();
    return names;
}

void HBCollectionViewItem::accessibilityPerformAction(const QString& name)
{
    // Run after the screen reader's call has been answered: a click may open a modal panel.
    hb::MainQueue::async([self = QPointer<HBCollectionViewItem>(this), name] {
        if (!self)
            return;
        if (name == QAccessibleActionInterface::pressAction())
            self->click(0);
        else if (name == QAccessibleActionInterface::showMenuAction())
            self->showContextMenu(self->mapToGlobal(self->rect().center()));
    });
}

void HBCollectionViewItem::mouseDown(const QMouseEvent& event)
{
    // A double click arrives here through mouseDoubleClickEvent as a second press.
    const int clickCount = event.type() == QEvent::MouseButtonDblClick ? 2 : 1;
    // Without a source, the second press of a double click opens the folder; the first press and
    // release of the pair have already run as a click.
    if (clickCount == 2 && !isDataAvailable()) {
        openFolder();
        return;
    }
    // Each press restarts the drag count and keeps a copy of itself, in case the grid has to start
    // a drag from it.
    timesMouseDraggedInView = 0;
    lastMouseDownEvent.reset(static_cast<QMouseEvent*>(event.clone()));
}

void HBCollectionViewItem::mouseDragged(const QMouseEvent& event)
{
    ++timesMouseDraggedInView;
    HBCollectionView* collectionView = grid();
    // At exactly the fifth drag event the press is handed over, and m_pressSeen is cleared so the
    // later release is not taken as a click.
    if (timesMouseDraggedInView == dragEventsBeforeDrag) {
        // The grid takes over the press and drags the tile from where the press began.
        m_pressSeen = false;
        const std::unique_ptr<QMouseEvent> press = std::move(lastMouseDownEvent);
        if (press && collectionView) {
            collectionView->mouseDownOnItem(*this, *press);
            // The drag runs here; the tile may be gone when it ends.
            collectionView->mouseDraggedOnItem(*this, event);
        }
    } else if (timesMouseDraggedInView > dragEventsBeforeDrag && collectionView) {
        collectionView->mouseDraggedOnItem(*this, event);
    }
}

void HBCollectionViewItem::mouseUp(const QMouseEvent& event)
{
    // A copy modifier counts when held at either end. Example: Ctrl down at the press but let go
    // before the release still sets the Control flag.
    click((m_pressCopies ? hb::NSEventModifierFlagControl : 0) | hb::modifierFlagsFromQt(event.modifiers()));
}

void HBCollectionViewItem::click(std::uint64_t gestureModifierFlags)
{
    // With a source, an action tile opens a panel to pick or make a folder for the held files;
    // without one, a panel to add a folder to the grid.
    if (isAction()) {
        if (isDataAvailable())
            newFolderWithPanel(copyMove(gestureModifierFlags));
        else
            addNewFolder();
        return;
    }
    // A tile without permission only asks for access; nothing is selected.
    if (!isPermitted()) {
        getPermission();
        return;
    }
    if (isDataAvailable()) {
        // As in newFolderCreated, the tile is checked after posting before its buttons are hidden.
        QPointer<HBCollectionViewItem> self(this);
        selectDestination(std::nullopt, copyMove(gestureModifierFlags));
        if (self)
            hideViews();
        return;
    }
    // Without a source a click only selects the folder, with no action.
    selectDestination(std::nullopt, std::nullopt);
}

void HBCollectionViewItem::mouseEntered()
{
    mouseInCellState = true;
    // The grid is told of the hover even for an action tile, which itself shows no buttons.
    if (HBCollectionView* collectionView = grid())
        collectionView->tileHovered(this, true);
    if (isAction())
        return;
    // Deferred to the main queue and checked through the QPointer, so a tile deleted in between is
    // skipped; enter and exit run in the order they were queued.
    hb::MainQueue::async([self = QPointer<HBCollectionViewItem>(this)] {
        if (self)
            self->showViews();
    });
}

void HBCollectionViewItem::mouseExited()
{
    mouseInCellState = false;
    if (HBCollectionView* collectionView = grid())
        collectionView->tileHovered(this, false);
    hb::MainQueue::async([self = QPointer<HBCollectionViewItem>(this)] {
        if (self)
            self->hideViews();
    });
}

// --- Showing and hiding -------------------------------------------------------------------------

void HBCollectionViewItem::fadeHoverButtons(bool visible)
{
    if (m_hoverAnimation)
        m_hoverAnimation->stop();
    // One group fades both buttons. Stopping the previous group first leaves each effect at its
    // current opacity, and the new fade starts from there.
    auto* group = new QParallelAnimationGroup(this);
    for (QPushButton* button : {newFolderButton.data(), newFolderPanel.data()}) {
        if (!button)
            continue;
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        // The effect is created on first use, starting from the button's present visibility.
        if (!effect) {
            effect = new QGraphicsOpacityEffect(button);
            effect->setOpacity(button->isVisible() ? 1.0 : 0.0);
            button->setGraphicsEffect(effect);
        }
        if (visible) {
            // A hidden button starts fully transparent, so it fades in instead of appearing at
            // full opacity.
            if (button->isHidden())
                effect->setOpacity(0.0);
            button->show();
        }
        auto* fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(hoverFadeMilliseconds);
        fade->setEndValue(visible ? 1.0 : 0.0);
        group->addAnimation(fade);
        if (!visible) {
            // On fade out, the buttons hide when the whole group finishes. A group stopped early
            // by a newer fade does not emit finished, so it never hides buttons that the newer
            // fade is showing.
            connect(group, &QAbstractAnimation::finished, button, &QWidget::hide);
        }
    }
    m_hoverAnimation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void HBCollectionViewItem::showViews()
{
    // Buttons appear only while a source is held, the folder is permitted, and no new-folder
    // popover is open.
    if (!isDataAvailable() || !isPermitted() || inCreateFolderMode)
        return;
    fadeHoverButtons(true);
}

void HBCollectionViewItem::hideViews()
{
    // While the new-folder popover is open, the buttons stay as they are.
    if (inCreateFolderMode)
        return;
    fadeHoverButtons(false);
}

void HBCollectionViewItem::hideAll()
{
    // Without the image view, nothing is hidden or shown.
    if (!pathImageView)
        return;
    pathImageView->hide();
    if (pathName)
        pathName->hide();
    if (backgroundBox)
        backgroundBox->hide();
}

void HBCollectionViewItem::unHideAll()
{
    if (!pathImageView)
        return;
    pathImageView->show();
    if (pathName)
        pathName->show();
    if (backgroundBox)
        backgroundBox->show();
}

// --- Folder actions -----------------------------------------------------------------------------

void HBCollectionViewItem::openFolder()
{
    const QString path = locationEntry().value(HBLocationEntryKey::path);
    // Action tiles have an empty path, so there is nothing to open.
    if (path.isEmpty())
        return;
    const hb::URL folder = hb::URL::fileURLWithPath(path, true);
    // Access to the bookmarked folder is opened only around openFile, and closed only if it was
    // actually started.
    const std::optional<hb::URL> scoped = HBURL::shared().bookmarkedURL(folder);
    const bool started = scoped && hb::startAccessingSecurityScopedResource(*scoped);
    hb::Workspace::openFile(folder);
    if (started)
        hb::stopAccessingSecurityScopedResource(*scoped);
}

void HBCollectionViewItem::getPermission()
{
    const QString path = locationEntry().value(HBLocationEntryKey::path);
    if (path.isEmpty())
        return;
    const hb::URL folder = hb::URL::fileURLWithPath(path, true);
    // The folder's own name: the entry's name of a folder without access already reads "Add ...".
    const HBPermissionPanel panel(folder.lastPathComponent(), folder);
    // A notification is posted only when access was granted and a URL came back.
    const auto [granted, url] = panel.run();
    if (granted && url)
        hb::NotificationCenter::defaultCenter().post(permissionGrantedNotification, this,
                                                     {{urlUserInfoKey, QVariant::fromValue(*url)}});
}

void HBCollectionViewItem::newFolder()
{
    // The popover takes over the controller. The action is fixed from the grid's mode at the
    // moment the button is pressed.
    auto controller = std::make_unique<HBNewFolderController>();
    const QString path = locationEntry().value(HBLocationEntryKey::path);
    if (!path.isEmpty())
        controller->parentFolder = hb::URL::fileURLWithPath(path, true);
    controller->collectionItem = this;
    controller->actionString = copyMove();
    // Set before the popover appears, which keeps the hover buttons in place until
    // newFolderCreated or newFolderCancelled clears it.
    inCreateFolderMode = true;
    newFolderPopOver = new hb::Popover(std::move(controller), hb::PopoverBehavior::transient);
    // Anchored under the new-folder button when it exists, else under the whole tile.
    newFolderPopOver->showRelativeToRect(newFolderButton ? newFolderButton->rect() : rect(),
                                         newFolderButton ? static_cast<QWidget*>(newFolderButton) : this,
                                         hb::RectEdge::maxY);
}

void HBCollectionViewItem::newFolderWithPanel()
{
    // Uses the grid's mode, with no gesture modifiers.
    newFolderWithPanel(copyMove());
}

void HBCollectionViewItem::newFolderWithPanel(const QString& actionString)
{
    const QString path = locationEntry().value(HBLocationEntryKey::path);
    std::optional<hb::URL> start;
    // An action tile has no path, so its panel opens without a start folder.
    if (!path.isEmpty())
        start = hb::URL::fileURLWithPath(path, true);
    HBNewFolderOpenPanel panel(*this);
    panel.presentPanelWithURL(start, actionString);
}

void HBCollectionViewItem::addNewFolder()
{
    HBNewFolderOpenPanel panel(*this);
    // No start folder and no action: the panel only adds folders to the grid.
    panel.presentPanelWithURL(std::nullopt, std::nullopt);
}

void HBCollectionViewItem::openPanelDidEnd(const QList<hb::URL>& urls, const std::optional<QString>& actionString,
                                           bool addToGrid)
{
    // The first chosen folder becomes the destination, but only when an action came along.
    if (actionString && !urls.isEmpty())
        selectDestination(urls.first().path(), actionString);
    // Every chosen folder is sent for adding to the grid, not just the first.
    if (addToGrid) {
        QVariantList locations;
        for (const hb::URL& url : urls)
            locations << QVariant::fromValue(url);
        hb::NotificationCenter::defaultCenter().post(addToGridNotification, nullptr,
                                                     {{locationAddedUserInfoKey, locations}});
    }
}

void HBCollectionViewItem::removeFolder()
{
    // Posted later from the main queue, so the menu action returns first; the tile itself is sent
    // as the selected one.
    hb::MainQueue::async([self = QPointer<HBCollectionViewItem>(this)] {
        if (!self)
            return;
        hb::NotificationCenter::defaultCenter().post(
            removeSelectedNotification, nullptr,
            {{collectionviewSelectedUserInfoKey, QVariant::fromValue<QObject*>(self.data())}});
    });
}
