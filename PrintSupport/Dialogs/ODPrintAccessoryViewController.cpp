/*
 * Shows a form for the placement, margins and switches of a printed image and stores each change.
 * A change goes through a setter into the user defaults, placement also into the print info, and
 * then announce() refreshes the controls and tells the observer. Placement is read back from the
 * print info, margins and switches from the defaults. Margins are stored in inches and shown in
 * the user's unit.
 */
#include "PrintSupport/Dialogs/ODPrintAccessoryViewController.h"

#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QFormLayout>
#include <QPushButton>

#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/ODPrintGeometry.h"

namespace od {

namespace {

UserDefaults& accessoryPrefs() { return UserDefaults::standardUserDefaults(); }

}  // namespace

ODPrintAccessoryViewController::ODPrintAccessoryViewController() {
  // Set first, because showing the margins multiplies by it.
  inchMulti_ = ODPrintInchMulti();
  setObjectName(QStringLiteral("ODPrintAccessoryViewController"));
  setWindowTitle(tr("Image"));
  auto* form = new QFormLayout(this);
  const QString unitText = QString::fromStdString(unit());
  controls_.addPlacementRows(form, true, QStringLiteral(" ") + unitText);
  const QString titles[4] = {tr("Left margin (%1):").arg(unitText), tr("Right margin (%1):").arg(unitText),
                             tr("Top margin (%1):").arg(unitText), tr("Bottom margin (%1):").arg(unitText)};
  const std::function<void(double)> setters[4] = {[this](double v) { setLeftMargin(v); },
                                                  [this](double v) { setRightMargin(v); },
                                                  [this](double v) { setTopMargin(v); },
                                                  [this](double v) { setBottomMargin(v); }};
  // The order left, right, top, bottom is shared by the titles, the setters, margins_ and the
  // values in showValues(); change all four together.
  controls_.addMarginRows(form, titles, 5, QString(), this, setters, margins_);
  auto* minimum = new QPushButton(tr("Use Minimum Margins"));
  form->addRow(QString(), minimum);
  connect(minimum, &QPushButton::clicked, this, [this] { useMinimumMargins(); });
  controls_.addSwitches(form);
  controls_.connect(this, placementHandlersOf(this));
  showValues();
}

// Nothing is stored here and the observer is not told.
void ODPrintAccessoryViewController::setHasSelection(bool flag) {
  hasSelection_ = flag;
  showValues();
}

// Names as announce() passes them, for an observer to compare with. The isCustom...Hidden paths
// are left out, as they concern the controls and not the page.
const std::set<std::string>& ODPrintAccessoryViewController::keyPathsForValuesAffectingPreview() {
  static const std::set<std::string> paths{
      "printImagePosition", "printImageSize", "printImageCustomScale", "printImageCustomWidthHeight",
      "printImageFitToPageMode", "printArea", "leftMargin", "topMargin", "rightMargin", "bottomMargin",
      "iptcCaption", "usePrintFileName", "usePrintExtension", "usePrintCurrentDate", "usePrintPageNumber"};
  return paths;
}

std::int64_t ODPrintAccessoryViewController::setting(const char* key) const {
  return printInfo_ ? printInfo_->settingInteger(key) : 0;
}

double ODPrintAccessoryViewController::printImageCustomWidthHeight() const {
  return printInfo_ ? printInfo_->settingDouble("ODPrintImageCustomWidthHeight") : 0;
}

// The default keeps the value for the next print info, while the current info is what setting()
// reads. Both are written before announce(), which reads them back. Without an info only the
// default changes, and setting() still gives 0.
void ODPrintAccessoryViewController::storePlacement(const char* key, const PropertyValue& value, const char* keyPath) {
  accessoryPrefs().setObject(value, key);
  if (printInfo_) printInfo_->setSetting(key, value);
  announce(keyPath);
}

void ODPrintAccessoryViewController::setPrintImageSize(std::int64_t v) {
  storePlacement("ODPrintImageSize", v, "printImageSize");
  // Which custom field shows depends on the size mode, so both dependent paths are announced too.
  announce("isCustomScaleHidden");
  announce("isCustomWidthHeightHidden");
}

void ODPrintAccessoryViewController::setPrintImageCustomWidthHeight(double v) {
  storePlacement("ODPrintImageCustomWidthHeight", v, "printImageCustomWidthHeight");
}

void ODPrintAccessoryViewController::setPrintArea(std::int64_t v) {
  storePlacement("ODPrintImageArea", v, "printArea");
  // The next pagination and preview take the selection or the whole image.
  if (imagePrintView_) imagePrintView_->reloadImage();
}

// With an inchMulti_ of 2.54, a stored 0.5 inch shows as 1.27, and storeMargin() turns 1.27 back
// into 0.5.
double ODPrintAccessoryViewController::margin(const char* key) const {
  return accessoryPrefs().doubleForKey(key) * inchMulti_;
}

void ODPrintAccessoryViewController::storeMargin(const char* key, double shown, const char* keyPath) {
  accessoryPrefs().setDouble(shown / inchMulti_, key);
  announce(keyPath);
}

bool ODPrintAccessoryViewController::flag(const char* key) const { return accessoryPrefs().boolForKey(key); }

void ODPrintAccessoryViewController::storeFlag(const char* key, bool value, const char* keyPath) {
  accessoryPrefs().setBool(value, key);
  announce(keyPath);
}

// The controls are refreshed first, so the observer finds them in step with the stored values.
void ODPrintAccessoryViewController::announce(const char* keyPath) {
  showValues();
  if (observer_) observer_(keyPath);
}

void ODPrintAccessoryViewController::setRepresentedObject(NSPrintInfoPtr info) {
  printInfo_ = std::move(info);
  if (!printInfo_) return;
  // The defaults are put through the setters to give the new info the remembered placement. Each
  // setter may reach the observer, so one call here can cause several announcements.
  setPrintImagePosition(accessoryPrefs().integerForKey("ODPrintImagePosition"));
  setPrintImageSize(accessoryPrefs().integerForKey("ODPrintImageSize"));
  setPrintImageCustomScale(accessoryPrefs().integerForKey("ODPrintImageCustomScale"));
  setPrintImageCustomWidthHeight(accessoryPrefs().doubleForKey("ODPrintImageCustomWidthHeight"));
  setPrintImageFitToPageMode(accessoryPrefs().integerForKey("ODPrintImageFitToPageMode"));
  setPrintArea(accessoryPrefs().integerForKey("ODPrintImageArea"));
}

void ODPrintAccessoryViewController::useMinimumMargins() {
  if (!printInfo_) return;
  // Bounds are in points from the bottom left, 72 to the inch. On 612 by 792 paper with origin
  // (18, 36) and size 576 by 720, left is 18/72 = 0.25, bottom 0.5, right (612 - 594)/72 = 0.25
  // and top (792 - 756)/72 = 0.5.
  const CGRect b = printInfo_->imageablePageBounds();
  const CGSize paper = printInfo_->paperSize();
  const double left = b.origin.x / 72, bottom = b.origin.y / 72;
  const double right = (paper.width - (b.origin.x + b.size.width)) / 72;
  const double top = (paper.height - (b.origin.y + b.size.height)) / 72;
  // The setters take the shown unit, hence the factor that storeMargin() divides out again.
  setLeftMargin(left * inchMulti_);
  setBottomMargin(bottom * inchMulti_);
  setRightMargin(right * inchMulti_);
  setTopMargin(top * inchMulti_);
  // All four are set by now, so an observer called here reads the complete set.
  for (const char* path : {"leftMargin", "topMargin", "rightMargin", "bottomMargin"}) announce(path);
}

void ODPrintAccessoryViewController::showValues() {
  // The margin boxes are null until the constructor has added their rows.
  if (!margins_[0]) return;
  controls_.show(placementValuesOf(*this));
  // The margins are shown under the same guard: showing is no change.
  const double values[4] = {leftMargin(), rightMargin(), topMargin(), bottomMargin()};
  for (int i = 0; i < 4; ++i) {
    // Without the blocker setValue() would call the setter, which stores and announces and so
    // comes back here. It would also overwrite the stored margin with the box's rounded value.
    const QSignalBlocker quiet(margins_[i]);
    margins_[i]->setValue(values[i]);
  }
}

}  // namespace od
