/*
 * Shows a browser window's selected files as pictures, with tabs of their metadata below. A new
 * selection passes through setItems(), which reuses or makes the picture views, gives each shown
 * item a metadata controller and asks for the wrappers; these arrive later and are dropped if a
 * newer request has been made. Switches, divider and tab order are kept in the user defaults, and
 * a stored tab order comes back through an observer that rebuilds the tabs. An optional shared map
 * shows the positions found by the browser's search; it stops following while positions written
 * from here are still going into the files.
 */
#include "Browser/Metadata/ODBrowserPreviewController.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Caches/ODImageDataLoader.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileOperations/ODFileOperationsPalette.h"
#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/Metadata/ODBrowserPreviewRules.h"
#include "Browser/Metadata/ODMetadataDialog.h"
#include "Browser/Metadata/ODMetadataTextDocument.h"
#include "Browser/Metadata/ODMetadataViews.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserScrollers.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Extensions/Graphics/ODFontExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {

namespace {

// A section number is an index into sections_, pages_ and the controllers' sectionViews(), and it
// is also the tab's tag. These orders have to agree, with GPS at 5 and the summary at 7.
constexpr int kSectionCount = 8;
constexpr int kSummarySection = 7;
constexpr int kGPSSection = 5;

// A scroll area that tells its columns the visible height they fill at least; its bars,
// corner and frame follow the browser's look.
class ODMetadataScrollArea : public ODBrowserScrollView {
 public:
  // setWidget() makes the scroll area the parent of the view, so the view_ pointer stays valid for
  // as long as the scroll area uses it.
  explicit ODMetadataScrollArea(ODMultiMetadataView* view) : view_(view) {
    setWidget(view);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints no background of its own, which lets the colour behind it show through.
    viewport()->setAutoFillBackground(false);
  }

 protected:
  // The base class handles the resize first, then the columns are told the viewport's height,
  // which is less than the area's own when anything is drawn around it.
  void resizeEvent(QResizeEvent* event) override {
    ODBrowserScrollView::resizeEvent(event);
    view_->setVisibleHeight(viewport()->height());
  }

 private:
  ODMultiMetadataView* view_;
};

}  // namespace

