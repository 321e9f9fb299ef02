// The crop and straighten adjustment's panel: the crop's width and height in a chosen unit,
// the aspect-ratio lock, the straightening angle and the two tool buttons, over the panel's
// controller.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <cmath>
#include <limits>

#include "AdjustmentsComposer/Rules/ODCropAndStraightenImageAdjustmentController.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"

namespace od {

namespace {

// Edits go from a field to the controller or its composer, and refresh() brings the resulting
// values back to the fields. Writing the fields therefore must not look like a new edit, which is
// what the signal blockers and refreshing_ are for.
class ODCropAndStraightenPanel : public QWidget {
 public:
  explicit ODCropAndStraightenPanel(std::shared_ptr<ODCropAndStraightenImageAdjustmentController> controller)
      : controller_(std::move(controller)) {
    setObjectName(QStringLiteral("ODCropAndStraightenImageAdjustment"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 4, 10, 6);
    crop_ = new QPushButton(tr("Crop"));
    straighten_ = new QPushButton(tr("Straighten"));
    // Without focus a click on a tool button leaves the keyboard where it is, so an entry half
    // typed in a field is not ended by the click.
    for (QPushButton* b : {crop_, straighten_}) b->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(crop_, 0, 0);
    grid->addWidget(straighten_, 0, 1);
    width_ = sideField(tr("Crop Width"));
    height_ = sideField(tr("Crop Height"));
    grid->addWidget(new QLabel(tr("Width:")), 1, 0);
    grid->addWidget(width_, 1, 1);
    grid->addWidget(new QLabel(tr("Height:")), 2, 0);
    grid->addWidget(height_, 2, 1);
    units_ = new QComboBox;
    units_->setAccessibleName(tr("Units"));
    for (const char* name : {"pixels", "millimeters", "centimeters", "inches", "points", "picas"}) units_->addItem(tr(name));
    grid->addWidget(units_, 1, 2);
    lock_ = new QCheckBox(tr("Constrain Proportions"));
    grid->addWidget(lock_, 2, 2);
    angle_ = new QDoubleSpinBox;
    angle_->setAccessibleName(tr("Angle"));
    // The angle's format is read once here, while refresh() applies the width and height formats
    // again each time.
    const ODCropFieldFormat& a = controller_->angleFormatter();
    angle_->setRange(a.minimum, a.maximum);
    angle_->setDecimals(a.maximumFractionDigits);
    angle_->setSuffix(QString::fromStdString(a.suffix));
    angle_->setSingleStep(0.1);
    // The value is reported when the entry is finished, not at each key: typing 12.5 does not turn
    // the crop to 1 and then to 12 on the way.
    angle_->setKeyboardTracking(false);
    grid->addWidget(new QLabel(tr("Angle:")), 3, 0);
    grid->addWidget(angle_, 3, 1);

    connect(crop_, &QPushButton::clicked, this, [this] { controller_->togleCropTool(); });
    connect(straighten_, &QPushButton::clicked, this, [this] { controller_->togleStraightenTool(); });
    // When the validation gives no value the controller keeps its old width. refresh() runs in
    // both cases, because the validated value can differ from the typed one.
    connect(width_, &QDoubleSpinBox::editingFinished, this, [this] {
      // The composer's validation decides what a typed side means (0 or too much: the
      // whole side), and the field shows it.
      const auto value = controller_->validateWidth(width_->value());
      if (value) controller_->setWidth(*value);
      refresh();
    });
    connect(height_, &QDoubleSpinBox::editingFinished, this, [this] {
      const auto value = controller_->validateHeight(height_->value());
      if (value) controller_->setHeight(*value);
      refresh();
    });
    // The controller counts units from 1 and the combo box from 0, so pixels at index 0 is sent as
    // 1 and picas at index 5 as 6. The activated signal comes only from the user's choice, so
    // refresh() setting the index does not come back here.
    connect(units_, &QComboBox::activated, this, [this](int index) { controller_->setWidthMeasureUnit(index + 1); });
    connect(lock_, &QCheckBox::toggled, this, [this](bool on) { controller_->setAspectRatioLock(on); });
    connect(angle_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
      if (refreshing_) return;
      if (ODCropComposer* composer = controller_->composerWindowController()) composer->setCropAngle(v);
    });
    // The controller is shared and can outlive the panel, so its callback holds a QPointer, which
    // turns null when the panel is destroyed. The callback's string is ignored: whatever changed,
    // the whole panel is refreshed.
    QPointer<ODCropAndStraightenPanel> self(this);
    controller_->setFieldsChanged([self](const std::string&) {
      if (self) self->refresh();
    });
    refresh();
  }
  ~ODCropAndStraightenPanel() override { controller_->setFieldsChanged(nullptr); }

  // Formats are applied before values, because a spin box rounds to its decimals and clamps to its
  // range whatever it is given.
  void refresh() {
    refreshing_ = true;
    applyFormat(width_, controller_->widthFormatter());
    applyFormat(height_, controller_->heightFormatter());
    // A side field in which the user is typing is skipped, so a change reported meanwhile does not
    // overwrite the entry.
    for (auto [field, value] : {std::pair{width_, controller_->width()}, std::pair{height_, controller_->height()}})
      if (!fieldHoldsTyping(field)) {
        const QSignalBlocker block(field);
        field->setValue(value);
      }
    {
      const QSignalBlocker block(units_);
      const int unit = int(controller_->widthMeasureUnit());
      // A unit outside 1 to 6 has no entry in the list, so the combo box keeps its present one.
      if (unit >= 1 && unit <= 6) units_->setCurrentIndex(unit - 1);
    }
    // The angle belongs to the composer, not the controller; with no composer the field keeps what
    // it shows.
    if (ODCropComposer* composer = controller_->composerWindowController()) {
      const QSignalBlocker block(angle_);
      angle_->setValue(composer->cropAngle());
    }
    refreshing_ = false;
  }

 private:
  static QDoubleSpinBox* sideField(const QString& name) {
    auto* field = new QDoubleSpinBox;
    field->setAccessibleName(name);
    field->setKeyboardTracking(false);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setGroupSeparatorShown(false);
    return field;
  }
  // New decimals or a new range can alter the value already in the field, hence the blocker. A
  // maximum above 1e12 is cut to 1e12, a smaller one is used as it is.
  static void applyFormat(QDoubleSpinBox* field, const ODCropFieldFormat& f) {
    const QSignalBlocker block(field);
    field->setDecimals(f.maximumFractionDigits);
    field->setRange(f.minimum, std::min(f.maximum, 1e12));
  }

  std::shared_ptr<ODCropAndStraightenImageAdjustmentController> controller_;
  QPushButton* crop_;
  QPushButton* straighten_;
  QDoubleSpinBox* width_;
  QDoubleSpinBox* height_;
  QComboBox* units_;
  QCheckBox* lock_;
  QDoubleSpinBox* angle_;
  // True while refresh() writes the fields; the angle's handler returns early on it.
  bool refreshing_ = false;
};

}  // namespace

// Returns null when the controller is of another kind. The new panel has no parent yet, so the
// caller must place it in a layout or otherwise own it.
QWidget* makeCropPanel(const ODImageAdjustmentController::Ptr& controller) {
  auto crop = std::dynamic_pointer_cast<ODCropAndStraightenImageAdjustmentController>(controller);
  return crop ? new ODCropAndStraightenPanel(crop) : nullptr;
}

}  // namespace od
