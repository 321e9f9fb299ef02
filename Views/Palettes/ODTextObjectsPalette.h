// The text objects palette: one row per text object of the front image (a visibility box
// and the text's plain string), in the image's stacking order. Selecting a row selects
// the text in the image view; dragging a row moves the text in the stacking order (one
// undo step each); three buttons delete the selected text, flatten it, or flatten all
// texts, as far as the image window currently allows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Views/Palettes/ODPalette.h"

class QPushButton;
class QTableView;

namespace od {

class ODText;
class ODTextObjectsModel;
class ODUndoManaging;

class ODTextObjectsPalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODTextObjectsPalette";
  /// The row drag's private type: the dragged rows as decimal text, one per line.
  static constexpr const char* kTextIndexesMimeType = "application/x-od-text-indexes";
  static ODTextObjectsPalette* sharedInstance() { return ODPalette::sharedInstance<ODTextObjectsPalette>(); }
  static ODTextObjectsPalette* sharedInstanceIfExists() {
    return ODPalette::sharedInstanceIfExists<ODTextObjectsPalette>();
  }

  ODTextObjectsPalette();
  ~ODTextObjectsPalette() override;

  /// The image's list of texts (not copied; null for none) and the undo manager its
  /// reorderings register with.
  void setTextArray(const std::shared_ptr<ODTextList>& texts, const std::shared_ptr<ODUndoManaging>& undo);
  std::shared_ptr<ODTextList> textArray() const { return textArray_.lock(); }
  /// Reloads the rows from the list.
  void updateTexts();
  /// The text of the selected row; null without one.
  std::shared_ptr<ODText> selectedText() const;
  /// Selects the text's row (none for a text not listed) without reporting it back.
  void setSelectedText(const std::shared_ptr<ODText>& text);
  std::int64_t selectedRow() const;
  void setDeletingTextEnabled(bool enabled);
  void setFlatteningTextEnabled(bool enabled);
  bool deletingTextEnabled() const { return deletingTextEnabled_; }
  bool flatteningTextEnabled() const { return flatteningTextEnabled_; }
  /// True while the palette changes the table's selection itself (nothing is sent then).
  bool settingSelectedText() const { return settingSelectedText_; }
  void updateButtons();
  /// Moves the text of row `from` above row `aboveRow` (undoable); nothing when it would
  /// stay where it is or either row is outside the list.
  void dragTextAtRow(std::int64_t from, std::int64_t aboveRow);
  /// The visibility box of a row, as a click on it sets it.
  void setTextVisible(std::int64_t row, bool visible);
  /// The list's order changed by a drag (or its undo): the rows reload with the moved
  /// text selected.
  void textsMoved(std::int64_t selectedRow);

  /// Where the palette sends its commands for the front image window: "changeSelectedText:",
  /// "deleteText:", "flattenText:", "flattenTextObjects:".
  void setSendAction(std::function<void(const std::string&)> send) { send_ = std::move(send); }
  /// Called after the stacking order or a visibility changed, so the image redraws.
  void setTextsChangedAction(std::function<void()> changed) { changed_ = std::move(changed); }

  QTableView* tableView() const { return tableView_; }
  QPushButton* deleteButton() const { return deleteButton_; }
  QPushButton* flattenButton() const { return flattenButton_; }
  QPushButton* flattenAllButton() const { return flattenAllButton_; }

  void prepareToTerminate() override;

 private:
  friend class ODTextObjectsModel;
  void selectionDidChange();
  void send(const char* action) {
    if (send_) send_(action);
  }

  std::weak_ptr<ODTextList> textArray_;
  std::weak_ptr<ODUndoManaging> undo_;
  bool deletingTextEnabled_ = false, flatteningTextEnabled_ = false;
  bool settingSelectedText_ = false;
  std::function<void(const std::string&)> send_;
  std::function<void()> changed_;
  ODTextObjectsModel* model_ = nullptr;
  QTableView* tableView_ = nullptr;
  QPushButton *deleteButton_ = nullptr, *flattenButton_ = nullptr, *flattenAllButton_ = nullptr;
};

}  // namespace od
