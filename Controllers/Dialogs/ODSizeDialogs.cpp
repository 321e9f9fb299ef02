/*
 * Builds the Qt windows of the image size, canvas, resolution, margins, new image, display size
 * and split dialogs, and ties their controls to state objects that hold the values and rules. A
 * control's handler typically passes the new value to the state and then calls refreshNow, which
 * writes the state back into the controls, so numbers the state has adjusted show at once. The
 * handlers share the refreshing_ flag, which keeps writes made by a refresh from being taken for
 * user input. The order is buildWindow first, since refresh uses the widgets it makes, then the
 * state's prepareToShow where there is one, then a refresh. At OK the state runs its own step
 * before the base class runs its one.
 */
#include "Controllers/Dialogs/ODSizeDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The unit menus: the items carry the unit kinds as data.
const char* const kLengthUnits[] = {"pixels", "mm", "cm", "inches", "points", "picas"};

// The scaling algorithms work on 32 and 64 bits per pixel only.
QString algorithmReason() { return QObject::tr("Convert the picture to 32 or 64 bits per pixel first"); }

}  // namespace

// ---- shared -------------------------------------------------------------------------------

void ODSizeDialogBase::refreshNow() {
  // A refresh changes widgets whose signals lead back to handlers that call refreshNow. Returning
  // here keeps such a nested call from starting a second refresh inside the first.
  if (refreshing_)
    return;
  refreshing_ = true;
  // Must run before the loop below: refresh decides which fields are enabled, and the arrows copy
  // that decision. The other way round, the arrows would lag one refresh behind their fields.
  refresh();
  // The arrows beside a field are enabled exactly when the field is, and are given the text in the
  // field's accessible description as their reason. A dialog's refresh therefore only has to deal
  // with the field itself.
  for (ODNumberField* f : steppedFields_)
    if (f->edit && f->stepper)
      validateWithReason(f->stepper, f->edit->isEnabled(), f->edit->accessibleDescription());
  refreshing_ = false;
}

// Sets up the field's formatter and creates its line edit, which the caller still has to place in
// a layout. The handler keeps the address of the field, so the field must stay where it is for as
// long as the edit can send signals; the dialogs pass their own members. The setter gets a double
// even where the field shows whole numbers, which is why some callers round it again.
QLineEdit* ODSizeDialogBase::numberField(ODNumberField& field, double min, double max, std::uint64_t decimals,
                                         std::function<void(double)> set) {
  field.formatter.setMinValue(min);
  field.formatter.setMaxValue(max);
  field.formatter.setFractionDigits(decimals);
  field.formatter.setGroupingSeparator("");
  field.edit = new QLineEdit;
  ODNumberField* f = &field;
  // editingFinished comes on Return or when the field loses focus, not at each key, so a
  // half-typed number is not sent to the state.
  QObject::connect(field.edit, &QLineEdit::editingFinished, this, [this, f, set = std::move(set)] {
    // If a refresh takes the focus from this edit, for example by disabling it, editingFinished
    // can arrive in the middle of that refresh. The text may then be older than the state, so it
    // must not be stored.
    if (refreshing_)
      return;
    // The formatter reads the text, rounds it to its decimals and holds it in its range.
    PropertyValue typed;
    std::string error;
    // The formatter may deliver a real or an integer, and both reach the setter as a double. Text
    // it can't read skips the setter and leaves the state as it was.
    if (f->formatter.getObjectValue(&typed, f->edit->text().toStdString(), &error)) {
      if (const double* v = typed.asReal())
        set(*v);
      else if (const std::int64_t* i = typed.asInteger())
        set(double(*i));
    }
    // Runs after rejected text too, so the edit goes back to the value in the state. After
    // accepted text it shows the number as the state took it, and updates the other controls that
    // depend on it.
    refreshNow();
  });
  return field.edit;
}

// Puts the field's edit and a pair of small arrow buttons into one form row. numberField must have
// been called for the same field before, because the edit and the limits used by the arrows come
// from there.
void ODSizeDialogBase::addSteppedRow(ODDialogLayout& layout, const QString& label, ODNumberField& field,
                                     double increment, const char* name, std::function<void(double)> set) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(2);
  line->addWidget(field.edit, 1);
  auto* stepper = new QWidget(row);
  stepper->setObjectName(QString::fromLatin1(name));
  auto* arrows = new QVBoxLayout(stepper);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  ODNumberField* f = &field;
  // The layout stacks the buttons in the order they are made, so 1 comes first to put the up arrow
  // on top. The same number later serves as the sign of the step.
  for (const int direction : {1, -1}) {
    auto* arrow = new QToolButton(stepper);
    arrow->setObjectName(direction > 0 ? QStringLiteral("increment") : QStringLiteral("decrement"));
    arrow->setText(direction > 0 ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"));
    // While the button is held down, clicked is sent again and again. Each repeat starts from the
    // text that the refresh after the previous step has left in the field.
    arrow->setAutoRepeat(true);
    arrow->setFixedSize(16, 11);
    arrows->addWidget(arrow);
    // The setter is copied into the lambda and not moved, because the loop makes two arrows and
    // each needs its own. A move in the first round would leave the down arrow with an emptied
    // function.
    QObject::connect(arrow, &QToolButton::clicked, this, [this, f, direction, increment, set] {
      if (refreshing_ || !f->edit || !f->edit->isEnabled())
        return;
      // The stepper's value is the number the field shows.
      PropertyValue shown;
      // Reading the text and not the state matters for a number that is typed but not yet
      // finished: a tool button takes no focus on a click by default, so editingFinished has not
      // come. With 250 typed over 72, the up arrow gives 251 and not 73.
      std::string error;
      // Stays 0 when the text can't be read, and the clamp below then brings the result into the
      // range. In a field from 1 to 10000 with an increment of 1, up gives 1, and down gives -1,
      // which is held at 1.
      double value = 0;
      if (f->formatter.getObjectValue(&shown, f->edit->text().toStdString(), &error)) {
        if (const double* v = shown.asReal())
          value = *v;
        else if (const std::int64_t* i = shown.asInteger())
          value = double(*i);
      }
      set(std::clamp(value + direction * increment, f->formatter.minValue(), f->formatter.maxValue()));
      refreshNow();
    });
  }
  line->addWidget(stepper);
  field.stepper = stepper;
  // Registers the field for the loop in refreshNow, which keeps the arrows in step with the edit.
  // The list holds addresses, so the field must not move or go away before the dialog does.
  steppedFields_.push_back(&field);
  layout.addRow(label, row);
  // The form's label belongs to the row widget, a plain container that has no use for the focus.
  // With the edit as its buddy, the label's shortcut leads to the place where the number is typed.
  if (auto* title = qobject_cast<QLabel*>(layout.form()->labelForField(row)))
    title->setBuddy(field.edit);
}

