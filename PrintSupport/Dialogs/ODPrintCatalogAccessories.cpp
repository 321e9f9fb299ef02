/*
 * Two print panel tabs, one for a catalog's page layout and one for its captions, colours and
 * other general options, keep most settings both in the user defaults and in the current job's
 * print settings. setRepresentedObject starts a job by copying the stored defaults into it, and
 * showValues then fills the controls. A user's change runs the other way: control signal, setter,
 * setSettingValue, then announce, which refreshes the tab and tells the observer. The showing_
 * flag and the signal blockers keep these two directions from feeding each other. Image spacing,
 * header and footer texts and metadata tags go to the user defaults alone.
 */
#include "PrintSupport/Dialogs/ODPrintCatalogAccessories.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "PrintSupport/Dialogs/ODPrintHeaderAndFooterDialog.h"
#include "PrintSupport/ODImageCatalogPrintView.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

UserDefaults& tabPrefs() { return UserDefaults::standardUserDefaults(); }

// Being a function-local static, the chooser is constructed on first use, so setCatalogTagChooser
// may run at any point of start-up. It begins empty, and defineMetaData tests for that before
// calling it.
ODCatalogTagChooser& tagChooser() {
  static ODCatalogTagChooser chooser;
  return chooser;
}

// Tries a boolean first, then an integer, where a nonzero number counts as true. A value that is
// neither, null included, gives false, so an absent setting shows as an unchecked box.
bool boolOf(const PropertyValue& v) {
  if (const bool* b = v.asBool()) return *b;
  if (const std::int64_t* i = v.asInteger()) return *i != 0;
  return false;
}

// Reals lose their fraction toward zero, so 150.9 gives 150. The test before the cast is needed
// because converting NaN, an infinity or a number beyond the 64-bit range is undefined in C++;
// 9e18 lies just under the limit of about 9.22e18. Such values, and types not tried here, give 0,
// which a caller can't tell from a stored 0.
std::int64_t integerOf(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  if (const double* d = v.asReal()) return std::isfinite(*d) && std::fabs(*d) < 9e18 ? std::int64_t(*d) : 0;
  if (const bool* b = v.asBool()) return *b ? 1 : 0;
  return 0;
}

// The empty label puts the box in the field column, in line with the other controls. The form
// belongs to the tab, so adding the row also makes the tab the owner of the box.
QCheckBox* checkRow(QFormLayout* form, const QString& title) {
  auto* box = new QCheckBox(title);
  form->addRow(QString(), box);
  return box;
}

// A missing key gives an empty list. Entries that aren't strings are skipped, so the result can be
// shorter than the stored array.
std::vector<std::string> stringsOf(const char* key) {
  std::vector<std::string> out;
  if (const auto list = tabPrefs().arrayForKey(key))
    for (const PropertyValue& v : *list)
      if (const std::string* s = v.asString()) out.push_back(*s);
  return out;
}

// The counterpart of stringsOf. An empty list becomes an empty array, so emptying a header area
// overwrites the earlier text.
PropertyValue arrayOf(const std::vector<std::string>& list) {
  PropertyValue::Array out;
  for (const std::string& s : list) out.emplace_back(s);
  return PropertyValue(out);
}

// Channels run from 0 to 1 and are cut down to whole numbers: 0.5 gives 127 and 1 gives 255. Alpha
// is left out. Without a colour the empty style sheet returns the button to its normal look, which
// also clears an earlier swatch.
QString swatchStyle(const std::optional<ODRGBAColor>& c) {
  if (!c) return QString();
  return QStringLiteral("background-color: rgb(%1, %2, %3);")
      .arg(int(c->red * 255))
      .arg(int(c->green * 255))
      .arg(int(c->blue * 255));
}

}  // namespace

// Hands back the previous chooser, so a caller that replaces it for a while can put it back
// afterwards.
ODCatalogTagChooser setCatalogTagChooser(ODCatalogTagChooser chooser) {
  return std::exchange(tagChooser(), std::move(chooser));
}

// ---- Both stores -------------------------------------------------------------------------

PropertyValue ODPrintCatalogAccessoryBase::settingValueForKey(const std::string& key) const {
  // Reads look at the job alone, although writes go to both stores. Before a print info is set, a
  // getter built on this gives null even when the user defaults hold a value.
  if (!printInfo_) return {};
  const auto& settings = printInfo_->printSettings();
  const auto it = settings.find(key);
  return it == settings.end() ? PropertyValue() : it->second;
}

// Null means removal from both stores, which is how an absent default also clears a value the job
// already carried. The user defaults are written even without a print info, so the choice is there
// for the next job. Callers check ranges beforehand and call announce afterwards; neither happens
// here.
void ODPrintCatalogAccessoryBase::setSettingValue(const PropertyValue& value, const std::string& key) {
  if (value.isNull()) {
    tabPrefs().removeObjectForKey(key);
    if (printInfo_) printInfo_->removeSetting(key);
    return;
  }
  tabPrefs().setObject(value, key);
  if (printInfo_) printInfo_->setSetting(key, value);
}

