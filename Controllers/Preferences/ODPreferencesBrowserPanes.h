// The browser's and the slide show's panes that go beyond their settings tables: the
// cache (its present size and the clear button), the preview area's tabs, the thirty
// move folders, the transitions with their live preview, and the two panes whose button
// opens the metadata chooser.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Controllers/Preferences/ODPreferencesContainer.h"
#include "Controllers/Preferences/Rules/ODPreferencesBrowserRules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;

namespace od {

class ODPathPopUp;

class ODBrowserCachePane : public ODTablePreferencesContainer {
  Q_OBJECT

 public:
  ODBrowserCachePane();
  void containerDidMoveToSuperContainer() override;
  /// The shown size of the database, read again.
  void updateUsedCacheSize();
  QLabel* usedCacheSizeLabel() const { return used_; }

 protected:
  void loadView(QWidget* view) override;
  void performAction(const std::string& identifier) override;

 private:
  QLabel* used_ = nullptr;
};

/// The slide show's miscellaneous pane: a custom-scale mode chosen in the slide pop-up
/// puts the caret into the custom scale, its whole text selected for typing.
class ODSlideShowMiscPane : public ODTablePreferencesContainer {
  Q_OBJECT

 public:
  ODSlideShowMiscPane();
  /// The screen mode becomes the tag (3 or 7 enable the custom scale), and the custom
  /// scale field takes the focus with its text selected.
  void changeScreenModeToCustomScale(std::int64_t tag);

 protected:
  void loadView(QWidget* view) override;
};

class ODBrowserPreviewPane : public ODTablePreferencesContainer {
  Q_OBJECT

 public:
  ODBrowserPreviewPane();
  void containerDidMoveToSuperContainer() override;
  void containerWillRemoveFromSuperContainer() override;
  void restoreToDefaults() override;
  void restoreToLastValues() override;

  const std::vector<ODPreviewTab>& tabs() const { return tabs_; }
  std::int64_t defaultTabId() const { return defaultTab_; }
  void setUse(std::size_t row, bool use);
  void setDefaultTabId(std::int64_t identifier);
  /// A drop of the rows before the row (see moveTabs).
  void dropTabs(const std::vector<std::size_t>& rows, std::size_t dropRow);
  QListWidget* tabList() const { return list_; }
  QComboBox* defaultTabPopUp() const { return first_; }

 protected:
  void loadView(QWidget* view) override;
  void performAction(const std::string& identifier) override;

 private:
  void reloadTabs();
  void updateDefaultTabPopUp();

  std::vector<ODPreviewTab> tabs_ = factoryPreviewTabs();
  std::int64_t defaultTab_ = 0;
  QListWidget* list_ = nullptr;
  QComboBox* first_ = nullptr;
  bool filling_ = false;
};

class ODBrowserMoveFoldersPane : public ODTablePreferencesContainer {
  Q_OBJECT

 public:
  static constexpr int kSlotCount = 30;

  ODBrowserMoveFoldersPane();
  void containerDidMoveToSuperContainer() override;
  void containerWillRemoveFromSuperContainer() override;
  void restoreToDefaults() override;
  void restoreToLastValues() override;

  const std::array<std::string, kSlotCount>& paths() const { return paths_; }
  void setPath(int slot, const std::string& path);
  QTableWidget* table() const { return table_; }

 protected:
  void loadView(QWidget* view) override;

 private:
  void reloadRow(int slot);

  std::array<std::string, kSlotCount> paths_{};
  QTableWidget* table_ = nullptr;
};

/// A small view that plays a transition between the two sample slides, drawn offscreen
/// at the screen's pixel ratio.
class ODTransitionPreview : public QWidget {
  Q_OBJECT

 public:
  explicit ODTransitionPreview(QWidget* parent = nullptr);
  /// Starts the transition of the index (the preview stops for a negative one).
  void play(int index, double seconds);
  void stop();
  bool isPlaying() const { return timer_.isActive(); }
  int transitionIndex() const { return index_; }
  /// The sample slides drawn again for the present size and pixel ratio.
  void updateSlideImages();
  const QImage& sourceSlide() const { return source_; }
  const QImage& frame() const { return frame_; }

  /// A slide of the pixel size: the image fitted into it, never enlarged, on black.
  static QImage slideImage(const QImage& input, QSize pixelSize);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void step();

  QTimer timer_;
  int index_ = -1;
  double seconds_ = 2;
  double elapsed_ = 0;
  QImage source_, destination_, frame_;
};

class ODSlideShowTransitionsPane : public ODPreferencesContainer {
  Q_OBJECT

 public:
  ODSlideShowTransitionsPane();
  void containerDidMoveToSuperContainer() override;
  void containerWillRemoveFromSuperContainer() override;
  void restoreToDefaults() override;
  void restoreToLastValues() override;
  void containerDidChangeBackingProperties() override;

  const std::set<std::size_t>& selectedIDs() const { return selected_; }
  double speed() const { return speed_; }
  void setSpeed(double speed);
  void setUse(std::size_t row, bool use);
  void selectAll();
  void selectNone();
  /// Plays the row's transition; -1 stops the preview.
  void refreshPreviewWithTransitionIndex(int index);
  ODTransitionPreview* preview() const { return preview_; }
  QListWidget* table() const { return list_; }

 protected:
  void loadView(QWidget* view) override;

 private:
  void reloadTable();

  std::set<std::size_t> selected_;
  double speed_ = 3.5;
  QListWidget* list_ = nullptr;
  QLineEdit* speedField_ = nullptr;
  QPointer<ODTransitionPreview> preview_;
  bool filling_ = false;
};

/// Runs the metadata chooser over the tags kept under the key of the window's settings
/// store and keeps the confirmed list there; true when the user confirmed.
bool chooseMetadataTagsIntoStore(ODTemporaryUserDefaults& store, const std::string& key, QWidget* host);

void addBrowserAndSlideShowPaneFactories(std::map<std::string, ODPreferencesContainer::Factory>& factories);

}  // namespace od
