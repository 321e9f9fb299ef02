// The settings views of the colour, output, alpha, stereo, colour-table and filter batch
// functions, built in code over the controllers' key paths: menus, number fields with
// the functions' formatters, check boxes, text fields, colour wells (a button showing
// the colour that opens the colour dialog), file choosers, the format menu with its
// "Show All" item and the 16 x 16 colour-table grid.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "Batch/ODBatchController.h"
#include "Platform/CarbonCore/MacTypes.h"

class QComboBox;
class QPushButton;

namespace od {

class ODBatchBindings;
class ODReplaceColorTableBatchController;

/// One family function's settings: its controls by the key path they edit.
class ODFunctionBatchView : public QWidget {
  Q_OBJECT

 public:
  /// The controller must outlive the view.
  explicit ODFunctionBatchView(ODBatchController& controller, QWidget* parent = nullptr);
  ~ODFunctionBatchView() override;
  /// The control that edits the key path (a colour well, a file chooser and the table's
  /// load button by their key path too); null when the view has none.
  QWidget* control(const std::string& keyPath) const;

  /// What the colour wells and file choosers ask the user; tests replace them.
  static std::function<QColor(const QColor& current, QWidget* parent)>& colorChooser();
  static std::function<QString(const QString& filter, QWidget* parent)>& fileChooser();

 private:
  void add(const char* label, QWidget* control, const std::string& keyPath);
  void menu(const char* label, const std::string& keyPath, std::initializer_list<std::pair<const char*, int>> items);
  void field(const char* label, const std::string& keyPath, const class ODNumberFormatter* formatter);
  void text(const char* label, const std::string& keyPath);
  void check(const char* label, const std::string& keyPath);
  void colorWell(const char* label, const std::string& keyPath);
  void fileChooserRow(const char* label, const std::string& keyPath, const char* filter, bool none);
  void observe(const std::string& keyPath, std::function<void()> reload);
  void build();

  ODBatchController& controller_;
  ODBatchBindings* bindings_;
  class QFormLayout* form_;
  std::map<std::string, QWidget*> controls_;
  std::vector<ODKeyValueObservable::Token> tokens_;
};

/// The view of a family function; null for any other class.
QWidget* newFunctionBatchView(ODBatchController& controller, QWidget* parent = nullptr);

}  // namespace od
