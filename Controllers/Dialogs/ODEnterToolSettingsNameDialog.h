// The dialog that asks for the name under which the current tool's settings are stored
// as a preset: one name field, OK and Cancel. It accepts any text; a name already taken
// is its caller's business.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <memory>
#include <mutex>
#include <string>

#include "Controllers/Windows/ODWindowController.h"

namespace od {

class ODEnterToolSettingsNameDialog : public ODWindowController {
  Q_OBJECT

 public:
  static std::unique_ptr<ODEnterToolSettingsNameDialog> enterToolSettingsNameDialog();
  ODEnterToolSettingsNameDialog();

  std::string name() const;
  void setName(std::string name);
  QLineEdit* nameField() const { return field_; }

 protected:
  bool buildWindow(QDialog* window) override;
  void performOk() override;

 private:
  mutable std::mutex mutex_;
  std::string name_;
  QPointer<QLineEdit> field_;
};

}  // namespace od