// While showing_ is set the call does nothing, so a bulk load neither refreshes the controls once
// per setting nor reports each one. Otherwise the controls are refreshed first, so the observer
// finds the tab already consistent with the new value.
void ODPrintCatalogAccessoryBase::announce(const char* keyPath) {
  if (showing_) return;
  showValues();
  if (observer_) observer_(keyPath);
}

// ---- Catalog Layout ---------------------------------------------------------------------------

ODPrintCatalogLayoutAccessoryViewController::ODPrintCatalogLayoutAccessoryViewController() {
  setObjectName(QStringLiteral("ODPrintCatalogLayoutAccessoryViewController"));
  setWindowTitle(tr("Catalog Layout"));
  auto* form = new QFormLayout(this);
  // The controls are filled and given their ranges before any signal is connected. Adding items to
  // an empty combo box selects index 0, and setRange(72, 4000) lifts a spin box from 0 to 72; with
  // the handlers in place, both would overwrite the user's stored settings.
  arrangement_ = new QComboBox;
  arrangement_->setObjectName(QStringLiteral("catalogArrangement"));
  // The item index is the stored arrange type, 0 to 2, and showValues decides by it which fields
  // apply. Reordering the items would change the meaning of saved settings.
  arrangement_->addItems({tr("By resolution"), tr("By number of images"), tr("By fixed size")});
  form->addRow(tr("Arrange:"), arrangement_);
  resolution_ = new QSpinBox;
  resolution_->setRange(72, 4000);
  resolution_->setSuffix(tr(" dpi"));
  form->addRow(tr("Resolution:"), resolution_);
  columns_ = new QSpinBox;
  columns_->setObjectName(QStringLiteral("catalogColumns"));
  columns_->setAccessibleName(tr("Columns"));
  columns_->setRange(1, 30);
  form->addRow(tr("Columns:"), columns_);
  rows_ = new QSpinBox;
  rows_->setObjectName(QStringLiteral("catalogRows"));
  rows_->setAccessibleName(tr("Rows"));
  rows_->setRange(1, 30);
  form->addRow(tr("Rows:"), rows_);
  // Sizes are kept in points and shown in the user's unit.
  const QString unit = QStringLiteral(" ") + QString::fromStdString(metricUnitString());
  // Points per shown unit: 72 for inches, or 72 / 2.54, about 28.35, for centimetres. Multiplying
  // turns a shown size into points and dividing turns it back.
  const double perUnit = useMetricUnits() ? 72 / 2.54 : 72;
  width_ = new QDoubleSpinBox;
  height_ = new QDoubleSpinBox;
  for (QDoubleSpinBox* box : {width_, height_}) {
    box->setDecimals(2);
    box->setRange(1 / perUnit, 10000 / perUnit);
    box->setSuffix(unit);
  }
  form->addRow(tr("Cell width:"), width_);
  form->addRow(tr("Cell height:"), height_);
  rotate_ = checkRow(form, tr("Rotate images for optimal paper usage"));
  separate_ = checkRow(form, tr("Separate page for each folder"));
  mirror_ = checkRow(form, tr("Toggle left and right margins"));
  reduce_ = checkRow(form, tr("Reduce images to printer resolution"));
  reduction_ = new QSpinBox;
  reduction_->setRange(72, 4000);
  reduction_->setSuffix(tr(" dpi"));
  form->addRow(tr("Reduce to:"), reduction_);
  multiframe_ = checkRow(form, tr("Multi-frame preview of movies"));

  connect(arrangement_, &QComboBox::currentIndexChanged, this, [this](int i) { setPrintCatalogArrangeType(i); });
  connect(resolution_, &QSpinBox::valueChanged, this, [this](int v) { setPrintCatalogArrangeResolution(v); });
  connect(columns_, &QSpinBox::valueChanged, this, [this](int v) { setPrintCatalogArrangeImagesByHorizontal(v); });
  connect(rows_, &QSpinBox::valueChanged, this, [this](int v) { setPrintCatalogArrangeImagesByVertical(v); });
  // The size is rounded to hundredths of a point before it is stored. 5.00 cm is 141.732... points
  // and is kept as 141.73, which showValues turns back into 5.00.
  connect(width_, &QDoubleSpinBox::valueChanged, this,
          [this, perUnit](double v) { setPrintCatalogArrangeImagesFixedWidth(std::round(v * perUnit * 100) / 100); });
  connect(height_, &QDoubleSpinBox::valueChanged, this,
          [this, perUnit](double v) { setPrintCatalogArrangeImagesFixedHeight(std::round(v * perUnit * 100) / 100); });
  connect(rotate_, &QCheckBox::toggled, this, [this](bool on) { setShouldRotateForOptimalPaperUsage(on); });
  connect(separate_, &QCheckBox::toggled, this, [this](bool on) { setUseSeparatePageForEachFolder(on); });
  connect(mirror_, &QCheckBox::toggled, this, [this](bool on) { setToggleLeftAndRightMargin(on); });
  connect(reduce_, &QCheckBox::toggled, this, [this](bool on) { setReduceImagesToPrinterResolution(on); });
  connect(reduction_, &QSpinBox::valueChanged, this, [this](int v) { setReduceImagesResolutionValue(std::int64_t(v)); });
  connect(multiframe_, &QCheckBox::toggled, this, [this](bool on) { setCreateMultiframePreview(on); });
  // No print info is set yet, so the numbers read as 0 and the flags as false. The real values
  // appear when setRepresentedObject runs.
  showValues();
}

