/*
 * Previews one printed page beside the settings that shape it. The settings live in the user
 * defaults, not in the dialog: a setter writes its key and calls redraw(), which schedules a
 * repaint of the view and refreshes the fields, and the view reads its settings from the same
 * keys. Margins are stored in inches and shown in inches or centimetres. The fields are created by
 * buildWindow but get their values only through showValues(), which prepareToShow() calls once the
 * view has its image data.
 */
#include "PrintSupport/Dialogs/ODPrintPreviewDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/AppKit/Printing/NSPrintInfo.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/ODImagePrintBaseView.h"
#include "PrintSupport/ODImagePrintView.h"

namespace od {

namespace {

UserDefaults& previewDefaults() { return UserDefaults::standardUserDefaults(); }

// A rectangle of the view's bottom-up points in Qt's top-down coordinates.
QRectF topDown(CGRect r, double viewHeight) {
  // The top edge is the view's height less the rectangle's upper end: y 100 and height 50 in a
  // view 400 high give 400 - 100 - 50 = 250.
  return QRectF(r.origin.x, viewHeight - r.origin.y - r.size.height, r.size.width, r.size.height);
}

// The attributes at the first character stand for the whole text. Without a font there, Qt's
// default font is used.
QFont fontOf(const AttributedString& text) {
  QFont font;
  const auto attributes = text.attributesAtIndex(0);
  if (attributes && attributes->font) {
    if (!attributes->font->family.empty()) font.setFamily(QString::fromStdString(attributes->font->family));
    // A pixel size keeps the text independent of the screen's resolution. Qt does not accept sizes
    // below 1, so 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(attributes->font->pointSize))));
  }
  return font;
}

// Text without a paragraph style, or with an alignment other than right or center, is set to the
// left.
int alignmentOf(const AttributedString& text) {
  const auto attributes = text.attributesAtIndex(0);
  const ODTextAlignment a = attributes && attributes->paragraphStyle ? attributes->paragraphStyle->alignment
                                                                      : ODTextAlignment::left;
  return a == ODTextAlignment::right ? Qt::AlignRight : a == ODTextAlignment::center ? Qt::AlignHCenter : Qt::AlignLeft;
}

// Lays the cells side by side, each as wide as its fraction of the band, with the padding taken
// from inside. In a band from 0 to 200, two cells of 0.5 with paddings of 4 get boxes from 4 to 96
// and from 104 to 196.
void paintLabel(QPainter& p, const ODPageLabel& label, const QRectF& band) {
  double x = band.left();
  for (const ODPageLabelCell& cell : label.cells) {
    const double share = band.width() * cell.widthFraction;
    const QRectF box(x + cell.leftPadding, band.top(), share - cell.leftPadding - cell.rightPadding, band.height());
    p.setFont(fontOf(cell.text));
    const QString text = QString::fromStdString(cell.text.string);
    // Text that is too long loses its middle, so the start and end of a file name stay readable.
    // The lower bound of 0 covers paddings wider than the cell.
    p.drawText(box, alignmentOf(cell.text) | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text, Qt::ElideMiddle, int(std::max(0.0, box.width()))));
    x += share;
  }
}

}  // namespace

// ---- The page view --------------------------------------------------------------------

ODPrintPreviewView::ODPrintPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODPrintPreviewView"));
  setMinimumSize(260, 320);
}

// These getters read the keys the dialog's setters write, so the strings have to stay the same in
// both places.
std::int64_t ODPrintPreviewView::printImageSizeType() const { return previewDefaults().integerForKey("ODPrintImageSize"); }
std::int64_t ODPrintPreviewView::printImageFitToPageMode() const {
  return previewDefaults().integerForKey("ODPrintImageFitToPageMode");
}
std::int64_t ODPrintPreviewView::printImagePosition() const {
  return previewDefaults().integerForKey("ODPrintImagePosition");
}
std::int64_t ODPrintPreviewView::customScale() const { return previewDefaults().integerForKey("ODPrintImageCustomScale"); }
std::int64_t ODPrintPreviewView::printArea() const { return previewDefaults().integerForKey("ODPrintImageArea"); }

bool ODPrintPreviewView::selectionAvailable() const {
  auto data = imageData();
  return data && data->selectedRegion();
}

