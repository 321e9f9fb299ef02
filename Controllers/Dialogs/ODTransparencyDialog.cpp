/*
 * Keeps one colour and its table index in step between the document, the grid, the index field and
 * the colour well. For palette pictures a choice runs through setColorIndex, for deeper ones
 * straight to setColor; both end in synchronizeDocumentDataIfNeed, which writes only while the
 * switch is on. prepareToShow has to run before any choice, since it records the opening state
 * that switching off, OK and Cancel write back. The document is held weakly, so each use locks it
 * and leaves it out once it is gone.
 */
#include "Controllers/Dialogs/ODTransparencyDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Dialogs/States/ODPaletteChoiceRules.h"
#include "Extensions/Foundation/ODColorPanel.h"

namespace od {
namespace {

using TransparencyChoice = ODPaletteChoiceRules;

// Channels pass through at their full 16 bits; an 8-bit QRgb would turn 0x1234 into 0x1212.
QColor toQColor(RGBColor c) { return QColor::fromRgba64(c.red, c.green, c.blue); }
// rgba64() converts to RGB whatever model the colour was picked in; the alpha is dropped.
RGBColor fromQColor(const QColor& c) {
  const QRgba64 v = c.rgba64();
  return RGBColor{v.red(), v.green(), v.blue()};
}

}  // namespace

ODTransparencyDialog::ODTransparencyDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data)
    : ODWindowController(QStringLiteral("ODTransparencyDialog")), data_(data) {
  if (data) {
    bits_ = int(std::clamp<std::int64_t>(data->bitsPerPixel(), 0, 64));
    // Copies 256 entries whatever the depth, so colorPalette() must give null or a table of at
    // least that length. Later changes to the document's table do not show here.
    if (const RGBColor* table = data->colorPalette()) std::copy(table, table + 256, palette_.begin());
  }
}

ODTransparencyDialog::~ODTransparencyDialog() {
  // The views hold raw pointers to this object, so they are cleared; the QPointers are already
  // null if the views went first.
  if (grid_) grid_->setDataSource(nullptr);
  if (well_) {
    well_->setDataSource(nullptr);
    well_->setDelegate(nullptr);
  }
}

int ODTransparencyDialog::numberOfColors() const { return TransparencyChoice::numberOfElements(bits_); }
bool ODTransparencyDialog::isPaletteDisplay() const { return TransparencyChoice::isPaletteDisplay(bits_); }
int ODTransparencyDialog::numberOfRowsInView(ODSwapColorView&) { return TransparencyChoice::numberOfRows(bits_); }

QColor ODTransparencyDialog::viewObjectAtIndex(ODSwapColorView&, int index) {
  // The bound is the stored table, not the colours shown: at 4 bits an index of 40 still gives a
  // stored entry, while 256 gives an invalid QColor.
  return index >= 0 && index < 256 ? toQColor(palette_[std::size_t(index)]) : QColor();
}

QColor ODTransparencyDialog::fillColorInView(ODColorWellView*) { return toQColor(color_); }

void ODTransparencyDialog::mouseDownAction(ODColorWellView*) {
  // Palette pictures choose on the grid.
  if (isPaletteDisplay()) return;
  QColorDialog* panel = sharedColorPanel();
  panel->setWindowTitle(tr("Colors"));
  panel->setCurrentColor(toQColor(color_));
  // The dialog runs modal: the panel must be modal too to take input while it runs.
  const Qt::WindowModality modality = QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal;
  // Qt ignores a change of modality on a visible window, so the panel is hidden first and shown
  // again below.
  if (panel->windowModality() != modality) {
    panel->hide();
    panel->setWindowModality(modality);
  }
  panel->show();
  panel->raise();
  panel->activateWindow();
}

