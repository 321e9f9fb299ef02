// The settings views of the condition functions, built in code: the If's five tests, each
// with its switch and its fields (enabled while the test is on), and the name tests' text.
// The flow functions without settings have no view.
#pragma once

#include <QWidget>

#include "Batch/ODConditionBatchControllers.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace od {

class ODBatchBindings;

class ODIfBatchView : public QWidget {
  Q_OBJECT

 public:
  /// The controller must outlive the view.
  explicit ODIfBatchView(ODIfBatchController& controller, QWidget* parent = nullptr);

  QCheckBox* depthBox() const { return depthActive_; }
  QLineEdit* depthMinField() const { return depthMin_; }
  QLineEdit* depthMaxField() const { return depthMax_; }
  QCheckBox* widthBox() const { return widthActive_; }
  QLineEdit* widthMinField() const { return widthMin_; }
  QLineEdit* widthMaxField() const { return widthMax_; }
  QCheckBox* heightBox() const { return heightActive_; }
  QLineEdit* heightMinField() const { return heightMin_; }
  QLineEdit* heightMaxField() const { return heightMax_; }
  QCheckBox* formatBox() const { return formatActive_; }
  /// Landscape (0) or portrait (1).
  QComboBox* formatMenu() const { return format_; }
  QCheckBox* sizeBox() const { return sizeActive_; }
  /// At least (0) or at most (1) the size.
  QComboBox* comparisonMenu() const { return comparison_; }
  QLineEdit* sizeField() const { return size_; }

 private:
  ODBatchBindings* bindings_;
  QCheckBox* depthActive_;
  QLineEdit* depthMin_;
  QLineEdit* depthMax_;
  QCheckBox* widthActive_;
  QLineEdit* widthMin_;
  QLineEdit* widthMax_;
  QCheckBox* heightActive_;
  QLineEdit* heightMin_;
  QLineEdit* heightMax_;
  QCheckBox* formatActive_;
  QComboBox* format_;
  QCheckBox* sizeActive_;
  QComboBox* comparison_;
  QLineEdit* size_;
};

/// Do not export if name, Do export if name: the text sought in the file's name.
class ODNameTestBatchView : public QWidget {
  Q_OBJECT

 public:
  explicit ODNameTestBatchView(ODNameTestBatchController& controller, QWidget* parent = nullptr);
  QLineEdit* textField() const { return text_; }

 private:
  ODBatchBindings* bindings_;
  QLineEdit* text_;
};

/// The settings view of the controller's function (the six size functions, the If and the
/// name tests);
/// null for a function without one. The controller must outlive the view.
QWidget* newBatchSettingsView(ODBatchController& controller, QWidget* parent = nullptr);

}  // namespace od