// A menu whose items carry their value as data, so the setter gets that value and not the position
// in the list. It serves algorithms, presets, depths and palettes as well as units: with
// pixelsToPicas off the menu starts empty and the caller adds its own items.
QComboBox* ODSizeDialogBase::unitMenu(std::function<void(std::int64_t)> set, bool pixelsToPicas) {
  auto* menu = new QComboBox;
  if (pixelsToPicas) {
    // The length units are numbered from 1 while the array starts at 0: pixels is 1, cm is 3 and
    // picas is 6. The decimals rule of the margins dialog relies on pixels being 1.
    for (int u = 1; u <= 6; ++u)
      menu->addItem(QString::fromLatin1(kLengthUnits[u - 1]), u);
  }
  // activated is sent only for a choice made by the user, also when the same item is chosen again.
  // The setCurrentIndex call in selectData does not trigger it.
  QObject::connect(menu, qOverload<int>(&QComboBox::activated), this, [this, menu, set = std::move(set)](int index) {
    if (refreshing_)
      return;
    set(menu->itemData(index).toLongLong());
    refreshNow();
  });
  return menu;
}

QCheckBox* ODSizeDialogBase::checkBox(const QString& title, std::function<void(bool)> set) {
  auto* box = new QCheckBox(title);
  // Unlike activated on a menu, toggled is also sent when the program calls setChecked, as the
  // refresh methods do. Without the check of refreshing_, filling in one box would call its setter
  // as if the user had clicked it.
  QObject::connect(box, &QCheckBox::toggled, this, [this, set = std::move(set)](bool on) {
    if (refreshing_)
      return;
    set(on);
    refreshNow();
  });
  return box;
}

QPushButton* ODSizeDialogBase::colorWell(std::function<void(const ArchivedColor&)> set) {
  auto* well = new QPushButton;
  well->setFixedSize(44, 22);
  QObject::connect(well, &QPushButton::clicked, this, [this, well, set = std::move(set)] {
    // The chooser starts from the button colour in the well's palette, which is where showColor
    // puts the present colour. The palette thus works as the well's memory, and the state need not
    // be asked here.
    const QColor chosen = QColorDialog::getColor(well->palette().button().color(), well->window());
    // Cancelling the chooser gives an invalid colour. Leaving here keeps the state's colour and
    // needs no refresh, as nothing has changed.
    if (!chosen.isValid())
      return;
    set(*ArchivedColor::colorWithCalibratedRed(chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()));
    refreshNow();
  });
  return well;
}

void ODSizeDialogBase::showColor(QPushButton* well, const ArchivedColor& c) {
  if (!well)
    return;
  const QColor color = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
  // name() gives the colour as red, green and blue without alpha, so the well shows a
  // half-transparent colour as a solid one. The alpha is kept in the palette colour set below.
  well->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
  QPalette palette = well->palette();
  palette.setColor(QPalette::Button, color);
  well->setPalette(palette);
}

// Writes only a text that differs. setText moves the cursor to the end and drops the selection and
// the undo history, so writing on every refresh would disturb a field whose value has not changed.
void ODSizeDialogBase::show(ODNumberField& field, const std::string& text) {
  if (field.edit && field.edit->text() != q(text))
    field.edit->setText(q(text));
}

// Selects by the item's data, not by its position. A value that no item carries gives the index
// -1, which leaves the menu with nothing selected, so callers that want a fallback have to map the
// value first.
void ODSizeDialogBase::selectData(QComboBox* menu, std::int64_t value) {
  if (!menu)
    return;
  menu->setCurrentIndex(menu->findData(qlonglong(value)));
}

// ---- picture size -------------------------------------------------------------------------

ODPictureSizeScaleDialog::ODPictureSizeScaleDialog(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                                                   std::int64_t bitsProPixel, std::uint64_t pictureType,
                                                   bool usingLastValues)
    : ODSizeDialogBase(QStringLiteral("ODPictureSizeScaleDialog")),
      state_(width, height, xDpi, yDpi, bitsProPixel, pictureType, usingLastValues) {}

std::unique_ptr<ODPictureSizeScaleDialog> ODPictureSizeScaleDialog::pictureSizeScaleDialog(
    std::int64_t width, std::int64_t height, double xDpi, double yDpi, std::int64_t bitsProPixel,
    std::uint64_t pictureType, bool usingLastValues) {
  return std::make_unique<ODPictureSizeScaleDialog>(width, height, xDpi, yDpi, bitsProPixel, pictureType,
                                                    usingLastValues);
}

