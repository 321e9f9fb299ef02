/*
 * Builds a dialog's contents top down in two nested layouts: a form for the rows and, around it, a
 * column that also takes the buttons. The helper keeps plain pointers and deletes nothing, since
 * Qt parents own the layouts and widgets; it can therefore be a short-lived local while the dialog
 * lives on.
 */
#include "Controllers/Windows/ODDialogLayout.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/Windows/ODWindowController.h"

namespace od {

ODDialogLayout::ODDialogLayout(QDialog* dialog)
    : dialog_(dialog), column_(new QVBoxLayout(dialog)), form_(new QFormLayout()) {
  column_->addLayout(form_);
}

QWidget* ODDialogLayout::addRow(const QString& label, QWidget* field) {
  // The overload without a label lets the field span both form columns.
  if (label.isEmpty())
    form_->addRow(field);
  else
    form_->addRow(label, field);
  return field;
}

QCheckBox* ODDialogLayout::addCheckBox(const QString& title) {
  auto* box = new QCheckBox(title, dialog_);
  form_->addRow(box);
  return box;
}

QLabel* ODDialogLayout::addText(const QString& text) {
  auto* label = new QLabel(text, dialog_);
  label->setWordWrap(true);
  form_->addRow(label);
  return label;
}

QDialogButtonBox* ODDialogLayout::addButtons(ODWindowController* controller, bool withCancel) {
  auto* buttons = new QDialogButtonBox(dialog_);
  QPushButton* ok = buttons->addButton(QString::fromStdString(getLocalizedString("OK")), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, controller, &ODWindowController::okClick);
  if (withCancel) {
    QPushButton* cancel =
        buttons->addButton(QString::fromStdString(getLocalizedString("Cancel")), QDialogButtonBox::RejectRole);
    QObject::connect(cancel, &QPushButton::clicked, controller, &ODWindowController::cancelClick);
  }
  // The buttons join the column, not the form, so rows added afterwards still appear above them.
  column_->addWidget(buttons);
  return buttons;
}

}  // namespace od
