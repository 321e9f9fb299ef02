// The chooser of metadata items: the catalogue's items not chosen on the left, the
// chosen list on the right; Add and Remove (and double-clicks) move items between them,
// the delete keys remove chosen rows, and drags reorder the chosen list or add to it.
// The rules live in ODMetadataChooserState.
#pragma once

#include <QPointer>
#include <QTableWidget>

#include <memory>
#include <optional>
#include <vector>

#include "Browser/Metadata/ODMetadataRules.h"
#include "Controllers/Windows/ODWindowController.h"

class QPushButton;

namespace od {

class ODMetadataDialog;

/// One of the dialog's two tables: drags carry "ODMetadataInfoPboardType" data; the
/// delete keys ask the dialog to remove rows.
class ODMetadataTableView : public QTableWidget {
  Q_OBJECT

 public:
  ODMetadataTableView(ODMetadataDialog& dialog, ODMetadataChooserState::Table table);
  ODMetadataChooserState::Table table() const { return table_; }
  /// The selected rows, ascending.
  std::vector<std::size_t> selectedRowIndexes() const;
  void reload();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  /// The row a drop at the position goes before, and whether it falls onto a row.
  std::pair<std::size_t, ODMetadataChooserState::DropOperation> dropTarget(const QPoint& position) const;
  ODMetadataDialog& dialog_;
  ODMetadataChooserState::Table table_;
};

class ODMetadataDialog : public ODWindowController {
  Q_OBJECT

 public:
  static std::unique_ptr<ODMetadataDialog> metadataDialog();
  ODMetadataDialog();
  ~ODMetadataDialog() override;

  ODMetadataChooserState& state() { return state_; }
  std::vector<long> choosenTags() const { return state_.choosenTags(); }
  void setChoosenTags(const std::optional<std::vector<long>>& tags);
  void updateAvailableItemsList();
  /// Add and Remove (also the tables' double-clicks).
  void addText();
  void removeText();
  bool isItemsSelectedInChoosenTable() const;
  bool isItemsSelectedInAvaliableTable() const;
  ODMetadataTableView* avaliableTableView() const { return available_; }
  ODMetadataTableView* choosenTableView() const { return chosen_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* removeButton() const { return remove_; }

  /// The delete keys in a table; true when rows went.
  bool removeRowsWithIndexes(ODMetadataTableView& table, const std::vector<std::size_t>& rows);
  /// The data source's drag and drop.
  std::optional<std::vector<std::uint8_t>> writeRows(ODMetadataTableView& table, const std::vector<std::size_t>& rows);
  bool acceptDrop(ODMetadataTableView& table, const std::optional<std::vector<std::uint8_t>>& data, std::size_t row,
                  bool fromChosenTable);
  void tableViewSelectionDidChange(ODMetadataTableView& table);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void reloadTables();
  ODMetadataChooserState state_;
  QPointer<ODMetadataTableView> available_, chosen_;
  QPointer<QPushButton> add_, remove_;
};

/// Runs the chooser over the list kept under the user-defaults key and stores the
/// confirmed list back; true when the user confirmed.
bool chooseMetadataItemsForKey(const std::string& key, QWidget* host);

}  // namespace od