// Makes the image on first use and keeps it, since a repaint needs it more than once. The kept
// image belongs to the print area chosen when it was made. If no image comes about, the next call
// tries again.
CGImageRef ODPrintPreviewView::cachedImage() {
  if (cachedImage_) return cachedImage_.get();
  auto data = imageData();
  if (!data) return nullptr;
  // With the selection chosen but none present, the whole image is used, so a stored choice does
  // no harm to an image without a selection.
  cachedImage_ = CGPtr<CGImage>(printArea() != 0 && selectionAvailable() ? data->copySelectionAsImage()
                                                                         : data->newReadyToDrawImageMatchedWithProfile());
  return cachedImage_.get();
}

// Computed anew for each repaint from the widget's current size, so resizing the view needs no
// handling of its own. Without an image there is no layout, and paintEvent draws nothing.
std::optional<ODPrintPreviewLayout> ODPrintPreviewView::currentLayout() {
  CGImageRef image = cachedImage();
  if (!image) return std::nullopt;
  return ODPrintPreviewLayoutFor(CGSize{double(width()), double(height())}, NSPrintInfo::sharedPrintInfo()->paperSize(),
                                 double(CGImageGetWidth(image)), double(CGImageGetHeight(image)), imageData().get());
}

void ODPrintPreviewView::paintEvent(QPaintEvent*) {
  const auto layout = currentLayout();
  if (!layout) return;
  QPainter p(this);
  // H turns the layout's bottom-up rectangles over; k is the layout's scale, at which the texts
  // are made.
  const double H = height(), k = layout->scale;
  const QRectF sheet = topDown(layout->sheet, H);
  p.fillRect(sheet, Qt::white);
  p.setPen(QPen(Qt::black, 1));
  // One pixel larger on each side, so the outline surrounds the sheet instead of covering its
  // edge.
  p.drawRect(sheet.adjusted(-1, -1, 1, 1));
  p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
  p.drawRect(topDown(layout->toView(layout->printable), H));
  p.setPen(QPen(Qt::black, 1));
  // Drawn after the dotted frame of the printable area, so the image covers the frame where they
  // meet.
  p.drawImage(topDown(layout->toView(layout->placement.image), H), imageWithCGImage(cachedImage()));
  if (layout->placement.text) {
    // The caption is made for the scale k instead of being drawn through a scaled painter; only
    // its box goes through toView.
    const AttributedString caption = ODPrintCaptionText(layout->placement.text->string, k);
    p.setFont(fontOf(caption));
    p.drawText(topDown(layout->toView(layout->placement.textBox), H), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromStdString(caption.string));
  }
  // A band without height means no header; even with a band, the label may turn out to be none.
  if (layout->headerBand.size.height > 0)
    if (const auto header = ODPrintNameAndDateLabel(ODPrintPreviewFileName(imageData().get()), k))
      paintLabel(p, *header, topDown(layout->toView(layout->headerBand), H));
  // The preview stands for the first page, so the footer is made for page number 1.
  if (layout->footerBand.size.height > 0)
    if (const auto footer = ODPrintPageNumberLabel(1, k)) paintLabel(p, *footer, topDown(layout->toView(layout->footerBand), H));
}

// ---- The dialog -----------------------------------------------------------------------

ODPrintPreviewDialog::ODPrintPreviewDialog() : ODWindowController(QStringLiteral("ODPrintPreviewDialog")) {}

double ODPrintPreviewDialog::inchMultiplicator() const {
  return previewDefaults().boolForKey("ODUseMetricUnits") ? 2.54 : 1.0;
}

double ODPrintPreviewDialog::margin(const char* key) const { return previewDefaults().doubleForKey(key) * inchMultiplicator(); }

// Takes the value in the shown unit and stores inches: 1.27 cm becomes 1.27 / 2.54 = 0.5. An
// unchanged value is neither written nor redrawn.
void ODPrintPreviewDialog::setMargin(const char* key, double shown) {
  if (shown == margin(key)) return;
  previewDefaults().setDouble(shown / inchMultiplicator(), key);
  redraw();
}

