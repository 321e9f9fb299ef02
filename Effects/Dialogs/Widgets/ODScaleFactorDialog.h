// The percentage by which a batch scales PDF pages, asked before the run starts; kept
// under "ODScaleFactor" after OK.
#pragma once

#include <QDoubleSpinBox>
#include <QPointer>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"

namespace od {

class ODScaleFactorDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODScaleFactorDialog();
  static std::unique_ptr<ODScaleFactorDialog> scaleFactorDialog() { return std::make_unique<ODScaleFactorDialog>(); }

  double factor() const { return factor_; }
  void setFactor(double factor);
  /// The factor's field: 10 to 500 with two decimals.
  QDoubleSpinBox* formatter() const { return formatter_; }

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  double factor_ = 100;
  QPointer<QDoubleSpinBox> formatter_;
};

}  // namespace od
