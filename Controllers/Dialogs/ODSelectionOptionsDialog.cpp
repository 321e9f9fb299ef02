/*
 * Shows a three-tab options window and carries values between its widgets and an
 * ODSelectionOptionsState, which does the arithmetic. Each opening makes a new state from the
 * image, loads the stored settings into it and calls refresh(), the path from state to widgets.
 * Edits travel the other way: a widget's signal calls a setter of the state, and where that can
 * alter other widgets refresh() runs again. refreshing_ is raised meanwhile, so that values set by
 * the program are not taken for edits. OK selects the typed rectangle if the selection tab is in
 * front, then stores the settings.
 */
#include "Controllers/Dialogs/ODSelectionOptionsDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"

namespace od {

namespace {
using Field = ODSelectionOptionsState::Field;
// The index order shared by fields_ and the label list in buildWindow(). It differs from the
// enum's own order, where right and bottom come before width and height, so an index must go
// through this table and not be cast to a Field.
constexpr Field kFields[6] = {Field::left, Field::top, Field::width, Field::height, Field::right, Field::bottom};

QColor selectionQColor(const ArchivedColor& c) {
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// The range must be set before a value arrives: QSpinBox starts at 0 to 99 and would cut 768 to
// 99. The parent widget owns the box.
QSpinBox* selectionSpinBox(QWidget* parent, int minimum, int maximum, const QString& name) {
  auto* box = new QSpinBox(parent);
  box->setRange(minimum, maximum);
  box->setGroupSeparatorShown(false);
  box->setAccessibleName(name);
  return box;
}
}  // namespace

// The document is held weakly, so an open dialog does not keep it alive and each use has to lock
// it first.
ODSelectionOptionsDialog::ODSelectionOptionsDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data)
    : ODWindowController(QStringLiteral("ODSelectionOptionsDialog")), docData_(data) {}

std::unique_ptr<ODSelectionOptionsDialog> ODSelectionOptionsDialog::selectionOptionsDialogWithDocumentData(
    const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  return std::make_unique<ODSelectionOptionsDialog>(data);
}

// False also while no window exists, as tabView_ is then null. Index 0 is the tab buildWindow()
// adds first.
bool ODSelectionOptionsDialog::selectionTabViewIsActive() const { return tabView_ && tabView_->currentIndex() == 0; }

void ODSelectionOptionsDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  auto data = docData_.lock();
  // Stays empty without a selection, which the state takes as the whole image. Without a document
  // the state gets a 0 by 0 image at 72 dpi.
  std::optional<CGRect> selection;
  std::int64_t w = 0, h = 0;
  double xDpi = 72, yDpi = 72;
  if (data) {
    w = data->imageWidth();
    h = data->imageHeight();
    xDpi = data->imageXDpi();
    yDpi = data->imageYDpi();
    if (data->selectedRegion()) selection = data->selectedBounds();
  }
  // A new state at each opening drops what was typed but not stored last time. load() has to come
  // before refresh(), since it sets the unit and mode and may snap the rectangle.
  state_ = std::make_unique<ODSelectionOptionsState>(w, h, xDpi, yDpi, selection);
  state_->load();
  if (tabView_) {
    // refreshing_ is not raised here, so without the blocker currentChanged would write the tab
    // straight back to the defaults. A stored index that no tab has, such as 7, falls back to 0.
    const QSignalBlocker quiet(tabView_);
    const std::int64_t tab = ODSelectionOptionsState::selectedTab();
    tabView_->setCurrentIndex(tab >= 0 && tab < tabView_->count() ? int(tab) : 0);
  }
  refresh();
}