// These strings have to match the ones the setters give to announce, letter for letter, or a
// comparison with an announced path fails. Changes such as useSeparatePageForEachFolder are
// announced too but are not in this set.
const std::set<std::string>& ODPrintCatalogLayoutAccessoryViewController::keyPathsForValuesAffectingPreview() {
  static const std::set<std::string> paths{"shouldRotateForOptimalPaperUsage", "printCatalogArrangeType",
                                           "printCatalogArrangeResolution", "printCatalogArrangeImagesByHorizontal",
                                           "printCatalogArrangeImagesByVertical", "printCatalogArrangeImagesFixedWidth",
                                           "printCatalogArrangeImagesFixedHeight", "createMultiframePreview"};
  return paths;
}

bool ODPrintCatalogLayoutAccessoryViewController::useMetricUnits() const { return tabPrefs().boolForKey("ODUseMetricUnits"); }

// Takes a property value and not a bool so that setRepresentedObject can pass on a null for an
// absent default, which removes the setting from the job. The check box handlers pass a plain
// bool, which converts.
void ODPrintCatalogLayoutAccessoryViewController::setShouldRotateForOptimalPaperUsage(const PropertyValue& v) {
  setSettingValue(v, "ODPrintCatalogRotatesImageForOptimalPaperUsage");
  announce("shouldRotateForOptimalPaperUsage");
}

std::int32_t ODPrintCatalogLayoutAccessoryViewController::printCatalogArrangeType() const {
  return std::int32_t(integerOf(settingValueForKey("ODPrintCatalogArrangeType")));
}
// An unknown type is refused with false before anything is stored or announced. The limits follow
// the three entries of the combo box, so a fourth arrangement needs a change here, in the
// constructor and in the clamp of showValues.
bool ODPrintCatalogLayoutAccessoryViewController::setPrintCatalogArrangeType(std::int32_t v) {
  if (v < 0 || v > 2) return false;
  setSettingValue(PropertyValue(std::int64_t(v)), "ODPrintCatalogArrangeType");
  announce("printCatalogArrangeType");
  return true;
}

std::int64_t ODPrintCatalogLayoutAccessoryViewController::printCatalogArrangeResolution() const {
  return integerOf(settingValueForKey("ODPrintCatalogArrangeResolution"));
}
// The limits equal the range of the spin box, so the refusal matters for calls from code: 71 or
// 4001 returns false and leaves both stores and the controls as they were. Keep the two ranges
// equal when changing either.
bool ODPrintCatalogLayoutAccessoryViewController::setPrintCatalogArrangeResolution(std::int64_t v) {
  if (v < 72 || v > 4000) return false;
  setSettingValue(PropertyValue(v), "ODPrintCatalogArrangeResolution");
  announce("printCatalogArrangeResolution");
  return true;
}

std::int64_t ODPrintCatalogLayoutAccessoryViewController::printCatalogArrangeImagesByHorizontal() const {
  return integerOf(settingValueForKey("ODPrintCatalogArrangeImagesByHorizontal"));
}
// Accepts 1 to 30 columns, as the spin box does. Zero is refused, which is also what the getter
// returns when the job holds no value.
bool ODPrintCatalogLayoutAccessoryViewController::setPrintCatalogArrangeImagesByHorizontal(std::int64_t v) {
  if (v < 1 || v > 30) return false;
  setSettingValue(PropertyValue(v), "ODPrintCatalogArrangeImagesByHorizontal");
  announce("printCatalogArrangeImagesByHorizontal");
  return true;
}

std::int64_t ODPrintCatalogLayoutAccessoryViewController::printCatalogArrangeImagesByVertical() const {
  return integerOf(settingValueForKey("ODPrintCatalogArrangeImagesByVertical"));
}
bool ODPrintCatalogLayoutAccessoryViewController::setPrintCatalogArrangeImagesByVertical(std::int64_t v) {
  if (v < 1 || v > 30) return false;
  setSettingValue(PropertyValue(v), "ODPrintCatalogArrangeImagesByVertical");
  announce("printCatalogArrangeImagesByVertical");
  return true;
}

// The result is in points whatever unit the user sees, and 0 without a print info. The setting key
// says Image where the key path says Images, so the two strings are not interchangeable.
double ODPrintCatalogLayoutAccessoryViewController::printCatalogArrangeImagesFixedWidth() const {
  return printInfo_ ? printInfo_->settingDouble("ODPrintCatalogArrangeImageFixedWidth") : 0;
}
bool ODPrintCatalogLayoutAccessoryViewController::setPrintCatalogArrangeImagesFixedWidth(double v) {
  // Written as a negated range test so that NaN is refused as well: each comparison with NaN is
  // false, and v < 1 || v > 10000 would let it through.
  if (!(v >= 1 && v <= 10000)) return false;
  setSettingValue(PropertyValue(v), "ODPrintCatalogArrangeImageFixedWidth");
  announce("printCatalogArrangeImagesFixedWidth");
  return true;
}