// The window may be null: the pane then follows no selection and no search, and shows what
// setItems() is given.
ODBrowserPreviewController::ODBrowserPreviewController(ODBrowserWindow* window, QWidget* parent)
    : QWidget(parent), window_(window) {
  setObjectName(QStringLiteral("ODPreviewPane"));
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("ODMetadataTabs"));
  // The pane is a narrow column: the eight tabs stand down its side, all in view, on
  // the pane's own colour.
  tabs_->setTabPosition(QTabWidget::West);
  tabs_->setDocumentMode(true);
  tabs_->tabBar()->setDrawBase(false);
  // Each page is built from the inside out: the columns, their scroll area, then a button or a
  // stack where needed, then the caption strip. The variable page is the outermost widget so far.
  for (int i = 0; i < kSectionCount; ++i) {
    auto* view = new ODMultiMetadataView;
    sections_.push_back(view);
    QWidget* page = new ODMetadataScrollArea(view);
    if (i == kSummarySection) {
      auto* summary = new QWidget;
      auto* layout = new QVBoxLayout(summary);
      layout->setContentsMargins(0, 0, 0, 0);
      summaryButton_ = new QPushButton(tr("Summary Items\u2026"));
      summaryButton_->setObjectName(QStringLiteral("ODSummaryItemsButton"));
      connect(summaryButton_, &QPushButton::clicked, this, [this] { adjustSummary(); });
      layout->addWidget(summaryButton_, 0, Qt::AlignLeft);
      layout->addWidget(page);
      page = summary;
    } else if (i == kGPSSection) {
      // Each item's own world-map preview, or one shared map with the selection's pins.
      GPSPage_ = new QStackedWidget;
      // The items' own previews are index 0 of this stack, which updateMapKitEnabled() returns to
      // when the shared map goes away.
      GPSPage_->addWidget(page);
      page = GPSPage_;
    }
    // One section has no strip, so captions_ has seven entries for eight sections and must not be
    // indexed by section number.
    if (i != kGPSSection) {
      // The metadata sections name the files of their columns in a strip above them.
      auto* captioned = new QWidget;
      auto* layout = new QVBoxLayout(captioned);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      auto* caption = new ODMetadataCaptionStrip(view);
      captions_.push_back(caption);
      layout->addWidget(caption);
      layout->addWidget(page, 1);
      page = captioned;
    }
    // A page has no parent until it is first added to the tabs. The destructor deletes those that
    // never were.
    pages_.push_back(page);
  }
  // The tabs follow the user's list: the image first, then the tabs in use in its order.
  tabs_->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  // tabAt() gives -1 beside the tabs, which showTabMenu() accepts as "no tab". The menu needs the
  // point in screen coordinates.
  connect(tabs_->tabBar(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { showTabMenu(tabs_->tabBar()->tabAt(at), tabs_->tabBar()->mapToGlobal(at)); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { selectedTabDidChange(index); });
  // Has to follow the loop above, as it looks up pages_ and sections_ by tag.
  invalidatePreviewTabs();
  // The tab menu only stores a new list; this observer does the rebuilding, so a change made in
  // one pane reaches the others too.
  tabOrderObserver_ = addUserDefaultsObserver(defaults, "ODBrowserPreviewTabOrder",
                                              [this](const std::string&) { invalidatePreviewTabs(); });
  previewArea_ = new QWidget;
  previewArea_->setObjectName(QStringLiteral("ODPreviewArea"));
  previewArea_->setAccessibleName(tr("Previews"));
  previewArea_->setMinimumHeight(64);
  // The area is a plain widget, so its resizes are caught by eventFilter() to lay out the previews
  // again.
  previewArea_->installEventFilter(this);
  const auto makeSwitch = [](const QString& title, const char* name) {
    auto* button = new QPushButton(title);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setFlat(true);
    return button;
  };
  histogramsButton_ = makeSwitch(tr("Histograms"), "ODPreviewHistogramsSwitch");
  fullSizeButton_ = makeSwitch(tr("100 % Strip"), "ODPreviewFullSizeSwitch");
  infoButton_ = makeSwitch(tr("Info"), "ODPreviewInfoSwitch");
  auto* switches = new QHBoxLayout;
  switches->setContentsMargins(4, 2, 4, 0);
  switches->addWidget(histogramsButton_);
  switches->addWidget(fullSizeButton_);
  switches->addWidget(infoButton_);
  switches->addStretch(1);
  column->addLayout(switches);
  // The previews above, the information below; only the information collapses.
  splitter_ = new QSplitter(Qt::Vertical);
  splitter_->setObjectName(QStringLiteral("ODBrowserPreviewSplitView"));
  splitter_->setChildrenCollapsible(true);
  splitter_->addWidget(previewArea_);
  splitter_->addWidget(tabs_);
  splitter_->setCollapsible(0, false);
  splitter_->setStretchFactor(0, 2);
  splitter_->setStretchFactor(1, 3);
  // Qt sends splitterMoved when the handle is moved and not for setSizes(), so placeDivider() does
  // not store the position it has just read.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { splitViewDidResize(); });
  column->addWidget(splitter_, 1);
  applyDisplayMode();
  showHistograms_ = defaults.boolForKey("ODBrowserPreviewShowHistograms");
  showFullSizePreview_ = defaults.boolForKey("ODBrowserPreviewShow100%Preview");
  // The information stays open until the user closes it: the pane showed it always.
  showInfo_ = defaults.objectForKey("ODBrowserPreviewShowInfo").isNull() || defaults.boolForKey("ODBrowserPreviewShowInfo");
  // The buttons take the stored states before their signals are connected below. The other way
  // round, restoring a state would run the setters.
  histogramsButton_->setChecked(showHistograms_);
  fullSizeButton_->setChecked(showFullSizePreview_);
  infoButton_->setChecked(showInfo_);
  tabs_->setVisible(showInfo_);
  connect(histogramsButton_, &QPushButton::toggled, this, [this](bool on) { setShowHistograms(on); });
  connect(fullSizeButton_, &QPushButton::toggled, this, [this](bool on) { setShowFullSizePreview(on); });
  connect(infoButton_, &QPushButton::toggled, this, [this](bool on) { setShowInfo(on); });
  updateMapKitEnabled();
  // The map is made or removed first, because updateMetadataContainers() tests for it when
  // deciding whether the GPS section gets the items' own previews.
  mapKitObserver_ = addUserDefaultsObserver(defaults, "ODMapKitEnabled", [this](const std::string&) {
    updateMapKitEnabled();
    updateMetadataContainers();
  });
  {
    // The notice may come on another thread: invokeMethod() then queues the call to the pane's
    // thread. The pane may be deleted before that call runs, so the weak pointer is tested again
    // inside. The item travels as a bare address, used only for comparison.
    QPointer<ODBrowserPreviewController> self(this);
    itemReloadObserver_ = ODNotificationCenter::defaultCenter().addObserver(
        kODItemDidReloadNotification, ODNotificationCenter::Observer([self](const std::string&, ODNotificationCenter::Sender item) {
          if (QObject* pane = self.data())
            QMetaObject::invokeMethod(pane, [self, item] {
              if (self) self->shownItemDidReload(item);
            });
        }));
  }
  if (window_) {
    connect(window_, &ODBrowserWindow::previewSelectionDidChange, this, [this] { selectionDidChange(); });
    // Font and colours are applied to the existing views; the columns and wrappers stay as they
    // are.
    connect(window_, &ODBrowserWindow::previewAppearanceDidChange, this, [this] {
      for (const auto& c : controllers_) c->setFont(browserViewsFont());
      for (ODMetadataCaptionStrip* caption : captions_) caption->setFont(browserViewsFont());
      applyDisplayMode();
    });
    // The browser's search for the shown items with a position feeds the map.
    QPointer<ODBrowserPreviewController> self(this);
    GPSItemsObserver_ = ODNotificationCenter::defaultCenter().addObserver(
        kODBrowserGPSItemsDidFound, ODNotificationCenter::InfoObserver([self](const ODNotificationCenter::Notification& n) {
          if (!self || !self->window_) return;
          const ODItemDataSource::Ptr source = self->window_->container().activeDataSource();
          // The notification is not tied to one sender at registration, so results of a search in
          // another data source arrive here as well and are turned away.
          if (!source || n.sender != source.get()) return;
          const auto found = n.userInfo.find(kODGPSItemsKey);
          if (found == n.userInfo.end()) return;
          // The pointer form of any_cast gives null for a value of another type, so an unexpected
          // payload is ignored instead of throwing.
          if (const auto* items = std::any_cast<std::vector<ODItem::Ptr>>(&found->second)) self->setGPSItems(*items);
        }));
  }
}

ODBrowserPreviewController::~ODBrowserPreviewController() {
  *alive_ = false;
  // The loader compares this value with its own batch number. A running batch no longer matches 0
  // and is therefore no longer wanted.
  wantedGeneration_->store(0);
  // A zero handle means the observer was not registered, as for the search when the pane has no
  // window.
  if (GPSItemsObserver_) ODNotificationCenter::defaultCenter().removeObserver(GPSItemsObserver_);
  if (itemReloadObserver_) ODNotificationCenter::defaultCenter().removeObserver(itemReloadObserver_);
  if (mapKitObserver_) removeUserDefaultsObserver(mapKitObserver_);
  if (tabOrderObserver_) removeUserDefaultsObserver(tabOrderObserver_);
  // Qt deletes the child widgets after this body has ended, so the map and the previews must
  // forget their delegate before then.
  if (mapViewController_) mapViewController_->setDelegate(nullptr);
  for (const auto& v : views_)
    if (v) v->setDelegate(nullptr);
  // The section views belong to the controllers: take them out of the columns first.
  for (ODMultiMetadataView* v : sections_) v->setColumns({});
  // The pages of tabs never shown have no parent to delete them.
  for (QWidget* page : pages_)
    if (page && !page->parent()) delete page;
}

// The browser's colour is used when there is one. If it is missing, invalid or fully transparent,
// the window colour of the palette fills the pane, so the area is not left unpainted.
void ODBrowserPreviewController::paintEvent(QPaintEvent*) {
  const ODColorRef colour = ODBrowserDisplayModeProvider::previewAreaBackgroundColor();
  QColor fill = colour ? toQColor(*colour) : QColor();
  if (!fill.isValid() || fill.alpha() == 0) fill = palette().color(QPalette::Window);
  QPainter(this).fillRect(rect(), fill);
}

// The event is passed on in each case; the filter only listens.
bool ODBrowserPreviewController::eventFilter(QObject* watched, QEvent* event) {
  // A resized area lays its previews out at once, without animation.
  if (watched == previewArea_ && event->type() == QEvent::Resize) layoutPreviewViews(false);
  return QWidget::eventFilter(watched, event);
}

// ---- The switches --------------------------------------------------------------------------

void ODBrowserPreviewController::setShowHistograms(bool on) {
  // setChecked() sends toggled, which calls this method again. Switching on from outside: the
  // inner call finds the button checked, sets the flag and toggles the views; the outer call then
  // sees the flag equal and returns. The views flip their state, so a second run would undo the
  // first.
  if (histogramsButton_->isChecked() != on) histogramsButton_->setChecked(on);
  if (on == showHistograms_) return;
  showHistograms_ = on;
  UserDefaults::standardUserDefaults().setBool(on, "ODBrowserPreviewShowHistograms");
  for (const auto& v : views_)
    if (v) v->toggleHistograms();
}

// Works through the button's signal in the same way as setShowHistograms(), so each preview is
// toggled once per change.
void ODBrowserPreviewController::setShowFullSizePreview(bool on) {
  if (fullSizeButton_->isChecked() != on) fullSizeButton_->setChecked(on);
  if (on == showFullSizePreview_) return;
  showFullSizePreview_ = on;
  UserDefaults::standardUserDefaults().setBool(on, "ODBrowserPreviewShow100%Preview");
  for (const auto& v : views_)
    if (v) v->toggleFullSizePreview();
}

// Also reached from splitViewDidResize() when the user drags the information shut; the button, the
// stored value and the tabs then all follow.
void ODBrowserPreviewController::setShowInfo(bool on) {
  if (infoButton_->isChecked() != on) infoButton_->setChecked(on);
  if (on == showInfo_) return;
  showInfo_ = on;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(on, "ODBrowserPreviewShowInfo");
  tabs_->setVisible(on);
  // Opened again at the fraction it had when it was last resized.
  if (on) placeDivider();
}

// Divides the height without the handle. With 600 to share and a computed top of 240, the tabs get
// 360.
void ODBrowserPreviewController::placeDivider() {
  const int total = splitter_->height() - splitter_->handleWidth();
  // Before the first layout there is no height to divide.
  if (total <= 0) return;
  const int top = int(previewDividerPosition(UserDefaults::standardUserDefaults().doubleForKey("ODPreviewDividerPosition"), total));
  splitter_->setSizes({top, std::max(total - top, 0)});
}

void ODBrowserPreviewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The stored position is applied once, at the first resize with a real height. While the
  // information is hidden the flag stays unset, and setShowInfo() places the divider on opening.
  if (dividerPlaced_ || !showInfo_) return;
  // Carries out pending layout work now, so the height tested next is current.
  layout()->activate();
  if (splitter_->height() <= 0) return;
  dividerPlaced_ = true;
  placeDivider();
}

