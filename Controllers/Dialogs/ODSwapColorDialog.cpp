/*
 * Runs a dialog with two colour wells, a colour-table grid and a tolerance, and saves the chosen
 * pair on OK. Picks from the grid, the colour panel and the eyedropper end in colours_ and
 * indexes_ at slot current_ - 1; redisplay() then repaints the views, which read their colours
 * back from this object as their data source. prepareToShow() has to load the window before the
 * stored tolerance can go into its field and before the grid can be hidden for deep images.
 */
#include "Controllers/Dialogs/ODSwapColorDialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Dialogs/States/ODPaletteChoiceRules.h"
#include "Extensions/Foundation/ODColorPanel.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using PaletteChoice = ODPaletteChoiceRules;

QColor qColor(RGBColor c) { return QColor::fromRgba64(c.red, c.green, c.blue); }
RGBColor rgbColor(const QColor& c) {
  const QRgba64 v = c.rgba64();
  return RGBColor{v.red(), v.green(), v.blue()};
}

// Channels run from 0 to 65535 and become fractions, so 65535 gives exactly 1.0 and 32768 about
// 0.500008. Alpha is fixed at 1.
PropertyValue archived(RGBColor c) {
  const auto colour = ArchivedColor::colorWithCalibratedRed(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1);
  return PropertyValue(KeyedArchiver::archivedDataWithRootObject(*colour));
}

}  // namespace

// The indexes are kept as given here; startShowing() holds them to the table. The depth is clamped
// before it is narrowed to int, so 4294967304 becomes 64 instead of wrapping to 8. A non-null
// palette must have 256 readable entries even for a 1-bit image.
ODTwoColourWellsDialog::ODTwoColourWellsDialog(Names names, std::int64_t bitsPerPixel, std::int64_t index1,
                                               std::int64_t index2, RGBColor colour1, RGBColor colour2,
                                               const RGBColor* palette)
    : ODWindowController(names.windowName),
      colours_{colour1, colour2},
      indexes_{index1, index2},
      names_(std::move(names)),
      bits_(int(std::clamp<std::int64_t>(bitsPerPixel, 0, 64))) {
  if (palette) std::copy(palette, palette + 256, palette_.begin());
}

// Views that still exist are cut off from this object before its members go, since a late repaint
// or click would call back into it. The QPointers are null for views Qt has already deleted, or if
// no window was built.
ODTwoColourWellsDialog::~ODTwoColourWellsDialog() {
  if (grid_) grid_->setDataSource(nullptr);
  for (auto& well : wells_)
    if (well) {
      well->setDataSource(nullptr);
      well->setDelegate(nullptr);
    }
}

void ODTwoColourWellsDialog::setTolerance(std::int64_t tolerance) {
  tolerance_ = PaletteChoice::clampTolerance(tolerance);
  // setValue() fires the lambda from buildWindow(), which writes the same number back: 300 is
  // clamped to 255, shown, and stored again as 255. Before the window exists only tolerance_ is
  // set.
  if (toleranceField_ && toleranceField_->value() != tolerance_) toleranceField_->setValue(int(tolerance_));
}

void ODTwoColourWellsDialog::setCurrentWell(int well) {
  if (well != 1 && well != 2) return;
  if (wells_[std::size_t(current_ - 1)]) wells_[std::size_t(current_ - 1)]->setSelected(false);
  current_ = well;
  if (wells_[std::size_t(current_ - 1)]) wells_[std::size_t(current_ - 1)]->setSelected(true);
  redisplay();
}

void ODTwoColourWellsDialog::setCurrentColor(RGBColor colour, std::int64_t paletteIndex) {
  colours_[std::size_t(current_ - 1)] = colour;
  indexes_[std::size_t(current_ - 1)] = PaletteChoice::isPaletteDisplay(bits_) ? PaletteChoice::clampIndex(paletteIndex, bits_) : paletteIndex;
  redisplay();
}

void ODTwoColourWellsDialog::selectIndex(std::int64_t index) {
  if (!PaletteChoice::isPaletteDisplay(bits_)) return;
  const std::int64_t i = PaletteChoice::clampIndex(index, bits_);
  indexes_[std::size_t(current_ - 1)] = i;
  colours_[std::size_t(current_ - 1)] = palette_[std::size_t(i)];
  redisplay();
}

void ODTwoColourWellsDialog::takePanelColour(RGBColor colour) {
  colours_[std::size_t(current_ - 1)] = colour;
  redisplay();
}

void ODTwoColourWellsDialog::clickWell(int well) {
  if (well != current_) {
    setCurrentWell(well);
    return;
  }
  if (!panelOpensOnCurrentWell()) return;
  QColorDialog* panel = sharedColorPanel();
  panel->setWindowTitle(tr("Colors"));
  // The panel is shared, so it is first loaded with this well's colour. If that changes the panel,
  // its signal comes back to takePanelColour() for the same well.
  panel->setCurrentColor(qColor(colours_[std::size_t(current_ - 1)]));
  panel->show();
  panel->raise();
}

bool ODTwoColourWellsDialog::isPaletteDisplay(ODSwapColorView&) { return PaletteChoice::isPaletteDisplay(bits_); }
int ODTwoColourWellsDialog::numberOfElementsInView(ODSwapColorView&) { return PaletteChoice::numberOfElements(bits_); }
int ODTwoColourWellsDialog::numberOfRowsInView(ODSwapColorView&) { return PaletteChoice::numberOfRows(bits_); }

