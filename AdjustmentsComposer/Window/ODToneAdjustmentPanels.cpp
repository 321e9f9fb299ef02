// The tone panels of the composer's list: levels over the composer's levels views,
// curves over the composer's curves editor, colour balance with its facet control.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "AdjustmentsComposer/Rules/ODToneAdjustmentControllers.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/ODCurvesBridge.h"
#include "Effects/Dialogs/Widgets/ODCurvesView.h"
#include "Effects/Dialogs/Widgets/ODLevelsView.h"

namespace od {

namespace {


// Auto-default is off because, in a dialog, Return typed in a field could otherwise press the
// button.
QPushButton* panelButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setAccessibleName(text);
  b->setAutoDefault(false);
  return b;
}

// The low and high levels are kept in the input view's state, and the Black and White fields are a
// second way to set them. The Gray field shows a factor from 0 to 2, while the state keeps the
// medium as a grey level, so that field is converted in both directions through the controller.
class LevelsPanel : public ODSliderPanel {
 public:
  explicit LevelsPanel(std::shared_ptr<ODLevelsImageAdjustmentController> c) : controller_(std::move(c)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(10, 6, 10, 8);
    input_ = new ODImageAdjustmentLevelsView(this);
    input_->setAccessibleName(tr("Input Levels"));
    output_ = new ODImageAdjustmentOutLevelsView(this);
    output_->setAccessibleName(tr("Output Levels"));
    // The picture is looked up each time a histogram is asked for. When it is gone the arrays are
    // left as they were passed in.
    input_->state().histogramSource = [this](auto& l, auto& r, auto& g, auto& b) {
      if (const ODComposerImagePtr image = imageData_.lock())
        image->calculateFullHistogram(l.data(), r.data(), g.data(), b.data());
    };
    bracketGesturesAsEdits(input_, controller_);
    bracketGesturesAsEdits(output_, controller_);
    box->addWidget(input_);
    box->addWidget(output_);
    auto* fields = new QHBoxLayout;
    // The order fixes the indices used below: 0 is Black, 1 is Gray, 2 is White. Only Gray is a
    // QDoubleSpinBox, and the static_casts on fields_ are unchecked, so a change of order or type
    // here has to be carried through to each of them.
    for (const char* name : {"Black", "Gray", "White"}) {
      auto* field = name == std::string("Gray") ? static_cast<QAbstractSpinBox*>(new QDoubleSpinBox(this))
                                                 : static_cast<QAbstractSpinBox*>(new QSpinBox(this));
      field->setAccessibleName(tr(name));
      // A typed level is taken when the field is left, as one step.
      field->setKeyboardTracking(false);
      fields->addWidget(field);
      fields_.push_back(field);
    }
    static_cast<QSpinBox*>(fields_[0])->setRange(0, 255);
    static_cast<QDoubleSpinBox*>(fields_[1])->setRange(0, 2);
    static_cast<QDoubleSpinBox*>(fields_[1])->setDecimals(2);
    static_cast<QDoubleSpinBox*>(fields_[1])->setSingleStep(0.05);
    static_cast<QSpinBox*>(fields_[2])->setRange(0, 255);
    connect(static_cast<QSpinBox*>(fields_[0]), &QSpinBox::valueChanged, this, [this](int v) {
      if (!refreshing_) input_->state().setLow(v);
      refresh();
    });
    connect(static_cast<QDoubleSpinBox*>(fields_[1]), &QDoubleSpinBox::valueChanged, this, [this](double m) {
      if (!refreshing_) {
        auto& s = input_->state();
        // The factor has a meaning only relative to the present low and high, so both are passed
        // to get the grey level that the state stores.
        s.setMedium(ODLevelsImageAdjustmentController::greyForMedium(m, s.low(), s.high()));
      }
      refresh();
    });
    connect(static_cast<QSpinBox*>(fields_[2]), &QSpinBox::valueChanged, this, [this](int v) {
      if (!refreshing_) input_->state().setHigh(v);
      refresh();
    });
    box->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, ODLevelsImageAdjustmentController::AutoLevels> autos[] = {
        {"Auto Levels", ODLevelsImageAdjustmentController::AutoLevels::both},
        {"Auto White", ODLevelsImageAdjustmentController::AutoLevels::white},
        {"Auto Black", ODLevelsImageAdjustmentController::AutoLevels::black}};
    for (const auto& [name, which] : autos) {
      auto* b = panelButton(tr(name), this);
      // The init-capture copies the enum value: a structured binding cannot be captured by name
      // before C++20, and a reference to it would dangle once the constructor returns.
      connect(b, &QPushButton::clicked, this, [this, which = which] {
        controller_->autoLevels(which);
        refresh();
      });
      buttons->addWidget(b);
    }
    box->addLayout(buttons);
    // The controller receives pointers into the two child views, not copies, so it works on the
    // same states the user drags.
    controller_->setLevelsViews(&input_->state(), &output_->state());
    refresh();
  }
  // The child views are destroyed after this body has run, so the controller lets go of their
  // states while they still exist.
  ~LevelsPanel() override { controller_->setLevelsViews(nullptr, nullptr); }
  // The controller gets the picture as well as the panel, which needs it for the histogram; the
  // input view is then repainted.
  void setImageData(const ODComposerImagePtr& image) {
    imageData_ = image;
    controller_->setImageData(image);
    input_->update();
  }
  // Low and high come from the input view's state with any fraction cut off, and Gray from the
  // controller as a factor. Both views are repainted too, since their states can change without a
  // mouse event, as with the auto buttons.
  void refresh() override {
    refreshing_ = true;
    const auto& s = input_->state();
    static_cast<QSpinBox*>(fields_[0])->setValue(int(s.low()));
    static_cast<QDoubleSpinBox*>(fields_[1])->setValue(controller_->medium());
    static_cast<QSpinBox*>(fields_[2])->setValue(int(s.high()));
    input_->update();
    output_->update();
    refreshing_ = false;
  }