bool ODPictureSizeScaleDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("Picture Size"));
  ODDialogLayout layout(window);
  // The setters capture s by reference, which binds them to the member state_ and not to the local
  // name, so they stay valid after this method returns. They do tie the handlers to this dialog
  // object for its whole life.
  auto& s = state_;
  scalePicture_ = checkBox(QStringLiteral("Resample the picture"), [&s](bool f) { s.setScalePicture(f); });
  layout.addRow({}, scalePicture_);
  // The pixel fields have no decimals and the state takes whole numbers, so roundAway turns the
  // formatter's double into an integer. The percent fields keep three decimals and pass the double
  // on unchanged.
  layout.addRow(QStringLiteral("Width (pixels):"),
                numberField(widthPixel_, 5, 64000, 0, [&s](double v) { s.setDimensionWidthPixel(roundAway(v)); }));
  layout.addRow(QStringLiteral("Width (%):"),
                numberField(widthPercent_, 0.001, 2000, 3, [&s](double v) { s.setDimensionWidthPercent(v); }));
  layout.addRow(QStringLiteral("Height (pixels):"),
                numberField(heightPixel_, 5, 64000, 0, [&s](double v) { s.setDimensionHeightPixel(roundAway(v)); }));
  layout.addRow(QStringLiteral("Height (%):"),
                numberField(heightPercent_, 0.001, 2000, 3, [&s](double v) { s.setDimensionHeightPercent(v); }));
  // These menus number their units differently from the general length menu: cm is 0 and inches is
  // 1 here, against 3 and 4 there. They therefore ask for an empty menu and add their own two
  // items. Mixing the two numberings would store a wrong unit.
  const auto sizeUnits = [this](std::function<void(std::int64_t)> set) {
    QComboBox* m = unitMenu(std::move(set), false);
    m->addItem(QStringLiteral("cm"), 0);
    m->addItem(QStringLiteral("inches"), 1);
    return m;
  };
  // Uses the same numbers as the print size units, 0 for the metric choice and 1 for the inch, so
  // the refresh can treat all four menus alike.
  const auto resUnits = [this](std::function<void(std::int64_t)> set) {
    QComboBox* m = unitMenu(std::move(set), false);
    m->addItem(QStringLiteral("pixels/cm"), 0);
    m->addItem(QStringLiteral("pixels/inch"), 1);
    return m;
  };
  layout.addRow(QStringLiteral("Print width:"),
                numberField(sizeWidth_, 0, 64000, 3, [&s](double v) { s.setSizeWidth(v); }));
  widthUnit_ = sizeUnits([&s](std::int64_t u) { s.setSizeWidthUnit(u); });
  layout.addRow({}, widthUnit_);
  layout.addRow(QStringLiteral("Print height:"),
                numberField(sizeHeight_, 0, 64000, 3, [&s](double v) { s.setSizeHeight(v); }));
  heightUnit_ = sizeUnits([&s](std::int64_t u) { s.setSizeHeightUnit(u); });
  layout.addRow({}, heightUnit_);
  layout.addRow(QStringLiteral("Horizontal resolution:"),
                numberField(xRes_, 1, 6000, 3, [&s](double v) { s.setSizeXRes(v); }));
  xResUnit_ = resUnits([&s](std::int64_t u) { s.setSizeXResUnit(u); });
  layout.addRow({}, xResUnit_);
  layout.addRow(QStringLiteral("Vertical resolution:"),
                numberField(yRes_, 1, 6000, 3, [&s](double v) { s.setSizeYRes(v); }));
  yResUnit_ = resUnits([&s](std::int64_t u) { s.setSizeYResUnit(u); });
  layout.addRow({}, yResUnit_);
  proportional_ = checkBox(QStringLiteral("Keep proportions"), [&s](bool f) { s.setScaleProportional(f); });
  layout.addRow({}, proportional_);
  algorithm_ = unitMenu([&s](std::int64_t a) { s.setScalingAlgorithm(a); }, false);
  // Algorithm numbers run from 1 to 11 and are stored as the item data. The names come from the
  // state class, so this list and the one in the pixel count dialog stay the same.
  for (int a = 1; a <= 11; ++a)
    algorithm_->addItem(q(ODPictureSizeScaleState::algorithmNameWithIndex(a)), a);
  layout.addRow(QStringLiteral("Algorithm:"), algorithm_);
  scaleMovie_ = checkBox(QStringLiteral("Scale all frames"), [&s](bool f) { s.setScaleMovie(f); });
  layout.addRow({}, scaleMovie_);
  gamma_ = checkBox(QStringLiteral("Gamma-aware scaling"), [&s](bool f) { s.setUsesGammaAware(f); });
  layout.addRow({}, gamma_);
  convertTransparent_ = checkBox(QStringLiteral("Convert the transparent colour to an alpha channel"),
                                 [&s](bool f) { s.setConvertTransparentColorToOpacifier(f); });
  layout.addRow({}, convertTransparent_);
  resetDisplay_ = checkBox(QStringLiteral("Show at 100 % afterwards"), [&s](bool f) { s.setResetDisplayScale(f); });
  layout.addRow({}, resetDisplay_);
  memory_ = layout.addText({});
  memory_->setObjectName(QStringLiteral("dimensionMemory"));
  layout.addButtons(this);
  return true;
}

void ODPictureSizeScaleDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_.prepareToShow();
  // The title set in buildWindow is only a first one. The state supplies the real title, which is
  // read after its prepareToShow has run.
  if (QDialog* w = window())
    w->setWindowTitle(q(state_.title()));
  refreshNow();
  // Comes after the refresh because that enables or disables the size fields, and Qt ignores
  // setFocus on a disabled widget.
  if (QWidget* f = focusField())
    f->setFocus();
}

// Translates the state's choice of a first field into the widget, so that the state needs no
// knowledge of Qt. A value outside the listed cases gives null, and the caller then leaves the
// focus alone.
QWidget* ODPictureSizeScaleDialog::focusField() const {
  using F = ODPictureSizeScaleState::Focus;
  switch (state_.focus()) {
    case F::widthPixel: return widthPixel_.edit;
    case F::widthPercent: return widthPercent_.edit;
    case F::heightPixel: return heightPixel_.edit;
    case F::heightPercent: return heightPercent_.edit;
    case F::printWidth: return sizeWidth_.edit;
  }
  return nullptr;
}