void ODBrowserPreviewController::splitViewDidResize() {
  const QList<int> sizes = splitter_->sizes();
  if (sizes.size() < 2) return;
  // Returning before the division below keeps a fraction of 1 out of the defaults, which would
  // reopen the tabs with no height.
  if (sizes[1] == 0) {
    // Dragged shut: the information is off, and the fraction it had stays.
    setShowInfo(false);
    return;
  }
  const int total = sizes[0] + sizes[1];
  // Stored as a fraction, so it suits any pane height: sizes of 240 and 360 give 0.4.
  if (total > 0) UserDefaults::standardUserDefaults().setDouble(double(sizes[0]) / total, "ODPreviewDividerPosition");
}

// ---- The information tabs -----------------------------------------------------------------

std::vector<ODPreviewTabEntry> ODBrowserPreviewController::tabList() {
  // Read from the defaults on each call, so menu actions work on the list as it is when they run.
  return previewTabList(UserDefaults::standardUserDefaults().objectForKey("ODBrowserPreviewTabOrder"));
}

namespace {

// A tab's title with a key of its own in the tab menu (distinct from the menu's commands).
QString withMnemonic(QString title, std::int64_t tag) {
  // Indexed by tag. The image has tag 0 and no key; tags outside the table get their title back
  // unchanged.
  static const char keys[kPreviewTabCount + 1] = {0, 'E', 'X', 'T', 'C', 'M', 'I', 'S'};
  if (tag < 1 || tag > kPreviewTabCount) return title;
  // Ampersands already in the title are doubled to be shown as such. This must happen before the
  // mnemonic's own ampersand goes in, or that one would be doubled too.
  title.replace(QLatin1Char('&'), QStringLiteral("&&"));
  // Marks the first place where the letter occurs, in either case: "ExifTool" with tag 3 becomes
  // "Exif&Tool". A title without the letter simply gets no mnemonic.
  const int at = title.indexOf(QLatin1Char(keys[tag]), 0, Qt::CaseInsensitive);
  if (at >= 0) title.insert(at, QLatin1Char('&'));
  return title;
}

}  // namespace

