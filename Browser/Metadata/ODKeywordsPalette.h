// The keywords palette: the keyword catalogue as an outline with one checkbox per
// keyword telling whether none, some or all of the browser's selected files carry it.
// Ticking adds the keyword to, or removes it from, every selected file (written once,
// a few seconds after the last tick, or at once when the selection changes or the
// program quits). Keywords the selection carries that the catalogue lacks are listed
// under "Others". The palette also edits the catalogue and imports and exports it.
#pragma once

#include <QPointer>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "Browser/Metadata/Keywords/ODKeywordCounter.h"
#include "Browser/Metadata/Keywords/ODKeywordsPaletteRules.h"
#include "Views/Palettes/ODPalette.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace od {

class ODBrowserWindow;

class ODKeywordsPalette : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODKeywordsPalette";
  ODKeywordsPalette();
  ~ODKeywordsPalette() override;

  /// Wires the palette to the browser windows: the Metadata menu's toggle and the
  /// selection of the window that showed it.
  static void install();

  /// The browser's selection: the number of selected items and the paths of the files.
  void setItems(long selectedCount, const std::vector<std::string>& filePaths);
  /// Counts the selection's keywords again and shows them.
  void recalculateUsedKeywords();
  /// Whether the selection's keywords are being counted.
  bool isCounting() const { return countingGeneration_ != 0; }
  void prepareToTerminate() override;

  void addKeyword();
  void removeKeyword();
  void sortKeywords();
  void loadKeywords();
  void saveKeywords();
  void exportKeywordsAsTextFile();
  /// Searches the browser's shown folder for the selected keyword and those under it;
  /// the found files become the window's "Items Found".
  void findFilesByKeywords();

 private:
  void followWindow(ODBrowserWindow* window);
  void reloadOutline();
  void fillItems(QTreeWidgetItem* parent, const ODKeywordTree& nodes, std::vector<std::size_t>& path);
  void itemChanged(QTreeWidgetItem* item, int column);
  std::vector<std::size_t> pathOfItem(const QTreeWidgetItem* item) const;
  void updateButtons();
  void updateKeywordCount();
  void usedKeywordDidChange(const std::string& keyword, bool on);
  void enqueueSaving();
  void writePendingChanges(bool atOnce);
  void applyChanges(const ODKeywordChanges::Batch& batch, bool observe);
  void catalogueDidChange();
  void showFileError(const std::string& message);
  void usedKeywordsDidCount(std::map<std::string, long> counts);
  /// A row dropped beside (where 1 above, 2 below), on (0) or past the rows (3, or no
  /// target: the end of the top level); from the Others group it is adopted into the
  /// catalogue.
  void dropKeyword(const std::vector<std::size_t>& from, const std::string& name, bool fromOthers, bool hasTarget,
                   const std::vector<std::size_t>& target, int where);

  QTreeWidget* outline_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QPushButton* searchButton_ = nullptr;
  QLabel* usedKeywordsList_ = nullptr;
  QLabel* saveIndicator_ = nullptr;
  QTimer saveTimer_;
  QTimer storeTimer_;
  QPointer<ODBrowserWindow> window_;
  QMetaObject::Connection selectionConnection_;
  long selectedCount_ = 0;
  std::vector<std::string> paths_;
  std::map<std::string, long> usedKeywords_;
  std::vector<std::string> otherUsedKeywords_;
  ODKeywordChanges changedKeywords_;
  int runOperationsCount_ = 0;
  bool reloading_ = false;
  std::uint64_t countingGeneration_ = 0;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  // Last, so that it goes first: its worker delivers nothing once this palette goes.
  ODKeywordCounter counter_;
};

}  // namespace od