void ODPictureSizeScaleDialog::refresh() {
  auto& s = state_;
  show(widthPixel_, std::to_string(s.dimensionWidthPixel()));
  show(heightPixel_, std::to_string(s.dimensionHeightPixel()));
  // The state gives the percentages as plain numbers, so the field's own formatter turns them into
  // text with the same decimals it uses for typed input. The print sizes and resolutions below
  // come from the state as finished text.
  show(widthPercent_, widthPercent_.formatter.stringForObjectValue(PropertyValue(s.dimensionWidthPercent())).value_or(std::string()));
  show(heightPercent_, heightPercent_.formatter.stringForObjectValue(PropertyValue(s.dimensionHeightPercent())).value_or(std::string()));
  show(sizeWidth_, s.sizeWidth());
  show(sizeHeight_, s.sizeHeight());
  show(xRes_, s.sizeXRes());
  show(yRes_, s.sizeYRes());
  const QString resampleFirst = QObject::tr("Turn on \"Resample the picture\" first");
  // The four size fields are enabled and disabled together and share one reason, since all of them
  // depend on resampling being switched on.
  for (QLineEdit* e : {widthPixel_.edit.data(), heightPixel_.edit.data(), widthPercent_.edit.data(),
                       heightPercent_.edit.data()})
    if (e)
      validateWithReason(e, s.enabledDimensions(), resampleFirst);
  // Anything other than 1 is shown as 0. This keeps the four unit menus from going blank, which
  // selectData would cause for a value that matches no item.
  selectData(widthUnit_, s.sizeWidthUnit() == 1 ? 1 : 0);
  selectData(heightUnit_, s.sizeHeightUnit() == 1 ? 1 : 0);
  selectData(xResUnit_, s.sizeXResUnit() == 1 ? 1 : 0);
  selectData(yResUnit_, s.sizeYResUnit() == 1 ? 1 : 0);
  selectData(algorithm_, s.scalingAlgorithm());
  validateWithReason(algorithm_, s.enableScalingAlgorithm(), algorithmReason());
  scalePicture_->setChecked(s.scalePicture());
  proportional_->setChecked(s.scaleProportional());
  scaleMovie_->setChecked(s.scaleMovie());
  // Two conditions can block this box, and the text names the one to deal with first. While the
  // size fields are disabled the advice is to turn on resampling; only when they are enabled does
  // it ask for a movie.
  validateWithReason(scaleMovie_, s.enableScaleMovie(),
                     s.enabledDimensions() ? QObject::tr("Open a movie first") : resampleFirst);
  gamma_->setChecked(s.usesGammaAware());
  resetDisplay_->setChecked(s.resetDisplayScale());
  convertTransparent_->setChecked(s.convertTransparentColorToOpacifier());
  memory_->setText(q(s.dimensionMemory()));
}

// The state does its own OK step before the base class does, so whatever the state settles there
// is in place by the time the controller goes on. The other dialogs with a performOk keep the same
// order.
void ODPictureSizeScaleDialog::performOk() {
  state_.performOk();
  ODWindowController::performOk();
}

// ---- pixel count --------------------------------------------------------------------------

ODPictureSizeScaleToPixelCountDialog::ODPictureSizeScaleToPixelCountDialog(std::int64_t bitsProPixel)
    : ODSizeDialogBase(QStringLiteral("ODScaleToPixelCountDialog")), state_(bitsProPixel) {}

bool ODPictureSizeScaleToPixelCountDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("Scale to Pixel Count"));
  ODDialogLayout layout(window);
  count_ = new QSpinBox;
  // The range is set before the signal is connected. If it moves the box's initial value, that
  // change does not reach the state.
  count_->setRange(int(ODPictureSizeScaleToPixelCountState::kMinPixels),
                   int(ODPictureSizeScaleToPixelCountState::kMaxPixels));
  count_->setSingleStep(10000);
  // This handler neither checks refreshing_ nor refreshes. A setValue call from refresh also
  // arrives here and stores the number the box holds, and a number being typed is taken over
  // without the box being rewritten.
  QObject::connect(count_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int n) {
    state_.setPixels(n);
  });
  layout.addRow(QStringLiteral("Pixels:"), count_);
  algorithm_ = unitMenu([this](std::int64_t a) { state_.setAlgorithm(a); }, false);
  for (int a = 1; a <= 11; ++a)
    algorithm_->addItem(q(ODPictureSizeScaleState::algorithmNameWithIndex(a)), a);
  layout.addRow(QStringLiteral("Algorithm:"), algorithm_);
  layout.addButtons(this);
  return true;
}

void ODPictureSizeScaleToPixelCountDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_.prepareToShow();
  refreshNow();
}

void ODPictureSizeScaleToPixelCountDialog::refresh() {
  // The count is clamped before it is cast to int. Casting first could turn a count too large for
  // an int into an unrelated number that the clamp would then accept.
  count_->setValue(int(std::clamp(state_.pixels(), ODPictureSizeScaleToPixelCountState::kMinPixels,
                                  ODPictureSizeScaleToPixelCountState::kMaxPixels)));
  selectData(algorithm_, state_.algorithm());
  validateWithReason(algorithm_, state_.enableAlgorithm(), algorithmReason());
}

void ODPictureSizeScaleToPixelCountDialog::performOk() {
  state_.performOk();
  ODWindowController::performOk();
}

// ---- canvas -------------------------------------------------------------------------------

ODPictureCanvasSizeDialog::ODPictureCanvasSizeDialog(std::int64_t width, std::int64_t height, double xDpi,
                                                     double yDpi, std::int64_t bitsPerPixel)
    : ODSizeDialogBase(QStringLiteral("ODPictureCanvasSizeDialog")), state_(width, height, xDpi, yDpi, bitsPerPixel) {}

bool ODPictureCanvasSizeDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("Canvas Size"));
  ODDialogLayout layout(window);
  auto& s = state_;
  currentWidth_ = new QLabel;
  currentHeight_ = new QLabel;
  currentSize_ = new QLabel;
  outputSize_ = new QLabel;
  layout.addRow(QStringLiteral("Present width:"), currentWidth_);
  layout.addRow(QStringLiteral("Present height:"), currentHeight_);
  layout.addRow(QStringLiteral("Present memory:"), currentSize_);
  // The returned edit is not used here because addSteppedRow takes it from the field and places it
  // beside the arrows. Calling the two in the other order would leave the row without an edit.
  numberField(width_, 0, 32000, 0, [&s](double v) { s.setOutputWidth(v); });
  addSteppedRow(layout, QStringLiteral("Width:"), width_, 1, "outputWidthStepper",
                [&s](double v) { s.setOutputWidth(v); });
  // A change of unit must also change the formatter's decimals. Otherwise the next number typed
  // would be rounded by the rule of the previous unit. Both are done before unitMenu's refresh
  // shows the size again.
  widthUnit_ = unitMenu([this](std::int64_t u) {
    state_.setOutputWidthMeasure(u);
    width_.formatter.setFractionDigits(std::uint64_t(ODPictureCanvasSizeState::fieldDecimals(u)));
  });
  layout.addRow({}, widthUnit_);
  numberField(height_, 0, 32000, 0, [&s](double v) { s.setOutputHeight(v); });
  addSteppedRow(layout, QStringLiteral("Height:"), height_, 1, "outputHeightStepper",
                [&s](double v) { s.setOutputHeight(v); });
  heightUnit_ = unitMenu([this](std::int64_t u) {
    state_.setOutputHeightMeasure(u);
    height_.formatter.setFractionDigits(std::uint64_t(ODPictureCanvasSizeState::fieldDecimals(u)));
  });
  layout.addRow({}, heightUnit_);
  layout.addRow(QStringLiteral("New memory:"), outputSize_);
  auto* grid = new QWidget;
  auto* gridLayout = new QGridLayout(grid);
  // Cells are numbered row by row from the top left: cell 5 goes to row 1, column 2, which is the
  // middle of the right edge. The same number is what the state gets as the position.
  for (int cell = 0; cell < 9; ++cell) {
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("anchor%1").arg(cell));
    b->setFixedSize(28, 28);
    QObject::connect(b, &QToolButton::clicked, this, [this, cell] {
      state_.setPosition(cell);
      refreshNow();
    });
    gridLayout->addWidget(b, cell / 3, cell % 3);
    // Appended in cell order, so the index in cells_ equals the cell number. refresh relies on
    // this when it sets the arrow of each cell.
    cells_.push_back(b);
  }
  layout.addRow(QStringLiteral("Anchor:"), grid);
  color_ = colorWell([&s](const ArchivedColor& c) { s.setAddedAreaColor(c); });
  layout.addRow(QStringLiteral("Added area:"), color_);
  remember_ = checkBox(QStringLiteral("Start from the last size"), [&s](bool f) { s.setRememberPrevValue(f); });
  layout.addRow({}, remember_);
  transparent_ = checkBox(QStringLiteral("Transparent where possible"), [&s](bool f) { s.setTransparentIfPossible(f); });
  layout.addRow({}, transparent_);
  QDialogButtonBox* buttons = layout.addButtons(this);
  // Takes the first button the box lists as the one to enable and disable. value(0) gives null for
  // an empty list instead of failing, and refresh tests ok_ for that case.
  ok_ = qobject_cast<QPushButton*>(buttons->buttons().value(0));
  return true;
}

void ODPictureCanvasSizeDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_.prepareToShow();
  // buildWindow gave both fields zero decimals. The unit is known only once the state is prepared,
  // so the decimals are set here, before the user can type, and separately for width and height
  // because their units can differ.
  width_.formatter.setFractionDigits(std::uint64_t(ODPictureCanvasSizeState::fieldDecimals(state_.outputWidthMeasure())));
  height_.formatter.setFractionDigits(
      std::uint64_t(ODPictureCanvasSizeState::fieldDecimals(state_.outputHeightMeasure())));
  refreshNow();
}

void ODPictureCanvasSizeDialog::refresh() {
  auto& s = state_;
  show(width_, s.outputWidth());
  show(height_, s.outputHeight());
  selectData(widthUnit_, s.outputWidthMeasure());
  selectData(heightUnit_, s.outputHeightMeasure());
  currentWidth_->setText(q(s.currentWidth()));
  currentHeight_->setText(q(s.currentHeight()));
  currentSize_->setText(q(s.currentSize()));
  outputSize_->setText(q(s.outputSize()));
  // Indexed by the numeric value of the state's Arrow type, so the glyphs must stay in the order
  // of that type. Adding or moving an Arrow value means changing this table too.
  static const char* const kArrowGlyphs[] = {"", "\u2196", "\u2191", "\u2197", "\u2190",
                                             "\u2192", "\u2199", "\u2193", "\u2198"};
  for (int cell = 0; cell < 9; ++cell) {
    // The arrows depend on the chosen anchor, so a click on one cell can change others. All nine
    // are asked for again on each refresh, and a cell without an arrow also loses its tooltip.
    const auto arrow = s.cellImage(cell);
    cells_[cell]->setText(QString::fromUtf8(kArrowGlyphs[int(arrow)]));
    cells_[cell]->setToolTip(arrow == ODPictureCanvasSizeState::Arrow::none
                                 ? QString()
                                 : QString::fromLatin1(ODPictureCanvasSizeState::arrowImageName(arrow)));
  }
  showColor(color_, *s.addedAreaColor());
  remember_->setChecked(s.rememberPrevValue());
  transparent_->setChecked(s.transparentIfPossible());
  // OK follows the state's rule on every refresh, so it changes as soon as a size is finished in a
  // field, stepped with an arrow or given another unit.
  if (ok_)
    validateWithReason(ok_, s.enabledOKButton(), QObject::tr("Type a new width or height above zero first"));
}

void ODPictureCanvasSizeDialog::performOk() {
  state_.performOk();
  ODWindowController::performOk();
}

// ---- resolution ---------------------------------------------------------------------------

ODPictureResolutionDialog::ODPictureResolutionDialog(double xDpi, double yDpi)
    : ODSizeDialogBase(QStringLiteral("ODPictureResolutionDialog")), state_(xDpi, yDpi) {}