bool ODPrintPreviewDialog::useSmartPrintOrientation() const {
  return previewDefaults().boolForKey("ODPrintImageUseSmartPrintOrientation");
}
void ODPrintPreviewDialog::setUseSmartPrintOrientation(bool on) {
  if (on == useSmartPrintOrientation()) return;
  previewDefaults().setBool(on, "ODPrintImageUseSmartPrintOrientation");
  redraw();
}
// A missing key gives an empty name, which showValues() takes as "leave the font box alone".
std::string ODPrintPreviewDialog::fontName() const {
  return previewDefaults().stringForKey("ODPrintHeaderFontName").value_or("");
}
void ODPrintPreviewDialog::setFontName(const std::string& name) {
  previewDefaults().setObject(PropertyValue(name), "ODPrintHeaderFontName");
  redraw();
}
std::int64_t ODPrintPreviewDialog::fontSize() const { return previewDefaults().integerForKey("ODPrintHeaderFontSize"); }
void ODPrintPreviewDialog::setFontSize(std::int64_t size) {
  previewDefaults().setInteger(size, "ODPrintHeaderFontSize");
  redraw();
}

// Defines a getter and a setter over one key of the defaults. The setter writes and redraws even
// if the value is the same; OD_PREVIEW_FLAG does likewise for booleans.
#define OD_PREVIEW_INTEGER(getter, setter, key)                                              \
  std::int64_t ODPrintPreviewDialog::getter() const { return previewDefaults().integerForKey(key); } \
  void ODPrintPreviewDialog::setter(std::int64_t v) {                                        \
    previewDefaults().setInteger(v, key);                                                    \
    redraw();                                                                                \
  }
#define OD_PREVIEW_FLAG(getter, setter, key)                                                 \
  bool ODPrintPreviewDialog::getter() const { return previewDefaults().boolForKey(key); }   \
  void ODPrintPreviewDialog::setter(bool on) {                                               \
    previewDefaults().setBool(on, key);                                                      \
    redraw();                                                                                \
  }
// The getter and setter names must match those placementValuesOf and placementHandlersOf call.
// Note that usePrintExtension is true when the extension is left out: its key ends in
// "WithoutExtension" and its box reads "Without extension".
OD_PREVIEW_INTEGER(printImagePosition, setPrintImagePosition, "ODPrintImagePosition")
OD_PREVIEW_INTEGER(printImageSize, setPrintImageSize, "ODPrintImageSize")
OD_PREVIEW_INTEGER(printImageCustomScale, setPrintImageCustomScale, "ODPrintImageCustomScale")
OD_PREVIEW_INTEGER(printImageFitToPageMode, setPrintImageFitToPageMode, "ODPrintImageFitToPageMode")
OD_PREVIEW_FLAG(iptcCaption, setIptcCaption, "ODPrintIPTCCaption")
OD_PREVIEW_FLAG(usePrintFileName, setUsePrintFileName, "ODPrintHeaderUseFileName")
OD_PREVIEW_FLAG(usePrintExtension, setUsePrintExtension, "ODPrintHeaderUseFileNameWithoutExtension")
OD_PREVIEW_FLAG(usePrintCurrentDate, setUsePrintCurrentDate, "ODPrintHeaderUseCurrentDate")
OD_PREVIEW_FLAG(usePrintPageNumber, setUsePrintPageNumber, "ODPrintHeaderUsePageNumber")
#undef OD_PREVIEW_INTEGER
#undef OD_PREVIEW_FLAG

double ODPrintPreviewDialog::printImageCustomWidthHeight() const {
  return previewDefaults().doubleForKey("ODPrintImageCustomWidthHeight");
}
void ODPrintPreviewDialog::setPrintImageCustomWidthHeight(double v) {
  previewDefaults().setDouble(v, "ODPrintImageCustomWidthHeight");
  redraw();
}
std::int64_t ODPrintPreviewDialog::printArea() const { return previewDefaults().integerForKey("ODPrintImageArea"); }
// The reload has to come before redraw(), because cachedImage() would otherwise go on giving the
// image made for the previous area.
void ODPrintPreviewDialog::setPrintArea(std::int64_t v) {
  previewDefaults().setInteger(v, "ODPrintImageArea");
  // The other image (selection or whole) shows at once.
  if (previewView_) previewView_->reloadImageData();
  redraw();
}
// The choice of area is offered only while the image has a selected region. Hiding it leaves the
// stored value alone.
bool ODPrintPreviewDialog::printAreaHidden() const {
  auto data = imageData();
  return !data || !data->selectedRegion();
}

// update() only schedules the repaint, so several changes in a row can end in one. The fields are
// refreshed as well, because one setting can show or hide another's field, as with the custom
// scale. Before the window is built, neither step does anything.
void ODPrintPreviewDialog::redraw() {
  if (previewView_) previewView_->update();
  showValues();
}

void ODPrintPreviewDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // Pieces over several sheets are not shown here: splitting becomes shrinking.
  if (previewDefaults().integerForKey("ODPrintImageFitToPageMode") == 2)
    previewDefaults().setInteger(1, "ODPrintImageFitToPageMode");
  // The image data goes to the view first, then the fields are filled. The change of fit mode
  // above is already stored by then; the fit box has no entry 2 here and would show as empty. That
  // change is written to the defaults and so lasts beyond this dialog.
  if (previewView_) previewView_->setImageData(imageData());
  showValues();
}

bool ODPrintPreviewDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Print Preview"));
  auto* outer = new QHBoxLayout(window);
  previewView_ = new ODPrintPreviewView(window);
  outer->addWidget(previewView_, 1);
  auto* side = new QWidget(window);
  outer->addWidget(side);
  auto* column = new QVBoxLayout(side);
  auto* form = new QFormLayout;
  column->addLayout(form);
  const QString unit = inchMultiplicator() != 1 ? tr(" cm") : tr(" inch");
  // Left, right, top, bottom: titles, setters, margins_ and the values in showValues() all rely on
  // this order.
  const QString titles[4] = {tr("Left margin:"), tr("Right margin:"), tr("Top margin:"), tr("Bottom margin:")};
  const std::function<void(double)> setters[4] = {[this](double v) { setLeftMarginsInUnit(v); },
                                                  [this](double v) { setRightMarginsInUnit(v); },
                                                  [this](double v) { setTopMarginsInUnit(v); },
                                                  [this](double v) { setBottomMarginsInUnit(v); }};
  controls_.addMarginRows(form, titles, 100, unit, this, setters, margins_);
  smart_ = new QCheckBox(tr("Automatic orientation"));
  form->addRow(QString(), smart_);
  font_ = new QFontComboBox;
  form->addRow(tr("Font:"), font_);
  fontSize_ = new QSpinBox;
  fontSize_->setRange(9, 36);
  form->addRow(tr("Font size:"), fontSize_);
  // Without the split entry, in keeping with prepareToShow(), which replaces that mode.
  controls_.addPlacementRows(form, false, unit);
  controls_.addSwitches(form);
  // Has to follow the two calls above, which create the widgets it connects. The dialog is the
  // context, so the connections end with it.
  controls_.connect(this, placementHandlersOf(this));
  // The dialog's own fields follow the same rule as the shared controls: what arrives while
  // controls_ is being filled is not stored.
  connect(fontSize_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!controls_.showing()) setFontSize(v);
  });
  connect(font_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    if (!controls_.showing()) setFontName(f.family().toStdString());
  });
  connect(smart_, &QCheckBox::toggled, this, [this](bool on) {
    if (!controls_.showing()) setUseSmartPrintOrientation(on);
  });
  // OK and Cancel under the settings.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelClick(); });
  column->addStretch(1);
  column->addWidget(buttons);
  return true;
}

void ODPrintPreviewDialog::showValues() {
  // The setters can be called before buildWindow, when there are no fields to fill yet.
  if (!margins_[0]) return;
  controls_.show(placementValuesOf(*this));
  // The dialog's own fields are shown without reporting a change.
  const double values[4] = {leftMarginsInUnit(), rightMarginsInUnit(), topMarginsInUnit(), bottomMarginsInUnit()};
  for (int i = 0; i < 4; ++i) {
    // The field rounds to two decimals, and a reported change would store the rounded number:
    // 0.333 inch is 0.84582 cm, shown as 0.85, which would go back as about 0.3346 inch.
    const QSignalBlocker quiet(margins_[i]);
    margins_[i]->setValue(values[i]);
  }
  // controls_.show() has already cleared its showing flag, so the handlers' own check would let
  // these changes through; the blockers keep them quiet until the method ends.
  const QSignalBlocker quietSmart(smart_), quietFont(font_), quietSize(fontSize_);
  smart_->setChecked(useSmartPrintOrientation());
  if (!fontName().empty()) font_->setCurrentFont(QFont(QString::fromStdString(fontName())));
  // The box clamps to 9 to 36 for display only: a stored 0 shows as 9 and stays 0 until the user
  // picks a size.
  fontSize_->setValue(int(fontSize()));
}

}  // namespace od
