/*
 * Builds the settings views of the condition functions and picks the right view for a given
 * controller. A view creates its controls, lays them out and hands them to an ODBatchBindings
 * object, which from then on moves values both ways; the views keep no settings themselves. The
 * bindings observe the controller until they are destroyed with their view, so the controller must
 * outlive it.
 */
#include "Batch/Views/ODConditionBatchViews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "Batch/Views/ODBatchBindings.h"
#include "Batch/Views/ODFunctionBatchViews.h"
#include "Batch/Views/ODGeometryToneBatchViews.h"
#include "Batch/Views/ODScaleBatchView.h"

namespace od {

ODIfBatchView::ODIfBatchView(ODIfBatchController& controller, QWidget* parent)
    : QWidget(parent),
      bindings_(new ODBatchBindings(controller, this)),
      depthActive_(new QCheckBox(batchViewText("Depth"), this)),
      depthMin_(new QLineEdit(this)),
      depthMax_(new QLineEdit(this)),
      widthActive_(new QCheckBox(batchViewText("Width"), this)),
      widthMin_(new QLineEdit(this)),
      widthMax_(new QLineEdit(this)),
      heightActive_(new QCheckBox(batchViewText("Height"), this)),
      heightMin_(new QLineEdit(this)),
      heightMax_(new QLineEdit(this)),
      formatActive_(new QCheckBox(batchViewText("Orientation"), this)),
      format_(new QComboBox(this)),
      sizeActive_(new QCheckBox(batchViewText("File size"), this)),
      comparison_(new QComboBox(this)),
      size_(new QLineEdit(this)) {
  // Comes before the binding below, since bindField formats and shows the stored value at once
  // through the controller's formatters.
  controller.awakeFromNib();
  // The item data, not the position or the label, is what gets stored. It is a qlonglong because
  // reload searches the menu for a value of that type.
  format_->addItem(batchViewText("landscape"), QVariant::fromValue<qlonglong>(0));
  format_->addItem(batchViewText("portrait"), QVariant::fromValue<qlonglong>(1));
  comparison_->addItem(batchViewText("at least"), QVariant::fromValue<qlonglong>(0));
  comparison_->addItem(batchViewText("at most"), QVariant::fromValue<qlonglong>(1));

  auto* grid = new QGridLayout(this);
  // Lays out one row as switch, lower limit, dots, upper limit and unit, in columns 0 to 4. The
  // rows for orientation and file size are placed by hand to fit the same columns.
  const auto range = [&](int row, QCheckBox* box, QLineEdit* from, QLineEdit* to, const char* unit) {
    grid->addWidget(box, row, 0);
    grid->addWidget(from, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("..."), this), row, 2);
    grid->addWidget(to, row, 3);
    grid->addWidget(new QLabel(batchViewText(unit), this), row, 4);
  };
  range(0, depthActive_, depthMin_, depthMax_, "bits");
  range(1, widthActive_, widthMin_, widthMax_, "pixels");
  range(2, heightActive_, heightMin_, heightMax_, "pixels");
  grid->addWidget(formatActive_, 3, 0);
  grid->addWidget(format_, 3, 1, 1, 3);
  grid->addWidget(sizeActive_, 4, 0);
  grid->addWidget(comparison_, 4, 1);
  grid->addWidget(size_, 4, 3);
  grid->addWidget(new QLabel(batchViewText("KB"), this), 4, 4);

