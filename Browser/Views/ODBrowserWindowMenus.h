// The browser window's menus, toolbar and context menu in Qt over the window
// controller's state keys and the container's validation: every command is either bound
// to a state key or validated by the container's table, and a command whose function the
// browser does not carry yet is shown disabled. The toolbar's items carry their tags
// (100 back and forward, 101 view mode, 106 slide show, 110 destination and format, 112
// actions, 113 search field) and are wired when added, forgotten when removed.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser/Controllers/ODBrowserCommands.h"
#include "Browser/Views/ODToolbarControls.h"

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace od {

class ODBrowserWindow;
class ODBrowserBackForwardButtons;
class ODImageToolbarItemPopupCell;
class ODToolbarSegmentedControl;
class ODToolbarItem;
class ODBrowserConvertPullDown;

class ODBrowserActionsController;

/// The text of the browser's Undo item: "Undo" and the name of the action the next undo
/// acts on; when the window shows none of the folders that action changes (the browser
/// windows share one list of undo steps), the name of its folder too, so that an undo
/// never acts unseen elsewhere.
QString browserUndoItemText(ODBrowserActionsController& controller, const std::optional<std::string>& shownFolder);

class ODBrowserWindowMenus : public QObject {
  Q_OBJECT

 public:
  explicit ODBrowserWindowMenus(ODBrowserWindow& window);
  ~ODBrowserWindowMenus() override;

  /// File, Edit, View, Go, Image, Metadata, then the extender's menus, then Window.
  void buildMenuBar(QMenuBar* bar, const std::function<void(QMenuBar*)>& extend);
  QToolBar* buildToolbar();
  /// The item views' context menu for the current selection.
  void fillContextMenu(QMenu& menu);
  /// The drop area's context menu (its entries carry tags from 800).
  void fillDropAreaContextMenu(QMenu& menu);
  /// The Share menu (the File menu's and the toolbar share item's): "E-Mail", then, in
  /// the browser with files to work on, the web server and the photo services.
  void fillShareMenu(QMenu* share);
  /// The folder tree's context menu (its entries carry tag 700) for the clicked folder.
  void fillFolderTreeContextMenu(QMenu& menu, const ODItem::Ptr& clicked);
  /// Every command's enabled (and check) state from the state keys and the validation.
  void validateAll();
  /// The command of that selector in the menu bar; null for none.
  QAction* menuAction(const std::string& selector) const;
  QLineEdit* spotlightSearchField() const { return searchField_; }
  QToolBar* toolbar() const { return toolbar_; }

  /// The toolbar's items by tag, in the toolbar's order, and whether each shows.
  static const std::vector<std::pair<int, const char*>>& toolbarItems();
  /// The share item's place in the table (the other items' tags are the controls' own).
  static constexpr int kShareToolbarItemTag = 111;
  /// Adds or removes an item: the wiring of an added item, the forgetting of a removed one.
  void setToolbarItemShown(int tag, bool shown);
  bool isToolbarItemShown(int tag) const;
  /// View > Customize Toolbar…: a check list of the items.
  void runToolbarCustomization();
  /// The Find command: the toolbar's field takes the focus.
  void performFindPanelAction();
  /// The search panel opened, changed or closed: the toolbar field follows its text.
  void searchPanelDidChange();
  /// The Filter command: the current container's filter field takes the focus.
  void performFilterAction();
  /// The toolbar's view-mode control (tags 0 icons, 1 list, 2 flow), bound to the
  /// controller's current tab; null while the item is not in the toolbar.
  ODToolbarSegmentedControl* viewsSegmentedControl() const { return viewsSegmentedControl_; }
  /// The toolbar's slide-show pop-up; its tag is the last show's order (1 random).
  ODImageToolbarItemPopupCell* slideShowPopUpCell() const { return slideShowPopUpCell_; }
  /// The flow segment of the view-mode control follows the window's content.
  void setFlowSegmentEnabled(bool enabled);
  /// The toolbar's overflow menu, made anew: the menu forms of the items that the
  /// toolbar is too narrow to show, in the toolbar's order (owned by this object).
  QMenu* overflowMenu();
  /// The toolbar item of a tag; null while it is not in the toolbar.
  ODToolbarItem* toolbarItem(int tag) const;
  /// The toolbar's overflow button opens the overflow menu.
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// The action menu of the toolbar's action pop-up (null while customising).
  QMenu* actionMenu() const { return actionMenu_; }
  /// The quick conversion's pull-down and its menu.
  ODBrowserConvertPullDown& convertPullDown() { return *convertPullDown_; }

 private:
  struct Item {
    QPointer<QAction> action;
    std::string selector;
    std::string binding;
    std::function<void()> run;
    bool checkable = false;
    /// A command validated by its own rule rather than a state key or the container.
    std::function<bool()> validate;
    /// What the user does to enable it, shown while it is disabled.
    QString whyDisabled;
  };
  QAction* add(QMenu* menu, const QString& title, const std::string& selector, const std::string& binding,
               std::function<void()> run, const QString& keys = {});
  void fillOpenWithMenu(QMenu* menu);
  void fillMoveFolderMenu(QMenu* menu, long tag);
  QMenu* makeActionMenu(QWidget* parent);
  void searchTextChanged(const QString& text);
  void searchFieldCancel();
  void wireToolbarItem(int tag, QWidget* view);
  void forgetToolbarItem(int tag);
  std::vector<ODItem::Ptr> selection() const;
  /// Whether the keyboard focus is in the folder tree or the links table.
  bool focusInTreeOrLinks() const;

  ODBrowserWindow& window_;
  std::vector<Item> items_;
  QToolBar* toolbar_ = nullptr;
  std::vector<std::pair<int, QAction*>> toolbarActions_;
  std::vector<std::pair<int, QPointer<ODToolbarItem>>> itemsByTag_;
  QPointer<QToolButton> overflowButton_;
  QPointer<QMenu> overflowMenu_;
  QLineEdit* searchField_ = nullptr;
  QMenu* actionMenu_ = nullptr;
  QToolButton* actionPopUp_ = nullptr;
  ODToolbarSegmentedControl* viewsSegmentedControl_ = nullptr;
  ODImageToolbarItemPopupCell* slideShowPopUpCell_ = nullptr;
  std::uint64_t currentTabObserver_ = 0;
  std::uint64_t slideShowOrderObserver_ = 0;
  std::uint64_t actionFinishedObserver_ = 0;
  std::shared_ptr<ODBrowserBackForwardButtons> backForward_;
  bool customizing_ = false;
  ODBrowserConvertPullDown* convertPullDown_ = nullptr;
};

}  // namespace od
