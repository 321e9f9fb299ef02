// The convert-and-modify content of the browser window in Qt: the source and destination
// browsers side by side over the run's controls (action and format popups, the batch
// list as a table with its buttons and batch-files menu, Convert), all forwarding to
// ODConvertModifyState, which holds the rules. It answers the state's questions with the
// program's panels and dialogs, runs the job through the progress listener and sends the
// end notice to the desktop's notification service.
#pragma once

#include <QWidget>

#include <memory>

#include "Batch/ConvertModify/ODConvertModifyState.h"
#include "Browser/Controllers/ODBrowserWindowController.h"

// Forward declarations are enough for these Qt classes because the header only stores and returns
// pointers to them. An inline body that calls into one of them would need its full header here.
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSplitter;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace od {

class ODDocumentController;

class ODBatchTableModel;
class ODIconView;
class ODListView;

// Calls run both ways: the window reaches the state through the container overrides, and the state
// comes back through the ODConvertModifyHost overrides for whatever needs widgets. QWidget has to
// stay the first base, since moc expects the QObject side of a multiply inherited class to come
// first.
class ODConvertModifyContainer : public QWidget, public ODConvertModifyContainerBase, public ODConvertModifyHost {
  Q_OBJECT

 public:
  // The default engine is fetched anew by each construction that omits the argument; a caller can
  // pass its own engine to run the content without the bridge.
  explicit ODConvertModifyContainer(QWidget* parent = nullptr,
                                    std::shared_ptr<ODConvertModifyEngine> engine = ODConvertModifyEngine::bridge());
  // Members are destroyed before the QWidget base deletes the remaining child widgets, so a signal
  // sent by a child that late must not lead to state_.
  ~ODConvertModifyContainer() override;
  bool mayCloseWindow() override { return state_->mayCloseWithBatch(); }

  /// The browser windows of the application make this content when they first show it.
  static void installInBrowserWindows();

  // The reference is valid only as long as this container lives.
  ODConvertModifyState& state() { return *state_; }
  std::string autosaveFrameName() const { return ODConvertModifyState::kAutosaveName; }

  // ODBrowserBaseContainer / ODConvertModifyContainerBase
  std::optional<std::string> leftCurrentPath() const override { return state_->leftCurrentPath(); }
  std::optional<std::string> rightCurrentPath() const override { return state_->rightCurrentPath(); }
  // An empty optional is handed on as it is, so the state decides what having no path means.
  void setLeftCurrentPath(const std::optional<std::string>& path) override { state_->setLeftCurrentPath(path); }
  void setRightCurrentPath(const std::optional<std::string>& path) override { state_->setRightCurrentPath(path); }
  std::optional<std::string> currentPath() const override { return state_->currentPath(); }
  void setCurrentPath(const std::optional<std::string>& path) override { state_->setCurrentPath(path); }
  ODItem::Ptr currentItem() const override { return state_->currentItem(); }
  ODItemDataSource::Ptr activeDataSource() const override { return state_->activeDataSource(); }
  long currentTab() const override { return state_->currentTab(); }
  void setCurrentTab(long tab) override { state_->setCurrentTab(tab); }
  void containerDidMoveToSuperContainer() override;
  void containerWillRemoveFromSuperContainer() override;
  void windowWillShow() override { state_->prepareToShow(); }
  // Unlike mayCloseWindow, this returns nothing and so cannot hold the window open.
  void windowWillClose() override { state_->prepareToClose(); }

  // Widgets, for tests.
  QComboBox* actionPopUp() const { return actionPopUp_; }
  // The widget accessors lend their pointers: callers must not delete them or keep them beyond the
  // container's life.
  QComboBox* formatPopUp() const { return formatPopUp_; }
  QTableView* batchTable() const { return table_; }
  QPushButton* convertButton() const { return convert_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* removeButton() const { return remove_; }
  QToolButton* batchFilesButton() const { return batchFiles_; }
  QCheckBox* useBatchBox() const { return useBatch_; }
  QLabel* captionLabel() const { return caption_; }
  QSplitter* splitView() const { return split_; }
  QPushButton* actionOptionsButton() const { return actionOptions_; }
  ODIconView* leftIconView() const { return leftIcon_; }
  ODIconView* rightIconView() const { return rightIcon_; }
  ODListView* leftListView() const { return leftList_; }
  ODListView* rightListView() const { return rightList_; }

  // ODConvertModifyHost
  std::optional<std::string> chooseFolder(const std::string& startPath) override;
  std::optional<std::string> chooseBatchFileToOpen(const std::string& folder) override;
  std::optional<std::string> chooseBatchFileToSave(const std::string& folder, const std::string& proposedName) override;
  std::optional<std::vector<Function>> runAddBatchFunctionDialog() override;
  // The properties come in as const, so an edit reaches the caller only through the returned
  // Function; an empty optional carries no edit.
  std::optional<Function> runEditBatchFunctionDialog(const ODOrderedDictionary& properties) override;
  void runFormatOptions(std::int32_t saveType) override;
  bool hasFormatOptions(std::int32_t saveType) override;
  bool runActionOptions(std::int32_t action, const std::vector<std::string>& selected, std::int32_t format) override;
  bool isActionAvailable(std::int32_t action, std::int32_t format) override;
  bool runPDFOptions() override;
  bool runScaleFactor() override;
  bool batchTableHasFocus() override;
  bool rightViewHasFocus() override;
  long clickedRow() override { return clickedRow_; }
  long clickedColumn() override { return clickedColumn_; }
  std::vector<long> selectedRows() override;
  void selectRows(const std::vector<long>& rows) override;
  void stateDidChange(const std::string& what) override;
  void bringToFront() override;
  // The qualified name selects the browser container's implementation. An unqualified call would
  // resolve to this override and recurse without end.
  void openFiles(const std::vector<std::string>& paths) override { ODBrowserBaseContainer::openFiles(paths); }
  void deliverNotification(const std::string& title, const std::string& subtitle, const std::string& text) override;
  void showRunReport(const std::string& summary, const std::vector<std::string>& lines) override;
  void noteFileSystemChanged(const std::string& path) override;

 private:
  QWidget* makeBrowserSide(bool left);
  QWidget* makeControls();
  // QComboBox also emits currentIndexChanged when code clears or fills it, so handlers must be
  // able to tell a refill from a user's choice.
  void refreshPopUp(QComboBox* popUp, const std::vector<ODConvertModifyMenuItem>& items);

  // Declared ahead of state_, so both sources are constructed before it and destroyed after it.
  ODItemDataSource::Ptr leftSource_, rightSource_;
  // Sole owner of the state. The inline forwarders dereference it unchecked, so it must be set
  // before any of them is called.
  std::unique_ptr<ODConvertModifyState> state_;
  ODDocumentController* quitController_ = nullptr;
  std::uint64_t quitToken_ = 0;
  QSplitter* split_ = nullptr;
  QStackedWidget* leftStack_ = nullptr;
  QStackedWidget* rightStack_ = nullptr;
  ODIconView* leftIcon_ = nullptr;
  ODListView* leftList_ = nullptr;
  ODIconView* rightIcon_ = nullptr;
  ODListView* rightList_ = nullptr;
  // What the item views report to: a double click opens the clicked files.
  class ViewDelegate;
  // A shared_ptr may hold a type that is still incomplete here, which lets ViewDelegate be defined
  // outside the header.
  std::shared_ptr<ViewDelegate> viewDelegate_;
  QComboBox* actionPopUp_ = nullptr;
  QComboBox* formatPopUp_ = nullptr;
  QPushButton* actionOptions_ = nullptr;
  QPushButton* formatOptions_ = nullptr;
  QCheckBox* useBatch_ = nullptr;
  QTableView* table_ = nullptr;
  // QTableView::setModel does not take ownership, so the model's lifetime has to be secured
  // separately, for example by a QObject parent.
  ODBatchTableModel* model_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QToolButton* batchFiles_ = nullptr;
  QPushButton* convert_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* batchName_ = nullptr;
  QSlider* zoom_ = nullptr;
  // Row and column count from 0, so -1 stands for no cell and 0 is a real click target.
  long clickedRow_ = -1;
  long clickedColumn_ = -1;
  bool refreshing_ = false;
};

}  // namespace od