void ODTransparencyDialog::setColorIndex(std::int64_t index) {
  if (!isPaletteDisplay()) return;
  const std::int64_t i = TransparencyChoice::clampIndex(index, bits_);
  if (indexField_ && indexField_->value() != i) {
    // The field reports its changes to this method, so correcting it unblocked would call in here
    // again.
    const QSignalBlocker quiet(indexField_);
    indexField_->setValue(int(i));
  }
  // The colour is compared as well, because setColor can replace it without moving the index;
  // choosing the same entry then still brings the entry's colour back.
  if (i == colorIndex_ && color_ == palette_[std::size_t(i)]) return;
  colorIndex_ = i;
  setColor(palette_[std::size_t(i)]);
}

void ODTransparencyDialog::setColor(RGBColor colour) {
  color_ = colour;
  if (well_) well_->update();
  synchronizeDocumentDataIfNeed();
}

void ODTransparencyDialog::setShouldMakeColorTrasparent(bool on) {
  if (makeTransparentBox_ && makeTransparentBox_->isChecked() != on) {
    const QSignalBlocker quiet(makeTransparentBox_);
    makeTransparentBox_->setChecked(on);
  }
  // The choice in color_ and colorIndex_ outlives switching off, so switching on again sends the
  // same colour.
  if (on == makeTransparent_) return;
  makeTransparent_ = on;
  if (on)
    synchronizeDocumentDataIfNeed();
  else
    restoreInitialState();
}

void ODTransparencyDialog::backgroundColor() {
  auto data = data_.lock();
  if (!data) return;
  const RGBColor back = data->toolBackColor();
  if (isPaletteDisplay()) {
    const int n = TransparencyChoice::tableSize(bits_);
    // Only the entries in use are searched: an equal colour further on in the 256 stored ones
    // counts as not found and gives index 0.
    const auto found = std::find(palette_.begin(), palette_.begin() + n, back);
    setColorIndex(found == palette_.begin() + n ? 0 : found - palette_.begin());
  } else {
    setColor(back);
  }
}

void ODTransparencyDialog::synchronizeDocumentDataIfNeed() {
  if (!makeTransparent_) return;
  // The last two flags are off: a live change is not applied to all frames and records no undo
  // step.
  if (auto data = data_.lock()) data->setTransparentColor(color_, colorIndex_, true, false, false);
}

void ODTransparencyDialog::restoreInitialState() {
  if (auto data = data_.lock())
    data->setTransparentColor(initialColor_, initialColorIndex_, initialMakeTransparent_, false, false);
}

bool ODTransparencyDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Transparency"));
  ODDialogLayout layout(window);
  makeTransparentBox_ = layout.addCheckBox(tr("Make colour transparent"));
  makeTransparentBox_->setObjectName(QStringLiteral("makeColorTransparent"));
  connect(makeTransparentBox_, &QCheckBox::toggled, this, [this](bool on) { setShouldMakeColorTrasparent(on); });
  well_ = new ODColorWellView(window);
  well_->setObjectName(QStringLiteral("colorWell"));
  well_->setAccessibleName(tr("Transparent colour"));
  well_->setMinimumSize(48, 32);
  well_->setDataSource(this);
  well_->setDelegate(this);
  layout.addRow(tr("Colour:"), well_);
  grid_ = new ODSwapColorView(window);
  grid_->setObjectName(QStringLiteral("colorTableView"));
  grid_->setAccessibleName(tr("Colour table"));
  grid_->setMinimumSize(256, 66);
  grid_->setDataSource(this);
  layout.addRow(QString(), grid_);
  indexRow_ = new QWidget(window);
  indexRow_->setObjectName(QStringLiteral("indexContainerView"));
  auto* row = new QHBoxLayout(indexRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(tr("Index:"), indexRow_));
  indexField_ = new QSpinBox(indexRow_);
  indexField_->setObjectName(QStringLiteral("colorIndex"));
  indexField_->setAccessibleName(tr("Index"));
  connect(indexField_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { setColorIndex(v); });
  row->addWidget(indexField_);
  row->addStretch();
  layout.addRow(QString(), indexRow_);
  // Every picture may take the tool background colour, so the button stays when the
  // index row goes.
  auto* background = new QPushButton(tr("Background Colour"), window);
  background->setObjectName(QStringLiteral("backgroundColor"));
  connect(background, &QPushButton::clicked, this, [this] { backgroundColor(); });
  layout.addRow(QString(), background);
  allFramesBox_ = layout.addCheckBox(tr("Apply to all frames"));
  allFramesBox_->setObjectName(QStringLiteral("applyForAllFrames"));
  connect(allFramesBox_, &QCheckBox::toggled, this, [this](bool on) { allFrames_ = on; });
  layout.addButtons(this);
  // The panel is shared, so its signal may come while another window uses it; the guard takes the
  // colour only while this window is visible and the picture has no table.
  connect(sharedColorPanel(), &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
    if (!isPaletteDisplay() && isWindowLoaded() && this->window()->isVisible()) setColor(fromQColor(c));
  });
  return true;
}