double ODPrintCatalogLayoutAccessoryViewController::printCatalogArrangeImagesFixedHeight() const {
  return printInfo_ ? printInfo_->settingDouble("ODPrintCatalogArrangeImageFixedHeight") : 0;
}
bool ODPrintCatalogLayoutAccessoryViewController::setPrintCatalogArrangeImagesFixedHeight(double v) {
  if (!(v >= 1 && v <= 10000)) return false;
  setSettingValue(PropertyValue(v), "ODPrintCatalogArrangeImageFixedHeight");
  announce("printCatalogArrangeImagesFixedHeight");
  return true;
}

// Read from the user defaults and not from the job, so this value is available even before a print
// info is set.
PropertyValue ODPrintCatalogLayoutAccessoryViewController::useSeparatePageForEachFolder() const {
  return tabPrefs().objectForKey("ODPrintCatalogSeparatePageForEachFolder");
}
void ODPrintCatalogLayoutAccessoryViewController::setUseSeparatePageForEachFolder(const PropertyValue& v) {
  setSettingValue(v, "ODPrintCatalogSeparatePageForEachFolder");
  announce("useSeparatePageForEachFolder");
}
void ODPrintCatalogLayoutAccessoryViewController::setToggleLeftAndRightMargin(const PropertyValue& v) {
  setSettingValue(v, "ODPrintCatalogToggleLeftAndRightMargin");
  announce("toggleLeftAndRightMargin");
}
void ODPrintCatalogLayoutAccessoryViewController::setReduceImagesToPrinterResolution(const PropertyValue& v) {
  setSettingValue(v, "ODPrintCatalogReduceToPrinterResolution");
  announce("reduceImagesToPrinterResolution");
}
void ODPrintCatalogLayoutAccessoryViewController::setReduceImagesResolutionValue(const PropertyValue& v) {
  setSettingValue(v, "ODPrintCatalogReduceImagesResolutionValue");
  announce("reduceImagesResolutionValue");
}
void ODPrintCatalogLayoutAccessoryViewController::setCreateMultiframePreview(const PropertyValue& v) {
  setSettingValue(v, "ODPrintCatalogCreateMultiframePreview");
  announce("createMultiframePreview");
}

// Must run for each new print info, since the getters read from it. A null info detaches the tab:
// later changes then reach the user defaults alone, and the controls keep what they last showed.
void ODPrintCatalogLayoutAccessoryViewController::setRepresentedObject(NSPrintInfoPtr info) {
  printInfo_ = std::move(info);
  if (!printInfo_) return;
  // Every value the user defaults hold goes into the job, in the panel's order.
  showing_ = true;
  const auto stored = [](const char* key) { return tabPrefs().objectForKey(key); };
  setShouldRotateForOptimalPaperUsage(stored("ODPrintCatalogRotatesImageForOptimalPaperUsage"));
  // The arrangement values bypass their setters, which take plain numbers and could not pass on
  // null. An absent default thus removes the job's setting, where integerOf would have turned it
  // into 0. The range checks are bypassed too, so showValues has to cope with any number.
  setSettingValue(stored("ODPrintCatalogArrangeType"), "ODPrintCatalogArrangeType");
  setSettingValue(stored("ODPrintCatalogArrangeResolution"), "ODPrintCatalogArrangeResolution");
  setSettingValue(stored("ODPrintCatalogArrangeImagesByHorizontal"), "ODPrintCatalogArrangeImagesByHorizontal");
  setSettingValue(stored("ODPrintCatalogArrangeImagesByVertical"), "ODPrintCatalogArrangeImagesByVertical");
  setSettingValue(stored("ODPrintCatalogArrangeImageFixedWidth"), "ODPrintCatalogArrangeImageFixedWidth");
  setSettingValue(stored("ODPrintCatalogArrangeImageFixedHeight"), "ODPrintCatalogArrangeImageFixedHeight");
  setUseSeparatePageForEachFolder(stored("ODPrintCatalogSeparatePageForEachFolder"));
  setToggleLeftAndRightMargin(stored("ODPrintCatalogToggleLeftAndRightMargin"));
  setReduceImagesToPrinterResolution(stored("ODPrintCatalogReduceToPrinterResolution"));
  setReduceImagesResolutionValue(stored("ODPrintCatalogReduceImagesResolutionValue"));
  setCreateMultiframePreview(stored("ODPrintCatalogCreateMultiframePreview"));
  showing_ = false;
  showValues();
}

