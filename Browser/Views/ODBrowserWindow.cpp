/*
 * Builds the browser's main window and turns Qt's events into calls on its container and
 * controller. The constructor makes the folder tree, the stacked item views, the drop area and the
 * preview pane, sets them in three splitters, and then creates the container, the controller and
 * the menus that act on them. Most callbacks look these members up when they run, because several
 * are connected before their targets exist. Divider positions are kept in points beside the
 * splitters, scaled when a splitter is resized and stored in the user defaults after a move.
 * Makers and extenders registered through static functions supply the contents and menus that
 * other code adds, and have to be registered before the window that should use them is built.
 */
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/Verifier/ODVerifierTree.h"
#include "Browser/Views/ODBrowserPreviewPalette.h"
#include "Browser/Views/ODQuickLookPalette.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Controllers/ODWindowCycling.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserControls.h"
#include "Browser/Views/ODBrowserDropArea.h"
#include "Browser/Views/ODBrowserScrollers.h"
#include "Browser/Views/ODBrowserFilterController.h"
#include "Browser/Views/ODBrowserSortControls.h"
#include "Browser/Views/ODBrowserWindowMenus.h"
#include "Browser/Views/ODFavouritesTableView.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODListView.h"
#include "Browser/Views/ODFolderTreeView.h"
#include "Browser/Views/ODFlowView.h"
#include "Browser/Views/ODDropView.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Views/ODFlatHeaderView.h"
#include "Browser/Views/ODSearchPanelView.h"
#include "Extensions/Foundation/ODScreenExtensions.h"
#include "Extensions/Graphics/ODFontExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Browser/ImageVerifier/ODDamageVerdicts.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODHeaderMatrix.h"
#include "Views/Kit/ODSmartResizeView.h"
#include "Views/Kit/ODSplitViews.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

// A position beyond any real window. Readers cap it at the split's length, so in a split 900
// points long it counts as 900 and the pane after it has no room.
constexpr double kAtEnd = 1e9;
// The folders pane's divider before the user has placed it: the favourites get the
// bottom 200 points (at most half the pane), so that a new user sees them.
constexpr double kFavouritesUnplaced = -1;
constexpr double kFavouritesStartLength = 200;

// Turns the unplaced mark into a real position and passes other positions through. A pane 600
// points high gives max(300, 400) = 400, so the favourites get 200; one 300 high gives max(150,
// 100) = 150, half the pane.
double placedPosition(double position, double length) {
  return position == kFavouritesUnplaced ? std::max(length / 2, length - kFavouritesStartLength) : position;
}

UserDefaults& browserWindowDefaults() { return UserDefaults::standardUserDefaults(); }
// Declared ahead because the constructor calls them, while their definitions stand further down
// beside their setters.
ODBrowserWindow::PreviewPaneMaker& previewPaneMaker();
ODBrowserWindow::ImportViewMaker& importViewMaker();

// An item view, the drop area or the preview pane until its own view arrives: the
// display mode's colour of its place.
class ODBrowserPlaceholderView : public QWidget, public ODBrowserItemView {
 public:
  // The stack is given only to a view that is one of its pages, and is not owned. Without one,
  // setViewVisible does nothing.
  ODBrowserPlaceholderView(std::string identifier, ODColorRef (*colour)(), QStackedWidget* stack = nullptr)
      : identifier_(std::move(identifier)), colour_(colour), stack_(stack) {
    // paintEvent fills the whole rectangle itself, so Qt need not fill it first.
    setAutoFillBackground(false);
    setMinimumSize(0, 0);
  }
  void reloadData() override { update(); }
  // Only true needs a step: raising another page of the stack is what hides this one.
  void setViewVisible(bool visible) override {
    if (stack_ && visible) stack_->setCurrentWidget(this);
  }
  std::string previewQueueIdentifier() const override { return identifier_; }

 protected:
  // The colour is asked for at each painting, so a change of display mode needs no more than an
  // update(). White stands in when the mode gives none.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const ODColorRef colour = colour_();
    painter.fillRect(rect(), colour ? toQColor(*colour) : QColor(Qt::white));
  }

 private:
  std::string identifier_;
  ODColorRef (*colour_)();
  QStackedWidget* stack_;
};

// A static inside a function is made at the first call, so a maker can be registered even while
// other files' globals are still being initialised.
ODBrowserWindow::ConvertModifyContentMaker& convertModifyContentMaker() {
  static ODBrowserWindow::ConvertModifyContentMaker maker;
  return maker;
}

QColor modeColour(const ODColorRef& colour) { return colour ? toQColor(*colour) : QColor(Qt::white); }

ODBrowserRect rectOf(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

// The image verification tab shows the verifier's findings: none while it is off.
QString imageVerifyTabReason() {
  return QObject::tr("Turn on \"Verify images in the background\" in the preferences' Verify pane first");
}

}  // namespace

// These strings are the keys under which positions are stored; changing one makes users lose the
// dividers they have placed. The folders split takes the default branch.
std::string ODBrowserWindow::dividerPositionsKey(ODBrowserSplit which) {
  switch (which) {
    case ODBrowserSplit::vertical:
      return "ODBrowserSplitView Divider Positions";
    case ODBrowserSplit::horizontal:
      return "ODBrowserHorizontalSplitView Divider Positions";
    default:
      return "ODBrowserLeftSplitViewPosition Divider Positions";
  }
}

namespace {

// The item views' files open through the window's container (which asks first before
// opening many); the container is made after the views, so it is looked up when asked.
class ItemViewDelegate final : public ODBrowserViewDelegate {
 public:
  using ViewLookup = std::function<std::shared_ptr<ODBrowserItemView>(ODBrowserViewCore&)>;
  using DropIndex = std::function<std::int64_t(const std::string&)>;
  // Takes functions and not pointers, since the window creates this delegate in its initialiser
  // list, before the views, the drop area and the container exist.
  ItemViewDelegate(std::function<ODBrowserContainer*()> container, ViewLookup lookup, DropIndex dropIndex)
      : container_(std::move(container)), lookup_(std::move(lookup)), dropIndex_(std::move(dropIndex)) {}
  // Every view numbers the cells of files in the drop area with their place there.
  std::int64_t browserViewIndexForPath(ODBrowserViewCore&, const std::string& path) override {
    return dropIndex_ ? dropIndex_(path) : kODBrowserNotFound;
  }
  // The container learns which item view has the keyboard: the commands of the Edit
  // menu (Paste among them) act for that view.
  void browserViewIsChangingResponderState(ODBrowserViewCore& view, bool becoming) override {
    // The view reports itself as a core reference, while the container works with the window's
    // shared handles, so one is looked up from the other. A view with no handle here is not
    // reported.
    ODBrowserContainer* container = container_();
    const std::shared_ptr<ODBrowserItemView> item = lookup_ ? lookup_(view) : nullptr;
    if (container && item) container->browserViewIsChangingResponderState(item, becoming);
  }
  void openFiles(const std::vector<ODItem::Ptr>& items, ODBrowserViewCore&) override {
    // Empty entries are dropped, and the container is not called when nothing remains.
    std::vector<std::string> paths;
    for (const ODItem::Ptr& item : items)
      if (item) paths.push_back(item->resolvedPath());
    if (ODBrowserContainer* container = container_(); container && !paths.empty()) container->openFiles(paths);
  }
  void toggleQuickLookForBrowserView(ODBrowserViewCore&) override {
    if (ODBrowserContainer* container = container_()) container->toggleQuickLook();
  }
  bool quickLookIsActiveForBrowserView(ODBrowserViewCore&) override {
    ODBrowserContainer* container = container_();
    return container && container->quickLookIsActive();
  }
  void setCurrentTabForBrowserView(long tab, ODBrowserViewCore&) override {
    // Through the window's controller, so that the toolbar's view-mode control follows.
    if (ODBrowserContainer* container = container_()) {
      if (ODBrowserWindowController* controller = container->windowController())
        controller->setCurrentTab(tab);
      else
        container->setCurrentTab(tab);
    }
  }

