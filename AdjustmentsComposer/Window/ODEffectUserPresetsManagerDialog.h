// The dialog in which the user names, duplicates, reorders, trims and deletes the
// composer's effect presets. It edits a deep copy of the store's list; OK hands the list
// to the store and saves it (a failed save is shown with the file's path), Cancel
// changes nothing.
#pragma once

#include <QListWidget>
#include <memory>

#include "AdjustmentsComposer/Rules/ODEffectPresets.h"
#include "Controllers/Windows/ODWindowController.h"

class QPushButton;

namespace od {

/// The presets table: rows move by dragging, only within this table and between rows.
class ODEffectPresetsTableView : public QListWidget {
  Q_OBJECT
 public:
  explicit ODEffectPresetsTableView(QWidget* parent = nullptr);
  /// Moves the rows to the row; tells the dialog.
  std::function<bool(std::vector<std::size_t> rows, std::int64_t row)> moveRows;

  /// The dragged rows: a keyed archive of their index set under
  /// "ODUserPresetsIndexesPBoardType".
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  /// The rows a drag's data names; none for data of another kind or rows outside the table.
  std::optional<std::vector<std::size_t>> draggedRows(const QMimeData* data) const;

 protected:
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  /// The row a drop above or below an item goes to; none for a drop onto an item.
  std::optional<std::int64_t> dropRow(QDropEvent* event) const;
};

class ODEffectUserPresetsManagerDialog : public ODWindowController {
  Q_OBJECT
 public:
  static constexpr const char* kPasteboardType = "ODUserPresetsIndexesPBoardType";

  explicit ODEffectUserPresetsManagerDialog(QObject* parent = nullptr);
  /// A dialog over a deep copy of the store's presets.
  static std::unique_ptr<ODEffectUserPresetsManagerDialog> presetsManagerDialog();

  ODEffectPresetsEditing& editing() { return editing_; }
  /// A new preset of the effects without the unused ones, named and appended.
  ODImageEffectsNamed::Ptr addNewPresetWithEffects(const ODImageEffects& effects);
  /// On opening: the last preset selected with its name being edited.
  void selectLastPreset();
  void duplicatePreset();
  void deletePresets();
  void resetToFactoryDefaults();
  /// Removes the effect of the selected row of the effects list from the selected preset.
  void removeEffect();
  bool movePresetsAtIndexes(std::vector<std::size_t> indexes, std::int64_t row);

  ODEffectPresetsTableView* presetsTableView() const { return presetsTableView_; }
  QListWidget* presetEffectsController() const { return presetEffectsController_; }
  /// The message of the last failed save, empty when none.
  const QString& lastSaveError() const { return lastSaveError_; }

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void reloadPresets(int select);
  void reloadEffects();
  void updateRemoveEffect();
  int selectedRow() const;

  ODEffectPresetsEditing editing_;
  ODEffectPresetsTableView* presetsTableView_ = nullptr;
  QListWidget* presetEffectsController_ = nullptr;
  QPushButton* removeEffectButton_ = nullptr;
  QPushButton* duplicateButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  bool selectLast_ = false;
  bool reloading_ = false;
  QString lastSaveError_;
};

}  // namespace od