// Can run inside another update, so the old showing_ is saved and put back at the end; simply
// clearing it would let the outer update start announcing.
void ODPrintCatalogLayoutAccessoryViewController::showValues() {
  if (!arrangement_) return;
  const bool was = showing_;
  showing_ = true;
  // Without the blockers, setting a control would call its setter and write back the rounded
  // display value. A width of 100 points shows as 1.39 inches, which would be stored as 100.08.
  const QSignalBlocker a(arrangement_), b(resolution_), c(columns_), d(rows_), e(width_), f(height_), g(reduction_),
      h(rotate_), i(separate_), j(mirror_), k(reduce_), l(multiframe_);
  const double perUnit = useMetricUnits() ? 72 / 2.54 : 72;
  // A stored type outside 0 to 2 is shown as the nearest entry, so 5 selects the fixed size
  // arrangement. The job keeps the 5 until the user picks another entry.
  arrangement_->setCurrentIndex(std::clamp(int(printCatalogArrangeType()), 0, 2));
  // The spin boxes limit what they are given. With no stored resolution the getter returns 0 and
  // the box shows 72, yet nothing is stored.
  resolution_->setValue(int(printCatalogArrangeResolution()));
  columns_->setValue(int(printCatalogArrangeImagesByHorizontal()));
  rows_->setValue(int(printCatalogArrangeImagesByVertical()));
  width_->setValue(printCatalogArrangeImagesFixedWidth() / perUnit);
  height_->setValue(printCatalogArrangeImagesFixedHeight() / perUnit);
  reduction_->setValue(int(integerOf(reduceImagesResolutionValue())));
  rotate_->setChecked(boolOf(shouldRotateForOptimalPaperUsage()));
  separate_->setChecked(boolOf(useSeparatePageForEachFolder()));
  mirror_->setChecked(boolOf(toggleLeftAndRightMargin()));
  reduce_->setChecked(boolOf(reduceImagesToPrinterResolution()));
  multiframe_->setChecked(boolOf(createMultiframePreview()));
  // Uses the index the combo box now shows, so this has to follow the update above. Type 0 goes
  // with the resolution, 1 with columns and rows, 2 with width and height; the reduction value
  // depends on its check box in the same way. The text passed along tells the user what to choose
  // first.
  const int type = arrangement_->currentIndex();
  const QString chooseArrangement = tr("Choose the arrangement it sets first");
  validateWithReason(resolution_, type == 0, chooseArrangement);
  validateWithReason(columns_, type == 1, chooseArrangement);
  validateWithReason(rows_, type == 1, chooseArrangement);
  validateWithReason(width_, type == 2, chooseArrangement);
  validateWithReason(height_, type == 2, chooseArrangement);
  validateWithReason(reduction_, reduce_->isChecked(), tr("Check Reduce images first"));
  showing_ = was;
}

// ---- Catalog General ---------------------------------------------------------------------------

ODPrintCatalogGeneralAccessoryViewController::ODPrintCatalogGeneralAccessoryViewController() {
  setObjectName(QStringLiteral("ODPrintCatalogGeneralAccessoryViewController"));
  setWindowTitle(tr("Catalog General"));
  auto* form = new QFormLayout(this);
  metadata_ = checkRow(form, tr("Print metadata captions"));
  auto* tags = new QPushButton(tr("Metadata…"));
  tags->setObjectName(QStringLiteral("catalogMetadataButton"));
  form->addRow(QString(), tags);
  resize_ = checkRow(form, tr("Caption height follows the text"));
  multiline_ = checkRow(form, tr("Multi-line captions"));
  font_ = new QFontComboBox;
  form->addRow(tr("Font:"), font_);
  fontSize_ = new QSpinBox;
  fontSize_->setRange(9, 36);
  form->addRow(tr("Font size:"), fontSize_);
  // The order text, frame, background is shared by these titles, the click handler and the
  // swatches in showValues. A change in one place must be made in all three.
  const QString colourTitles[3] = {tr("Text colour:"), tr("Frame colour:"), tr("Background colour:")};
  for (int i = 0; i < 3; ++i) {
    colours_[i] = new QPushButton;
    colours_[i]->setFixedWidth(60);
    form->addRow(colourTitles[i], colours_[i]);
  }
  space_ = new QDoubleSpinBox;
  space_->setRange(0, 10);
  space_->setDecimals(1);
  space_->setSingleStep(0.5);
  form->addRow(tr("Spacing:"), space_);
  frame_ = checkRow(form, tr("Draw a frame around each image"));
  background_ = checkRow(form, tr("Draw the page background"));
  headerFooter_ = checkRow(form, tr("Print header and footer"));
  auto* define = new QPushButton(tr("Header and Footer…"));
  define->setObjectName(QStringLiteral("catalogHeaderFooterButton"));
  form->addRow(QString(), define);
  allPages_ = checkRow(form, tr("Print all pages of multi-page files"));
  subfolders_ = checkRow(form, tr("Include subfolders"));

  connect(tags, &QPushButton::clicked, this, [this] { defineMetaData(); });
  connect(define, &QPushButton::clicked, this, [this] { defineHeaderAndFooter(); });
  connect(metadata_, &QCheckBox::toggled, this, [this](bool on) { setUsePrintMetadata(on); });
  connect(resize_, &QCheckBox::toggled, this, [this](bool on) { setResizeThumbDependingMetadata(on); });
  connect(multiline_, &QCheckBox::toggled, this, [this](bool on) { setMultilineMetadataText(on); });
  connect(headerFooter_, &QCheckBox::toggled, this, [this](bool on) { setUsePrintHeaderAndFooter(on); });
  connect(frame_, &QCheckBox::toggled, this, [this](bool on) { setShouldDrawThumbnailFrame(on); });
  connect(background_, &QCheckBox::toggled, this, [this](bool on) { setShouldDrawBackground(on); });
  connect(allPages_, &QCheckBox::toggled, this, [this](bool on) { setShouldPrintAllPagesForMultipageFile(on); });
  connect(subfolders_, &QCheckBox::toggled, this, [this](bool on) { setShouldIncludeSubfolders(on); });
  connect(space_, &QDoubleSpinBox::valueChanged, this, [this](double v) { setImageSpace(v); });
  connect(fontSize_, &QSpinBox::valueChanged, this, [this](int v) { setFontSize(PropertyValue(std::int64_t(v))); });
  // Only the family name is kept; size has its own setting, and style or weight of the chosen font
  // is dropped.
  connect(font_, &QFontComboBox::currentFontChanged, this,
          [this](const QFont& f) { setFontName(PropertyValue(f.family().toStdString())); });
  for (int i = 0; i < 3; ++i)
    connect(colours_[i], &QPushButton::clicked, this, [this, i] {
      const std::optional<ODRGBAColor> now = i == 0 ? fontColor() : i == 1 ? thumbnailFrameColor() : backgroundColor();
      // The dialog opens on the current colour, or on black when the job holds none. Alpha is not
      // passed on, and the chosen colour is stored as fully opaque.
      const QColor start = now ? QColor::fromRgbF(float(now->red), float(now->green), float(now->blue)) : QColor(Qt::black);
      const QColor chosen = QColorDialog::getColor(start, this);
      // Cancelling the colour dialog gives an invalid colour. Without this test, cancelling would
      // replace the user's colour.
      if (!chosen.isValid()) return;
      const ODRGBAColor c{chosen.redF(), chosen.greenF(), chosen.blueF(), 1};
      if (i == 0) setFontColor(c);
      else if (i == 1) setThumbnailFrameColor(c);
      else setBackgroundColor(c);
    });
  showValues();
}