 private:
  std::function<ODBrowserContainer*()> container_;
  ViewLookup lookup_;
  DropIndex dropIndex_;
};

}  // namespace

// The order of the steps matters. Views and panes come first because the container is built from
// them, the controller is built on the container, and the menus follow both. The awakeFromNib
// calls come near the end, when the handlers they may set off are in place. The lambdas passed to
// the delegate capture this and test the members they use, which are still null here.
ODBrowserWindow::ODBrowserWindow()
    : dataSource_(ODItemDataSource::make()),
      viewDelegate_(std::make_shared<ItemViewDelegate>(
          [this] { return container_.get(); },
          [this](ODBrowserViewCore& core) -> std::shared_ptr<ODBrowserItemView> {
            // The addresses are compared after a cast to the core type, because two base classes
            // of one view can lie at different addresses.
            for (const std::shared_ptr<ODBrowserItemView>& view : itemViews_)
              if (view && dynamic_cast<ODBrowserViewCore*>(view.get()) == &core) return view;
            if (dropItemView_ && dynamic_cast<ODBrowserViewCore*>(dropItemView_.get()) == &core) return dropItemView_;
            return nullptr;
          },
          [this](const std::string& path) { return dropArea_ ? dropArea_->indexOfPath(path) : kODBrowserNotFound; })) {
  // Closing only hides the window; its owner decides when to delete it and hears of the close
  // through didClose_.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setObjectName(QStringLiteral("ODBrowserWindow"));
  ODQuickLookPalette::install();
  ODBrowserPreviewPalette::install();
  // The verification filters ask the verifier's store, and judge the files it has not
  // checked themselves.
  static std::once_flag judge;
  // The judge serves all windows of the process, so it is installed once and captures nothing of
  // the window that happens to come first.
  std::call_once(judge, [] {
    ODItemDataSource::setImageVerifyJudge([](const std::string& path) { return ODDamageVerdicts::shared().verdictOf(path); });
  });
  setProperty(kCyclesThroughWindowsProperty, true);

  tree_ = new ODFolderTreeView(dataSource_);
  // The empty deleter makes this a handle without ownership: Qt deletes the tree with its parent,
  // and a deleting handle would do so a second time. The handles of the item views and of the drop
  // view are made in the same way.
  treeHandle_ = std::shared_ptr<ODFolderTreeView>(tree_, [](ODFolderTreeView*) {});
  // A key the tree cannot move by (the flat view shows none of its folders) moves in the
  // item view's grid instead: End reaches the last cell, never the root file system.
  tree_->setKeysWithoutFolder([this](QKeyEvent* event) {
    // Without a container or a current view the key is dropped. Otherwise the focus moves first,
    // so that the following keys go straight to the grid.
    auto* view = dynamic_cast<QWidget*>(container_ ? container_->currentView().get() : nullptr);
    if (!view) return;
    view->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
    QCoreApplication::sendEvent(view, &copy);
  });
  dataSource_->setOutlineView(treeHandle_);

  itemStack_ = new QStackedWidget;
  const char* names[3] = {"ODIconView", "ODListView", "ODFlowView"};
  // The index is the page number in the stack and recurs below: 0 is the icon view, 1 the list and
  // 2 the flow view. The column headers are shown for page 1, so reordering the pages means
  // changing that test too.
  for (std::size_t i = 0; i < 3; ++i) {
    ODBrowserView* view = nullptr;
    if (i == 0)
      view = new ODIconView(names[i], &ODBrowserDisplayModeProvider::fileBrowserColor, itemStack_);
    else if (i == 1)
      view = new ODListView(names[i], &ODBrowserDisplayModeProvider::fileBrowserColor, itemStack_);
    else
      view = new ODFlowView(names[i], itemStack_);
    view->setDataSource(dataSource_);
    view->setDelegate(viewDelegate_);
    itemStack_->addWidget(view);
    itemViews_[i] = std::shared_ptr<ODBrowserItemView>(view, [](ODBrowserItemView*) {});
  }
  dropArea_ = new ODBrowserDropArea(this);
  dropView_ = dropArea_->view();
  dropArea_->view()->setDelegate(viewDelegate_);
  dropItemView_ = std::shared_ptr<ODBrowserItemView>(dropArea_->view(), [](ODBrowserItemView*) {});
  // A maker may be unset or return null; the placeholder then takes the pane, so the later code
  // can use previewPane_ without a check.
  if (const PreviewPaneMaker& maker = previewPaneMaker()) previewPane_ = maker(*this);
  if (!previewPane_)
    previewPane_ = new ODBrowserPlaceholderView("ODPreviewPane", &ODBrowserDisplayModeProvider::previewAreaBackgroundColor);

  // The scrolling views wear the browser's scroll bars; the tree's grip drags the side
  // bar's divider.
  installBrowserScrollers(tree_, true);
  // Only the icon and list pages get these scroll bars; the flow page is left out.
  for (int i = 0; i < 2; ++i) installBrowserScrollers(qobject_cast<QAbstractScrollArea*>(itemStack_->widget(i)));
  installBrowserScrollers(qobject_cast<QAbstractScrollArea*>(dropView_));

  // The folders pane: the tree over the favourites and image-verification tabs.
  auto* tabs = new QWidget;
  auto* tabsLayout = new QVBoxLayout(tabs);
  tabsLayout->setContentsMargins(0, 0, 0, 0);
  tabsLayout->setSpacing(0);
  matrix_ = new ODBrowserHeaderMatrix;
  matrix_->setAccessibleName("Folder Tabs");
  matrix_->addCellWithText(tr("Favorites"), 0);
  matrix_->addCellWithText(tr("Image Verification"), 1);
  // Rounded up so that the last fraction of a point is not cut off. updateTextSize repeats this,
  // because a fixed height does not follow the font.
  matrix_->setFixedHeight(int(std::ceil(matrix_->fittingHeight())));
  treeTabs_ = new QStackedWidget;
  tabsLayout->addWidget(matrix_);
  tabsLayout->addWidget(treeTabs_);
  folders_.view = new ODSplitView(Qt::Vertical);
  folders_.view->addWidget(tree_);
  folders_.view->addWidget(tabs);

  // The main area: the tool strip with the view-configuration control over the item
  // views and the drop area.
  toolStrip_ = new ODSmartResizeView;
  toolStrip_->setFixedHeight(30);
  auto* group = new ODSmartResizeSubview(toolStrip_);
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->setContentsMargins(0, 0, 0, 0);
  groupLayout->setSpacing(0);
  const char* segmentNames[3] = {"Folders", "Preview", "Drop Area"};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton;
    button->setText(tr(segmentNames[i]));
    button->setCheckable(true);
    // The signal is clicked and not toggled, so setConfigurationSegment can check the button
    // without setting off another change. The button's index is the segment number used there.
    connect(button, &QToolButton::clicked, this, [this, i] { container_->toggleViewConfiguration(i); });
    groupLayout->addWidget(button);
    segments_[std::size_t(i)] = button;
  }
  group->setGeometry(6, 3, group->sizeHint().width(), 24);
  // The filter bar's field, after the view-configuration control.
  auto* filterGroup = new ODSmartResizeSubview(toolStrip_);
  auto* filterLayout = new QHBoxLayout(filterGroup);
  filterLayout->setContentsMargins(0, 0, 0, 0);
  filterController_ = new ODBrowserFilterController(filterGroup);
  filterController_->setDataSources({dataSource_});
  filterLayout->setSpacing(4);
  filterLayout->addWidget(filterController_->filterPopup());
  filterLayout->addWidget(filterController_->filterField());
  // The groups of the strip are placed by hand, each from the right edge of the one before.
  // QRect::right() is the last column inside, so a group of 200 points at x = 6 ends at 205, the
  // next starts at 221, and 15 points stay free between them.
  filterGroup->setGeometry(group->geometry().right() + 16, 3, 340, 24);
  // The sort pop-up and its direction, after the filter field.
  auto* sortGroup = new ODSmartResizeSubview(toolStrip_);
  auto* sortLayout = new QHBoxLayout(sortGroup);
  sortLayout->setContentsMargins(0, 0, 0, 0);
  sortLayout->setSpacing(2);
  sortControls_ = new ODBrowserSortControls(dataSource_, sortGroup);
  sortLayout->addWidget(sortControls_->popUp());
  sortLayout->addWidget(sortControls_->directionButton());
  sortGroup->setGeometry(filterGroup->geometry().right() + 16, 3, sortGroup->sizeHint().width(), 24);
  // The thumbnail-size slider, after the sort controls.
  zoomSlider_ = new ODDrawnSlider(toolStrip_, std::make_unique<ODBrowserZoomSliderCell>());
  zoomSlider_->setOrientation(Qt::Horizontal);
  zoomSlider_->setAccessibleName(tr("Thumbnail Size"));
  // A slider holds whole numbers, so the zoom is kept times 100: a zoom of 1.5 is 150 here and is
  // divided back in the handler below.
  zoomSlider_->setRange(int(std::lround(kBrowserZoomMinimum * 100)), int(std::lround(kBrowserZoomMaximum * 100)));
  zoomSlider_->setGeometry(sortGroup->geometry().right() + 16, 3, 120, 24);
  connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) {
    if (container_) container_->setZoom(value / 100.0);
  });
  horizontal_.view = new ODSplitView(Qt::Vertical);
  horizontal_.view->addWidget(itemStack_);
  horizontal_.view->addWidget(dropView_);
  auto* middle = new QWidget;
  auto* middleLayout = new QVBoxLayout(middle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  middleLayout->setSpacing(0);
  middleLayout->addWidget(toolStrip_);
  searchPanel_ = new ODSearchPanelView(middle);
  middleLayout->addWidget(searchPanel_);
  flatHeader_ = new ODFlatHeaderView(middle);
  middleLayout->addWidget(flatHeader_);
  versionsHeader_ = new ODVersionsHeaderView(middle);
  middleLayout->addWidget(versionsHeader_);
  // The list's column headers, shown while the list is.
  middleLayout->addWidget(sortControls_->listHeader());
  sortControls_->listHeader()->setVisible(false);
  connect(itemStack_, &QStackedWidget::currentChanged, this,
          [this](int index) { sortControls_->listHeader()->setVisible(index == 1); });
  if (const ImportViewMaker& maker = importViewMaker()) {
    importView_ = maker(*this);
    if (importView_.widget) {
      // Hidden before it joins the layout, where a hidden widget takes no room.
      importView_.widget->setVisible(false);
      middleLayout->addWidget(importView_.widget);
    }
  }
  middleLayout->addWidget(horizontal_.view);
  caption_ = new QLabel;
  caption_->setObjectName(QStringLiteral("ODItemsCaption"));
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setContentsMargins(4, 2, 4, 2);
  middleLayout->addWidget(caption_);

  vertical_.view = new ODSplitView(Qt::Horizontal);
  vertical_.view->addWidget(folders_.view);
  vertical_.view->addWidget(middle);
  vertical_.view->addWidget(previewPane_);
  // Zero minimum sizes let a pane be closed completely. The event filter is what later rescales
  // the positions when a split changes size.
  for (Split* s : {&vertical_, &horizontal_, &folders_}) {
    s->view->setHandleWidth(1);
    s->view->setChildrenCollapsible(true);
    s->view->installEventFilter(this);
    for (int i = 0; i < s->view->count(); ++i) s->view->widget(i)->setMinimumSize(0, 0);
  }
  // The setting of a single pane overrides the split's general permission given above, so only the
  // panes named by browserSplitCanCollapseSubview close when dragged.
  for (int i = 0; i < 3; ++i)
    vertical_.view->setCollapsible(i, browserSplitCanCollapseSubview(ODBrowserSplit::vertical, std::size_t(i)));
  for (int i = 0; i < 2; ++i)
    horizontal_.view->setCollapsible(i, browserSplitCanCollapseSubview(ODBrowserSplit::horizontal, std::size_t(i)));
  connect(vertical_.view, &QSplitter::splitterMoved, this, [this] { userMovedDivider(ODBrowserSplit::vertical); });
  connect(horizontal_.view, &QSplitter::splitterMoved, this, [this] { userMovedDivider(ODBrowserSplit::horizontal); });
  connect(folders_.view, &QSplitter::splitterMoved, this, [this] { userMovedDivider(ODBrowserSplit::folders); });
  // The browser's panes, or the convert-and-modify content once the window shows it.
  content_ = new QStackedWidget;
  content_->addWidget(vertical_.view);
  setCentralWidget(content_);

  // The kept divider positions, or a side bar of 200 points with the favourites below
  // the folder tree and with the preview pane and the drop area closed (a position past
  // the end stays at the end).
  const std::pair<ODBrowserSplit, std::vector<double>> starts[] = {{ODBrowserSplit::vertical, {200, kAtEnd}},
                                                                   {ODBrowserSplit::horizontal, {kAtEnd}},
                                                                   {ODBrowserSplit::folders, {kFavouritesUnplaced}}};
  for (const auto& [which, fallback] : starts) {
    Split& s = split(which);
    s.positions = fallback;
    // A stored list counts only if it has as many entries as this split has dividers. Within it,
    // an entry that is no finite real leaves the fallback of its own divider: 250 and a NaN for
    // the vertical split give 250 and kAtEnd.
    if (auto kept = browserWindowDefaults().arrayForKey(dividerPositionsKey(which)); kept && kept->size() == fallback.size())
      for (std::size_t i = 0; i < kept->size(); ++i)
        if (const double* real = (*kept)[i].asReal(); real && std::isfinite(*real)) s.positions[i] = *real;
  }

  // Has to come after the views and the drop area, whose handles it is given.
  container_ = std::make_shared<ODBrowserContainer>(dataSource_, this, itemViews_, dropItemView_);
  // The side bar's favourites, shared by all windows through the stored list.
  linksTable_ = new ODFavouritesTableView(container_->links(), [this](const std::string& path) {
    dataSource_->setCurrentPath(path);
  });
  treeTabs_->addWidget(linksTable_);
  installBrowserScrollers(linksTable_);
  // Lets eventFilter catch Copy and Paste here, as it does in the tree.
  linksTable_->installEventFilter(this);
  treeTabs_->addWidget(new ODVerifierTreePane);
  matrix_->setAction([this](QObject*, ODHeaderMatrix* matrix) {
    // A negative tag is raised to 0 first, since -1 cast to unsigned long would become a huge tab
    // number. The page then follows the tab the container reports, not the one clicked.
    container_->setSelectedTab((unsigned long)std::max(0L, matrix->selectedTag()));
    treeTabs_->setCurrentIndex(int(container_->selectedTab() == 1));
  });
  matrix_->setSelectedTag(0);
  // Image verification is a tab only while the verifier is on.
  matrix_->setCellWithTag(1, browserWindowDefaults().boolForKey("ODBrowserImageVerifier"), imageVerifyTabReason());
  controller_ = std::make_unique<ODBrowserWindowController>(this, container_);
  // Tested once for each window: if no maker is registered by now, this window never gets the
  // second content.
  if (convertModifyContentMaker())
    controller_->setConvertModifyContainerMaker([this]() -> std::shared_ptr<ODConvertModifyContainerBase> {
      // The stack becomes the widget's parent and so its owner. The pointer is remembered for
      // containerDidChange, which switches the pages.
      auto [container, widget] = convertModifyContentMaker()(*this);
      if (widget) {
        content_->addWidget(widget);
        convertModifyWidget_ = widget;
      }
      return container;
    });
  // Ahead of the context-menu fillers, which use menus_ without testing it.
  buildMenus();
  for (const auto& item : itemViews_)
    if (auto* view = dynamic_cast<ODBrowserView*>(item.get())) {
      view->setContextMenuFiller([this](QMenu& menu) { menus_->fillContextMenu(menu); });
      view->setSelectionDidChangeHandler([this] { selectionDidChange(); });
    }
  // Both are watched because a scroll area gets its keys itself and its mouse events through the
  // viewport.
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* model = qobject_cast<ODFolderTreeModel*>(tree_->model());
    // The item under the pointer is kept in a member, apart from the tree's current row, which
    // stays as it is. A click beside the rows gives null and opens no menu.
    treeClickedItem_ = model ? model->itemForIndex(tree_->indexAt(at)) : nullptr;
    if (!treeClickedItem_) return;
    QMenu menu(tree_);
    menus_->fillFolderTreeContextMenu(menu, treeClickedItem_);
    menu.exec(tree_->viewport()->mapToGlobal(at));
  });
  // The drop area's items are kept with the window's state for the next launch.
  dropArea_->view()->setContextMenuFiller([this](QMenu& menu) { menus_->fillDropAreaContextMenu(menu); });
  dropArea_->setContentsDidChange([this] {
    controller_->setDropAreaPaths(dropArea_->paths());
    // The numbers on the shown view's cells follow the drop area.
    if (QWidget* shown = itemStack_->currentWidget()) {
      // A scroll area paints its contents on its viewport, so updating only the outer widget would
      // not redraw the cells.
      if (auto* view = qobject_cast<QAbstractScrollArea*>(shown)) view->viewport()->update();
      shown->update();
    }
  });
  controller_->setDropAreaRestoredHandler([this] { dropArea_->setPaths(controller_->dropAreaPaths()); });
  dataSource_->awakeFromNib();
  sortControls_->showOrder();
  container_->awakeFromNib();
  {
    // Without the blocker, setValue would run the handler above and write the rounded value back:
    // a zoom of 1.234 becomes 123 on the slider and would return to the container as 1.23.
    const QSignalBlocker quiet(zoomSlider_);
    zoomSlider_->setValue(int(std::lround(container_->zoom() * 100)));
  }
  controller_->awakeFromNib();
  if (!controller_->dropAreaPaths().empty()) dropArea_->setPaths(controller_->dropAreaPaths());
  // Left to the end, when the data source, the container and the controller have all been started
  // and the current item is the one to show.
  tree_->expandToItem(dataSource_->currentItem());
}

