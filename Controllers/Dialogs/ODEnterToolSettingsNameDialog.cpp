/*
 * Keeps a preset name in a mutex-guarded string beside an edit field that exists only once
 * buildWindow() has run. setName() pushes text into the field, and performOk() copies the typed
 * text back, so name() does not follow the typing before that.
 */
#include "Controllers/Dialogs/ODEnterToolSettingsNameDialog.h"

#include <QDialog>

#include "Controllers/Windows/ODDialogLayout.h"

namespace od {

std::unique_ptr<ODEnterToolSettingsNameDialog> ODEnterToolSettingsNameDialog::enterToolSettingsNameDialog() {
  return std::make_unique<ODEnterToolSettingsNameDialog>();
}

ODEnterToolSettingsNameDialog::ODEnterToolSettingsNameDialog()
    : ODWindowController(QStringLiteral("ODEnterToolSettingsNameDialog")) {}

std::string ODEnterToolSettingsNameDialog::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void ODEnterToolSettingsNameDialog::setName(std::string name) {
  {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
  }
  // The lock's block has ended here because name() takes the same non-recursive mutex and would
  // deadlock inside it.
  if (field_) field_->setText(QString::fromStdString(this->name()));
}

bool ODEnterToolSettingsNameDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Store Tool Settings"));
  ODDialogLayout layout(window);
  field_ = new QLineEdit(window);
  field_->setAccessibleName(tr("Name"));
  field_->setMinimumWidth(220);
  field_->setText(QString::fromStdString(name()));
  layout.addRow(tr("Name:"), field_);
  layout.addButtons(this);
  return true;
}

void ODEnterToolSettingsNameDialog::performOk() {
  if (field_) {
    std::lock_guard lock(mutex_);
    name_ = field_->text().toStdString();
  }
  // Runs after name_ is updated and unlocked, so code reached from here can call name().
  ODWindowController::performOk();
}

}  // namespace od
