#include "Batch/Views/ODScaleBatchView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "Batch/Views/ODBatchBindings.h"

namespace od {

ODScaleBatchView::ODScaleBatchView(ODScaleBatchController& controller, QWidget* parent)
    : QWidget(parent),
      bindings_(new ODBatchBindings(controller, this)),
      units_(new QComboBox(this)),
      width_(new QLineEdit(this)),
      height_(new QLineEdit(this)),
      proportional_(new QCheckBox(batchViewText("proportional"), this)),
      reference_(new QComboBox(this)),
      algorithm_(new QComboBox(this)),
      dither_(new QCheckBox(batchViewText("dither"), this)) {
  controller.awakeFromNib();
  const char* const units[] = {"percent", "pixels", "inch", "cm"};
  for (int i = 0; i < 4; ++i) units_->addItem(batchViewText(units[i]), QVariant::fromValue<qlonglong>(i));
  reference_->addItem(batchViewText("width"), QVariant::fromValue<qlonglong>(1));
  reference_->addItem(batchViewText("height"), QVariant::fromValue<qlonglong>(0));
  for (int code = 1; code <= 11; ++code)
    algorithm_->addItem(
        QString::fromStdString(ODScaleToPixelCountBatchController::algorithmNameWithIndex(code).value_or("")),
        QVariant::fromValue<qlonglong>(code));

  auto* layout = new QFormLayout(this);
  layout->addRow(batchViewText("Units:"), units_);
  layout->addRow(batchViewText("Width:"), width_);
  layout->addRow(batchViewText("Height:"), height_);
  layout->addRow(QString(), proportional_);
  layout->addRow(batchViewText("Reference:"), reference_);
  layout->addRow(batchViewText("Method:"), algorithm_);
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