// As in the layout tab, each string has to equal the path its setter announces. Paths are not
// setting keys: fontName is stored under ODPrintCatalogThumbnailFontName.
const std::set<std::string>& ODPrintCatalogGeneralAccessoryViewController::keyPathsForValuesAffectingPreview() {
  static const std::set<std::string> paths{"fontName", "fontSize", "fontColor", "shouldDrawThumbnailFrame",
                                           "thumbnailFrameColor", "shouldDrawBackground", "backgroundColor",
                                           "shouldPrintAllPagesForMultipageFile"};
  return paths;
}

std::optional<ODRGBAColor> ODPrintCatalogGeneralAccessoryViewController::settingColorValueForKey(const std::string& key) const {
  // Colours are stored as archived data. A missing setting or one of another type gives no colour,
  // which the swatches show as an unstyled button and the colour dialog replaces with black.
  const PropertyValue v = settingValueForKey(key);
  const PropertyValue::Data* data = v.asData();
  return data ? ODCatalogColorFromData(*data) : std::nullopt;
}

// Packs the colour as a keyed archive so that it fits a property value, in the form that
// settingColorValueForKey reads back. It does not announce, so the three colour setters do that
// themselves and setRepresentedObject can use it for plain copying.
void ODPrintCatalogGeneralAccessoryViewController::setSettingColorValue(const ODRGBAColor& colour, const std::string& key) {
  const auto archived = ArchivedColor::colorWithCalibratedRed(colour.red, colour.green, colour.blue, colour.alpha);
  const std::vector<std::uint8_t> data = KeyedArchiver::archivedDataWithRootObject(*archived);
  // If archiving yields nothing, both stores keep the earlier colour; empty data would otherwise
  // overwrite it.
  if (data.empty()) return;
  setSettingValue(PropertyValue(PropertyValue::Data(data.begin(), data.end())), key);
}

// Generates the setters that need no range check: store, then announce. Null passes straight
// through and removes the setting, which setRepresentedObject relies on for absent defaults.
// Arguments are the setter's name, the stored key and the announced key path, in that order.
#define OD_CATALOG_OBJECT_SETTER(name, key, path)                                   \
  void ODPrintCatalogGeneralAccessoryViewController::name(const PropertyValue& v) { \
    setSettingValue(v, key);                                                        \
    announce(path);                                                                 \
  }