// The image's title is fixed here and the others come from a table by tag; a tag not in it gives
// an empty title.
QString ODBrowserPreviewController::tabTitle(std::int64_t tag) {
  if (tag == kPreviewImageTab) return tr("Image");
  const auto& names = ODUserDefaults::browserAdditionalTabNames();
  const auto found = names.find(tag);
  return found == names.end() ? QString() : QString::fromStdString(found->second);
}

// Takes all tabs out and adds them again in the stored order. removeTab() does not delete a page,
// so pages_ stays valid for the next round.
void ODBrowserPreviewController::invalidatePreviewTabs() {
  tabTags_ = previewTabTags(tabList());
  // Removing and adding tabs changes the current index several times; blocked signals keep
  // selectedTab_ from following those steps.
  const QSignalBlocker quiet(tabs_);
  while (tabs_->count() > 0) tabs_->removeTab(0);
  // The tag serves directly as the index into pages_, so each tag in the list must be a section
  // number.
  for (const std::int64_t tag : tabTags_) tabs_->addTab(pages_[std::size_t(tag)], tabTitle(tag));
  // Rebuilt tabs open on the user's first tab, or the image when that one is not offered.
  const std::int64_t first =
      previewDefaultTab(UserDefaults::standardUserDefaults().integerForKey("ODBrowserPreviewDefaultTabId"), tabTags_);
  const auto at = std::find(tabTags_.begin(), tabTags_.end(), first);
  tabs_->setCurrentIndex(int(at - tabTags_.begin()));
  selectedTab_ = first;
  // With the signals blocked selectedTabDidChange() has not run, so the columns are laid out from
  // here.
  for (ODMultiMetadataView* v : sections_) v->updateSubviewsLayout();
}

void ODBrowserPreviewController::selectedTabDidChange(int index) {
  // Qt reports -1 when no tab is current.
  if (index < 0 || std::size_t(index) >= tabTags_.size()) return;
  // A tab's index is its place in the row, not its section. With tags 0, 3, 1 in the row, index 1
  // is section 3.
  selectedTab_ = tabTags_[std::size_t(index)];
  for (int s = 0; s < kSectionCount; ++s)
    if (s != kGPSSection) sections_[std::size_t(s)]->updateSubviewsLayout();
}

void ODBrowserPreviewController::storeTabList(const std::vector<ODPreviewTabEntry>& list) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // A first tab no longer offered gives way to the image.
  const std::int64_t first = defaults.integerForKey("ODBrowserPreviewDefaultTabId");
  // Written before the order below: storing the order sets off the observer, and the rebuild then
  // reads this value to pick the tab to open.
  if (previewDefaultTab(first, previewTabTags(list)) != first) defaults.setInteger(kPreviewImageTab, "ODBrowserPreviewDefaultTabId");
  defaults.setObject(PropertyValue(previewTabListValue(list)), "ODBrowserPreviewTabOrder");
}

// The tag is -1 when the click hit no tab. Moving and opening on a tab are disabled then, while
// the list of tabs can still be ticked.
void ODBrowserPreviewController::showTabMenu(int index, const QPoint& globalPosition) {
  const std::int64_t tag = index >= 0 && std::size_t(index) < tabTags_.size() ? tabTags_[std::size_t(index)] : -1;
  const std::vector<ODPreviewTabEntry> list = tabList();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("ODPreviewTabsMenu"));
  QAction* up = menu.addAction(tr("Move &Up"));
  QAction* down = menu.addAction(tr("Move &Down"));
  // True for tags above the image's, which rules out both the image tab and the -1 of a click
  // beside the tabs.
  const bool movable = tag > kPreviewImageTab;
  // The picture's own tab stays first; the others move within the row.
  validateWithReason(up, movable && stepPreviewTab(list, tag, -1) != list,
                     movable ? tr("The tab is first after the picture's already") : tr("The picture's tab stays first"));
  validateWithReason(down, movable && stepPreviewTab(list, tag, +1) != list,
                     movable ? tr("The tab is last already") : tr("The picture's tab stays first"));
  // The list is read again when the action runs, and the stored result reaches the tabs through
  // the defaults observer.
  connect(up, &QAction::triggered, this, [tag] { storeTabList(stepPreviewTab(tabList(), tag, -1)); });
  connect(down, &QAction::triggered, this, [tag] { storeTabList(stepPreviewTab(tabList(), tag, +1)); });
  QAction* first = menu.addAction(tr("&Open on This Tab"));
  first->setCheckable(true);
  validateWithReason(first, tag >= kPreviewImageTab, tr("Right-click a tab first"));
  // Set before toggled is connected, so opening the menu does not write the default tab.
  first->setChecked(tag >= kPreviewImageTab && previewDefaultTab(defaults.integerForKey("ODBrowserPreviewDefaultTabId"), tabTags_) == tag);
  // Unticking the present first tab makes the image the first tab again.
  connect(first, &QAction::toggled, this, [tag](bool on) {
    UserDefaults::standardUserDefaults().setInteger(on ? tag : kPreviewImageTab, "ODBrowserPreviewDefaultTabId");
  });
  menu.addSeparator();
  // Every tab after the image, in the list's order, shown when ticked.
  for (const ODPreviewTabEntry& entry : list) {
    QAction* shown = menu.addAction(withMnemonic(tabTitle(entry.id), entry.id));
    shown->setCheckable(true);
    shown->setChecked(entry.use);
    connect(shown, &QAction::toggled, this, [id = entry.id](bool on) {
      // Changes one entry of a freshly read list, which keeps the order and the other ticks as
      // stored.
      std::vector<ODPreviewTabEntry> now = tabList();
      for (ODPreviewTabEntry& e : now)
        if (e.id == id) e.use = on;
      storeTabList(now);
    });
  }
  menu.exec(globalPosition);
}