bool ODPictureResolutionDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("Resolution"));
  ODDialogLayout layout(window);
  auto& s = state_;
  // The state keeps a mode number, not a flag. The box stores 1 or 0, and any mode other than 0
  // shows as ticked.
  separate_ = checkBox(QStringLiteral("Horizontal and vertical separately"),
                       [&s](bool f) { s.setEnterResSeparate(f ? 1 : 0); });
  layout.addRow({}, separate_);
  numberField(unified_, 1, 10000, 2, [&s](double v) { s.setUnifiedDpi(v); });
  // Typed numbers and arrow steps go to different setters here, setUnifiedDpi and
  // setUnifiedStepper, because the state keeps a stepper value beside the resolution. The
  // horizontal and vertical rows are split in the same way.
  addSteppedRow(layout, QStringLiteral("Resolution (ppi):"), unified_, 1, "unifiedStepper",
                [&s](double v) { s.setUnifiedStepper(v); });
  numberField(x_, 1, 10000, 2, [&s](double v) { s.setXDpi(v); });
  addSteppedRow(layout, QStringLiteral("Horizontal (ppi):"), x_, 1, "xDpiStepper",
                [&s](double v) { s.setXDpiStepper(v); });
  numberField(y_, 1, 10000, 2, [&s](double v) { s.setYDpi(v); });
  addSteppedRow(layout, QStringLiteral("Vertical (ppi):"), y_, 1, "yDpiStepper",
                [&s](double v) { s.setYDpiStepper(v); });
  resample_ = checkBox(QStringLiteral("Resample to keep the print size"), [&s](bool f) { s.setResample(f); });
  layout.addRow({}, resample_);
  layout.addButtons(this);
  return true;
}

void ODPictureResolutionDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_.prepareToShow();
  refreshNow();
}

void ODPictureResolutionDialog::refresh() {
  show(x_, x_.formatter.stringForObjectValue(PropertyValue(state_.xDpi())).value_or(std::string()));
  show(y_, y_.formatter.stringForObjectValue(PropertyValue(state_.yDpi())).value_or(std::string()));
  show(unified_, unified_.formatter.stringForObjectValue(PropertyValue(state_.unifiedDpi())).value_or(std::string()));
  const QString separately = QObject::tr("Turn on \"Horizontal and vertical separately\" first");
  // The two enabling rules test the same mode for non-zero and for zero, so either the pair or the
  // single field can be edited, not both at once. Each reason names the box that switches over,
  // and the arrows follow in refreshNow.
  validateWithReason(x_.edit, state_.enableVertHorControls(), separately);
  validateWithReason(y_.edit, state_.enableVertHorControls(), separately);
  validateWithReason(unified_.edit, state_.enableUnifiedControl(),
                     QObject::tr("Turn off \"Horizontal and vertical separately\" first"));
  separate_->setChecked(state_.enterResSeparate() != 0);
  resample_->setChecked(state_.resample());
}

void ODPictureResolutionDialog::performOk() {
  state_.performOk();
  ODWindowController::performOk();
}

// ---- margins ------------------------------------------------------------------------------

ODBordertrimizeDialog::ODBordertrimizeDialog(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                                             std::shared_ptr<ArchivedColor> backgroundColor)
    : ODSizeDialogBase(QStringLiteral("ODBordertrimizeDialog")),
      state_(width, height, xDpi, yDpi, std::move(backgroundColor)) {}

bool ODBordertrimizeDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("Margins"));
  ODDialogLayout layout(window);
  auto& s = state_;
  // The range is the same on both sides of zero because a margin may be negative, which cuts the
  // picture instead of adding to it.
  const double limit = ODBordertrimizeState::kFieldLimit;
  layout.addRow(QStringLiteral("Top:"), numberField(top_, -limit, limit, 0, [&s](double v) { s.setTopMarginSize(v); }));
  layout.addRow(QStringLiteral("Bottom:"),
                numberField(bottom_, -limit, limit, 0, [&s](double v) { s.setBottomMarginSize(v); }));
  layout.addRow(QStringLiteral("Left:"),
                numberField(left_, -limit, limit, 0, [&s](double v) { s.setLeftMarginSize(v); }));
  layout.addRow(QStringLiteral("Right:"),
                numberField(right_, -limit, limit, 0, [&s](double v) { s.setRightMarginSize(v); }));
  unit_ = unitMenu([this](std::int64_t u) {
    state_.setMeasureUnit(u);
    // Pixels are whole, while the other units get two decimals. With the unit at cm, a typed 2.54
    // is kept as 2.54; with the decimals left at 0 it would be read as 3. All four fields share
    // one unit, so they change together.
    const std::uint64_t decimals = u == 1 ? 0 : 2;
    for (ODNumberField* f : {&top_, &bottom_, &left_, &right_})
      f->formatter.setFractionDigits(decimals);
  });
  layout.addRow(QStringLiteral("Unit:"), unit_);
  horizontal_ = new QLabel;
  horizontal_->setObjectName(QStringLiteral("horizontalMargin"));
  vertical_ = new QLabel;
  vertical_->setObjectName(QStringLiteral("verticalMargin"));
  layout.addRow(QStringLiteral("\u2194"), horizontal_);
  layout.addRow(QStringLiteral("\u2195"), vertical_);
  color_ = colorWell([&s](const ArchivedColor& c) { s.setCurrentBackgroundColor(c); });
  layout.addRow(QStringLiteral("Margin colour:"), color_);
  transparent_ = checkBox(QStringLiteral("Transparent where possible"), [&s](bool f) { s.setTransparentIfPossible(f); });
  layout.addRow({}, transparent_);
  layout.addButtons(this);
  return true;
}

void ODBordertrimizeDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_.prepareToShow();
  // Repeats the rule of the unit menu's handler, since the state may already start with a unit
  // other than pixels and no menu choice has been made yet to set the decimals.
  const std::uint64_t decimals = state_.measureUnit() == 1 ? 0 : 2;
  for (ODNumberField* f : {&top_, &bottom_, &left_, &right_})
    f->formatter.setFractionDigits(decimals);
  refreshNow();
}

void ODBordertrimizeDialog::refresh() {
  // The state holds the margins as pixels and works out these texts from the pixels, the
  // resolution and the unit. A typed length can therefore come back slightly changed, as the
  // nearest length that a whole number of pixels gives.
  show(top_, state_.topMarginSize());
  show(bottom_, state_.bottomMarginSize());
  show(left_, state_.leftMarginSize());
  show(right_, state_.rightMarginSize());
  selectData(unit_, state_.measureUnit());
  transparent_->setChecked(state_.transparentIfPossible());
  showColor(color_, *state_.currentBackgroundColor());
  // Red marks a result of 0 or less: a width of 100 with a left margin of -60 and a right margin
  // of -40 leaves 0 and turns red. In the other case the style sheet is cleared, so the text gets
  // its normal colour back once the margins leave something over.
  const auto paint = [](QLabel* label, const std::string& text, bool empty) {
    label->setText(q(text));
    label->setStyleSheet(empty ? QStringLiteral("color: red") : QString());
  };
  paint(horizontal_, state_.horizontalMargin(), state_.horizontalMarginIsEmpty());
  paint(vertical_, state_.verticalMargin(), state_.verticalMarginIsEmpty());
}

