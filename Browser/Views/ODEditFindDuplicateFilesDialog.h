// File > Find Duplicate Files…: the options dialog (exact duplicates or similar images,
// the similarity tolerance, more memory for the comparison, comparing in grey), the
// search over the shown folder on the progress listener's worker with Stop, and a
// dialog that lists the groups of duplicates found. Until the similar-image search
// joins the program, both kinds run the exact search (equal sizes, then equal bytes).
#pragma once

#include <QDialog>

#include <string>

#include "Browser/Controllers/ODBrowserDuplicates.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QTreeWidget;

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

/// The groups of duplicates, one branch each with its files.
class ODEditFindDuplicateResultsDialog : public QDialog {
  Q_OBJECT

 public:
  ODEditFindDuplicateResultsDialog(const ODDuplicateGroups& groups, QWidget* parent = nullptr);
  QTreeWidget* groupsView() const { return tree_; }

 private:
  QTreeWidget* tree_ = nullptr;
};

/// The whole command over the folder; nothing without a folder.
void findDuplicateFilesInFolder(const std::string& folder, QWidget* window);

}  // namespace od