void ODTransparencyDialog::shrinkBy(QWidget* hidden, int gap) {
  QDialog* w = isWindowLoaded() ? window() : nullptr;
  // A widget already hidden ends it here, so showing the dialog again does not cut the window
  // twice.
  if (!w || !hidden || hidden->isHidden()) return;
  const int cut = hidden->sizeHint().height() + gap;
  hidden->hide();
  // The layout is recomputed first, so that minimumSizeHint() no longer counts the hidden widget
  // and the window can shrink.
  if (w->layout()) w->layout()->activate();
  w->resize(w->width(), std::max(w->minimumSizeHint().height(), w->height() - cut));
}

void ODTransparencyDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  (void)window();
  // prepareToClose cleared these, so a dialog shown a second time needs them again.
  if (grid_) grid_->setDataSource(this);
  if (well_) {
    well_->setDataSource(this);
    well_->setDelegate(this);
  }
  auto data = data_.lock();
  if (data) data->getTransparentColor(&initialColor_, &initialColorIndex_, &initialMakeTransparent_);
  // Off while the controls are filled, so the setColor calls below do not write to the document;
  // the opening switch is applied at the end.
  makeTransparent_ = false;
  if (isPaletteDisplay()) {
    if (indexField_) indexField_->setRange(0, std::max(0, numberOfColors() - 1));
    colorIndex_ = TransparencyChoice::clampIndex(initialColorIndex_, bits_);
    if (indexField_) {
      const QSignalBlocker quiet(indexField_);
      indexField_->setValue(int(colorIndex_));
    }
    setColor(palette_[std::size_t(colorIndex_)]);
  } else {
    // No table: the grid and the index row go, and the window with them.
    colorIndex_ = initialColorIndex_;
    if (indexRow_) {
      QDialog* w = window();
      const int cut = (grid_ ? grid_->sizeHint().height() : 0) + indexRow_->sizeHint().height() + 24;
      if (grid_) grid_->hide();
      indexRow_->hide();
      if (w->layout()) w->layout()->activate();
      w->resize(w->width(), std::max(w->minimumSizeHint().height(), w->height() - cut));
    }
    setColor(initialColor_);
  }
  setShouldMakeColorTrasparent(initialMakeTransparent_);
  if (!data || !data->isFilmFile()) shrinkBy(allFramesBox_, 8);
}

void ODTransparencyDialog::performOk() {
  // The live changes leave no undo step: back to the opening state, then the whole
  // change as one.
  restoreInitialState();
  // Runs with the switch off too, which is how OK removes a transparency the picture opened with.
  if (auto data = data_.lock()) data->setTransparentColor(color_, colorIndex_, makeTransparent_, allFrames_, true);
  ODWindowController::performOk();
}

void ODTransparencyDialog::performCancel() {
  restoreInitialState();
  ODWindowController::performCancel();
}

void ODTransparencyDialog::prepareToClose() {
  // A closed dialog answers no view; prepareToShow connects them again.
  if (grid_) grid_->setDataSource(nullptr);
  if (well_) {
    well_->setDataSource(nullptr);
    well_->setDelegate(nullptr);
  }
  ODWindowController::prepareToClose();
}

}  // namespace od