QColor ODTwoColourWellsDialog::viewObjectAtIndex(ODSwapColorView&, int index) {
  return index >= 0 && index < 256 ? qColor(palette_[std::size_t(index)]) : QColor();
}

int ODTwoColourWellsDialog::wellNumber(const ODColorWellView* view) const {
  // Anything but the second well, null included, counts as well 1, so the result less 1 is a valid
  // array index.
  return view && view == wells_[1].data() ? 2 : 1;
}

bool ODTwoColourWellsDialog::isSelectedView(ODColorWellView* view) { return wellNumber(view) == current_; }
QColor ODTwoColourWellsDialog::fillColorInView(ODColorWellView* view) {
  return qColor(colours_[std::size_t(wellNumber(view) - 1)]);
}
void ODTwoColourWellsDialog::mouseDownAction(ODColorWellView* view) { clickWell(wellNumber(view)); }

bool ODTwoColourWellsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(names_.title);
  ODDialogLayout layout(window);
  auto* colours = new QWidget(window);
  colours->setObjectName(QStringLiteral("colorsContainer"));
  auto* row = new QHBoxLayout(colours);
  row->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 2; ++i) {
    auto* well = new ODColorWellView(colours);
    well->setObjectName(i == 0 ? names_.well1Object : names_.well2Object);
    well->setAccessibleName(i == 0 ? names_.well1 : names_.well2);
    well->setMinimumSize(48, 32);
    well->setDataSource(this);
    well->setDelegate(this);
    row->addWidget(well);
    wells_[std::size_t(i)] = well;
  }
  layout.addRow(QString(), colours);
  grid_ = new ODSwapColorView(window);
  grid_->setObjectName(QStringLiteral("colorView"));
  grid_->setAccessibleName(tr("Colour table"));
  grid_->setMinimumSize(256, 66);
  grid_->setDataSource(this);
  layout.addRow(QString(), grid_);
  toleranceField_ = new QSpinBox(window);
  toleranceField_->setObjectName(QStringLiteral("tolerance"));
  toleranceField_->setAccessibleName(tr("Tolerance"));
  // The range is set before any value: a QSpinBox stops at 99 by default, so a tolerance of 255
  // would show as 99 and the lambda below would write 99 back to tolerance_.
  toleranceField_->setRange(0, 255);
  connect(toleranceField_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { tolerance_ = v; });
  layout.addRow(tr("Tolerance:"), toleranceField_);
  addRows(layout, window);
  layout.addButtons(this);
  // The shared panel's signal also arrives while this dialog is hidden; the visibility test keeps
  // such changes out of the wells.
  connect(sharedColorPanel(), &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
    if (isWindowLoaded() && this->window()->isVisible()) takePanelColour(rgbColor(c));
  });
  return true;
}

void ODTwoColourWellsDialog::redisplay() {
  for (auto& well : wells_)
    if (well) well->update();
  if (grid_) grid_->update();
  coloursDidChange();
}

void ODTwoColourWellsDialog::startShowing() {
  (void)window();
  // Taking well 2 as current makes setCurrentWell(1) clear well 2 and mark well 1, whichever was
  // selected at the last showing.
  current_ = 2;
  setCurrentWell(1);
  if (PaletteChoice::isPaletteDisplay(bits_)) {
    // Indexes stored from an earlier use are held to this image's table.
    for (std::size_t i = 0; i < 2; ++i) {
      indexes_[i] = PaletteChoice::clampIndex(indexes_[i], bits_);
      colours_[i] = palette_[std::size_t(indexes_[i])];
    }
  }
  redisplay();
}

void ODTwoColourWellsDialog::hideGridForDeepImage(int gap) {
  QDialog* w = isWindowLoaded() ? window() : nullptr;
  // isHidden() is true only after an explicit hide, so this works before the window is first
  // shown, and a second call does not shorten the window again.
  if (PaletteChoice::isPaletteDisplay(bits_) || !w || !grid_ || grid_->isHidden()) return;
  const int cut = grid_->sizeHint().height() + gap;
  grid_->hide();
  // The layout is recomputed without the grid first; otherwise minimumSizeHint() could still count
  // it and stop the window from shrinking.
  if (w->layout()) w->layout()->activate();
  w->resize(w->width(), std::max(w->minimumSizeHint().height(), w->height() - cut));
}

ODSwapColorDialog::ODSwapColorDialog(std::int64_t bitsPerPixel, std::int64_t index1, std::int64_t index2,
                                     RGBColor colour1, RGBColor colour2, const RGBColor* palette)
    : ODTwoColourWellsDialog({QStringLiteral("ODSwapColorDialog"), tr("Swap Colours"), tr("First colour"),
                              tr("Second colour"), QStringLiteral("swapColorWell1"), QStringLiteral("swapColorWell2")},
                             bitsPerPixel, index1, index2, colour1, colour2, palette) {}

void ODSwapColorDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  startShowing();
  setTolerance(UserDefaults::standardUserDefaults().integerForKey("ODSwapColorsTolerance"));
  hideGridForDeepImage(6);
}

void ODSwapColorDialog::performOk() {
  // The tolerance first: the swap the window runs next reads it.
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setInteger(tolerance(), "ODSwapColorsTolerance");
  defaults.setObject(archived(colours_[0]), "ODSwapColorsColor1");
  defaults.setInteger(indexes_[0], "ODSwapColorsIndex1");
  defaults.setObject(archived(colours_[1]), "ODSwapColorsColor2");
  defaults.setInteger(indexes_[1], "ODSwapColorsIndex2");
  ODWindowController::performOk();
}

}  // namespace od