 private:
  std::shared_ptr<ODLevelsImageAdjustmentController> controller_;
  ODImageAdjustmentLevelsView* input_;
  ODImageAdjustmentOutLevelsView* output_;
  std::vector<QAbstractSpinBox*> fields_;
  // Held weakly, so an open panel does not keep a closed picture's data alive.
  std::weak_ptr<ODImageDocumentDataBridge> imageData_;
  bool refreshing_ = false;
};

// The combo box picks which of the four curves the view edits. The curves pass between the view
// and the controller through the view's state, while saving and loading go through the controller,
// so a file holds what the controller gives out and not just the curve on show.
class CurvesPanel : public ODSliderPanel {
 public:
  explicit CurvesPanel(std::shared_ptr<ODCurvesImageAdjustmentController> c) : controller_(std::move(c)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(10, 6, 10, 8);
    channel_ = new QComboBox(this);
    channel_->setAccessibleName(tr("Channel"));
    // The position in this list is the curve index handed to the view's state, so choosing Green
    // passes 2. The order must stay that of the curves.
    for (const char* name : {"RGB", "Red", "Green", "Blue"}) channel_->addItem(tr(name));
    view_ = new ODImageAdjustmentCurvesView(this);
    view_->setAccessibleName(tr("Curve"));
    // Here the picture is asked of the controller at each call, so the panel keeps no reference of
    // its own. Without a picture the arrays stay as passed in.
    view_->state().histogramSource = [this](auto& m, auto& r, auto& g, auto& b) {
      const ODComposerImagePtr image = controller_->imageData();
      if (!image) return;
      // The picture fills signed counts but the curves view takes unsigned ones. Negative counts
      // are raised to 0 first, since -1 converted directly would become 4294967295 and dwarf every
      // real bar.
      std::array<std::int32_t, 256> hm{}, hr{}, hg{}, hb{};
      image->calculateFullHistogram(hm.data(), hr.data(), hg.data(), hb.data());
      for (int i = 0; i < 256; ++i) {
        m[i] = std::uint32_t(std::max(0, hm[i]));
        r[i] = std::uint32_t(std::max(0, hr[i]));
        g[i] = std::uint32_t(std::max(0, hg[i]));
        b[i] = std::uint32_t(std::max(0, hb[i]));
      }
    };
    connect(channel_, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (!refreshing_) view_->state().setCurrentCurveIndex(index);
    });
    box->addWidget(channel_);
    box->addWidget(view_, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    auto* reset = panelButton(tr("Reset Curve"), this);
    connect(reset, &QPushButton::clicked, this, [this] { view_->state().reset(); });
    auto* save = panelButton(tr("Save Curves\u2026"), this);
    connect(save, &QPushButton::clicked, this, [this] { saveCurves(); });
    auto* load = panelButton(tr("Load Curves\u2026"), this);
    connect(load, &QPushButton::clicked, this, [this] { loadCurves(); });
    for (auto* b : {reset, save, load}) buttons->addWidget(b);
    box->addLayout(buttons);
    controller_->setCurvesView(&view_->state());
    refresh();
  }
  // The controller may live on in other hands, so it drops the pointer to the view's state before
  // the child view is destroyed.
  ~CurvesPanel() override { controller_->setCurvesView(nullptr); }
  void refresh() override {
    refreshing_ = true;
    // An index outside the list would leave the combo box with nothing selected, so it is held to
    // 0 to 3. The flag keeps the resulting signal from writing the clamped index back into the
    // state.
    channel_->setCurrentIndex(std::clamp(view_->state().currentCurveIndex(), 0, 3));
    refreshing_ = false;
    view_->update();
  }
  void setImageData(const ODComposerImagePtr& image) {
    controller_->setImageData(image);
    view_->update();
  }

