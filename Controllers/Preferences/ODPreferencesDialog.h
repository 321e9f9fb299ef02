// The preferences window: a toolbar of pages with a search field, an outline of the
// current page's entries and a container that shows one pane. While it is open every
// pane edits working copies (the parameter record, the settings store, the folder
// locations); OK commits them all, Cancel drops them. It opens on the pane shown last.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QTreeView>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Preferences/Rules/ODPreferencesPageTree.h"
#include "Controllers/Windows/ODWindowController.h"

class QAction;
class QActionGroup;
class QCompleter;
class QStandardItem;
class QStandardItemModel;
class QStringListModel;
class QVBoxLayout;

namespace od {

class ODPreferencesContainer;
class ODTemporaryUserDefaults;
class ODFolderAccessController;
class ODOrderedDictionary;

class ODPreferencesDialog : public ODWindowController {
  Q_OBJECT

 public:
  static ODPreferencesDialog& sharedPreferencesDialog();
  /// Opens the window modally on working copies. Refused (false, nothing shown) when the
  /// working copy of the parameter record cannot be made: edits would otherwise reach
  /// the live record with no way back for Cancel.
  static bool showPreferencesDialog();
  /// The same, opening on the pane of the class (as the browser's move-folder command).
  static bool showPreferencesDialogOnContainer(const std::string& className);

  ODPreferencesDialog();
  ~ODPreferencesDialog() override;

  /// The page tree, read once from the resources.
  const ODPreferencesTree& preferencesTree();
  /// Replaces the tree (before the window is first built).
  void setPreferencesTree(ODPreferencesTree tree);

  // The stores, made on first use and dropped by OK and Cancel.
  ODTemporaryUserDefaults& standardUserDefaults();
  ODFolderAccessController& folderAccessController();
  bool hasSettingsStore() const { return static_cast<bool>(store_); }

  ODPreferencesContainer* currentContainer() const { return current_.get(); }
  /// Shows the row whose pane is of the class; false when the tree has none.
  bool selectItemForContainerName(const std::string& className);
  /// Shows a page with one of its rows.
  void showTabWithIdentifier(const std::string& identifier, std::size_t row);
  /// Shows a row of the tree (its page selected, its groups expanded).
  void showLocation(const ODPreferencesLocation& location);
  void restoreToDefaults();
  void lastValues();

  // Search.
  /// The index, built on the first call.
  const std::vector<std::string>& searchIndex();
  std::vector<std::string> completionsForText(const std::string& text);
  /// Opens what a chosen path leads to and flashes the controls with its last name.
  void completionDidSelect(const std::string& path);
  QLineEdit* searchField() const { return searchField_; }
  QTreeView* outlineView() const { return outline_; }
  QWidget* containerView() const { return container_; }

  /// The file shared with the file managers' actions.
  static std::string fileManagerIntegrationPath();

  void prepareToShow() override;
  void performOk() override;
  void performCancel() override;

 protected:
  bool buildWindow(QDialog* window) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setCurrentContainer(std::unique_ptr<ODPreferencesContainer> container);
  void reloadOutline();
  void outlineSelectionDidChange();
  void fitWindowToView(QWidget* view);
  void synchronizeChangesToAppGroupPrefs();
  void highlightControls(QWidget* view, const QString& text);
  void releaseStores();
  QStandardItem* itemForLocation(const ODPreferencesLocation& location) const;

  std::optional<ODPreferencesTree> tree_;
  std::size_t currentPage_ = 0;
  std::shared_ptr<ODTemporaryUserDefaults> store_;
  std::unique_ptr<ODFolderAccessController> folders_;
  std::unique_ptr<ODPreferencesContainer> current_;
  std::optional<std::vector<std::string>> index_;
  QPointer<QToolBar> toolbar_;
  QActionGroup* pageActions_ = nullptr;
  std::vector<QAction*> pageItems_;
  QPointer<QLineEdit> searchField_;
  QCompleter* completer_ = nullptr;
  QStringListModel* completions_ = nullptr;
  QPointer<QTreeView> outline_;
  QStandardItemModel* outlineModel_ = nullptr;
  QPointer<QWidget> container_;
  QVBoxLayout* containerLayout_ = nullptr;
  bool reloading_ = false;
  double scaleFactor_ = 0;
  bool watchingScreen_ = false;
  /// The save formats as the window found them: the formats pane changes the shared
  /// table at once, so Cancel puts this back.
  std::shared_ptr<ODOrderedDictionary> shownSaveFormats_;
};

}  // namespace od
