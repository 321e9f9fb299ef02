// The batch editor's dialogs: adding functions from the catalogue to a batch (the
// catalogue outline beside a batch list view), editing one function's settings, naming a
// new batch file (with the question before a file is replaced), and managing the
// adjustments export's presets.
#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "Batch/Editor/ODAddBatchFunctionModel.h"
#include "Batch/Editor/ODExportPresets.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Views/Batch/ODBatchListView.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace od {

/// The catalogue outline's items: names with the small function icon, only functions
/// selectable and draggable (as "ODBatchPropertiesPBoardType").
class ODBatchCatalogueItemModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit ODBatchCatalogueItemModel(ODAddBatchFunctionModel& model, QObject* parent = nullptr);
  ~ODBatchCatalogueItemModel() override;
  /// Reloads from the dialog's model.
  void reload();
  std::shared_ptr<ODBatchComponent> componentAt(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& = {}) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

 private:
  struct Node;
  const Node* nodeOf(const QModelIndex& index) const;
  ODAddBatchFunctionModel& model_;
  std::vector<std::unique_ptr<Node>> roots_;
};

class ODAddBatchFunctionDialog : public ODWindowController, private ODBatchListDataSource {
  Q_OBJECT

 public:
  /// The catalogue must outlive the dialog; by default the shared one.
  explicit ODAddBatchFunctionDialog(const ODBatchesCollection* catalogue = nullptr, QObject* parent = nullptr);
  ~ODAddBatchFunctionDialog() override;
  static std::unique_ptr<ODAddBatchFunctionDialog> addBatchFunctionDialog();

  void setOKButtonTitle(const QString& title);
  void setWindowTitle(const QString& title);
  void setBatches(const std::vector<ODOrderedDictionary>& dictionaries) { model_.setBatches(dictionaries); }
  ODBatchController* addBatch(const ODBatch& entry, const ODOrderedDictionary* properties) {
    return model_.addBatch(entry, properties);
  }
  std::vector<std::shared_ptr<ODOrderedDictionary>> batchesProperties() const { return model_.batchesProperties(); }
  std::vector<std::optional<ODBatchDescription>> batchesDescriptions() const { return model_.batchesDescriptions(); }

  ODAddBatchFunctionModel& model() { return model_; }
  QTreeView* outlineView() const { return outline_; }
  ODBatchCatalogueItemModel* outlineModel() const { return outlineModel_; }
  QLineEdit* searchField() const { return search_; }
  QLabel* tableLabel() const { return tableLabel_; }
  QWidget* sortingType() const { return sorting_; }
  ODBatchListView* batchView() const { return batchView_; }
  QPushButton* okButton() const { return ok_; }
  /// The outline's double click.
  void addBatchFromList(const QModelIndex& index);
  void changeSortingType(int column);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  std::size_t numberOfItemsInBatchListView(ODBatchListView&) override { return model_.count(); }
  QString titleForIndex(ODBatchListView&, std::size_t index) override;
  QWidget* subviewForIndex(ODBatchListView&, std::size_t index) override;
  void removeItemAtIndex(ODBatchListView&, std::size_t index) override { model_.removeItemAt(index); }
  void dragItemAtIndex(ODBatchListView&, std::size_t from, std::size_t to) override { model_.moveItem(from, to); }
  void copyItemAtIndex(ODBatchListView&, std::size_t from, std::size_t to) override { model_.copyItem(from, to); }
  void makeItem(ODBatchListView&, const ODBatch& entry, std::size_t index) override { model_.makeItem(entry, index); }
  void itemsChanged(std::size_t scrollIndex);
  void outlineChanged();

  ODAddBatchFunctionModel model_;
  std::map<const ODBatchController*, std::unique_ptr<QWidget>> views_;
  QTreeView* outline_ = nullptr;
  ODBatchCatalogueItemModel* outlineModel_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* tableLabel_ = nullptr;
  QWidget* sorting_ = nullptr;
  QButtonGroup* sortingGroup_ = nullptr;
  ODBatchListView* batchView_ = nullptr;
  QPushButton* ok_ = nullptr;
};

class ODEditBatchFunctionDialog : public ODWindowController {
  Q_OBJECT

 public:
  explicit ODEditBatchFunctionDialog(QObject* parent = nullptr);
  ~ODEditBatchFunctionDialog() override;
  static std::unique_ptr<ODEditBatchFunctionDialog> editBatchFunctionDialog();

  /// Shows the function of the dictionary (its "controller" names the class).
  void setBatchProperties(const ODOrderedDictionary& properties);
  std::shared_ptr<ODOrderedDictionary> batchProperties() const;
  std::optional<ODBatchDescription> batchDescription() const;
  /// The function has no settings to cancel.
  bool cancelButtonHidden() const;
  QWidget* batchView() const { return placeholder_; }
  QPushButton* cancelButton() const { return cancel_; }
  ODBatchController* batchController() const { return controller_.get(); }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  QWidget* placeholder_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::unique_ptr<ODBatchController> controller_;
  std::unique_ptr<QWidget> view_;
};

class ODSaveBatchAsDialog : public ODWindowController {
  Q_OBJECT

 public:
  /// The folder of stored batches; an empty folder is refused (no dialog).
  static std::unique_ptr<ODSaveBatchAsDialog> saveBatchAsDialogInFolder(const QString& folderPath);
  explicit ODSaveBatchAsDialog(QString folderPath, QObject* parent = nullptr);

  const QString& folderPath() const { return folderPath_; }
  const QString& fileName() const { return fileName_; }
  void setFileName(const QString& name);
  /// A name is typed that stays inside the folder: not empty, no "/", not "." or "..".
  bool enabledOKButton() const;
  QString filePath() const { return folderPath_ + "/" + fileName_; }
  QLineEdit* nameField() const { return field_; }
  QPushButton* okButton() const { return ok_; }
  /// The OK button: asks before an existing batch is replaced.
  void okClicked();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  QString folderPath_;
  QString fileName_;
  QLineEdit* field_ = nullptr;
  QPushButton* ok_ = nullptr;
};

class ODExportPresetsManagerDialog : public ODWindowController {
  Q_OBJECT

 public:
  explicit ODExportPresetsManagerDialog(QObject* parent = nullptr);
  static std::unique_ptr<ODExportPresetsManagerDialog> presetsManagerDialog();

  ODExportPresetsList& presets() { return list_; }
  void setPresets(std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> presets);
  void setTemplatePreset(std::shared_ptr<ODAdjustmentsExportPreset> preset) { list_.templatePreset = std::move(preset); }
  /// The add button: a copy of the template, named and selected.
  void addNewPreset();
  /// The remove button: the selected preset leaves the list.
  void removeSelectedPreset();
  std::shared_ptr<ODAdjustmentsExportPreset> presetNamed(const std::string& name) const { return list_.presetNamed(name); }
  std::string uniquePresetNameForName(const std::string& name) const { return list_.uniquePresetNameForName(name); }
  std::string nextPresetName() const { return list_.nextPresetName(); }
  /// The list of presets (its current row is the selected preset).
  QListWidget* presetsController() const { return presetsController_; }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void reloadList(int select);
  ODExportPresetsList list_;
  QListWidget* presetsController_ = nullptr;
};

}  // namespace od
