// The duplicate search's windows: the progress dialogs of the exact and the similar
// search (three step rows with a spinning indicator, a done mark and a counter; the
// similar one with the picture just loaded and its histogram), which run one file
// comparator and close themselves when it has finished; the results dialog, which shows
// the groups pair by pair and deletes, makes aliases or runs the automatic mode; and the
// automatic mode's choice of the file to keep.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>

#include <QPainterPath>

#include "Browser/Duplicates/ODFindDuplicateResults.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace od {

/// The histogram of the 512-bin compare data, stroked over a dashed grid.
class ODFileCompareDataHistogramView : public QWidget {
  Q_OBJECT

 public:
  explicit ODFileCompareDataHistogramView(QWidget* parent = nullptr);
  /// Builds the outline from the data (none clears it) and asks for a redraw.
  void obtainHistogramsFromData(const std::optional<std::vector<std::uint8_t>>& data);
  bool isEmpty() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  mutable std::mutex lock_;
  QPainterPath histogram_;
};

/// The exact search's progress dialog; the similar one adds the picture and histogram.
class ODEditFindDuplicateExactDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ODEditFindDuplicateExactDialog(const std::string& rootPath, QWidget* parent = nullptr);
  ~ODEditFindDuplicateExactDialog() override;

  /// The comparator's groups.
  std::vector<ODFileGroup> results() const { return comparator_->groups(); }
  const ODFileComparator::Ptr& comparator() const { return comparator_; }
  /// Configures and starts the comparator (before the dialog shows).
  virtual void prepareToShow();
  int exec() override;
  /// Ends the dialog; its result stays what ended it (a run that ends after a Cancel
  /// does not turn it into OK).
  void done(int result) override;

  void setCurrentStep(std::int64_t step);
  void setCurrentFilesCount(std::int64_t count);
  QLabel* counter(int step) const { return labels_[step]; }
  QLabel* doneMark(int step) const { return checks_[step]; }

  // The comparator's calls, on the main thread.
  virtual void didChangeCurrentImage(CGImageRef) {}
  virtual void didChangeCurrentData(const std::optional<std::vector<std::uint8_t>>&) {}
  void didFinish(bool canceled);

 protected:
  ODEditFindDuplicateExactDialog(const std::string& rootPath, bool similar, QWidget* parent);
  QWidget* extraArea() const { return extra_; }

 private:
  struct Delegate;
  ODFileComparator::Ptr comparator_;
  std::shared_ptr<Delegate> delegate_;
  ODDuplicateStepMarks marks_;
  std::int64_t shownStep_ = -1;
  QProgressBar* indicators_[3] = {};
  QLabel* checks_[3] = {};
  QLabel* labels_[3] = {};
  QWidget* extra_ = nullptr;
  bool started_ = false;
  bool ended_ = false;
};

class ODEditFindDuplicateSimilarDialog : public ODEditFindDuplicateExactDialog {
  Q_OBJECT

 public:
  explicit ODEditFindDuplicateSimilarDialog(const std::string& rootPath, QWidget* parent = nullptr);
  void prepareToShow() override;
  void didChangeCurrentImage(CGImageRef image) override;
  void didChangeCurrentData(const std::optional<std::vector<std::uint8_t>>& data) override;
  ODFileCompareDataHistogramView* histogramView() const { return histogram_; }
  QLabel* imageView() const { return image_; }

 private:
  QLabel* image_ = nullptr;
  ODFileCompareDataHistogramView* histogram_ = nullptr;
  bool moreMemory_ = false;
};

/// Which file of each group the automatic mode keeps (deleteMode 0 to 3).
class ODEditFindDuplicateAutomaticDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ODEditFindDuplicateAutomaticDialog(QWidget* parent = nullptr);
  std::int32_t deleteMode() const;
  void setDeleteMode(std::int32_t mode);

 private:
  QButtonGroup* modes_ = nullptr;
};

class ODEditFindDuplicateResultsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ODEditFindDuplicateResultsDialog(const std::vector<ODFileGroup>& groups, QWidget* parent = nullptr,
                                            ODDuplicateResultsServices services = ODDuplicateResultsServices::standard());
  ODFindDuplicateResults& rules() { return rules_; }
  QTableWidget* table() const { return table_; }
  QLabel* pairLabel() const { return pair_; }
  QPushButton* button(const char* name) const;

  void showAutomaticModeDialog();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Side {
    QLabel* preview = nullptr;
    QLabel* texts[6] = {};
  };
  QWidget* makeSide(Side& side, const QString& title, const char* prefix);
  void fillSide(Side& side, const ODFileCompareWrapper::Ptr& wrapper);
  QImage imageForWrapper(ODFileCompareWrapper& wrapper);
  void refresh();

  ODFindDuplicateResults rules_;
  QTableWidget* table_ = nullptr;
  QLabel* pair_ = nullptr;
  Side left_, right_;
  QPushButton *backward_ = nullptr, *forward_ = nullptr, *deleteLeft_ = nullptr, *deleteRight_ = nullptr,
              *aliases_ = nullptr, *automatic_ = nullptr;
  bool refreshing_ = false;
};

/// File > Find Duplicate Files…: the options, the progress of the kind chosen and, unless
/// it was cancelled, the results; nothing without a folder.
void findDuplicateFilesInFolder(const std::string& folder, QWidget* window);

}  // namespace od
