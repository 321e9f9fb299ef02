// A number field with its stepper for a side in pixels or a ratio term: any run of digits
// may be typed, and committing the field brings the value to the nearest bound.
#pragma once

#include <QSpinBox>

namespace od {

class ODSideSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  ODSideSpinBox(int minimum, int maximum, QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

/// Cuts the signals of the dialog's child widgets to the dialog: a dialog on its way out
/// (its own members gone) must not hear a field that commits as it loses the focus.
void disconnectChildrenFrom(QObject* dialog);

}  // namespace od