// The constructor installs its hook only if a maker is set, so this has to be called before the
// window is built. The hook asks for the maker again when it runs.
void ODBrowserWindow::setConvertModifyContentMaker(ConvertModifyContentMaker maker) {
  convertModifyContentMaker() = std::move(maker);
}

namespace {
ODBrowserWindow::MenuExtender& menuExtender() {
  static ODBrowserWindow::MenuExtender extender;
  return extender;
}
}  // namespace

// Holds one extender, so a second call replaces the first. It may be empty, as buildMenus tests it
// before the call.
void ODBrowserWindow::setMenuExtender(MenuExtender extender) { menuExtender() = std::move(extender); }

namespace {
std::vector<ODBrowserWindow::MenuExtender>& furtherMenuExtenders() {
  static std::vector<ODBrowserWindow::MenuExtender> extenders;
  return extenders;
}
}  // namespace

// Adds to a list that is run in order of registration, after the single extender. The function
// must not be empty: buildMenus calls it untested, and an empty std::function throws.
void ODBrowserWindow::addMenuExtender(MenuExtender extender) { furtherMenuExtenders().push_back(std::move(extender)); }

namespace {
std::vector<ODBrowserWindow::MenuExtender>& trailingMenuExtenders() {
  static std::vector<ODBrowserWindow::MenuExtender> extenders;
  return extenders;
}
}  // namespace

