// The two panes built on lists rather than settings tables: the external editors (up to
// ten application entries, dragged rows exchanging places) and the save formats (which
// formats the save panel offers and their extensions).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Preferences/ODPreferencesContainer.h"

class QListWidget;
class QPushButton;
class QTableWidget;

namespace od {

class ODOrderedDictionary;

class ODExternalEditorsPane : public ODPreferencesContainer {
  Q_OBJECT

 public:
  ODExternalEditorsPane();

  void containerDidMoveToSuperContainer() override;
  void containerWillRemoveFromSuperContainer() override;
  void restoreToLastValues() override;
  // No factory values: the list stays as it is.

  const std::vector<std::string>& paths() const { return paths_; }
  /// Appends an application entry; false (with a message) for one that cannot be used
  /// or when the list is full.
  bool addEditorPath(const std::string& path);
  /// Replaces the row's editor ("Choose…" of a row).
  bool replaceEditorPath(std::size_t row, const std::string& path);
  void removeSelectedEditor();
  /// A drop between rows: see exchangeDroppedEditor.
  void dropEditor(std::size_t firstDragged, std::size_t dropRow);
  void selectRow(int row);
  bool canAdd() const;
  bool canRemove() const;
  const std::string& lastError() const { return lastError_; }

  /// Answers the entry chosen for Add and Choose… (an open panel unless replaced).
  std::function<std::optional<std::string>()> chooser;
  /// No message boxes (tests).
  bool quiet = false;

 protected:
  void loadView(QWidget* view) override;

 private:
  std::optional<std::string> chooseEntry();
  bool acceptEntry(const std::string& path);
  void reloadList();
  void updateButtons();

  std::vector<std::string> paths_;
  std::string lastError_;
  QListWidget* list_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* chooseButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
};

class ODSaveFormatsPane : public ODPreferencesContainer {
  Q_OBJECT

 public:
  ODSaveFormatsPane();

  void containerDidMoveToSuperContainer() override;
  void containerWillRemoveFromSuperContainer() override;
  void restoreToLastValues() override;
  void restoreToDefaults() override;

  void selectAll();
  void selectMostUsed();
  void changeCase(bool upper);
  const ODOrderedDictionary* formats() const { return formats_.get(); }
  QTableWidget* table() const { return table_; }

 protected:
  void loadView(QWidget* view) override;

 private:
  void reloadTable();

  std::shared_ptr<ODOrderedDictionary> formats_;
  std::vector<std::string> sortedKeys_;
  QTableWidget* table_ = nullptr;
  bool filling_ = false;
};

/// What the conversion pane's "Movie Behaviour…" button does (the question how movies
/// become frames, which the application installs), over the preferences window; without
/// one the button is disabled. Null removes it.
void setMovieBehaviourHandler(std::function<void(QWidget* host)> handler);

}  // namespace od