void ODBordertrimizeDialog::performOk() {
  state_.performOk();
  ODWindowController::performOk();
}

// ---- new image ----------------------------------------------------------------------------

ODNewDocumentDialog::ODNewDocumentDialog() : ODSizeDialogBase(QStringLiteral("ODNewDocumentDialog")) {}

std::unique_ptr<ODNewDocumentDialog> ODNewDocumentDialog::imageNewDocumentDialog() {
  return std::make_unique<ODNewDocumentDialog>();
}

bool ODNewDocumentDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("New Image"));
  ODDialogLayout layout(window);
  auto& s = state_;
  preset_ = unitMenu([&s](std::int64_t k) { s.setPresetKind(k); }, false);
  const char* const kPresets[] = {"Custom size", "A4 portrait",     "A4 landscape",    "A5 portrait",
                                  "A5 landscape", "Letter portrait", "Letter landscape"};
  // The preset number is the position in the list plus one, so Custom size is 1 and Letter
  // landscape is 7. The order of the names must therefore match the state's numbering, as with the
  // palettes further down.
  for (int k = 1; k <= 7; ++k)
    preset_->addItem(QString::fromLatin1(kPresets[k - 1]), k);
  layout.addRow(QStringLiteral("Preset:"), preset_);
  numberField(width_, 0, 1.0e9, 2, [&s](double v) { s.setDocumentWidth(v); });
  addSteppedRow(layout, QStringLiteral("Width:"), width_, 1, "widthStepper", [&s](double v) { s.setDocumentWidth(v); });
  // Width and height each have their own unit, so each menu adjusts the decimals of its own field
  // only.
  widthUnit_ = unitMenu([this](std::int64_t u) {
    state_.setDocumentWidthMeasure(u);
    width_.formatter.setFractionDigits(std::uint64_t(ODNewDocumentState::fieldDecimals(u)));
  });
  layout.addRow({}, widthUnit_);
  numberField(height_, 0, 1.0e9, 2, [&s](double v) { s.setDocumentHeight(v); });
  addSteppedRow(layout, QStringLiteral("Height:"), height_, 1, "heightStepper",
                [&s](double v) { s.setDocumentHeight(v); });
  heightUnit_ = unitMenu([this](std::int64_t u) {
    state_.setDocumentHeightMeasure(u);
    height_.formatter.setFractionDigits(std::uint64_t(ODNewDocumentState::fieldDecimals(u)));
  });
  layout.addRow({}, heightUnit_);
  // Typing and stepping both pass through roundAway because the state keeps the resolution as a
  // whole number. Both also stay within 72 to 4000, the arrows by clamping to the formatter's
  // limits.
  numberField(resolution_, 72, 4000, 0, [&s](double v) { s.setDocumentResolution(roundAway(v)); });
  addSteppedRow(layout, QStringLiteral("Resolution (ppi):"), resolution_, 1, "resolutionStepper",
                [&s](double v) { s.setDocumentResolution(roundAway(v)); });
  depth_ = unitMenu([&s](std::int64_t d) { s.setDocumentDepth(d); }, false);
  // The item data is the depth's number from 1 to 7, not its bit count. The bit count appears only
  // in the label and comes from the state, so the two can't drift apart.
  for (int d = 1; d <= 7; ++d)
    depth_->addItem(QStringLiteral("%1 bits").arg(ODNewDocumentState::bitsForDepth(d)), d);
  layout.addRow(QStringLiteral("Colours:"), depth_);
  palette_ = unitMenu([&s](std::int64_t p) { s.setDocumentPalette(p); }, false);
  const char* const kPalettes[] = {"Greys", "System", "Web", "Uniform"};
  for (int p = 1; p <= 4; ++p)
    palette_->addItem(QString::fromLatin1(kPalettes[p - 1]), p);
  layout.addRow(QStringLiteral("Palette:"), palette_);
  transparent_ = checkBox(QStringLiteral("Transparent background"),
                          [&s](bool f) { s.setDocumentTransparentBackground(f ? 1 : 0); });
  layout.addRow({}, transparent_);
  memory_ = layout.addText({});
  memory_->setObjectName(QStringLiteral("memoryUsage"));
  layout.addButtons(this);
  return true;
}

void ODNewDocumentDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_.prepareToShow();
  // Replaces the two decimals set in buildWindow with those that suit the units the state starts
  // with.
  width_.formatter.setFractionDigits(std::uint64_t(ODNewDocumentState::fieldDecimals(state_.documentWidthMeasure())));
  height_.formatter.setFractionDigits(
      std::uint64_t(ODNewDocumentState::fieldDecimals(state_.documentHeightMeasure())));
  refreshNow();
}

void ODNewDocumentDialog::refresh() {
  auto& s = state_;
  selectData(preset_, s.presetKind());
  show(width_, s.documentWidth());
  show(height_, s.documentHeight());
  show(resolution_, std::to_string(s.documentResolution()));
  const QString customFirst = QObject::tr("Choose the Custom size preset first");
  // The size can be typed only while the state allows it. A preset fixes width and height, so the
  // reason points to the preset that frees them; disabling the edits also disables their arrows.
  validateWithReason(width_.edit, s.sizeEnabled(), customFirst);
  validateWithReason(height_.edit, s.sizeEnabled(), customFirst);
  selectData(widthUnit_, s.documentWidthMeasure());
  selectData(heightUnit_, s.documentHeightMeasure());
  selectData(depth_, s.documentDepth());
  selectData(palette_, s.documentPalette());
  transparent_->setChecked(s.documentTransparentBackground() != 0);
  memory_->setText(q(s.memoryUsage()));
}

void ODNewDocumentDialog::performOk() {
  state_.performOk();
  ODWindowController::performOk();
}