 private:
  // Cancelling ends here without a message. The warning appears only when the write itself reports
  // failure, and it names the file without its folder.
  void saveCurves() {
    QFileDialog dialog(window(), tr("Save Curves"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(tr("Curves (*.curve)"));
    // Added when the typed name has no suffix: "Warm" is saved as "Warm.curve".
    dialog.setDefaultSuffix(QStringLiteral("curve"));
    dialog.selectFile(QStringLiteral("Untitled.curve"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    if (!ODCurvesBridge::saveAllCurvesToURL(controller_->curvesForFile(), path.toStdString()))
      QMessageBox::warning(window(), tr("Save Curves"),
                           tr("The curves could not be saved to \u201C%1\u201D.").arg(QFileInfo(path).fileName()));
  }
  void loadCurves() {
    QFileDialog dialog(window(), tr("Load Curves"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(tr("Curves (*.curve)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    // A file that is no curves file changes nothing.
    const auto curves = ODCurvesBridge::allCurvesFromURL(path.toStdString());
    // The order of the test matters: an unreadable file gives an empty result, which must not be
    // dereferenced. Curves that were read can still be turned down by the controller, and both
    // cases give the same message.
    if (!curves || !controller_->takeCurvesFromFile(*curves))
      QMessageBox::warning(window(), tr("Load Curves"),
                           tr("\u201C%1\u201D holds no curves.").arg(QFileInfo(path).fileName()));
    refresh();
  }
  std::shared_ptr<ODCurvesImageAdjustmentController> controller_;
  QComboBox* channel_;
  ODImageAdjustmentCurvesView* view_;
  bool refreshing_ = false;
};

// Slider moves go to the controller, which announces the value, and the announcement refreshes the
// whole panel. The controls therefore show what the controller holds, including changes made
// elsewhere that it announces.
class ColorBalancePanel : public ODSliderPanel {
 public:
  explicit ColorBalancePanel(std::shared_ptr<ODColorBalanceImageAdjustmentController> c) : controller_(std::move(c)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 6, 10, 8);
    facet_ = new QComboBox(this);
    facet_->setAccessibleName(tr("Tones"));
    for (const char* name : {"All", "Shadows", "Midtones", "Highlights"}) facet_->addItem(tr(name));
    connect(facet_, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (!refreshing_) controller_->setCurrentFacetIndex(index);
    });
    grid->addWidget(facet_, 0, 0, 1, 2);
    // The position of a name is cast to the controller's Axis, so the names must keep the order of
    // that enumeration.
    const char* names[] = {"Cyan-Red", "Magenta-Green", "Yellow-Blue"};
    for (int axis = 0; axis < 3; ++axis) {
      auto* slider = new QSlider(Qt::Horizontal, this);
      slider->setAccessibleName(tr(names[axis]));
      slider->setRange(-50, 50);
      // Slider steps are hundredths: 25 is stored as 0.25, and the ends are -0.5 and 0.5. The axis
      // is captured by value because the loop variable is gone by the time the slider moves.
      connect(slider, &QSlider::valueChanged, this, [this, axis](int v) {
        if (!refreshing_)
          controller_->setValue(static_cast<ODColorBalanceImageAdjustmentController::Axis>(axis), v / 100.0);
      });
      bracketGesturesAsEdits(slider, controller_);
      grid->addWidget(new QLabel(tr(names[axis]), this), axis + 1, 0);
      grid->addWidget(slider, axis + 1, 1);
      sliders_[axis] = slider;
    }
    preserve_ = new QCheckBox(tr("Preserve Luminosity"), this);
    connect(preserve_, &QCheckBox::toggled, this, [this](bool on) {
      if (!refreshing_) controller_->setPreserveLuminosity(on);
    });
    grid->addWidget(preserve_, 4, 0, 1, 2);
    controller_->setValueAnnounced([this](const std::string&) { refresh(); });
    refresh();
  }
  // The announcement callback captures this panel, so it is removed before the shared controller
  // can call it on a destroyed one.
  ~ColorBalancePanel() override { controller_->setValueAnnounced(nullptr); }
  void refresh() override {
    // While the flag is up the controls' signals write nothing. Without it, showing a stored 0.123
    // as 12 would write 0.12 back and change the effect just by displaying it.
    refreshing_ = true;
    facet_->setCurrentIndex(int(controller_->currentFacetIndex()));
    // Rounded rather than cut off: 0.29 * 100 comes out slightly below 29 in floating point, and
    // truncation would move the slider back to 28.
    for (int axis = 0; axis < 3; ++axis)
      sliders_[axis]->setValue(int(std::lround(
          controller_->value(static_cast<ODColorBalanceImageAdjustmentController::Axis>(axis)) * 100)));
    // The luminosity switch is read from the effect itself; if the adjustment is of another type,
    // the box keeps its state.
    if (auto* e = dynamic_cast<ODImageEffectColorBalance*>(controller_->imageAdjustment().get()))
      preserve_->setChecked(e->preserveLuminosity);
    refreshing_ = false;
  }

 private:
  std::shared_ptr<ODColorBalanceImageAdjustmentController> controller_;
  QComboBox* facet_;
  QSlider* sliders_[3] = {};
  QCheckBox* preserve_;
  bool refreshing_ = false;
};

// Shows the white point's colour and a button that switches the picking tool. It registers no
// pointer or callback with the controller, which is why it needs no destructor of its own, unlike
// the other panels here.
class WhiteCorrectionPanel : public ODSliderPanel {
 public:
  explicit WhiteCorrectionPanel(std::shared_ptr<ODWhiteCorrectionImageAdjustmentController> c)
      : controller_(std::move(c)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 8);
    colorWellLabel_ = new QLabel(tr("White Point"), this);
    colorWell_ = new QLabel(this);
    colorWell_->setAccessibleName(tr("White Point Color"));
    colorWell_->setFixedSize(40, 20);
    picker_ = panelButton(tr("Pick White Point"), this);
    picker_->setCheckable(true);
    // Connected to clicked, not toggled: setChecked in setPicking emits toggled but not clicked,
    // so showing the tool's state on the button does not switch the tool again.
    connect(picker_, &QPushButton::clicked, this, [this] { controller_->togleWhitePointColorTool(); });
    row->addWidget(colorWellLabel_);
    row->addWidget(colorWell_);
    row->addWidget(picker_, 1);
    refresh();
  }
  void setPicking(bool on) { picker_->setChecked(on); }
  // The colour is optional. Without one the well has only its border and a tooltip saying so. With
  // one, each component is clamped to 0 to 1 before scaling, so 0.5 gives 128 and 1.2 gives 255
  // rather than a number outside the style sheet's range.
  void refresh() override {
    const auto color = controller_->color();
    colorWell_->setStyleSheet(color ? QStringLiteral("background: rgb(%1,%2,%3); border: 1px solid black;")
                                          .arg(int(std::lround(std::clamp(color->red, 0.0, 1.0) * 255)))
                                          .arg(int(std::lround(std::clamp(color->green, 0.0, 1.0) * 255)))
                                          .arg(int(std::lround(std::clamp(color->blue, 0.0, 1.0) * 255)))
                                    : QStringLiteral("border: 1px solid black;"));
    colorWell_->setToolTip(color ? QString() : tr("No correction"));
  }

 private:
  std::shared_ptr<ODWhiteCorrectionImageAdjustmentController> controller_;
  QLabel* colorWellLabel_;
  QLabel* colorWell_;
  QPushButton* picker_;
};

}  // namespace

// A null panel or one of another kind is ignored, so the caller need not know which panel it
// holds.
void setWhitePointPanelPicking(QWidget* panel, bool picking) {
  if (auto* white = dynamic_cast<WhiteCorrectionPanel*>(panel)) white->setPicking(picking);
}

// Picks the panel by the controller's actual type and gives null when none fits, a null controller
// included. The panel has no parent yet, so it belongs to the caller until it is placed in one.
QWidget* makeTonePanel(const ODImageAdjustmentController::Ptr& controller) {
  if (auto levels = std::dynamic_pointer_cast<ODLevelsImageAdjustmentController>(controller))
    return new LevelsPanel(levels);
  if (auto curves = std::dynamic_pointer_cast<ODCurvesImageAdjustmentController>(controller))
    return new CurvesPanel(curves);
  if (auto balance = std::dynamic_pointer_cast<ODColorBalanceImageAdjustmentController>(controller))
    return new ColorBalancePanel(balance);
  if (auto white = std::dynamic_pointer_cast<ODWhiteCorrectionImageAdjustmentController>(controller))
    return new WhiteCorrectionPanel(white);
  return nullptr;
}

// The levels and curves panels draw a histogram and so take the picture; for other panels, or
// null, nothing happens.
void setTonePanelImageData(QWidget* panel, const ODComposerImagePtr& image) {
  if (auto* levels = dynamic_cast<LevelsPanel*>(panel)) levels->setImageData(image);
  if (auto* curves = dynamic_cast<CurvesPanel*>(panel)) curves->setImageData(image);
}

}  // namespace od