// The key prefixes are not uniform, as in ODCatalogPrintHeaderAndFooter and
// kODPrintCatalogIncludesSubfolders. They name values already saved by users and are repeated in
// setRepresentedObject, so tidying one up would lose the saved choice.
OD_CATALOG_OBJECT_SETTER(setUsePrintMetadata, "ODPrintCatalogUseMetaData", "usePrintMetadata")
OD_CATALOG_OBJECT_SETTER(setResizeThumbDependingMetadata, "ODPrintCatalogResizeThumbDependingMetadata", "resizeThumbDependingMetadata")
OD_CATALOG_OBJECT_SETTER(setMultilineMetadataText, "ODPrintCatalogMultilineMetadataText", "multilineMetadataText")
OD_CATALOG_OBJECT_SETTER(setUsePrintHeaderAndFooter, "ODCatalogPrintHeaderAndFooter", "usePrintHeaderAndFooter")
OD_CATALOG_OBJECT_SETTER(setFontName, "ODPrintCatalogThumbnailFontName", "fontName")
OD_CATALOG_OBJECT_SETTER(setShouldDrawThumbnailFrame, "ODPrintCatalogThumbnailDrawsFrame", "shouldDrawThumbnailFrame")
OD_CATALOG_OBJECT_SETTER(setShouldDrawBackground, "ODPrintCatalogDrawsBackground", "shouldDrawBackground")
OD_CATALOG_OBJECT_SETTER(setShouldPrintAllPagesForMultipageFile, "ODPrintCatalogPrintsAllPagesForMultipageFile",
                         "shouldPrintAllPagesForMultipageFile")
OD_CATALOG_OBJECT_SETTER(setShouldIncludeSubfolders, "kODPrintCatalogIncludesSubfolders", "shouldIncludeSubfolders")
#undef OD_CATALOG_OBJECT_SETTER

bool ODPrintCatalogGeneralAccessoryViewController::setFontSize(const PropertyValue& v) {
  // Null is let through to clear the setting; anything else must come to 9 to 36 as an integer.
  // Text counts as 0 and is refused. The value is stored as given and not as checked: a real 12.5
  // is tested as 12 but kept as 12.5.
  if (!v.isNull()) {
    const std::int64_t size = integerOf(v);
    if (size < 9 || size > 36) return false;
  }
  setSettingValue(v, "ODPrintCatalogThumbnailFontSize");
  announce("fontSize");
  return true;
}

// Reads the user defaults directly, so the spacing is known without a print info.
double ODPrintCatalogGeneralAccessoryViewController::imageSpace() const {
  return tabPrefs().doubleForKey("ODPrintCatalogSpace");
}

void ODPrintCatalogGeneralAccessoryViewController::setImageSpace(double v) {
  // Infinite, NaN and negative values are dropped silently, with no announcement. There is no
  // upper limit here; the 10 is set by the spin box alone.
  if (!std::isfinite(v) || v < 0) return;
  tabPrefs().setDouble(v, "ODPrintCatalogSpace");
  announce("imageSpace");
}

// Like the other two colour setters, this announces even if archiving failed. The swatch is then
// redrawn from the job and shows the colour that is still in force.
void ODPrintCatalogGeneralAccessoryViewController::setFontColor(const ODRGBAColor& c) {
  setSettingColorValue(c, "ODPrintCatalogThumbnailFontColor");
  announce("fontColor");
}
void ODPrintCatalogGeneralAccessoryViewController::setThumbnailFrameColor(const ODRGBAColor& c) {
  setSettingColorValue(c, "ODPrintCatalogThumbnailFrameColor");
  announce("thumbnailFrameColor");
}
void ODPrintCatalogGeneralAccessoryViewController::setBackgroundColor(const ODRGBAColor& c) {
  setSettingColorValue(c, "ODPrintCatalogBackgroundColor");
  announce("backgroundColor");
}

// Needed for each new print info, because the captions, fonts and colours shown come from the job.
// With null it just lets go of the old one and leaves the controls alone.
void ODPrintCatalogGeneralAccessoryViewController::setRepresentedObject(NSPrintInfoPtr info) {
  printInfo_ = std::move(info);
  if (!printInfo_) return;
  // Silences the setters until the copy is complete. Absent defaults reach them as null and clear
  // the job's setting, but the colours further down differ: a key without a usable colour leaves
  // the job's own colour in place.
  showing_ = true;
  const auto stored = [](const char* key) { return tabPrefs().objectForKey(key); };
  setUsePrintMetadata(stored("ODPrintCatalogUseMetaData"));
  setResizeThumbDependingMetadata(stored("ODPrintCatalogResizeThumbDependingMetadata"));
  setMultilineMetadataText(stored("ODPrintCatalogMultilineMetadataText"));
  setUsePrintHeaderAndFooter(stored("ODCatalogPrintHeaderAndFooter"));
  setFontName(stored("ODPrintCatalogThumbnailFontName"));
  // A stored size outside the formatter's limits is not copied.
  setFontSize(stored("ODPrintCatalogThumbnailFontSize"));
  setShouldDrawThumbnailFrame(stored("ODPrintCatalogThumbnailDrawsFrame"));
  setShouldDrawBackground(stored("ODPrintCatalogDrawsBackground"));
  setShouldPrintAllPagesForMultipageFile(stored("ODPrintCatalogPrintsAllPagesForMultipageFile"));
  setShouldIncludeSubfolders(stored("kODPrintCatalogIncludesSubfolders"));
  // Colours whose stored data holds no colour are not copied.
  for (const char* key : {"ODPrintCatalogThumbnailFontColor", "ODPrintCatalogThumbnailFrameColor", "ODPrintCatalogBackgroundColor"})
    if (const auto colour = ODCatalogStoredColor(key)) setSettingColorValue(*colour, key);
  showing_ = false;
  showValues();
}

