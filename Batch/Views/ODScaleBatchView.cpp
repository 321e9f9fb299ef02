/*
 * Builds the settings forms of the size functions. Each constructor creates its controls as
 * children of the widget, wakes the controller, fills the menus, lays out the rows and then ties
 * each control to a key path of the controller through ODBatchBindings. After that the bindings
 * carry values both ways, and the classes here handle no change themselves. Menu items carry the
 * stored code as their data, so a setting never depends on a row number or a label. Menus are
 * filled before they are bound, so that the stored code can be found among the items.
 */
#include "Batch/Views/ODScaleBatchView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "Batch/Views/ODBatchBindings.h"

namespace od {

// Each control has this widget as its parent, so Qt deletes it with the view and the raw pointers
// need no destructor.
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
  // Comes ahead of the first use of the formatter and of all bindings, so that they meet a
  // controller that is already awake.
  controller.awakeFromNib();
  // The position in this array is the stored code: percent 0, pixels 1, inch 2, cm 3. Reordering
  // it would change the meaning of settings already saved. The long edge view numbers its units
  // differently.
  const char* const units[] = {"percent", "pixels", "inch", "cm"};
  for (int i = 0; i < 4; ++i) units_->addItem(batchViewText(units[i]), QVariant::fromValue<qlonglong>(i));
  // Row and code run opposite ways here: row 0 (width) carries 1 and row 1 (height) carries 0.
  reference_->addItem(batchViewText("width"), QVariant::fromValue<qlonglong>(1));
  reference_->addItem(batchViewText("height"), QVariant::fromValue<qlonglong>(0));
  // Codes start at 1, so code 10 sits in row 9. A code without a name still gets an item, with an
  // empty label, and remains selectable.
  for (int code = 1; code <= 11; ++code)
    algorithm_->addItem(
        QString::fromStdString(ODScaleToPixelCountBatchController::algorithmNameWithIndex(code).value_or("")),
        QVariant::fromValue<qlonglong>(code));

  auto* layout = new QFormLayout(this);
  layout->addRow(batchViewText("Units:"), units_);
  layout->addRow(batchViewText("Width:"), width_);
  layout->addRow(batchViewText("Height:"), height_);
  // The empty label puts the check box in the column of the fields.
  layout->addRow(QString(), proportional_);
  layout->addRow(batchViewText("Reference:"), reference_);
  layout->addRow(batchViewText("Method:"), algorithm_);
  layout->addRow(QString(), dither_);

  bindings_->bindMenu(units_, "properties.units");
  // Width and height are both given the controller's formatter by address, so it has to stay in
  // place as long as the bindings use it.
  bindings_->bindField(width_, "properties.width", &controller.formatter());
  bindings_->bindField(height_, "properties.height", &controller.formatter());
  bindings_->bindCheckBox(proportional_, "properties.scaleProportional");
  bindings_->bindMenu(reference_, "properties.refHW");
  bindings_->bindMenu(algorithm_, "properties.algorithm");
  bindings_->bindCheckBox(dither_, "properties.useDither");
  // These keys lack the "properties." prefix: they are answers of the controller, not stored
  // settings. With proportional scaling on and height (0) as the reference, the width field is
  // disabled; switching proportional off enables it again.
  bindings_->bindEnabled(width_, "widthFieldEnable");
  bindings_->bindEnabled(height_, "heightFieldEnable");
}

}  // namespace od