// These run when the menu bar is complete, so they can count on the menus the other extenders have
// added. The function must not be empty here either.
void ODBrowserWindow::addTrailingMenuExtender(MenuExtender extender) {
  trailingMenuExtenders().push_back(std::move(extender));
}

namespace {
ODBrowserWindow::PreviewPaneMaker& previewPaneMaker() {
  static ODBrowserWindow::PreviewPaneMaker maker;
  return maker;
}
}  // namespace

void ODBrowserWindow::setPreviewPaneMaker(PreviewPaneMaker maker) { previewPaneMaker() = std::move(maker); }

// Makes a new pane at each call, or gives null when no maker is registered, which the caller has
// to handle.
QWidget* ODBrowserWindow::makePreviewPane(ODBrowserWindow& window) {
  return previewPaneMaker() ? previewPaneMaker()(window) : nullptr;
}

namespace {
ODBrowserWindow::ImportViewMaker& importViewMaker() {
  static ODBrowserWindow::ImportViewMaker maker;
  return maker;
}
}  // namespace

void ODBrowserWindow::setImportViewMaker(ImportViewMaker maker) { importViewMaker() = std::move(maker); }

namespace {
ODBrowserWindow::PaletteToggler& keywordsPaletteToggler() {
  static ODBrowserWindow::PaletteToggler toggler;
  return toggler;
}
}  // namespace

