// The small helper by which dialogs are built in code: a column of rows (a label and
// its field, a check box, a text), then the OK and Cancel buttons wired to the
// dialog's controller.
#pragma once

#include <QString>

class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace od {

class ODWindowController;

class ODDialogLayout {
 public:
  /// Gives the dialog a column layout with a form in it.
  explicit ODDialogLayout(QDialog* dialog);

  QVBoxLayout* column() const { return column_; }
  QFormLayout* form() const { return form_; }

  /// A row of the form: the label (may be empty) and the field.
  QWidget* addRow(const QString& label, QWidget* field);
  QCheckBox* addCheckBox(const QString& title);
  /// A text spanning the form's width, wrapped.
  QLabel* addText(const QString& text);
  /// The buttons at the bottom: OK (the default) calls okClick, Cancel cancelClick.
  QDialogButtonBox* addButtons(ODWindowController* controller, bool withCancel = true);

 private:
  QDialog* dialog_;
  QVBoxLayout* column_;
  QFormLayout* form_;
};

}  // namespace od