namespace od {

namespace {

// Fills the method menu for the views below with the same codes, 1 to 11, as the scale view; the
// two loops have to stay in step.
void addAlgorithms(QComboBox* menu) {
  for (int code = 1; code <= 11; ++code)
    menu->addItem(QString::fromStdString(ODScaleToPixelCountBatchController::algorithmNameWithIndex(code).value_or("")),
                  QVariant::fromValue<qlonglong>(code));
}

}  // namespace

// One class serves two functions. Without resampling, algorithm_ and dither_ stay null, and so do
// the results of algorithmMenu() and ditherBox(), which callers have to check.
ODScaleLongBatchView::ODScaleLongBatchView(ODUnitScaleBatchController& controller, bool resamples, QWidget* parent)
    : QWidget(parent),
      bindings_(new ODBatchBindings(controller, this)),
      units_(new QComboBox(this)),
      longEdge_(new QLineEdit(this)) {
  controller.awakeFromNib();
  // The long edge counts its units from pixels (0); the printed length has only inch and cm.
  const char* const units[] = {"pixels", "inch", "cm"};
  // The codes are pixels 0, inch 1, cm 2, whereas inch is 2 in the scale view. Starting at 1
  // leaves out pixels but keeps the other codes: row 0 then carries 1.
  for (int i = resamples ? 0 : 1; i < 3; ++i) units_->addItem(batchViewText(units[i]), QVariant::fromValue<qlonglong>(i));
  auto* layout = new QFormLayout(this);
  layout->addRow(batchViewText("Long edge:"), longEdge_);
  layout->addRow(batchViewText("Units:"), units_);
  bindings_->bindMenu(units_, "properties.units");
  bindings_->bindField(longEdge_, "properties.longEdge", &controller.formatter());
  // The method and dither rows are created only past this point, so the shorter form has no unused
  // child widgets.
  if (!resamples) return;
  algorithm_ = new QComboBox(this);
  dither_ = new QCheckBox(batchViewText("dither"), this);
  addAlgorithms(algorithm_);
  layout->addRow(batchViewText("Method:"), algorithm_);
  layout->addRow(QString(), dither_);
  bindings_->bindMenu(algorithm_, "properties.algorithm");
  bindings_->bindCheckBox(dither_, "properties.useDither");
}

ODScaleToPixelCountBatchView::ODScaleToPixelCountBatchView(ODScaleToPixelCountBatchController& controller,
                                                           QWidget* parent)
    : QWidget(parent),
      bindings_(new ODBatchBindings(controller, this)),
      pixelCount_(new QLineEdit(this)),
      algorithm_(new QComboBox(this)) {
  controller.awakeFromNib();
  addAlgorithms(algorithm_);
  auto* layout = new QFormLayout(this);
  layout->addRow(batchViewText("Pixels:"), pixelCount_);
  layout->addRow(batchViewText("Method:"), algorithm_);
  bindings_->bindField(pixelCount_, "properties.pixelCount", &controller.formatter());
  bindings_->bindMenu(algorithm_, "properties.algorithm");
}

// The three switches are stored independently and no enabling is bound, so both fields stay open
// to input whatever is ticked. The key names differ from the scale view's: proportionalFlag here,
// scaleProportional there.
ODMaxSizeBatchView::ODMaxSizeBatchView(ODMaxSizeBatchController& controller, QWidget* parent)
    : QWidget(parent),
      bindings_(new ODBatchBindings(controller, this)),
      maxWidth_(new QLineEdit(this)),
      maxHeight_(new QLineEdit(this)),
      invert_(new QCheckBox(batchViewText("invert for vertical"), this)),
      proportional_(new QCheckBox(batchViewText("proportional"), this)),
      fit_(new QCheckBox(batchViewText("fit to value"), this)) {
  controller.awakeFromNib();
  auto* layout = new QFormLayout(this);
  layout->addRow(batchViewText("Maximum width:"), maxWidth_);
  layout->addRow(batchViewText("Maximum height:"), maxHeight_);
  layout->addRow(QString(), invert_);
  layout->addRow(QString(), proportional_);
  layout->addRow(QString(), fit_);
  bindings_->bindField(maxWidth_, "properties.maxWidth", &controller.formatter());
  bindings_->bindField(maxHeight_, "properties.maxHeight", &controller.formatter());
  bindings_->bindCheckBox(invert_, "properties.invertFlag");
  bindings_->bindCheckBox(proportional_, "properties.proportionalFlag");
  bindings_->bindCheckBox(fit_, "properties.fitToValueFlag");
}

ODResolutionBatchView::ODResolutionBatchView(ODResolutionBatchController& controller, QWidget* parent)
    : QWidget(parent),
      bindings_(new ODBatchBindings(controller, this)),
      horizontal_(new QLineEdit(this)),
      vertical_(new QLineEdit(this)),
      resample_(new QCheckBox(batchViewText("resample"), this)) {
  controller.awakeFromNib();
  auto* layout = new QFormLayout(this);
  layout->addRow(batchViewText("Horizontal:"), horizontal_);
  layout->addRow(batchViewText("Vertical:"), vertical_);
  layout->addRow(QString(), resample_);
  bindings_->bindField(horizontal_, "properties.horizontalResolution", &controller.formatter());
  bindings_->bindField(vertical_, "properties.verticalResolution", &controller.formatter());
  // The box labelled "resample" is stored under convertPicture.
  bindings_->bindCheckBox(resample_, "properties.convertPicture");
}

}  // namespace od
