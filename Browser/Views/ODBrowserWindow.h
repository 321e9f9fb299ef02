// The browser window in Qt, built in code: the folders pane (the folder tree) on the
// left, the item views over the drop area in the middle, the preview pane on the right,
// in the window's three split views. It is the window and the widgets its controller and
// container rule (ODBrowserWindowHost, ODBrowserContainerHost): dividers moved by code
// keep the split rules' limits, a divider dragged by the user reaches the container's
// split reactions, and the positions are kept in the user defaults.
//
// The item views, the flow view, the drop area and the preview pane show the display
// mode's colours until their own views arrive.
#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

#include "Browser/Controllers/ODBrowserWindowController.h"

class QSplitter;
class QStackedWidget;
class QToolButton;

class QMenuBar;
class QLabel;

namespace od {

class ODBrowserFilterController;
class ODBrowserSortControls;
class ODBrowserWindowMenus;
class ODFavouritesTableView;
class ODSearchPanelView;
class ODFlatHeaderView;
class ODVersionsHeaderView;
class ODBrowserDropArea;

class ODBrowserViewDelegate;
class ODFolderTreeView;
class ODHeaderMatrix;
class ODDrawnSlider;
class ODSmartResizeView;

class ODBrowserWindow : public QMainWindow, public ODBrowserWindowHost, public ODBrowserContainerHost {
  Q_OBJECT
  friend class ODBrowserWindowMenus;

 public:
  /// The user-defaults key of a split view's divider positions (an array of numbers).
  static std::string dividerPositionsKey(ODBrowserSplit split);

  ODBrowserWindow();
  ~ODBrowserWindow() override;

  /// Makes the convert-and-modify content of a window: its container and the widget
  /// that shows it (owned by the window once handed over). Installed once by the
  /// application; without it the window keeps the plain container and shows nothing new.
  using ConvertModifyContentMaker =
      std::function<std::pair<std::shared_ptr<ODConvertModifyContainerBase>, QWidget*>(ODBrowserWindow& window)>;
  static void setConvertModifyContentMaker(ConvertModifyContentMaker maker);
  /// Adds the menus of higher layers (the metadata commands) to each new window's menu
  /// bar, after its own. Installed once by the application.
  using MenuExtender = std::function<void(ODBrowserWindow& window, QMenuBar* bar)>;
  static void setMenuExtender(MenuExtender extender);
  /// A further extender, run after the one set above (each library adds its own menus).
  static void addMenuExtender(MenuExtender extender);
  /// An extender run once the bar's own menus are all in (its menus come last).
  static void addTrailingMenuExtender(MenuExtender extender);
  /// Makes the preview pane of each new window (owned by the window once handed over).
  /// Installed once by the application; without it the pane shows its colour only.
  using PreviewPaneMaker = std::function<QWidget*(ODBrowserWindow& window)>;
  static void setPreviewPaneMaker(PreviewPaneMaker maker);
  /// A new preview pane for the window (the floating preview palette shows one); null
  /// without a maker.
  static QWidget* makePreviewPane(ODBrowserWindow& window);
  /// Shows or hides the keywords palette for the window (Metadata > "Keywords Palette").
  /// Installed once by the application; without it the item does nothing.
  using PaletteToggler = std::function<void(ODBrowserWindow& window)>;
  static void setKeywordsPaletteToggler(PaletteToggler toggler);
  static void toggleKeywordsPalette(ODBrowserWindow& window);
  QWidget* previewPane() const { return previewPane_; }
  /// The import bar shown over the items of a camera: its widget (owned by the window)
  /// and what brings it up to date, which the window calls whenever the shown folder or
  /// the selection changes. Installed once by the application; without it there is none.
  struct ImportView {
    QWidget* widget = nullptr;
    std::function<void()> refresh;
  };
  using ImportViewMaker = std::function<ImportView(ODBrowserWindow& window)>;
  static void setImportViewMaker(ImportViewMaker maker);
  QWidget* importView() const { return importView_.widget; }
  /// The resolved paths of the items selected in the current view, in their order.
  std::vector<std::string> selectedPaths() const;

  ODBrowserWindowController& controller() { return *controller_; }
  ODBrowserContainer& container() { return *container_; }
  /// The menus, the toolbar and the context menu.
  ODBrowserWindowMenus& menus() { return *menus_; }
  ODFavouritesTableView* linksTable() const { return linksTable_; }
  /// The text under the item views.
  QString itemsCaption() const;
  /// The selection or the shown folder changed: bindings, caption, menus.
  void selectionDidChange();
  ODFolderTreeView* folderTree() const { return tree_; }
  /// Told once the window has closed (its will-close steps have run).
  void setDidCloseHandler(std::function<void()> handler) { didClose_ = std::move(handler); }
  double dividerPosition(ODBrowserSplit split, int divider) const;
  /// The view-configuration control: 0 the folders pane, 1 the preview, 2 the drop area.
  bool isConfigurationSegmentSelected(int segment) const;