void ODBrowserWindow::setKeywordsPaletteToggler(PaletteToggler toggler) { keywordsPaletteToggler() = std::move(toggler); }

// Does nothing until a toggler has been registered.
void ODBrowserWindow::toggleKeywordsPalette(ODBrowserWindow& window) {
  if (const auto& toggler = keywordsPaletteToggler()) toggler(window);
}

// Reads the selection of the view now shown, skipping empty items. Without a container or a
// current view the list is empty.
std::vector<std::string> ODBrowserWindow::selectedPaths() const {
  std::vector<std::string> paths;
  const std::shared_ptr<ODBrowserItemView> view = container_ ? container_->currentView() : nullptr;
  if (!view) return paths;
  for (const ODItem::Ptr& item : view->selectedItems())
    if (item) paths.push_back(item->resolvedPath());
  return paths;
}

// menus_ is assigned before anything is built, so extenders that reach back into the window find
// it set. The callback passed to buildMenuBar runs the single extender and then the added ones;
// the trailing ones wait until the call has returned.
void ODBrowserWindow::buildMenus() {
  menus_ = new ODBrowserWindowMenus(*this);
  menus_->buildMenuBar(menuBar(), [this](QMenuBar* bar) {
    if (menuExtender()) menuExtender()(*this, bar);
    for (const MenuExtender& extender : furtherMenuExtenders()) extender(*this, bar);
  });
  for (const MenuExtender& extender : trailingMenuExtenders()) extender(*this, menuBar());
  addToolBar(Qt::TopToolBarArea, menus_->buildToolbar());
}

// The bindings need both controller and container, while the import bar and the preview's signal
// are served in any case. The bindings go first, so listeners to the signal find them updated.
void ODBrowserWindow::selectionDidChange() {
  if (controller_ && container_) container_->updateSelectionBindings();
  if (importView_.refresh) importView_.refresh();
  emit previewSelectionDidChange();
}

// The header's height is worked out again after the font is set, because it was fixed for the old
// one. Of the item views, only the list is told of the new size.
void ODBrowserWindow::updateTextSize() {
  emit previewAppearanceDidChange();
  const QFont font = browserViewsFont();
  matrix_->setFont(font);
  matrix_->setFixedHeight(int(std::ceil(matrix_->fittingHeight())));
  for (int i = 0; i < itemStack_->count(); ++i)
    if (auto* list = dynamic_cast<ODListView*>(itemStack_->widget(i))) list->updateTextSize();
  linksTable_->setFont(font);
}

void ODBrowserWindow::selectionBindingsDidChange() {
  // menus_ is null before buildMenus has run and again while the window is being destroyed.
  if (menus_) menus_->validateAll();
}

QString ODBrowserWindow::itemsCaption() const { return caption_->text(); }

void ODBrowserWindow::setItemsCaption(const std::string& caption) {
  caption_->setText(QString::fromStdString(caption));
  // The caption follows the shown folder and its contents, and so does the import bar.
  if (importView_.refresh) importView_.refresh();
}

// The cast picks the pages that are icon views or derive from them. The layout is validated after
// the property is set, so that it is worked out from the new value.
void ODBrowserWindow::thumbnailPropertyDidChange(const std::string& key) {
  for (int i = 0; i < itemStack_->count(); ++i)
    if (auto* icons = dynamic_cast<ODIconView*>(itemStack_->widget(i))) {
      icons->updateThumbnailProperty(key);
      icons->validateLayout();
    }
}

// The selection moves to the first tab before the second is changed, so the side bar is not left
// on a tab being turned off. The page is set explicitly together with the tag. The shown view is
// reloaded whether the tab goes on or off.
void ODBrowserWindow::setImageVerifyTabEnabled(bool enabled, bool showFirstTab) {
  if (showFirstTab) {
    matrix_->setSelectedTag(0);
    treeTabs_->setCurrentIndex(0);
  }
  matrix_->setCellWithTag(1, enabled, imageVerifyTabReason());
  if (const auto view = container_->currentView()) view->reloadData();
}

void ODBrowserWindow::reloadLinksTable() {
  if (linksTable_) linksTable_->reloadData();
}

// Translates a Qt key into the characters and modifier bits of the container's key table and
// returns whether the container took it. For Ctrl+[ the key code 0x5b gives "[" with the command
// bit, where the event's text would be a control character. Letters arrive as capitals, since Qt's
// key codes are those of the capitals. Keys outside 0x20 to 0x7e fall back to the text. Shift and
// Meta are not passed on.
bool ODBrowserWindow::containerKey(QKeyEvent* event, ODBrowserKeySource source) {
  // The event's characters as the key table reads them: the key's own character (a
  // control character is what X gives for Ctrl+[), backspace as delete, Delete as the
  // forward-delete function key.
  std::u32string characters;
  const int key = event->key();
  if (key == Qt::Key_Backspace)
    characters = U"\x7f";
  else if (key == Qt::Key_Delete)
    characters = std::u32string(1, kODForwardDeleteFunctionKey);
  else if (key >= 0x20 && key <= 0x7e)
    characters = std::u32string(1, char32_t(key));
  else
    characters = event->text().toStdU32String();
  std::uint32_t modifiers = 0;
  if (event->modifiers() & Qt::ControlModifier) modifiers |= kODCommandKeyMask;
  if (event->modifiers() & Qt::AltModifier) modifiers |= kODOptionKeyMask;
  return container_->keyDown(characters, modifiers, source);
}

// Returns true as soon as the menu has such an action, even a disabled one: the key is then used
// up, and the focused view does not copy or paste on its own.
bool ODBrowserWindow::copyOrPasteKey(QKeyEvent* event) {
  const char* selector = event->matches(QKeySequence::Copy)    ? "copy:"
                         : event->matches(QKeySequence::Paste) ? "paste:"
                                                               : nullptr;
  QAction* action = selector && menus_ ? menus_->menuAction(selector) : nullptr;
  if (!action) return false;
  // Brings the enabled state up to date first, as the selection may have changed since the menus
  // were last checked.
  menus_->validateAll();
  if (action->isEnabled()) action->trigger();
  return true;
}

