// The settings views of the canvas, drawing, crop, geometry and tone functions, built in
// code on the bindings: a field per value with the function's formatter, switches,
// menus and colour wells, the canvas functions' 3 x 3 anchor matrix, the text
// function's three information groups, font menu and metadata button, and the image
// and curves files' choosers.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Batch/ODBatchController.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace od {

class ODBatchBindings;
class ODNumberFormatter;
class ODPositionMatrixBatchController;
class ODInsertTextBatchController;

/// A settings view of rows bound to the controller; the function views add their rows.
class ODFormBatchView : public QWidget {
  Q_OBJECT

 public:
  ODFormBatchView(ODBatchController& controller, QWidget* parent = nullptr);
  ~ODFormBatchView() override;
  /// Runs the action after every change of the controller's key, while the view lives.
  void follow(const std::string& key, std::function<void()> action);
  ODBatchBindings& bindings() { return *bindings_; }
  /// The control bound to a key path (the first one made for it); null for none.
  QWidget* controlForKeyPath(const std::string& keyPath) const;

  QLineEdit* addField(const char* label, const std::string& keyPath, const ODNumberFormatter* formatter);
  QLineEdit* addTextField(const char* label, const std::string& keyPath);
  QWidget* addCheckBox(const char* label, const std::string& keyPath);
  /// A menu of the items' labels and stored numbers.
  QComboBox* addMenu(const char* label, const std::string& keyPath,
                     const std::vector<std::pair<std::string, long long>>& items);
  QWidget* addColorWell(const char* label, const std::string& keyPath);
  void addRow(const char* label, QWidget* control);
  /// The control is enabled while the key's value is true.
  void enableBy(QWidget* control, const std::string& key);

 protected:
  ODBatchController& controller_;

 private:
  ODBatchBindings* bindings_;
  QFormLayout* form_;
  std::vector<std::pair<std::string, QWidget*>> controls_;
  std::vector<ODKeyValueObservable::Token> tokens_;
};

/// The canvas functions' anchor: nine tool buttons (ids 0 to 8 row by row from the top
/// left) showing the controller's arrow images; a click sets the anchor.
class ODPositionMatrixView : public QWidget {
  Q_OBJECT

 public:
  ODPositionMatrixView(ODPositionMatrixBatchController& controller, std::function<void(int)> choose,
                       QWidget* parent = nullptr);
  ~ODPositionMatrixView() override;
  QButtonGroup* cells() const { return cells_; }
  /// The image name each cell shows now.
  std::vector<std::string> cellImages() const;

 private:
  void redraw();
  ODPositionMatrixBatchController& controller_;
  QButtonGroup* cells_;
  std::vector<std::string> shown_;
  ODKeyValueObservable::Token token_ = 0;
};

/// The settings view of a function of these five families; null for another class.
QWidget* newGeometryToneBatchView(ODBatchController& controller, QWidget* parent = nullptr);

/// The text function's information groups: the radio buttons of each group, by tag.
std::vector<QAbstractButton*> insertTextInformationButtons(QWidget* view);

}  // namespace od
