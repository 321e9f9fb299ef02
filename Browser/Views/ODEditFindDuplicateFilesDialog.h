// File > Find Duplicate Files…: the options dialog (exact duplicates or similar images,
// the similarity tolerance, more memory for the comparison, comparing in grey). The
// search and its results follow in Browser/Views/Duplicates.
#pragma once

#include <QDialog>

#include <string>

#include "Browser/Duplicates/ODFindDuplicateSettings.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;

namespace od {

/// A value dialog: shows the settings it is given; settings() answers what it shows.
class ODEditFindDuplicateFilesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ODEditFindDuplicateFilesDialog(QWidget* parent = nullptr);
  void setSettings(const ODFindDuplicateSettings& settings);
  ODFindDuplicateSettings settings() const;

  QDoubleSpinBox* toleranceField() const { return tolerance_; }
  QButtonGroup* kindGroup() const { return kind_; }

  /// Runs the dialog over the stored settings and stores them on OK; false on Cancel.
  static bool runStored(QWidget* parent);

 private:
  QButtonGroup* kind_ = nullptr;
  QDoubleSpinBox* tolerance_ = nullptr;
  QCheckBox* moreMemory_ = nullptr;
  QCheckBox* grey_ = nullptr;
};

}  // namespace od