// Offers the key in a fixed order: Copy and Paste, the container's key table, quick look for
// Space, and at last Qt's own handling. The first one that takes it accepts the event and ends the
// search.
void ODBrowserWindow::keyPressEvent(QKeyEvent* event) {
  // The item views leave Copy and Paste to the Edit menu's commands.
  if (copyOrPasteKey(event)) {
    event->accept();
    return;
  }
  // A key the item views left reaches the container; only from them (or the tree) may
  // the delete keys trash the shown folder, never from a text field.
  ODBrowserKeySource source = ODBrowserKeySource::other;
  // Climbs from the focused widget to the window. The walk stops at a text field, so a field
  // inside the item stack never reaches the stack and its keys keep the source "other".
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (w == itemStack_) source = ODBrowserKeySource::browserView;
    if (w == tree_) source = ODBrowserKeySource::folderTree;
    if (qobject_cast<QLineEdit*>(w)) break;
  }
  if (containerKey(event, source)) {
    event->accept();
    return;
  }
  // A Space nobody took toggles quick look through the window's controller; a text
  // field keeps its own spaces.
  bool inField = false;
  for (QWidget* w = QApplication::focusWidget(); w && !inField; w = w->parentWidget())
    inField = qobject_cast<QLineEdit*>(w) != nullptr;
  // Shift is not among the excluded modifiers, so Shift+Space toggles quick look as well.
  if (event->key() == Qt::Key_Space && event->text() == QStringLiteral(" ") && !inField &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    controller().toggleQuickLook();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// A null controller means that the panel is closed. The panel is updated before the menus are
// told, and the focus moves last.
void ODBrowserWindow::setSearchPanel(ODSearchController* controller) {
  if (searchPanel_) searchPanel_->setController(controller);
  if (menus_) menus_->searchPanelDidChange();
  // A closed panel gives the keyboard back to the item views.
  if (!controller)
    if (auto* view = dynamic_cast<QWidget*>(container_ ? container_->currentView().get() : nullptr)) view->setFocus();
}

void ODBrowserWindow::focusSearchPanelField() {
  if (searchPanel_) searchPanel_->focusField();
}

// Asks the container for its present controller instead of being handed one, so it can be called
// after any change. It does nothing while the header or the container is missing.
void ODBrowserWindow::flatHeaderDidChange() {
  if (!flatHeader_ || !container_) return;
  flatHeader_->setController(container_->flatViewController());
}

void ODBrowserWindow::versionsHeaderDidChange() {
  if (!versionsHeader_ || !container_) return;
  versionsHeader_->setController(container_->versionsViewController());
}

void ODBrowserWindow::searchPanelDidChange() {
  if (searchPanel_) searchPanel_->refresh();
  if (menus_) menus_->searchPanelDidChange();
}

// Until a convert-and-modify widget has been made, the browser's panes stay up even if that mode
// is asked for.
void ODBrowserWindow::containerDidChange(bool convertModifyMode) {
  content_->setCurrentWidget(convertModifyMode && convertModifyWidget_ ? convertModifyWidget_ : vertical_.view);
}

// The views are Qt children and outlive this body, so the handlers that capture this are cut
// first. Then menus, controller and container go in the reverse order of their making. The data
// source is shared and may live on, so it is told to forget the tree that Qt is about to delete.
ODBrowserWindow::~ODBrowserWindow() {
  for (const auto& item : itemViews_)
    if (auto* view = dynamic_cast<ODBrowserView*>(item.get())) {
      view->setContextMenuFiller(nullptr);
      view->setSelectionDidChangeHandler(nullptr);
    }
  delete menus_;
  menus_ = nullptr;
  controller_.reset();
  container_.reset();
  dataSource_->setOutlineView({});
}

// Anything that is neither the horizontal nor the folders split counts as the vertical one.
ODBrowserWindow::Split& ODBrowserWindow::split(ODBrowserSplit which) {
  return which == ODBrowserSplit::horizontal ? horizontal_ : which == ODBrowserSplit::folders ? folders_ : vertical_;
}

const ODBrowserWindow::Split& ODBrowserWindow::split(ODBrowserSplit which) const {
  return which == ODBrowserSplit::horizontal ? horizontal_ : which == ODBrowserSplit::folders ? folders_ : vertical_;
}

// The length along which a split's dividers move. The vertical split has upright dividers with its
// panes side by side, so its length is the width; the other two use the height. This is the
// opposite of Qt's naming, where the same splitter is Qt::Horizontal.
double ODBrowserWindow::currentLength(ODBrowserSplit which) const {
  const Split& s = split(which);
  const QSize size = s.view->size();
  // A widget that was never shown or resized reports one of Qt's default sizes, which would pass
  // for a real one, hence the test of these attributes.
  const bool laidOut = s.view->testAttribute(Qt::WA_WState_Visible) || s.view->testAttribute(Qt::WA_Resized);
  if (laidOut && size.width() > 0 && size.height() > 0)
    return which == ODBrowserSplit::vertical ? size.width() : size.height();
  // Before the window is laid out the splits fill it.
  return which == ODBrowserSplit::vertical ? geometry().width() : geometry().height();
}

double ODBrowserWindow::splitLength(ODBrowserSplit which) const { return currentLength(which); }

// A position as it appears now: the unplaced mark is resolved and kAtEnd is cut to the split's
// length. A divider number out of range gives 0.
double ODBrowserWindow::dividerPosition(ODBrowserSplit which, int divider) const {
  const Split& s = split(which);
  return divider >= 0 && std::size_t(divider) < s.positions.size()
             ? std::min(currentLength(which), placedPosition(s.positions[std::size_t(divider)], currentLength(which)))
             : 0;
}

// A split with n dividers has n + 1 panes, so a subview number equal to the count of positions is
// valid and means the last pane. With positions 200 and kAtEnd in a length of 1000, the panes
// measure 200, 800 and 0. The width of the dividers is not taken off here.
double ODBrowserWindow::subviewLength(ODBrowserSplit which, int subview) const {
  const Split& s = split(which);
  const double length = currentLength(which);
  if (subview < 0 || std::size_t(subview) > s.positions.size()) return 0;
  auto at = [&](std::size_t i) { return std::min(length, placedPosition(s.positions[i], length)); };
  const double start = subview == 0 ? 0 : at(std::size_t(subview - 1));
  const double end = std::size_t(subview) < s.positions.size() ? at(std::size_t(subview)) : length;
  return std::max(0.0, end - start);
}

// Moves one divider, lays the split out and stores the result. With dividers at 200 and kAtEnd in
// a length of 1000, moving divider 1 to 1200 is first cut to 1000; that reaches the end, so the
// preview pane closes if it may, and otherwise the split's maximum applies. A divider number out
// of range is ignored.
void ODBrowserWindow::setDividerPosition(ODBrowserSplit which, int divider, double position) {
  Split& s = split(which);
  if (divider < 0 || std::size_t(divider) >= s.positions.size()) return;
  const double length = currentLength(which);
  // The finite test comes first because a NaN would pass through std::clamp unchanged.
  position = std::clamp(std::isfinite(position) ? position : 0.0, 0.0, length);
  // The divider moves between its neighbours; at either one it closes the pane there
  // when that pane may close, anywhere else it keeps the split's limits.
  const auto d = std::size_t(divider);
  const double previous = d == 0 ? 0 : std::min(length, s.positions[d - 1]);
  const double next = d + 1 < s.positions.size() ? std::min(length, s.positions[d + 1]) : length;
  const bool closesBefore = position <= previous && browserSplitCanCollapseSubview(which, d);
  const bool closesAfter = position >= next && browserSplitCanCollapseSubview(which, d + 1);
  if (closesBefore) {
    position = previous;
  } else if (closesAfter) {
    position = next;
  } else {
    const ODBrowserSplitGeometry geometry{length, subviewLength(which, 0), subviewLength(which, 2)};
    const double low = browserSplitMinCoordinate(which, previous, d, geometry);
    const double high = browserSplitMaxCoordinate(which, next, d, geometry);
    // std::clamp requires low <= high. When the split is too short for both limits, the position
    // stays where it was asked for.
    if (low <= high) position = std::clamp(position, low, high);
  }
  s.positions[std::size_t(divider)] = position;
  // Records the length this position belongs to, from which the next resize will scale.
  s.length = length;
  applyPositions(which);
  storePositions(which);
}

// Turns positions into the pane sizes that QSplitter wants. Positions 200 and 800 in a length of
// 1000 with dividers of one point give 200, 599 and 199, which with the two dividers make up 1000
// again.
void ODBrowserWindow::applyPositions(ODBrowserSplit which) {
  Split& s = split(which);
  const double length = currentLength(which);
  // From here on the unplaced mark is replaced for good by the position it stood for at this
  // length.
  for (double& p : s.positions) p = placedPosition(p, length);
  QList<int> sizes;
  double start = 0;
  for (std::size_t i = 0; i <= s.positions.size(); ++i) {
    // Clamping to the previous divider keeps the order: one that would lie before it closes the
    // pane between them instead of giving a negative size.
    const double end = i < s.positions.size() ? std::clamp(s.positions[i], start, length) : length;
    // Each divider takes one point from the pane after it.
    sizes << std::max(0, int(std::lround(end - start)) - (i > 0 ? s.view->handleWidth() : 0));
    start = end;
  }
  // The flag keeps userMovedDivider from taking this change for the user's own and storing the
  // rounded sizes.
  applying_ = true;
  s.view->setSizes(sizes);
  applying_ = false;
}

// Positions are capped at the present length, so kAtEnd is not written as such: in a split 900
// points long it is stored as 900.
void ODBrowserWindow::storePositions(ODBrowserSplit which) {
  PropertyValue::Array array;
  for (double p : split(which).positions) array.emplace_back(std::min(p, currentLength(which)));
  browserWindowDefaults().setObject(std::move(array), dividerPositionsKey(which));
  browserWindowDefaults().synchronize();
}

// Reads the positions back from the pane sizes after a drag, stores them and tells the container
// which panes are now closed.
void ODBrowserWindow::userMovedDivider(ODBrowserSplit which) {
  if (applying_) return;
  Split& s = split(which);
  const QList<int> sizes = s.view->sizes();
  double at = 0;
  for (std::size_t i = 0; i < s.positions.size() && int(i) < sizes.size(); ++i) {
    // Earlier dividers count towards the position, the inverse of applyPositions: sizes 200, 599
    // and 199 give 200, then 200 + 599 + 1 = 800.
    at += sizes[int(i)] + (i > 0 ? s.view->handleWidth() : 0);
    s.positions[i] = at;
  }
  storePositions(which);
  ODBrowserSplitPanes panes;
  panes.subview0Collapsed = sizes.value(0) == 0;
  panes.subview1Collapsed = sizes.value(1) == 0;
  // QList::value gives 0 for an entry that is not there, so in a split of two panes the third
  // reads as collapsed.
  panes.subview2Collapsed = sizes.value(2) == 0;
  panes.subview0Height = sizes.value(0);
  panes.splitHeight = currentLength(which);
  container_->splitViewDidResize(which, panes);
}

// Watches the tree, its viewport, the links table and the three splitters. Returning true keeps
// the event from its widget. A splitter's resize is used here and then still passed on, so that Qt
// lays the panes out.
bool ODBrowserWindow::eventFilter(QObject* watched, QEvent* event) {
  // A right click opens the tree's context menu for its row without choosing the row:
  // the browser stays on its folder.
  if (tree_ && watched == tree_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
       event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
    return true;
  // Copy and Paste in the folder tree or the links table act on the shown folder (the
  // views would copy a row's text).
  if ((watched == tree_ || watched == linksTable_) && event->type() == QEvent::KeyPress &&
      copyOrPasteKey(static_cast<QKeyEvent*>(event)))
    return true;
  // Of the remaining keys only Backspace, Delete, Ctrl+[ and Ctrl+] are offered to the container.
  // What it declines, and any other key, goes on to the tree.
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ours = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                      ((key->modifiers() & Qt::ControlModifier) &&
                       (key->key() == Qt::Key_BracketLeft || key->key() == Qt::Key_BracketRight));
    if (ours && containerKey(key, ODBrowserKeySource::folderTree)) return true;
    return QMainWindow::eventFilter(watched, event);
  }
  if (event->type() == QEvent::Resize)
    for (ODBrowserSplit which : {ODBrowserSplit::vertical, ODBrowserSplit::horizontal, ODBrowserSplit::folders}) {
      Split& s = split(which);
      if (watched != s.view) continue;
      const double length = currentLength(which);
      // Makes the positions concrete at the old length before scaling. Otherwise kAtEnd would stay
      // a huge number, and the preview's width worked out below would be negative.
      if (s.length > 0)
        for (double& p : s.positions) p = std::min(placedPosition(p, s.length), s.length);
      // The kept positions were for another size: a preview pane of 192 points or less
      // keeps its width, the other panes share the change.
      if (s.length > 0 && length > 0 && s.length != length && which == ODBrowserSplit::vertical) {
        // From 1000 to 1200 points, dividers at 200 and 810 leave a preview of 190, which is kept:
        // they move to 240 and 1010. With a preview of 300 the second one is scaled as well, from
        // 700 to 840.
        const double preview = s.length - s.positions[1];
        const double factor = length / s.length;
        s.positions[0] *= factor;
        s.positions[1] = browserSplitShouldAdjustSubview(true, preview) ? s.positions[1] * factor : length - preview;
      } else if (s.length > 0 && length > 0 && s.length != length) {
        for (double& p : s.positions) p *= length / s.length;
      }
      // A recorded length of 0 means that there is nothing to scale from, so the first resize
      // takes the positions as they stand. The scaled positions are applied but not stored; that
      // waits for the next move of a divider.
      s.length = length;
      applyPositions(which);
    }
  return QMainWindow::eventFilter(watched, event);
}

// The primary screen comes first and is skipped in the loop, so it is not listed twice. The
// rectangles leave out the space that panels and docks reserve.
std::vector<ODBrowserScreen> ODBrowserWindow::screens() const {
  std::vector<ODBrowserScreen> list;
  const QList<QScreen*> all = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) list.push_back({displayID(primary), rectOf(primary->availableGeometry())});
  for (QScreen* screen : all)
    if (screen != primary) list.push_back({displayID(screen), rectOf(screen->availableGeometry())});
  return list;
}