// ---- The previews --------------------------------------------------------------------------

void ODBrowserPreviewController::selectionDidChange() {
  if (!window_) return;
  // Without a current view the list stays empty, and setItems() then clears the pane. Folders in
  // the selection are left out.
  const std::shared_ptr<ODBrowserItemView> view = window_->container().currentView();
  std::vector<ODItem::Ptr> items;
  if (view)
    for (const ODItem::Ptr& item : view->selectedItems())
      if (item && item->isFile()) items.push_back(item);
  setItems(items);
}

void ODBrowserPreviewController::setItems(const std::vector<ODItem::Ptr>& items) {
  // Compared with the whole selection, since items_ holds just the part that is shown.
  if (items != selectedItems_ || items.empty() != items_.empty()) {
    // The old list is needed after the assignment, to find previews that can be reused and to
    // decide about animation.
    const std::vector<ODItem::Ptr> old = items_;
    // Side by side, more files would leave each a sliver, and a selection of a whole
    // large folder would load every file: the pane shows the first ones, as many as the
    // preferences allow (at least one).
    const std::size_t columns =
        std::size_t(std::max<SInt32>(getParamBrowserMaxPreviewsCount(currentParameterRecord()), 1));
    // With ten files selected and a limit of four, the first four are shown. selectedItems_ keeps
    // all ten, because the map and the writing of positions work on the full selection.
    items_.assign(items.begin(), items.begin() + std::ptrdiff_t(std::min(items.size(), columns)));
    selectedItems_ = items;
    updateSubviewsWithOldItems(old);
    layoutPreviewViews(previewLayoutAnimates(old, items_));
  }
  // Runs for an unchanged selection too, as the map also depends on the positions found and on the
  // files being writable.
  updateMapView();
}

// The plan names for each new item the old preview to keep, if there is one. views_ must still be
// in the order of the old items when it is made.
void ODBrowserPreviewController::updateSubviewsWithOldItems(const std::vector<ODItem::Ptr>& old) {
  const std::vector<std::optional<std::size_t>> plan = reusedPreviews(old, items_, views_.size());
  const CGSize area{double(previewArea_->width()), double(previewArea_->height())};
  std::vector<QPointer<ODBrowserPreviewView>> next;
  std::vector<bool> kept(views_.size(), false);
  std::vector<ODBrowserPreviewView*> made;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // The preview may have been deleted in the meantime, in which case a new one is made like for
    // an item without a match.
    if (plan[i] && views_[*plan[i]]) {
      kept[*plan[i]] = true;
      next.push_back(views_[*plan[i]]);
      continue;
    }
    // A new preview grows from the middle of its cell.
    auto* view = new ODBrowserPreviewView(items_[i], this, previewArea_);
    const CGRect start = previewViewInitialFrameAtIndex(area, items_.size(), i);
    view->setGeometry(int(start.origin.x), int(start.origin.y), int(start.size.width), int(start.size.height));
    next.push_back(view);
    made.push_back(view);
  }
  // Previews of items no longer shown go away.
  for (std::size_t i = 0; i < views_.size(); ++i)
    if (!kept[i] && views_[i]) {
      // deleteLater() leaves the view alive until the event loop runs, so it must stop reporting
      // and disappear now.
      views_[i]->setDelegate(nullptr);
      views_[i]->hide();
      views_[i]->deleteLater();
    }
  // Replaced before the new previews load, so a call back from one of them already finds the new
  // list. Kept previews are not reloaded.
  views_ = std::move(next);
  for (ODBrowserPreviewView* view : made) {
    view->show();
    view->reload();
  }
  updateMetadataContainers();
}

// The pointer is compared and not dereferenced, so it does not matter whether the item still
// exists. Notices for items not on show are ignored.
void ODBrowserPreviewController::shownItemDidReload(const void* item) {
  if (rereadPending_ || std::none_of(items_.begin(), items_.end(), [item](const ODItem::Ptr& shown) { return shown.get() == item; }))
    return;
  // The notices of one folder's changes come together: the files are read once after them.
  rereadPending_ = true;
  QPointer<ODBrowserPreviewController> self(this);
  // Queued even on the same thread, so it runs after the present event: twenty notices in a row
  // lead to one reread.
  QMetaObject::invokeMethod(this, [self] {
    if (!self) return;
    // Cleared before the rereading starts, so a change reported during it queues another round.
    self->rereadPending_ = false;
    for (const auto& view : self->views_)
      if (view) view->reload();
    for (const auto& controller : self->controllers_) controller->refresh();
    self->reloadWrappers();
  }, Qt::QueuedConnection);
}

// Null for an index past the end and for a preview that has been deleted.
ODBrowserPreviewView* ODBrowserPreviewController::previewViewAtIndex(std::size_t index) const {
  return index < views_.size() ? views_[index].data() : nullptr;
}

