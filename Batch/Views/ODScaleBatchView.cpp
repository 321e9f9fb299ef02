#include "Batch/Views/ODScaleBatchView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/Views/ODBatchBindings.h"

namespace od {
namespace {

QString text(const char* english) { return QString::fromStdString(localizedText(english)); }

}  // namespace

ODScaleBatchView::ODScaleBatchView(ODScaleBatchController& controller, QWidget* parent)
    : QWidget(parent),
      bindings_(new ODBatchBindings(controller, this)),
      units_(new QComboBox(this)),
      width_(new QLineEdit(this)),
      height_(new QLineEdit(this)),
      proportional_(new QCheckBox(text("proportional"), this)),
      reference_(new QComboBox(this)),
      algorithm_(new QComboBox(this)),
      dither_(new QCheckBox(text("dither"), this)) {
  controller.awakeFromNib();
  const char* const units[] = {"percent", "pixels", "inch", "cm"};
  for (int i = 0; i < 4; ++i) units_->addItem(text(units[i]), QVariant::fromValue<qlonglong>(i));
  reference_->addItem(text("width"), QVariant::fromValue<qlonglong>(1));
  reference_->addItem(text("height"), QVariant::fromValue<qlonglong>(0));
  for (int code = 1; code <= 11; ++code)
    algorithm_->addItem(
        QString::fromStdString(ODScaleToPixelCountBatchController::algorithmNameWithIndex(code).value_or("")),
        QVariant::fromValue<qlonglong>(code));

  auto* layout = new QFormLayout(this);
  layout->addRow(text("Units:"), units_);
  layout->addRow(text("Width:"), width_);
  layout->addRow(text("Height:"), height_);
  layout->addRow(QString(), proportional_);
  layout->addRow(text("Reference:"), reference_);
  layout->addRow(text("Method:"), algorithm_);
  layout->addRow(QString(), dither_);

  bindings_->bindMenu(units_, "properties.units");
  bindings_->bindField(width_, "properties.width", &controller.formatter());
  bindings_->bindField(height_, "properties.height", &controller.formatter());
  bindings_->bindCheckBox(proportional_, "properties.scaleProportional");
  bindings_->bindMenu(reference_, "properties.refHW");
  bindings_->bindMenu(algorithm_, "properties.algorithm");
  bindings_->bindCheckBox(dither_, "properties.useDither");
  bindings_->bindEnabled(width_, "widthFieldEnable");
  bindings_->bindEnabled(height_, "heightFieldEnable");
}

}  // namespace od
