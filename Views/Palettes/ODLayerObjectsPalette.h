// The layers palette: one row per layer of the image in the front image window (the top
// layer first) with its visibility, an opacity pop-over, its name edited in place and its
// thumbnail; rows dragged to reorder, and the layer commands from its buttons and its
// context menu. The palette changes no layer list itself: the image window's layer
// commands do, with their undo steps, the eye's showing and hiding too. A name typed in
// place and an opacity set in the pop-over go to the layer as one undo step each.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Views/Palettes/ODLayerArrayRules.h"
#include "Views/Palettes/ODPalette.h"

class QItemSelectionModel;
class QMenu;
class QMimeData;
class QToolButton;

namespace od {

class ODBitmapLayer;
class ODImageDocumentDataBridge;

/// What the image window answers for its layers.
struct ODLayerArrayActions {
  struct ItemState {
    bool enabled = false;
    std::string title;  ///< empty: the item keeps its title
    std::string why;    ///< for a disabled item, the state that enables it
  };
  /// The state of a layer command's item ("deleteLayers:" …) for the rows.
  std::function<ItemState(const std::string& action, const ODLayerRows& rows)> validate;
  /// Runs a layer command on the rows; false when it changed nothing.
  std::function<bool(const std::string& action, const ODLayerRows& rows)> perform;
  /// The rows moved as one block to the drop row (an undoable step).
  std::function<void(const ODLayerRows& rows, long row)> moveLayersToRow;
  /// The document's undo, for the palette's own Undo key.
  std::function<void()> undo;
};

/// The layers of one image as the palette's table shows them, with the palette's
/// selection of rows. Each image window owns one.
class ODLayerArrayController : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { visibleColumn, opacityColumn, stringColumn, imageColumn, kColumnCount };

  explicit ODLayerArrayController(QObject* parent = nullptr);
  ~ODLayerArrayController() override;

  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return data_.lock(); }
  void setActions(ODLayerArrayActions actions) { actions_ = std::move(actions); }
  const ODLayerArrayActions& actions() const { return actions_; }
  /// The table the rows are dragged in; drops come only from it (null: none).
  void setTableView(QTableView* table);
  QTableView* tableView() const { return table_; }

  QItemSelectionModel* selectionModel() const { return selection_; }
  ODLayerRows selectionIndexes() const;
  void setSelectionIndexes(const ODLayerRows& rows);
  std::shared_ptr<ODBitmapLayer> layerAtRow(std::size_t row) const;
  std::size_t layerCount() const;
  std::vector<bool> visibleLayers() const;
  /// Whether visibility and opacity may be changed (the image uses layers).
  bool useLayers() const;

  bool canRemove() const { return canRemoveWithSelection(selectionIndexes()); }
  bool canRemoveWithSelection(const ODLayerRows& rows) const { return layerCanRemove(layerCount(), rows); }
  bool canMerge() const { return canMergeWithSelection(selectionIndexes()); }
  bool canMergeWithSelection(const ODLayerRows& rows) const { return layerCanMerge(visibleLayers(), rows); }
  bool canMergeDown() const { return canMergeDownWithSelection(selectionIndexes()); }
  bool canMergeDownWithSelection(const ODLayerRows& rows) const { return layerCanMergeDown(visibleLayers(), rows); }
  bool canMergeVisible() const { return canMergeVisibleWithSelection(selectionIndexes()); }
  bool canMergeVisibleWithSelection(const ODLayerRows& rows) const {
    return layerCanMergeVisible(visibleLayers(), rows);
  }
  bool canMergeAll() const { return layerCanMergeAll(layerCount()); }
  bool canExport() const { return layerCanExport(layerCount()); }

  /// The drag's data for the rows (the private type, marked as this controller's).
  QMimeData* mimeDataForRows(const ODLayerRows& rows) const;
  /// A drop before the row: accepted only for the private type of this controller's
  /// drag with rows inside the list; the image window moves the layers.
  bool acceptDrop(const QMimeData* data, long row);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  /// canRemove, canMerge, canMergeDown, canMergeVisible (and with the list canMergeAll
  /// and canExport) may have changed.
  void derivedPropertiesChanged();

 private:
  void layersWillChange();
  void layersDidChange();
  void observeLayers();
  void dropLayerObservers();
  void layerRowChanged(const ODBitmapLayer* layer, bool preview);

  std::weak_ptr<ODImageDocumentDataBridge> data_;
  std::uint64_t layersToken_ = 0, useLayersToken_ = 0;
  std::vector<std::pair<std::weak_ptr<ODBitmapLayer>, std::uint64_t>> layerTokens_;
  std::vector<std::weak_ptr<ODBitmapLayer>> shownLayers_, selectedBefore_;
  bool resetting_ = false;
  ODLayerArrayActions actions_;
  QPointer<QTableView> table_;
  QItemSelectionModel* selection_ = nullptr;
  std::string dragToken_;
};

/// The name column: the name centred vertically, white with a dark shadow on a selected
/// row that is not being edited, else black with a light one.
class ODLayerTextCell : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  /// The text's rectangle in the cell: as high as the text, centred vertically.
  static QRect textRectForBounds(const QRect& bounds, int textHeight);
  static bool textShouldBeLight(bool highlighted, bool editing) { return highlighted && !editing; }
  bool isEditing() const { return isEditing_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  mutable bool isEditing_ = false;
};

class ODLayerObjectsPalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODLayerObjectsPalette";
  static ODLayerObjectsPalette* sharedInstance() { return ODPalette::sharedInstance<ODLayerObjectsPalette>(); }
  static ODLayerObjectsPalette* sharedInstanceIfExists() {
    return ODPalette::sharedInstanceIfExists<ODLayerObjectsPalette>();
  }
  ODLayerObjectsPalette();
  ~ODLayerObjectsPalette() override;

  /// Shows another image's layers (null: none).
  void setLayerArrayController(ODLayerArrayController* controller);
  ODLayerArrayController* layerArrayController() const { return controller_; }
  QTableView* tableView() const { return table_; }
  /// The new-layer and delete-layer buttons, enabled as their commands are for the selection.
  QToolButton* addCell() const { return addCell_; }
  QToolButton* deleteCell() const { return deleteCell_; }
  /// The rows the palette's commands apply to: the selection, or a right-clicked row
  /// outside it alone.
  ODLayerRows selectionIndexes() const;
  /// Runs a layer command on the target rows (through the image window).
  bool performLayerAction(const std::string& action);
  /// The context menu for a click on the row (-1: none), its items validated for the
  /// target rows; the caller shows and deletes it.
  QMenu* contextMenuForRow(long row);
  /// Opens the opacity pop-over of the row under its icon.
  void showOpacityPopup(long row);
  void prepareToTerminate() override;

  static const QPixmap& transparencyImage();
  static const QPixmap& transparencySelectedImage();
  static const QPixmap& visibleLayerImage();
  static const QPixmap& hiddenLayerImage();
  static const QPixmap& visibleSelectedLayerImage();
  static const QPixmap& hiddenSelectedLayerImage();

 private:
  void updateButtons();

  QPointer<ODLayerArrayController> controller_;
  QTableView* table_ = nullptr;
  ODLayerTextCell* textCell_ = nullptr;
  QToolButton *addCell_ = nullptr, *deleteCell_ = nullptr;
  long clickedRow_ = -1;
  QMetaObject::Connection derivedConnection_, resetConnection_;
};

}  // namespace od