void ODBrowserPreviewController::layoutPreviewViews(bool animate) {
  const CGSize area{double(previewArea_->width()), double(previewArea_->height())};
  for (std::size_t i = 0; i < views_.size(); ++i) {
    ODBrowserPreviewView* view = views_[i];
    if (!view) continue;
    const CGRect f = previewViewFrameAtIndex(area, views_.size(), i);
    // With many files in a small area a cell can be empty or fall outside; its preview is hidden
    // and comes back when a later layout has room.
    if (!previewFrameLiesInArea(f, area) || CGRectIsEmpty(f)) {
      view->hide();
      continue;
    }
    view->show();
    const QRect frame(int(std::lround(f.origin.x)), int(std::lround(f.origin.y)), int(std::lround(f.size.width)),
                      int(std::lround(f.size.height)));
    // A move still running would go on setting the geometry against the new frame. Stopping it
    // also deletes it, because of the policy it was started with.
    if (auto* running = view->findChild<QPropertyAnimation*>(QStringLiteral("ODPreviewMove"), Qt::FindDirectChildrenOnly))
      running->stop();
    // In a pane that is not visible the frame is set directly.
    if (!animate || !isVisible()) {
      view->setGeometry(frame);
      continue;
    }
    // No start value is given, so the move begins at the view's present geometry. The animation is
    // a child of the view and goes with it.
    auto* move = new QPropertyAnimation(view, "geometry", view);
    // The name is how the next layout finds a running move.
    move->setObjectName(QStringLiteral("ODPreviewMove"));
    move->setDuration(250);
    move->setEndValue(frame);
    move->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

// In device pixels: an area of 300 by 200 at a ratio of 2 gives 600 by 400.
CGSize ODBrowserPreviewController::previewAreaPixels() const {
  const double ratio = previewArea_->devicePixelRatioF();
  return CGSize{previewArea_->width() * ratio, previewArea_->height() * ratio};
}

// The pane does nothing here: the metadata columns get their wrappers separately, through
// reloadWrappers().
void ODBrowserPreviewController::previewViewDidLoadData(ODBrowserPreviewView*) {}

void ODBrowserPreviewController::previewViewDidChangeSelection(ODBrowserPreviewView* sender) {
  // Pictures of the same size show the same region.
  const ODWrapperPtr& wrapper = sender->wrapper();
  if (!wrapper) return;
  // The size is compared as the wrapper's text. Previews whose wrapper has not arrived are
  // skipped, and so is the sender.
  for (const auto& v : views_)
    if (v && v != sender && v->wrapper() && v->wrapper()->size == wrapper->size)
      v->setSelectionOrigin(sender->selectionOrigin());
}

void ODBrowserPreviewController::previewViewWantsToOpenItem(ODBrowserPreviewView* view) {
  const std::string path = view && view->item() ? view->item()->resolvedPath() : std::string();
  if (!path.empty() && window_) window_->container().openFiles({path});
}

// ---- The metadata columns -------------------------------------------------------------------

void ODBrowserPreviewController::updateMetadataContainers() {
  // The columns are emptied before any controller is dropped, because the controllers own the
  // widgets that stand in them.
  for (ODMultiMetadataView* v : sections_) v->setColumns({});
  while (controllers_.size() > items_.size()) controllers_.pop_back();
  // Emptying the controllers first makes each setItem() below a real change, even for the same
  // item, and keeps an old wrapper from showing under a new file's name.
  for (auto& c : controllers_) {
    c->setItem(nullptr);
    c->setImageWrapper(nullptr);
  }
  while (controllers_.size() < items_.size()) controllers_.push_back(ODBrowserMetadataPreviewController::metadataController());
  for (std::size_t i = 0; i < items_.size(); ++i) controllers_[i]->setItem(items_[i]);
  for (int s = 0; s < kSectionCount; ++s) {
    // With the shared map the items' own GPS previews stay out of the tab.
    if (s == kGPSSection && mapViewController_) continue;
    std::vector<QWidget*> columns;
    // One column per controller, in the order of the items, which is also the order of the names
    // given to the strips.
    for (const auto& c : controllers_) columns.push_back(c->sectionViews()[std::size_t(s)]);
    sections_[std::size_t(s)]->setColumns(columns);
  }
  std::vector<QString> names;
  for (const ODItem::Ptr& item : items_) names.push_back(item ? QString::fromStdString(item->displayName()) : QString());
  for (ODMetadataCaptionStrip* caption : captions_) caption->setNames(names);
  // Controllers made just now have no colours or star images yet.
  applyDisplayMode();
  reloadWrappers();
}

void ODBrowserPreviewController::reloadWrappers() {
  std::vector<std::string> paths;
  // An item missing from a controller still adds an empty path, so that paths and controllers keep
  // the same positions.
  for (const auto& c : controllers_) paths.push_back(c->item() ? c->item()->resolvedPath() : std::string());
  // Each request gets a new number. If one selection asks as 5 and the next as 6, the late answer
  // to 5 is dropped, and the loader can see through wantedGeneration_ that it is no longer wanted.
  const std::uint64_t generation = ++generation_;
  wantedGeneration_->store(generation);
  // With nothing to load the arrival is announced at once, so a listener does not wait for a
  // callback that will not come.
  if (paths.empty()) {
    if (wrappersDidArrive) wrappersDidArrive();
    return;
  }
  // Held weakly, so the callback can tell that the pane has gone before it uses a member through
  // this.
  std::weak_ptr<bool> alive = alive_;
  makeImageExtendedWrappers(paths, [this, alive, generation, paths](std::vector<ODWrapperPtr> wrappers) {
    // A newer selection, or a pane that went, takes no late wrappers.
    const std::shared_ptr<bool> live = alive.lock();
    // The order of the tests matters: generation_ belongs to the pane and may be read only after
    // the pane is known to be alive.
    if (!live || !*live || generation != generation_) return;
    for (std::size_t i = 0; i < wrappers.size() && i < controllers_.size(); ++i)
      if (controllers_[i]->item() && controllers_[i]->item()->resolvedPath() == paths[i])
        controllers_[i]->setImageWrapper(wrappers[i]);
    // The new texts change what the columns hold, so they are laid out again after all wrappers
    // are in.
    for (ODMultiMetadataView* v : sections_) v->updateSubviewsLayout();
    if (wrappersDidArrive) wrappersDidArrive();
  }, [wanted = wantedGeneration_, generation] { return wanted->load() == generation; });
}

// ---- The shared map ------------------------------------------------------------------------

void ODBrowserPreviewController::updateMapKitEnabled() {
  const bool on = UserDefaults::standardUserDefaults().boolForKey("ODMapKitEnabled");
  if (on && !mapViewController_) {
    std::unique_ptr<ODMapViewController> made = makeMapViewController();
    // No map could be made: the tab goes on showing the items' own GPS previews.
    if (!made) return;
    // Ownership passes to Qt: the stack becomes the map's parent when it is added below.
    mapViewController_ = made.release();
    mapViewController_->setObjectName(QStringLiteral("ODPreviewMap"));
    mapViewController_->setDelegate(this);
    GPSPage_->addWidget(mapViewController_);
    GPSPage_->setCurrentWidget(mapViewController_);
    updateMapView();
  } else if (!on && mapViewController_) {
    // The items' previews are brought to the front before the map goes. The pointer is cleared at
    // once although the widget is deleted later, as other methods test it to learn whether the map
    // is in use.
    GPSPage_->setCurrentIndex(0);
    mapViewController_->setDelegate(nullptr);
    mapViewController_->deleteLater();
    mapViewController_ = nullptr;
  }
}

void ODBrowserPreviewController::setGPSItems(const std::vector<ODItem::Ptr>& items) {
  if (items == GPSItems_) return;
  GPSItems_ = items;
  updateMapView();
}

void ODBrowserPreviewController::updateMapView() {
  // While positions written from here are still going in, the map keeps its pins.
  if (!mapViewController_ || !enableMapUpdating_) return;
  const bool writable = canAnyItemAcceptGPS(selectedItems_);
  mapViewController_->setEnableAddressField(writable);
  // The positions of the selected items the search found (of all found, with nothing selected).
  std::vector<ODItem::Ptr> candidates;
  // Keeps the order of the search's result. Found items outside the selection are dropped unless
  // nothing is selected.
  for (const ODItem::Ptr& item : GPSItems_)
    if (item && (selectedItems_.empty() || std::find(selectedItems_.begin(), selectedItems_.end(), item) != selectedItems_.end()))
      candidates.push_back(item);
  std::vector<CLLocationCoordinate2D> coordinates;
  // coordinates runs parallel to candidates, so an index from the pin groups below is valid for
  // both.
  for (const ODItem::Ptr& item : candidates) {
    const ODCoordinate c = item->coordinate();
    coordinates.push_back(CLLocationCoordinate2D{c.latitude, c.longitude});
  }
  const auto groups = previewMapPinGroups(coordinates, UserDefaults::standardUserDefaults().boolForKey("ODMapLimitPins"));
  // Too many pins with the limit on: the map keeps what it shows.
  if (!groups) return;
  std::vector<ODMKAnnotationRef> pins;
  // Each group becomes one pin: groups {0, 2} and {1} give two pins, the first standing for
  // candidates 0 and 2.
  for (const std::vector<std::size_t>& group : *groups) {
    std::vector<ODMapItem> members;
    for (std::size_t i : group)
      members.push_back(ODMapItem{candidates[i]->url(), candidates[i]->displayName(), coordinates[i]});
    pins.push_back(std::make_shared<ODMapViewAnnotation>(std::move(members)));
  }
  const std::vector<ODMKAnnotationRef>& shown = mapViewController_->mutableAnnotations();
  // Equal counts are required first, then each new pin must have an equal one on the map, in any
  // order.
  bool same = shown.size() == pins.size();
  for (std::size_t i = 0; same && i < pins.size(); ++i) {
    const auto* now = static_cast<const ODMapViewAnnotation*>(pins[i].get());
    same = std::any_of(shown.begin(), shown.end(), [now](const ODMKAnnotationRef& s) {
      const auto* was = dynamic_cast<const ODMapViewAnnotation*>(s.get());
      return was && now->isEqualToMapViewAnnotation(*was);
    });
  }
  // One pin of writable items may be dragged to another place.
  bool draggable = false;
  // A single pin can be dragged when at least one of its items is writable; the others are left
  // out when the position is written.
  if (pins.size() == 1)
    for (const std::size_t i : groups->front())
      draggable = draggable || !itemsCouldAcceptGPS({candidates[i]}).empty();
  // Unchanged pins are kept and the map is only refreshed. Otherwise the whole set is replaced.
  if (same && mapViewController_->pinsDraggable() == draggable) mapViewController_->updateMapView();
  else mapViewController_->setAnnotations(pins, draggable);
}

// Keeps the order and drops null entries, folders and files that cannot be written.
std::vector<ODItem::Ptr> ODBrowserPreviewController::itemsCouldAcceptGPS(const std::vector<ODItem::Ptr>& items) {
  std::vector<ODItem::Ptr> writable;
  for (const ODItem::Ptr& item : items)
    if (item && item->isFile() && item->canBeWritten()) writable.push_back(item);
  return writable;
}

// Returns false when there is no map or nothing in the selection can be written, and then nothing
// has changed.
bool ODBrowserPreviewController::mapViewAskToSetPinAtCoordinate(CLLocationCoordinate2D coordinate) {
  const std::vector<ODItem::Ptr> writable = itemsCouldAcceptGPS(selectedItems_);
  if (writable.empty() || !mapViewController_) return false;
  std::vector<ODMapItem> members;
  for (const ODItem::Ptr& item : writable) members.push_back(ODMapItem{item->url(), item->displayName(), coordinate});
  // The pin is shown at the new place right away. The write started next stops map updates, so the
  // old positions cannot replace it meanwhile.
  mapViewController_->setAnnotations({std::make_shared<ODMapViewAnnotation>(std::move(members))}, true);
  setGPSCoordinate(coordinate, writable);
  return true;
}

void ODBrowserPreviewController::mapViewDidEndChangeCoordinateOfAnnotation(const ODMKAnnotationRef& annotation) {
  const auto* pin = dynamic_cast<const ODMapViewAnnotation*>(annotation.get());
  if (!pin) return;
  std::vector<ODItem::Ptr> items;
  // A pin knows its members by URL, so they are matched back to selected items. Members no longer
  // selected are not written.
  for (const ODItem::Ptr& item : selectedItems_)
    if (item && std::any_of(pin->items().begin(), pin->items().end(),
                            [&](const ODMapItem& m) { return m.url == item->url(); }))
      items.push_back(item);
  setGPSCoordinate(pin->coordinate(), itemsCouldAcceptGPS(items));
}

void ODBrowserPreviewController::setGPSCoordinate(CLLocationCoordinate2D coordinate,
                                                  const std::vector<ODItem::Ptr>& items) {
  std::vector<std::string> paths;
  for (const ODItem::Ptr& item : items)
    if (item && !item->resolvedPath().empty()) paths.push_back(item->resolvedPath());
  // Leaves before the counter is raised: without an operation nothing would lower it again, and
  // the map would stay frozen.
  if (paths.empty()) return;
  const ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();
  installFileOperationKinds();
  const ODCommandContext::Ptr context = ODCommandContext::withEntries({{"ODLatitude", coordinate.latitude},
                                                                       {"ODLongitude", coordinate.longitude},
                                                                       {"ODOverwriteAll", false},
                                                                       {"ODCancel", false}});
  auto operation = ODInvocationFileOperation::operationInvocationFiles(
      paths, std::make_shared<const ODWorkerInvocation>(helper.invocationForWorker(helper.setGPSAction(), context)),
      nullptr, tr("GPS").toStdString());
  operation->setNeedsDestinationPath(false);
  // Both are set before the operation starts, so even one that finishes at once finds a count to
  // lower.
  enableMapUpdating_ = false;
  ++unfinishedOperationsCount_;
  // The operation tells once that it has finished; the last one lets the map follow again.
  QPointer<ODBrowserPreviewController> self(this);
  // The observer has to remove itself, but its handle exists only after registration. The shared
  // cell lets the callback read it later.
  auto token = std::make_shared<std::uint64_t>(0);
  *token = ODNotificationCenter::defaultCenter().addObserver(
      kODFileOperationDidFinish,
      ODNotificationCenter::Observer([self, token](const std::string&, ODNotificationCenter::Sender) {
        // Removed first, even when the pane has gone, so the observer does not outlive its one
        // use.
        ODNotificationCenter::defaultCenter().removeObserver(*token);
        if (!self || self->unfinishedOperationsCount_ <= 0) return;
        // With two writes under way the first to finish lowers the count from 2 to 1 and the map
        // still waits; the second brings it to 0 and updates the map.
        if (--self->unfinishedOperationsCount_ == 0) {
          self->enableMapUpdating_ = true;
          self->updateMapView();
        }
      }),
      operation.get());
  ODFileOperationsPalette::sharedInstance().addFileOperation(operation);
  // Started last, after the observer and the palette are in place, so that its end is not missed.
  operation->start();
}

void ODBrowserPreviewController::install() {
  // Registers how a window gets its pane. The pane is made here with its window but without a
  // parent widget.
  ODBrowserWindow::setPreviewPaneMaker([](ODBrowserWindow& window) { return new ODBrowserPreviewController(&window); });
}

// Runs in the constructor, after an appearance change and whenever the columns are refilled, so it
// has to be repeatable. The controllers return early for colours they already have.
void ODBrowserPreviewController::applyDisplayMode() {
  const ODColorRef background = ODBrowserDisplayModeProvider::metadataBackgroundColor();
  const std::optional<ODMetadataTextColors> colors = displayModeMetadataTextColors();
  const QImage star = ODBrowserDisplayModeProvider::ratingStarImage(), dot = ODBrowserDisplayModeProvider::ratingDotImage();
  for (const auto& c : controllers_) {
    if (background) c->setViewsBackgroundColor(toQColor(*background));
    // Passed on even when empty, which takes the controllers back to the palette's text colours. A
    // missing background, by contrast, leaves the last one in place.
    c->setTextColorAttributes(colors);
    c->setRatingStarImage(star);
    c->setRatingDotImage(dot);
  }
  if (const ODColorRef separator = ODBrowserDisplayModeProvider::metadataSeparatorColor())
    for (ODMultiMetadataView* v : sections_) v->setSeparatorColor(toQColor(*separator));
  if (background)
    for (ODMultiMetadataView* v : sections_) v->setBackgroundColor(toQColor(*background));
  const ODColorRef captionBackground = ODBrowserDisplayModeProvider::metadataCaptionBackgroundColor();
  const ODColorRef captionText = ODBrowserDisplayModeProvider::textColor();
  // A colour the display mode does not give reaches the strips as an invalid QColor.
  for (ODMetadataCaptionStrip* caption : captions_)
    caption->setColors(captionBackground ? toQColor(*captionBackground) : QColor(),
                       captionText ? toQColor(*captionText) : QColor());
}

void ODBrowserPreviewController::adjustSummary() {
  // The wrappers are loaded again only when the dialog reports a choice; the summary is redrawn as
  // they arrive.
  if (chooseMetadataItemsForKey(ODExifHelper::kSummaryTagsKey, window())) reloadWrappers();
}

}  // namespace od