  // ODBrowserWindowHost
  std::vector<ODBrowserScreen> screens() const override;
  ODBrowserRect frame() const override;
  void setFrame(const ODBrowserRect& frame) override;
  void zoom() override;
  void show() override;
  void crossFade(double seconds) override;
  void setFlowSegmentEnabled(bool enabled) override;
  void containerDidChange(bool convertModifyMode) override;

  // ODBrowserContainerHost
  double splitLength(ODBrowserSplit split) const override;
  double subviewLength(ODBrowserSplit split, int subview) const override;
  void setDividerPosition(ODBrowserSplit split, int divider, double position) override;
  void setDropViewVisible(bool visible) override;
  void setConfigurationSegment(int segment, bool selected, bool enabled, const std::string& image) override;
  void setLoadIndicatorAnimating(bool animating) override;
  void setWindowTitle(const std::string& title, const std::string& representedPath) override;
  void applyDisplayMode() override;
  void setItemViewsZoom(double zoom) override;
  void setItemsCaption(const std::string& caption) override;
  void thumbnailPropertyDidChange(const std::string& key) override;
  void setImageVerifyTabEnabled(bool enabled, bool showFirstTab) override;
  void reloadLinksTable() override;
  void makeFilterTextFieldFirstResponder() override;
  void selectionBindingsDidChange() override;
  void updateTextSize() override;
  void setSearchPanel(ODSearchController* controller) override;
  void focusSearchPanelField() override;
  void searchPanelDidChange() override;
  void flatHeaderDidChange() override;
  void versionsHeaderDidChange() override;
  /// The flat view's and the versions view's headers over the item views.
  ODFlatHeaderView* flatHeader() const { return flatHeader_; }
  ODVersionsHeaderView* versionsHeader() const { return versionsHeader_; }
  /// The search panel over the item views (hidden while no search is open).
  ODSearchPanelView* searchPanel() const { return searchPanel_; }
  /// The drop area under the item views.
  ODBrowserDropArea& dropArea() { return *dropArea_; }
  /// The filter bar over the item views.
  ODBrowserFilterController& filterController() { return *filterController_; }
  /// The sort pop-up, its direction, the list's headers and the View menu's Sort By.
  ODBrowserSortControls& sortControls() { return *sortControls_; }
  ODItem::Ptr folderTreeClickedItem() const override { return treeClickedItem_; }

 signals:
  /// The selection of the current view changed (the preview pane follows it).
  void previewSelectionDidChange();
  /// The display mode or the browser's text size changed.
  void previewAppearanceDidChange();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Split {
    QSplitter* view = nullptr;
    std::vector<double> positions;
    double length = 0;
  };
  Split& split(ODBrowserSplit which);
  const Split& split(ODBrowserSplit which) const;
  void applyPositions(ODBrowserSplit which);
  void userMovedDivider(ODBrowserSplit which);
  void storePositions(ODBrowserSplit which);
  double currentLength(ODBrowserSplit which) const;

  void buildMenus();

  ODItemDataSource::Ptr dataSource_;
  QStackedWidget* content_ = nullptr;
  QWidget* convertModifyWidget_ = nullptr;
  ODFolderTreeView* tree_ = nullptr;
  /// The folder the tree's context menu was opened on.
  ODItem::Ptr treeClickedItem_;
  QStackedWidget* itemStack_ = nullptr;
  QWidget* dropView_ = nullptr;
  QWidget* previewPane_ = nullptr;
  ImportView importView_;
  ODHeaderMatrix* matrix_ = nullptr;
  QStackedWidget* treeTabs_ = nullptr;
  ODSmartResizeView* toolStrip_ = nullptr;
  std::array<QToolButton*, 3> segments_{};
  Split vertical_, horizontal_, folders_;
  std::array<std::shared_ptr<ODBrowserItemView>, 3> itemViews_;
  std::shared_ptr<ODBrowserItemView> dropItemView_;
  std::shared_ptr<ODBrowserContainer> container_;
  /// What the item views report to: files they open go to the container.
  std::shared_ptr<ODBrowserViewDelegate> viewDelegate_;
  std::unique_ptr<ODBrowserWindowController> controller_;
  std::shared_ptr<ODFolderTreeView> treeHandle_;
  std::function<void()> didClose_;
  bool applying_ = false;
  bool flowSegmentEnabled_ = true;
  ODBrowserWindowMenus* menus_ = nullptr;
  QLabel* caption_ = nullptr;
  ODFavouritesTableView* linksTable_ = nullptr;
  ODSearchPanelView* searchPanel_ = nullptr;
  ODFlatHeaderView* flatHeader_ = nullptr;
  ODVersionsHeaderView* versionsHeader_ = nullptr;
  ODBrowserDropArea* dropArea_ = nullptr;
  ODBrowserFilterController* filterController_ = nullptr;
  ODBrowserSortControls* sortControls_ = nullptr;
  ODDrawnSlider* zoomSlider_ = nullptr;
  /// Routes a key to the container; whether it was used.
  bool containerKey(QKeyEvent* event, ODBrowserKeySource source);
  /// Copy and Paste keys run the Edit menu's commands; whether the key was one.
  bool copyOrPasteKey(QKeyEvent* event);
};

}  // namespace od
