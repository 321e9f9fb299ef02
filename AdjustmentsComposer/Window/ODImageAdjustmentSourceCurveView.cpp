/*
 * Builds the panel that edits an effect's brightness curve and strength, with a curve editor, a
 * slider and a number field around one shared controller. A curve edit runs from the editor's
 * state to its result curve, then through curveViewDidUpdate to the controller. A strength change
 * goes to the controller first, and refresh then copies the controller's value into both controls.
 * The controller holds a plain pointer to the editor, so the panel hands it over at the end of its
 * constructor and takes it back in its destructor.
 */
#include "AdjustmentsComposer/Window/ODImageAdjustmentSourceCurveView.h"

#include <QRegularExpression>
#include <QValidator>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"

namespace od {

ODCurvesViewLook ODImageAdjustmentSourceCurveView::classLook() { return ODImageAdjustmentCurvesView::classLook(); }

ODSourceCurveLook ODImageAdjustmentSourceCurveView::classSourceLook() {
  ODSourceCurveLook look;
  look.resultSplineColor = {1.0 / 3, 1.0 / 3, 1.0 / 3};
  look.diagonalLineColor = {1, 1, 1};
  look.solidDiagonalLine = false;
  look.diagonalLineDashPattern = {2, 3};
  return look;
}

ODImageAdjustmentSourceCurveView::ODImageAdjustmentSourceCurveView(QWidget* parent)
    : ODSourceCurveView(parent, classLook(), classSourceLook()) {
  // The editor's points come from the controller alone, and its commits go to it alone:
  // the core's brightness curve (the dialog's) is neither read nor written here.
  state().updatePoints = [] {};
  // The result curve is worked out before the callback runs, so a listener that reads the editor
  // finds it in step with the new points.
  state().didUpdate = [this] {
    updateResultPoints();
    if (curveViewDidUpdate) curveViewDidUpdate();
  };
}

// Points equal to the present ones return at once, so a controller handing back what it just read
// from the editor sets nothing. The result curve derives from the points and has to be worked out
// after them.
void ODImageAdjustmentSourceCurveView::setCurvePoints(const std::vector<CGPoint>& points) {
  if (points == this->points()) return;
  state().setPoints(points);
  updateResultPoints();
}

namespace {

/// The Strength field takes whole numbers only. A fraction typed into it ("1.5") stays
/// as typed while it is edited and is refused when the edit ends (the field goes back
/// to its value): a spin box would drop the point alone and take 15.
class WholeNumberSpinBox : public QSpinBox {
 public:
  explicit WholeNumberSpinBox(QWidget* parent) : QSpinBox(parent) {
    // What is typed is taken when the edit ends, not digit by digit.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);  // through fixup below
    connect(this, &QSpinBox::valueChanged, this, [this](int v) { committed_ = v; });
  }

 protected:
  // Intermediate lets the typed text stay in the field without being taken as a value. Invalid
  // would refuse the keystroke itself: of "1.5" the point would be dropped and 15 left.
  QValidator::State validate(QString& input, int& pos) const override {
    if (isFraction(input)) return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
  }
  // Runs when the edit ends on text that is not acceptable. A fraction is replaced by the text of
  // the last value taken, so after 12, typing "1.5" ends as 12 again.
  void fixup(QString& input) const override {
    if (isFraction(input))
      input = textFromValue(committed_);
    else
      QSpinBox::fixup(input);
  }

 private:
  // One point or comma makes a fraction, with the digits on either side optional: "1.5", "2,5",
  // "-.5" and a lone "." match, "15" does not.
  static bool isFraction(const QString& input) {
    static const QRegularExpression fraction(QStringLiteral("^\\s*[-+]?\\d*[.,]\\d*\\s*$"));
    return fraction.match(input).hasMatch();
  }
  // The last value announced by valueChanged; 0 is also what a new QSpinBox holds before any
  // signal.
  int committed_ = 0;
};

class BrightnessWithCurvePanel : public ODSliderPanel {
 public:
  explicit BrightnessWithCurvePanel(std::shared_ptr<ODBrightnessWithCurveImageAdjustmentController> c)
      : controller_(std::move(c)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 6, 10, 8);
    _sourceCurveView = new ODImageAdjustmentSourceCurveView(this);
    _sourceCurveView->setAccessibleName(tr("Brightness Curve"));
    grid->addWidget(_sourceCurveView, 0, 0, 1, 3, Qt::AlignHCenter);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(tr("Strength"));
    slider_->setRange(int(ODBrightnessWithCurveImageAdjustmentController::kMinimumBrightness),
                      int(ODBrightnessWithCurveImageAdjustmentController::kMaximumBrightness));
    field_ = new WholeNumberSpinBox(this);
    field_->setAccessibleName(tr("Strength Value"));
    field_->setRange(slider_->minimum(), slider_->maximum());
    auto* label = new QLabel(tr("Strength"), this);
    label->setBuddy(field_);
    grid->addWidget(label, 1, 0);
    grid->addWidget(slider_, 1, 1);
    grid->addWidget(field_, 1, 2);
    auto* reset = new QPushButton(tr("Reset Curve"), this);
    reset->setAccessibleName(reset->text());
    reset->setAutoDefault(false);
    grid->addWidget(reset, 2, 0, 1, 3, Qt::AlignLeft);
    // Both controls write through here. Moving the slider to 30 sets the brightness, then refresh
    // sets the field to 30; the field's own signal arrives while refreshing_ is up and is dropped,
    // so the strength is written once.
    const auto write = [this](int v) {
      if (refreshing_) return;
      controller_->setBrightness(v);
      refresh();
    };
    connect(slider_, &QSlider::valueChanged, this, write);
    connect(field_, &QSpinBox::valueChanged, this, write);
    connect(reset, &QPushButton::clicked, this, [this] { _sourceCurveView->reset(); });
    bracketGesturesAsEdits(_sourceCurveView, controller_);
    bracketGesturesAsEdits(slider_, controller_);
    _sourceCurveView->curveViewDidUpdate = [this] { controller_->curveViewDidUpdate(); };
    controller_->setSourceCurveView(_sourceCurveView);
    refresh();
  }
  // The controller is shared and may outlive the panel. The editor is a child widget, destroyed
  // only after the panel's members are gone, so its callback is cleared here while controller_
  // still exists.
  ~BrightnessWithCurvePanel() override {
    _sourceCurveView->curveViewDidUpdate = nullptr;
    controller_->setSourceCurveView(nullptr);
  }
  void refresh() override {
    refreshing_ = true;
    const int v = int(controller_->brightness());
    if (slider_->value() != v) slider_->setValue(v);
    if (field_->value() != v) field_->setValue(v);
    refreshing_ = false;
    // Called with the flag down again, after the controls are set; this brings the effect's curve
    // into the editor, for example after an undo.
    controller_->effectSettingsChanged();
  }

 private:
  std::shared_ptr<ODBrightnessWithCurveImageAdjustmentController> controller_;
  ODImageAdjustmentSourceCurveView* _sourceCurveView;
  QSlider* slider_;
  QSpinBox* field_;
  bool refreshing_ = false;
};

}  // namespace

// Gives null for a controller of another kind. The panel is made without a parent, so the caller
// owns it.
QWidget* makeBrightnessWithCurvePanel(const ODImageAdjustmentController::Ptr& controller) {
  auto curve = std::dynamic_pointer_cast<ODBrightnessWithCurveImageAdjustmentController>(controller);
  return curve ? new BrightnessWithCurvePanel(curve) : nullptr;
}

}  // namespace od