// Setting the widgets fires the same signals as a user's edit. The handlers return while
// refreshing_ is up; otherwise they would change the state and call refresh() again from inside
// this one.
void ODSelectionOptionsDialog::refresh() {
  if (!state_ || !isWindowLoaded()) return;
  refreshing_ = true;
  const ODSelectionOptionsState& s = *state_;
  const ODFieldFormat size = s.widthHeightFormatter();
  for (int i = 0; i < 6; ++i) {
    QDoubleSpinBox* box = fields_[i];
    if (!box) continue;
    const Field f = kFields[i];
    ODFieldFormat format = size;
    // Edges may be 0, unlike sizes, which start at 2 pixels or 0.1 of another unit. The decimals
    // follow the unit for all six: none for pixels, two otherwise.
    if (f == Field::left || f == Field::right) format = {0, double(s.imageWidth()), size.fractionDigits};
    if (f == Field::top || f == Field::bottom) format = {0, double(s.imageHeight()), size.fractionDigits};
    // Decimals go first because setRange() and setValue() round to those in force: a minimum of
    // 0.1 set under 0 decimals would become 0.
    box->setDecimals(format.fractionDigits);
    box->setRange(format.minimum, format.maximum);
    box->setValue(s.value(f));
  }
  unit_->setCurrentIndex(int(s.selectionUnit()));
  (s.typeMode() == 1 ? edgeMode_ : sizeMode_)->setChecked(true);
  widthOrRightTabView_->setCurrentIndex(int(s.typeMode()));
  lossless_->setChecked(s.useJPEGCropping());
  transparentCopy_->setChecked(s.transparentCopy());
  predefinedWidth_->setValue(int(s.predefinedWidth()));
  predefinedHeight_->setValue(int(s.predefinedHeight()));
  cropUponReturn_->setChecked(s.cropUponReturn());
  cropWidth_->setValue(int(s.cropWidth()));
  cropHeight_->setValue(int(s.cropHeight()));
  cropResolution_->setValue(int(s.cropResolution()));
  // A stored number the list has no row for shows as the first row, None, while the state keeps
  // its number.
  goldenRatio_->setCurrentIndex(s.goldenRatio() >= 0 && s.goldenRatio() < goldenRatio_->count() ? int(s.goldenRatio()) : 0);
  drawFromCenter_->setChecked(s.drawFromCenter());
  const QColor overlay = selectionQColor(*ODSelectionOptionsState::goldenRatioColor());
  // name() gives the colour without its alpha, so the button shows a translucent overlay colour as
  // opaque.
  colour_->setStyleSheet(QStringLiteral("background-color: %1").arg(overlay.name()));
  summary_->setText(QString::fromStdString(s.selectionSummary()));
  refreshing_ = false;
}

// With the 8-pixel grid on, the state may keep another number than the typed one: 13 pixels in the
// Left box becomes 16 if the image is at least 16 wide. The closing refresh() puts the kept value
// into the box and renews the summary.
void ODSelectionOptionsDialog::fieldEdited(Field field) {
  if (refreshing_ || !state_) return;
  for (int i = 0; i < 6; ++i)
    if (kFields[i] == field && fields_[i]) state_->endEdit(field, fields_[i]->value());
  refresh();
}

void ODSelectionOptionsDialog::applyPressed() {
  auto data = docData_.lock();
  if (!data || !state_) return;
  // A spin box whose text was typed but not yet taken counts as edited.
  for (int i = 0; i < 6; ++i)
    if (fields_[i] && fields_[i]->hasFocus()) {
      // With keyboard tracking off, value() lags behind the text, and fieldEdited() reads value();
      // so the text is taken first.
      fields_[i]->interpretText();
      fieldEdited(kFields[i]);
    }
  const CGRect r = state_->appliedRect();
  // Nothing is left to select when, for example, Left is 800 in an image 800 pixels wide and the
  // width is cut to 0. No call is made then.
  if (r.size.width <= 0 || r.size.height <= 0) return;
  data->makeSelectionWithRect(r, 0, false);
}

void ODSelectionOptionsDialog::storePrefs() {
  if (!state_) return;
  // One pointer stands for all five boxes, as buildWindow() creates them together. Their changes
  // are connected to no handler, so the values are fetched here; the check boxes and lists hand
  // theirs over as they change. Without a window, the state's own values are stored.
  if (predefinedWidth_) {
    state_->setPredefinedWidth(predefinedWidth_->value());
    state_->setPredefinedHeight(predefinedHeight_->value());
    state_->setCropWidth(cropWidth_->value());
    state_->setCropHeight(cropHeight_->value());
    state_->setCropResolution(cropResolution_->value());
  }
  state_->storePrefs();
}

// OK on the Tool or Crop tab makes no selection. The base class's part runs last, when rectangle
// and settings have been taken from the widgets.
void ODSelectionOptionsDialog::performOk() {
  if (selectionTabViewIsActive()) applyPressed();
  storePrefs();
  ODWindowController::performOk();
}

