// The plug-in's two windows: the chooser of a scanner, run modally, and the settings
// window of an open scanner (the source's own interface), shown while it is enabled.
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "PlugIns/scanlink/ScanlinkInterface.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace od::scanlink {

class ScanlinkSettingsView;

class ScanlinkSourceWindowController : public QDialog {
  Q_OBJECT

 public:
  ScanlinkSourceWindowController(std::vector<ScanlinkIdentity> sources, std::string defaultSource,
                                 QWidget* parent = nullptr);

  void setSources(std::vector<ScanlinkIdentity> sources);
  /// Search Again: the sources listed anew (shown while none was found).
  void setSearch(std::function<std::vector<ScanlinkIdentity>()> search) { search_ = std::move(search); }
  /// A row's text: vendor, model and the SANE name, so that two of one model differ.
  static std::string rowText(const ScanlinkIdentity& source);
  /// The source of the selected row; null when no row is selected.
  const ScanlinkIdentity* selectedDataSource() const;
  std::string manufacturer() const;
  std::string productFamily() const;
  std::string productName() const;
  QPushButton* selectButton() const { return select_; }
  QTableWidget* table() const { return table_; }
  /// Runs the window modally: 1 after Select, 0 after Cancel or closing.
  int runModal();

 private:
  void updateTable();
  void updateLabels();

  std::vector<ScanlinkIdentity> sources_;
  std::string default_;
  QTableWidget* table_ = nullptr;
  QPushButton* select_ = nullptr;
  QLabel* manufacturer_ = nullptr;
  QLabel* family_ = nullptr;
  QLabel* product_ = nullptr;
  QLabel* empty_ = nullptr;
  QPushButton* searchAgain_ = nullptr;
  std::function<std::vector<ScanlinkIdentity>()> search_;
};

class ScanlinkScanWindow : public QDialog {
  Q_OBJECT

 public:
  ScanlinkScanWindow(ScanlinkInterface& owner, ScanlinkDevice& device, const std::string& title);
  ~ScanlinkScanWindow() override;

  /// The window's settings onto the device (mode, depth, resolution, source, area).
  void applySettings();
  /// Runs until the user asks for the next page (true) or is done (false).
  bool waitForNextPage();
  bool waiting() const { return loop_.isRunning(); }
  /// Shows how many pages this scan has delivered so far (and that the last one was
  /// cancelled or failed).
  void setPagesScanned(int pages, ScanlinkInterface::PageEnd last = ScanlinkInterface::PageEnd::whole,
                       const std::string& reason = std::string());
  /// While a page is read: its progress and Cancel show, the settings wait.
  void setReading(bool reading);
  void setProgress(std::size_t rows, std::size_t lines);
  QPushButton* cancelButton() const { return cancelButton_; }

  // The buttons' actions.
  void scan();
  void doneScanning();
  void preview();
  /// The controls from the device's options as they stand.
  void reloadFromDevice();
  ScanlinkSettingsView* settingsView() const { return settings_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  /// Escape: as closing the window.
  void reject() override;

 private:
  ScanlinkInterface& owner_;
  ScanlinkSettingsView* settings_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  QPushButton* scanButton_ = nullptr;
  QPushButton* doneButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QProgressBar* progress_ = nullptr;
  bool reading_ = false;
  QEventLoop loop_;
  bool nextPage_ = false;
  bool busy_ = false;
  bool closeAfterPreview_ = false;
  QString statusBeforePreview_;
};

}  // namespace od::scanlink