// ---- display sizes ------------------------------------------------------------------------

ODChangeSizeProportionalDialog::ODChangeSizeProportionalDialog(double displayFactor)
    : ODSizeDialogBase(QStringLiteral("ODChangeSizeProportional")), state_(displayFactor) {}

bool ODChangeSizeProportionalDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("Display Size"));
  ODDialogLayout layout(window);
  layout.addRow(QStringLiteral("Display size (%):"),
                numberField(factor_, ODChangeSizeProportionalState::displayFactorMin(),
                            ODChangeSizeProportionalState::displayFactorMax(), 2,
                            [this](double v) { state_.setDisplayFactor(v); }));
  layout.addButtons(this);
  // This dialog has no preparing step of its own, and its state is complete once it is
  // constructed. The field is therefore filled here, right after it has been created.
  refreshNow();
  return true;
}

void ODChangeSizeProportionalDialog::refresh() {
  show(factor_, factor_.formatter.stringForObjectValue(PropertyValue(state_.displayFactor())).value_or(std::string()));
}

ODChangeSizeNonProportionalDialog::ODChangeSizeNonProportionalDialog(std::int64_t imageWidth,
                                                                     std::int64_t imageHeight,
                                                                     double displayFactorX, double displayFactorY)
    : ODSizeDialogBase(QStringLiteral("ODChangeSizeNonProportional")),
      state_(imageWidth, imageHeight, displayFactorX, displayFactorY) {}

// The limits of both fields come from the state, which was given the image's size when the dialog
// was constructed. They are read once here and stay fixed while the window is open, so the state
// must know the image before the window is built.
bool ODChangeSizeNonProportionalDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("Display Size"));
  ODDialogLayout layout(window);
  auto& s = state_;
  layout.addRow(QStringLiteral("Width (screen pixels):"),
                numberField(width_, double(s.displayWidthMin()), double(s.displayWidthMax()), 0,
                            [&s](double v) { s.setDisplayWidth(roundAway(v)); }));
  layout.addRow(QStringLiteral("Height (screen pixels):"),
                numberField(height_, double(s.displayHeightMin()), double(s.displayHeightMax()), 0,
                            [&s](double v) { s.setDisplayHeight(roundAway(v)); }));
  layout.addButtons(this);
  refreshNow();
  return true;
}

void ODChangeSizeNonProportionalDialog::refresh() {
  show(width_, std::to_string(state_.displayWidth()));
  show(height_, std::to_string(state_.displayHeight()));
}

void ODChangeSizeNonProportionalDialog::performOk() {
  state_.performOk();
  ODWindowController::performOk();
}

// ---- split --------------------------------------------------------------------------------

ODSplitDialog::ODSplitDialog() : ODSizeDialogBase(QStringLiteral("ODSplitDialog")) {}

std::unique_ptr<ODSplitDialog> ODSplitDialog::splitDialog() { return std::make_unique<ODSplitDialog>(); }

bool ODSplitDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QStringLiteral("Split"));
  ODDialogLayout layout(window);
  auto& s = state_;
  // Item data 0 stands for segments of a given size and 1 for a given number of segments. The size
  // fields and the number fields are both shown whichever is chosen.
  presentation_ = unitMenu([&s](std::int64_t p) { s.setSegmentsWidthPresentation(p); }, false);
  presentation_->addItem(QStringLiteral("Segments of a size"), 0);
  presentation_->addItem(QStringLiteral("A number of segments"), 1);
  layout.addRow(QStringLiteral("Split into:"), presentation_);
  layout.addRow(QStringLiteral("Segment width (pixels):"),
                numberField(width_, 5, 4096, 0, [&s](double v) { s.setSegmentsWidth(roundAway(v)); }));
  layout.addRow(QStringLiteral("Segment height (pixels):"),
                numberField(height_, 5, 4096, 0, [&s](double v) { s.setSegmentsHeight(roundAway(v)); }));
  layout.addRow(QStringLiteral("Along the longer side:"),
                numberField(numberByWidth_, 1, 128, 0, [&s](double v) { s.setSegmentsNumberByWidth(roundAway(v)); }));
  layout.addRow(QStringLiteral("Along the shorter side:"),
                numberField(numberByHeight_, 1, 128, 0,
                            [&s](double v) { s.setSegmentsNumberByHeight(roundAway(v)); }));
  naming_ = new QLineEdit;
  // The name is plain text and needs no formatter, so it goes to the state as typed. setText does
  // not send editingFinished, so the refresh can fill this edit without calling the setter.
  QObject::connect(naming_, &QLineEdit::editingFinished, this,
                   [this] { state_.setSegmentsNaming(naming_->text().toStdString()); });
  layout.addRow(QStringLiteral("File names:"), naming_);
  layout.addButtons(this);
  return true;
}

void ODSplitDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_.prepareToShow();
  refreshNow();
}

void ODSplitDialog::refresh() {
  selectData(presentation_, state_.segmentsWidthPresentation());
  show(width_, std::to_string(state_.segmentsWidth()));
  show(height_, std::to_string(state_.segmentsHeight()));
  show(numberByWidth_, std::to_string(state_.segmentsNumberByWidth()));
  show(numberByHeight_, std::to_string(state_.segmentsNumberByHeight()));
  // Compares first for the same reason as show does: an unchanged name keeps its cursor, selection
  // and undo history when another control causes a refresh.
  if (naming_->text() != q(state_.segmentsNaming()))
    naming_->setText(q(state_.segmentsNaming()));
}

void ODSplitDialog::performOk() {
  state_.performOk();
  ODWindowController::performOk();
}

// These accessors give out widgets that buildWindow creates, so they are of use only after it has
// run. The widgets belong to the window, and the caller must not delete them or keep them longer
// than the window lives.
QSpinBox* ODPictureSizeScaleToPixelCountDialog::countStepper() const { return count_; }
QPushButton* ODPictureCanvasSizeDialog::okButton() const { return ok_; }
QLabel* ODBordertrimizeDialog::horizontalPreview() const { return horizontal_; }
QLabel* ODBordertrimizeDialog::verticalPreview() const { return vertical_; }

}  // namespace od