// The centre lists use the keys without a suffix, ODPrintCatalogHeader and ODPrintCatalogFooter,
// while left and right have their own. Nothing here touches the print info or calls announce.
void ODPrintCatalogGeneralAccessoryViewController::defineHeaderAndFooter() {
  ODPrintHeaderAndFooterDialog* dialog = ODPrintHeaderAndFooterDialog::printHeaderAndFooterDialog();
  dialog->setHeaderLeft(stringsOf("ODPrintCatalogHeaderLeft"));
  dialog->setHeaderCenter(stringsOf("ODPrintCatalogHeader"));
  dialog->setHeaderRight(stringsOf("ODPrintCatalogHeaderRight"));
  dialog->setFooterLeft(stringsOf("ODPrintCatalogFooterLeft"));
  dialog->setFooterCenter(stringsOf("ODPrintCatalogFooter"));
  dialog->setFooterRight(stringsOf("ODPrintCatalogFooterRight"));
  // All six lists are written together, and just when the dialog is accepted. Cancelling leaves
  // every stored list as it was.
  if (dialog->runModalForHostWindow(nullptr)) {
    tabPrefs().setObject(arrayOf(dialog->headerLeft()), "ODPrintCatalogHeaderLeft");
    tabPrefs().setObject(arrayOf(dialog->headerCenter()), "ODPrintCatalogHeader");
    tabPrefs().setObject(arrayOf(dialog->headerRight()), "ODPrintCatalogHeaderRight");
    tabPrefs().setObject(arrayOf(dialog->footerLeft()), "ODPrintCatalogFooterLeft");
    tabPrefs().setObject(arrayOf(dialog->footerCenter()), "ODPrintCatalogFooter");
    tabPrefs().setObject(arrayOf(dialog->footerRight()), "ODPrintCatalogFooterRight");
  }
  // Runs on both paths, accepted or cancelled, so the dialog is not left behind. Deletion waits
  // for the event loop, when the dialog's own calls have finished.
  dialog->deleteLater();
}

// Does nothing until a chooser has been installed with setCatalogTagChooser. The chooser receives
// this tab's window and the tags now in force, and works on its own copy of the choice: nothing is
// stored until it answers.
void ODPrintCatalogGeneralAccessoryViewController::defineMetaData() {
  if (!tagChooser()) return;
  const std::vector<long> chosen = ODExifHelper::printCatalogTags(tabPrefs().objectForKey(ODExifHelper::kPrintCatalogTagsKey));
  const auto answer = tagChooser()(window(), chosen);
  // No answer means the choice was given up, and the stored tags stay. An answer holding no tags
  // is different: it is stored as an empty array.
  if (!answer) return;
  PropertyValue::Array out;
  for (long tag : *answer) out.emplace_back(std::int64_t(tag));
  // This key has to be the same string as kPrintCatalogTagsKey above, or the next opening would
  // not start from the tags saved here.
  tabPrefs().setObject(PropertyValue(out), "ODPrintCatalogMetadataTags");
}

// Restores the earlier showing_ on leaving, as the layout tab does, so a call within a load does
// not end the silence early.
void ODPrintCatalogGeneralAccessoryViewController::showValues() {
  if (!metadata_) return;
  const bool was = showing_;
  showing_ = true;
  // The colour buttons need no blocker: they react to clicks, and changing a style sheet is not
  // one. A new control with a change signal has to be added here, or refreshing it would store its
  // value again.
  const QSignalBlocker a(metadata_), b(resize_), c(multiline_), d(headerFooter_), e(frame_), f(background_),
      g(allPages_), h(subfolders_), i(space_), j(font_), k(fontSize_);
  metadata_->setChecked(boolOf(usePrintMetadata()));
  resize_->setChecked(boolOf(resizeThumbDependingMetadata()));
  multiline_->setChecked(boolOf(multilineMetadataText()));
  headerFooter_->setChecked(boolOf(usePrintHeaderAndFooter()));
  frame_->setChecked(boolOf(shouldDrawThumbnailFrame()));
  background_->setChecked(boolOf(shouldDrawBackground()));
  allPages_->setChecked(boolOf(shouldPrintAllPagesForMultipageFile()));
  subfolders_->setChecked(boolOf(shouldIncludeSubfolders()));
  space_->setValue(imageSpace());
  const PropertyValue family = fontName();
  // Without a stored name the font box keeps the family it already shows, since an empty name
  // would select some fallback font that the user never chose.
  if (const std::string* name = family.asString(); name && !name->empty()) font_->setCurrentFont(QFont(QString::fromStdString(*name)));
  // A job without a font size reads as 0, and the box shows its minimum of 9 without storing it.
  fontSize_->setValue(int(integerOf(fontSize())));
  colours_[0]->setStyleSheet(swatchStyle(fontColor()));
  colours_[1]->setStyleSheet(swatchStyle(thumbnailFrameColor()));
  colours_[2]->setStyleSheet(swatchStyle(backgroundColor()));
  showing_ = was;
}

}  // namespace od