// Creates the widgets without the state's values, which refresh() fills in. Their Qt parents own
// them, and the QPointer members turn null when they are destroyed.
bool ODSelectionOptionsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QObject::tr("Selection Options"));
  ODDialogLayout layout(window);
  tabView_ = new QTabWidget(window);
  layout.column()->insertWidget(0, tabView_);

  // The selection tab: a rectangle typed in a unit, applied to the image.
  auto* selection = new QWidget(tabView_);
  auto* form = new QFormLayout(selection);
  unit_ = new QComboBox(selection);
  unit_->addItems({QObject::tr("Pixels"), QObject::tr("Millimetres"), QObject::tr("Inches")});
  unit_->setAccessibleName(QObject::tr("Unit"));
  form->addRow(QObject::tr("Unit:"), unit_);
  auto* modes = new QHBoxLayout;
  sizeMode_ = new QRadioButton(QObject::tr("Width and height"), selection);
  // Radio buttons with the same parent exclude each other, so refresh() needs to check just one.
  edgeMode_ = new QRadioButton(QObject::tr("Right and bottom"), selection);
  modes->addWidget(sizeMode_);
  modes->addWidget(edgeMode_);
  form->addRow(QObject::tr("Give:"), modes);
  const char* names[6] = {"Left:", "Top:", "Width:", "Height:", "Right:", "Bottom:"};
  for (int i = 0; i < 6; ++i) {
    auto* box = new QDoubleSpinBox(selection);
    box->setGroupSeparatorShown(false);
    box->setAccessibleName(QObject::tr(names[i]).chopped(1));
    // The value follows the text when the edit ends, not at each key; editingFinished then passes
    // it to the state.
    box->setKeyboardTracking(false);
    const Field f = kFields[i];
    QObject::connect(box, &QDoubleSpinBox::editingFinished, this, [this, f] { fieldEdited(f); });
    fields_[i] = box;
  }
  form->addRow(QObject::tr(names[0]), fields_[0]);
  form->addRow(QObject::tr(names[1]), fields_[1]);
  widthOrRightTabView_ = new QStackedWidget(selection);
  for (int page = 0; page < 2; ++page) {
    auto* holder = new QWidget(widthOrRightTabView_);
    holder->setObjectName(page == 0 ? QStringLiteral("WidthHeightTab") : QStringLiteral("RightBottomTab"));
    auto* pageForm = new QFormLayout(holder);
    pageForm->setContentsMargins(0, 0, 0, 0);
    // Page 0 takes fields 2 and 3 (width, height), page 1 takes 4 and 5 (right, bottom). The page
    // numbers equal the state's typeMode(), which refresh() uses as the index. Adding a box to the
    // form also moves it from the tab to its page.
    pageForm->addRow(QObject::tr(names[2 + 2 * page]), fields_[2 + 2 * page]);
    pageForm->addRow(QObject::tr(names[3 + 2 * page]), fields_[3 + 2 * page]);
    widthOrRightTabView_->addWidget(holder);
  }
  form->addRow(widthOrRightTabView_);
  lossless_ = new QCheckBox(QObject::tr("Lossless JPEG cropping (8-pixel grid)"), selection);
  form->addRow(lossless_);
  summary_ = new QLabel(selection);
  summary_->setObjectName(QStringLiteral("selectionSummary"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(summary_);
  auto* apply = new QPushButton(QObject::tr("Apply"), selection);
  form->addRow(apply);
  tabView_->addTab(selection, QObject::tr("Selection"));

  // The tool's settings.
  auto* tool = new QWidget(tabView_);
  auto* toolForm = new QFormLayout(tool);
  predefinedWidth_ = selectionSpinBox(tool, 1, 32000, QObject::tr("Fixed width"));
  predefinedHeight_ = selectionSpinBox(tool, 1, 32000, QObject::tr("Fixed height"));
  toolForm->addRow(QObject::tr("Fixed width:"), predefinedWidth_);
  toolForm->addRow(QObject::tr("Fixed height:"), predefinedHeight_);
  drawFromCenter_ = new QCheckBox(QObject::tr("Draw from centre"), tool);
  transparentCopy_ = new QCheckBox(QObject::tr("Copies keep transparency"), tool);
  toolForm->addRow(drawFromCenter_);
  toolForm->addRow(transparentCopy_);
  tabView_->addTab(tool, QObject::tr("Tool"));

  // Crop upon Return and the composition overlay.
  auto* crop = new QWidget(tabView_);
  auto* cropForm = new QFormLayout(crop);
  cropUponReturn_ = new QCheckBox(QObject::tr("Return crops and scales to the crop size"), crop);
  cropForm->addRow(cropUponReturn_);
  cropWidth_ = selectionSpinBox(crop, 1, 32000, QObject::tr("Crop width"));
  cropHeight_ = selectionSpinBox(crop, 1, 32000, QObject::tr("Crop height"));
  // The same limits, 72 to 600, to which setCropResolution() holds its value, so the box offers
  // none that the state would change.
  const ODFieldFormat resolution = ODSelectionOptionsState::resolutionFormatter();
  cropResolution_ = selectionSpinBox(crop, int(resolution.minimum), int(resolution.maximum), QObject::tr("Crop resolution"));
  cropForm->addRow(QObject::tr("Crop width:"), cropWidth_);
  cropForm->addRow(QObject::tr("Crop height:"), cropHeight_);
  cropForm->addRow(QObject::tr("Crop resolution (ppi):"), cropResolution_);
  goldenRatio_ = new QComboBox(crop);
  goldenRatio_->setAccessibleName(QObject::tr("Overlay"));
  // The row number is what gets stored as the overlay setting. Inserting or reordering rows would
  // change what an already stored number selects; new ones belong at the end.
  goldenRatio_->addItems({QObject::tr("None"), QObject::tr("Golden Ratio"), QObject::tr("Rule of Thirds"),
                          QObject::tr("Diagonals"), QObject::tr("Golden Spiral"), QObject::tr("Golden Spiral (Flipped Vertically)"),
                          QObject::tr("Golden Spiral (Flipped Horizontally)"), QObject::tr("Golden Spiral (Turned)")});
  cropForm->addRow(QObject::tr("Overlay:"), goldenRatio_);
  colour_ = new QPushButton(crop);
  colour_->setAccessibleName(QObject::tr("Overlay colour"));
  colour_->setFixedWidth(48);
  cropForm->addRow(QObject::tr("Overlay colour:"), colour_);
  tabView_->addTab(crop, QObject::tr("Crop"));

  layout.addButtons(this);

  // Needs a refresh because numbers, ranges and decimals all depend on the unit: 300 pixels at 300
  // dpi turn into 25.40 mm. The index is -1 when no row is current.
  QObject::connect(unit_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (refreshing_ || !state_ || i < 0) return;
    state_->setSelectionUnit(i);
    refresh();
  });
  // toggled fires when this button is cleared as well as when it is checked, so the other radio
  // button needs no handler.
  QObject::connect(edgeMode_, &QRadioButton::toggled, this, [this](bool on) {
    if (refreshing_ || !state_) return;
    state_->setTypeMode(on ? 1 : 0);
    refresh();
  });
  QObject::connect(lossless_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_ || !state_) return;
    state_->setUseJPEGCropping(on);
    refresh();
  });
  // No refresh here or for the next three settings, as no other widget depends on them.
  QObject::connect(transparentCopy_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_ && state_) state_->setTransparentCopy(on);
  });
  QObject::connect(cropUponReturn_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_ && state_) state_->setCropUponReturn(on);
  });
  QObject::connect(drawFromCenter_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_ && state_) state_->setDrawFromCenter(on);
  });
  QObject::connect(goldenRatio_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!refreshing_ && state_ && i >= 0) state_->setGoldenRatio(i);
  });
  QObject::connect(colour_, &QPushButton::clicked, this, [this, window] {
    const QColor chosen = QColorDialog::getColor(selectionQColor(*ODSelectionOptionsState::goldenRatioColor()), window,
                                                 QObject::tr("Overlay Colour"));
    // The picker returns an invalid colour when it is cancelled.
    if (!chosen.isValid()) return;
    // Goes to the defaults at once, so leaving the dialog without OK does not take the colour
    // back.
    ODSelectionOptionsState::setGoldenRatioColor(
        *ArchivedColor::colorWithCalibratedRed(chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()));
    refresh();
  });
  // Connected after the tabs are added: the first addTab() makes its tab current, and the signal
  // would replace the stored tab with 0.
  QObject::connect(tabView_, &QTabWidget::currentChanged, this, [this](int i) {
    if (!refreshing_ && i >= 0) ODSelectionOptionsState::setSelectedTab(i);
  });
  QObject::connect(apply, &QPushButton::clicked, this, [this] { applyPressed(); });
  return true;
}

}  // namespace od