// The geometry without the window manager's frame. setFrame sets the same rectangle, so saving and
// restoring does not shift the window by the height of its title bar.
ODBrowserRect ODBrowserWindow::frame() const { return rectOf(geometry()); }

void ODBrowserWindow::setFrame(const ODBrowserRect& f) {
  setGeometry(int(std::lround(f.x)), int(std::lround(f.y)), int(std::lround(f.width)), int(std::lround(f.height)));
  // Forgets the lengths, so the resize that follows applies the divider positions as they are
  // instead of scaling them to the new frame.
  for (Split* s : {&vertical_, &horizontal_, &folders_}) s->length = 0;
}

void ODBrowserWindow::zoom() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
  // The state is added to the present flags, so the others stay set.
  setWindowState(windowState() | Qt::WindowMaximized);
}

// QWidget::show is not virtual, so a plain show() through a QWidget pointer would show the window
// without raising or activating it.
void ODBrowserWindow::show() {
  QMainWindow::show();
  raise();
  activateWindow();
}

void ODBrowserWindow::crossFade(double) {
  // The cross-fade of the two contents arrives with the second content's own view.
}

void ODBrowserWindow::setFlowSegmentEnabled(bool enabled) {
  // Kept in the window as well, since the menus may not exist yet when this is called.
  flowSegmentEnabled_ = enabled;
  if (menus_) menus_->setFlowSegmentEnabled(enabled);
}

