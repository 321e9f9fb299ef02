// Controls bound to a batch function controller's key paths: a field edits its entry at
// every keystroke through the function's number formatter, a check box or menu stores
// its state or choice, and every control reloads when the controller announces its key
// path or "properties" (stored settings given with setBatchProperties). A binding can
// also follow an enabling key ("widthFieldEnable").
#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "Batch/ODBatchController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace od {

/// A label's text of the settings views, in the user's language.
QString batchViewText(const char* english);

class ODBatchBindings : public QObject {
  Q_OBJECT

 public:
  /// The controller must outlive the bindings.
  explicit ODBatchBindings(ODBatchController& controller, QObject* parent = nullptr);
  ~ODBatchBindings() override;

  /// A number field: the formatter (owned by the controller, it may change with a unit)
  /// reads what is typed and writes what is shown.
  void bindField(QLineEdit* field, const std::string& keyPath, const ODNumberFormatter* formatter);
  /// A text field: the text as it stands.
  void bindTextField(QLineEdit* field, const std::string& keyPath);
  /// A check box storing 1 or 0.
  void bindCheckBox(QCheckBox* box, const std::string& keyPath);
  /// A menu whose items carry the stored numbers as their data.
  void bindMenu(QComboBox* menu, const std::string& keyPath);
  /// The control is enabled while the key's value is true.
  void bindEnabled(QWidget* control, const std::string& key);
  /// A colour well over a colour key (stored as colour data): the button shows the
  /// colour, and a colour chosen for it is stored through chooseColor.
  void bindColorWell(QPushButton* well, const std::string& keyPath);
  /// Stores a colour chosen for a well's key path.
  void chooseColor(const std::string& keyPath, double red, double green, double blue);

  /// Every control shows the controller's values again.
  void reloadAll();

 private:
  struct Binding;
  void observe(const std::string& keyPath);
  void reload(const std::string& keyPath);

  ODBatchController& controller_;
  std::vector<Binding*> bindings_;
  std::vector<ODKeyValueObservable::Token> tokens_;
  std::vector<std::string> observed_;
  const Binding* storing_ = nullptr;  // the control whose edit is being stored
  /// The controls are being set from the values: their change signals store nothing.
  bool loading_ = false;
};

}  // namespace od
