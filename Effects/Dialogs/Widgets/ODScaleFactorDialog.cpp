/*
 * Keeps a percentage in factor_ and mirrors it in a spin box once the window is built. Stored,
 * typed and confirmed values all pass through setFactor, which rounds and limits them. The stored
 * default is read in prepareToShow and written only in performOk.
 */
#include "Effects/Dialogs/Widgets/ODScaleFactorDialog.h"

#include <QDialog>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

constexpr double kMinFactor = 10, kMaxFactor = 500;

}  // namespace

ODScaleFactorDialog::ODScaleFactorDialog() : ODWindowController(QStringLiteral("ODScaleFactorDialog")) {}

void ODScaleFactorDialog::setFactor(double factor) {
  // A NaN would pass through the clamp unchanged, so the previous factor stays.
  if (!std::isfinite(factor)) return;
  // Rounded to the field's two decimals, then limited: 37.256 becomes 37.26, 5 becomes 10 and 600
  // becomes 500.
  factor_ = std::clamp(std::round(factor * 100) / 100, kMinFactor, kMaxFactor);
  if (formatter_ && formatter_->value() != factor_) {
    // The field's valueChanged calls setFactor, so it is silenced while being set from here.
    const QSignalBlocker quiet(formatter_);
    formatter_->setValue(factor_);
  }
}

bool ODScaleFactorDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Scale Factor"));
  ODDialogLayout layout(window);
  layout.addText(tr("Scale the pages of each PDF document by:"));
  formatter_ = new QDoubleSpinBox;
  formatter_->setObjectName(QStringLiteral("factor"));
  formatter_->setAccessibleName(tr("Scale factor"));
  // Set before the value, as the spin box's default maximum of 99.99 would cut 100 down.
  formatter_->setRange(kMinFactor, kMaxFactor);
  formatter_->setDecimals(2);
  formatter_->setSuffix(QStringLiteral(" %"));
  formatter_->setValue(factor_);
  connect(formatter_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) { setFactor(v); });
  layout.addRow(tr("Factor:"), formatter_);
  layout.addButtons(this);
  return true;
}

void ODScaleFactorDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // Nothing stored yet (or not a number) proposes 100 %.
  const double stored = UserDefaults::standardUserDefaults().doubleForKey("ODScaleFactor");
  setFactor(std::isfinite(stored) && stored != 0 ? stored : 100);
}

void ODScaleFactorDialog::performOk() {
  if (formatter_) setFactor(formatter_->value());
  UserDefaults::standardUserDefaults().setDouble(factor_, "ODScaleFactor");
  ODWindowController::performOk();
}

}  // namespace od