  // One test of the If: its switch, the switch's key path and the controls that depend on it. A
  // new test needs an entry here, or its controls stay unbound.
  struct Test {
    QCheckBox* box;
    const char* active;
    std::vector<std::pair<QWidget*, const char*>> controls;
  };
  const Test tests[] = {
      {depthActive_, "properties.depthActive", {{depthMin_, "properties.depthMin"}, {depthMax_, "properties.depthMax"}}},
      {widthActive_, "properties.widthActive", {{widthMin_, "properties.widthMin"}, {widthMax_, "properties.widthMax"}}},
      {heightActive_, "properties.heightActive", {{heightMin_, "properties.heightMin"}, {heightMax_, "properties.heightMax"}}},
      {formatActive_, "properties.formatActive", {{format_, "properties.format"}}},
      {sizeActive_, "properties.sizeActive", {{comparison_, "properties.comparingSizeType"}, {size_, "properties.size"}}},
  };
  // Anything that isn't a depth or size field gets the width formatter, so the height fields share
  // it and a change of its limits affects both dimensions.
  const auto formatterOf = [&](QWidget* field) -> const ODNumberFormatter* {
    if (field == depthMin_ || field == depthMax_) return &controller.depthFormatter();
    if (field == size_) return &controller.sizeFormatter();
    return &controller.widthFormatter();
  };
  for (const Test& t : tests) {
    // The switch's key serves several bindings: for depth, the box itself and the enabled state of
    // two fields. The bindings still observe it only once.
    bindings_->bindCheckBox(t.box, t.active);
    for (const auto& [control, keyPath] : t.controls) {
      // The cast gives null for a line edit. The static_cast in the other branch relies on the
      // table holding nothing but menus and line edits.
      if (auto* menu = qobject_cast<QComboBox*>(control))
        bindings_->bindMenu(menu, keyPath);
      else
        bindings_->bindField(static_cast<QLineEdit*>(control), keyPath, formatterOf(control));
      // A test's settings are edited only while the test is on.
      bindings_->bindEnabled(control, t.active);
    }
  }
}

ODNameTestBatchView::ODNameTestBatchView(ODNameTestBatchController& controller, QWidget* parent)
    : QWidget(parent), bindings_(new ODBatchBindings(controller, this)), text_(new QLineEdit(this)) {
  auto* layout = new QFormLayout(this);
  layout->addRow(batchViewText("Name contains:"), text_);
  // Takes the text without a formatter; any cutting is left to the controller, and the field shows
  // the result when editing ends.
  bindings_->bindTextField(text_, "properties.text");
}

// Tries the controller's dynamic type against each class in turn, and the first match wins, so a
// class derived from another listed here would have to be tested before it. With a null parent,
// the caller owns the view.
QWidget* newBatchSettingsView(ODBatchController& controller, QWidget* parent) {
  if (auto* scale = dynamic_cast<ODScaleBatchController*>(&controller)) return new ODScaleBatchView(*scale, parent);
  if (auto* scale = dynamic_cast<ODScaleLongBatchController*>(&controller))
    return new ODScaleLongBatchView(*scale, true, parent);
  // Shares its view class with the cast before it; only the flag, false instead of true, tells the
  // two apart.
  if (auto* scale = dynamic_cast<ODScaleLongVirtualBatchController*>(&controller))
    return new ODScaleLongBatchView(*scale, false, parent);
  if (auto* count = dynamic_cast<ODScaleToPixelCountBatchController*>(&controller))
    return new ODScaleToPixelCountBatchView(*count, parent);
  if (auto* size = dynamic_cast<ODMaxSizeBatchController*>(&controller)) return new ODMaxSizeBatchView(*size, parent);
  if (auto* resolution = dynamic_cast<ODResolutionBatchController*>(&controller))
    return new ODResolutionBatchView(*resolution, parent);
  if (auto* test = dynamic_cast<ODIfBatchController*>(&controller)) return new ODIfBatchView(*test, parent);
  if (auto* name = dynamic_cast<ODNameTestBatchController*>(&controller)) return new ODNameTestBatchView(*name, parent);
  // Other functions are offered to two further factories, each of which returns null for a
  // controller it has no view for.
  if (QWidget* view = newFunctionBatchView(controller, parent)) return view;
  if (QWidget* view = newGeometryToneBatchView(controller, parent)) return view;
  return nullptr;
}

}  // namespace od