void ODBrowserWindow::makeFilterTextFieldFirstResponder() {
  if (filterController_) filterController_->makeFilterTextFieldFirstResponder();
}

void ODBrowserWindow::setDropViewVisible(bool) {}

// Segments run from 0 to 2 in the order of the buttons: folders, preview, drop area; other numbers
// are ignored. setChecked does not emit clicked, so showing a state here does not toggle it again.
// An empty image name leaves the tooltip alone.
void ODBrowserWindow::setConfigurationSegment(int segment, bool selected, bool enabled, const std::string& image) {
  if (segment < 0 || segment > 2) return;
  QToolButton* button = segments_[std::size_t(segment)];
  button->setChecked(selected);
  validateWithReason(button, enabled, tr("Leave the flow view first"));
  if (!image.empty()) button->setToolTip(image == "LargePreview_Detached_bw" ? tr("Preview in its own palette") : tr("Preview"));
}

bool ODBrowserWindow::isConfigurationSegmentSelected(int segment) const {
  return segment >= 0 && segment <= 2 && segments_[std::size_t(segment)]->isChecked();
}

void ODBrowserWindow::setLoadIndicatorAnimating(bool) {}

void ODBrowserWindow::setWindowTitle(const std::string& title, const std::string& representedPath) {
  QMainWindow::setWindowTitle(QString::fromStdString(title));
  setWindowFilePath(QString::fromStdString(representedPath));
}

// Carries the mode's colours to the parts that hold a copy of them: palettes, icon views and the
// tool strip. Parts that look their colours up while painting are only asked to repaint.
void ODBrowserWindow::applyDisplayMode() {
  emit previewAppearanceDidChange();
  QPalette palette = tree_->palette();
  palette.setColor(QPalette::Base, modeColour(ODBrowserDisplayModeProvider::fileSystemTreeBrowserColor()));
  palette.setColor(QPalette::Window, modeColour(ODBrowserDisplayModeProvider::fileSystemTreeBrowserColor()));
  palette.setColor(QPalette::Text, modeColour(ODBrowserDisplayModeProvider::textColor()));
  tree_->setPalette(palette);
  tree_->viewport()->setAutoFillBackground(true);
  // The favourites below the tree follow the same mode.
  if (linksTable_) {
    QPalette links = linksTable_->palette();
    links.setColor(QPalette::Base, modeColour(ODBrowserDisplayModeProvider::linksBrowserColor()));
    links.setColor(QPalette::Window, modeColour(ODBrowserDisplayModeProvider::linksBrowserColor()));
    links.setColor(QPalette::Text, modeColour(ODBrowserDisplayModeProvider::textColor()));
    linksTable_->setPalette(links);
  }
  using P = ODBrowserDisplayModeProvider;
  for (int i = 0; i < itemStack_->count(); ++i)
    if (auto* icons = dynamic_cast<ODIconView*>(itemStack_->widget(i))) {
      icons->setBackgroundColor(modeColour(P::fileBrowserColor()));
      icons->setFileTitleColor(modeColour(P::fileNameLabelColor()));
      icons->setLabeledFileTitleColor(modeColour(P::labeledFileNameLabelColor()));
      icons->setFileAttributesTitleColor(modeColour(P::fileAttributesLabelColor()));
      // Unlike the colours above, a missing selection colour leaves the view's present one;
      // modeColour would turn it white.
      if (const auto c = P::iconSelectionColor()) icons->setSelectionColor(toQColor(*c));
      if (const auto c = P::iconSelectionFrameColor()) icons->setSelectionFrameColor(toQColor(*c));
      // The view takes a pair of row colours, so a list of fewer than two is passed over.
      const auto& rows = P::alternatingRowBackgroundColors();
      if (rows.size() >= 2) icons->setAlternatingRowBackgroundColors({modeColour(rows[0]), modeColour(rows[1])});
    }
  for (QWidget* w : {static_cast<QWidget*>(itemStack_), dropView_, previewPane_, static_cast<QWidget*>(treeTabs_),
                     static_cast<QWidget*>(matrix_), static_cast<QWidget*>(sortControls_->popUp()),
                     static_cast<QWidget*>(zoomSlider_)})
    w->update();
  toolStrip_->setTopColor(ODBrowserDisplayModeProvider::topSmartGradientColor());
  toolStrip_->setBottomColor(ODBrowserDisplayModeProvider::bottomSmartGradientColor());
  toolStrip_->setDarkSmartDividerColor(ODBrowserDisplayModeProvider::darkSmartDividerColor());
  toolStrip_->setLightSmartDividerColor(ODBrowserDisplayModeProvider::lightSmartDividerColor());
}

// Sets every page that is an icon view, not only the one shown, so the size is the same after
// switching views.
void ODBrowserWindow::setItemViewsZoom(double zoom) {
  for (int i = 0; i < itemStack_->count(); ++i)
    if (auto* icons = dynamic_cast<ODIconView*>(itemStack_->widget(i))) icons->setZoom(zoom);
  // The drop area's cells are the grid's.
  if (dropArea_ && dropArea_->view()) dropArea_->view()->setZoom(zoom);
}

// The controller may refuse, and ignoring the event then keeps the window open. Otherwise it is
// told of the close before the event is accepted, and didClose_ is called last, when the
// controller has finished.
void ODBrowserWindow::closeEvent(QCloseEvent* event) {
  // Every road that closes the window (its close box, Close, the last window) comes here.
  if (!controller_->windowShouldClose()) {
    event->ignore();
    return;
  }
  controller_->windowWillClose();
  event->accept();
  if (didClose_) didClose_();
}

void ODBrowserWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    // Qt sends this event after the activation has changed, so isActiveWindow() already gives the
    // new state.
    if (isActiveWindow())
      controller_->windowDidBecomeMain();
    else
      controller_->windowDidResignMain();
  }
  QMainWindow::changeEvent(event);
}

}  // namespace od
