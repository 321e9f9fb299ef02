#include "PrintSupport/Dialogs/ODPrintAccessoryViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/ODPrintGeometry.h"

namespace od {

namespace {

UserDefaults& accessoryPrefs() { return UserDefaults::standardUserDefaults(); }

QComboBox* choices(const QStringList& titles) {
  auto* box = new QComboBox;
  box->addItems(titles);
  return box;
}

}  // namespace

ODPrintAccessoryViewController::ODPrintAccessoryViewController() {
  inchMulti_ = ODPrintInchMulti();
  setObjectName(QStringLiteral("ODPrintAccessoryViewController"));
  setWindowTitle(tr("Image"));
  auto* form = new QFormLayout(this);
  size_ = choices({tr("Original size"), tr("Fit to page"), tr("Custom scale"), tr("Custom width"), tr("Custom height")});
  form->addRow(tr("Size:"), size_);
  scale_ = new QSpinBox;
  scale_->setRange(5, 5000);
  scale_->setSuffix(QStringLiteral(" %"));
  scaleLabel_ = new QLabel(tr("Scale:"));
  form->addRow(scaleLabel_, scale_);
  widthHeight_ = new QDoubleSpinBox;
  widthHeight_->setDecimals(2);
  widthHeight_->setRange(1, 50);
  widthHeightLabel_ = new QLabel(tr("Width or height:"));
  form->addRow(widthHeightLabel_, widthHeight_);
  fit_ = choices({tr("Clip to the page"), tr("Shrink to the page"), tr("Split over several pages")});
  form->addRow(tr("Too large:"), fit_);
  position_ = choices({tr("Top left"), tr("Top centre"), tr("Top right"), tr("Middle left"), tr("Centre"),
                       tr("Middle right"), tr("Bottom left"), tr("Bottom centre"), tr("Bottom right")});
  form->addRow(tr("Position:"), position_);
  area_ = choices({tr("Whole image"), tr("Selection")});
  areaLabel_ = new QLabel(tr("Print:"));
  form->addRow(areaLabel_, area_);
  const QString unitText = QString::fromStdString(unit());
  const char* marginTitles[4] = {"Left margin (%1):", "Right margin (%1):", "Top margin (%1):", "Bottom margin (%1):"};
  for (int i = 0; i < 4; ++i) {
    margins_[i] = new QDoubleSpinBox;
    margins_[i]->setDecimals(2);
    margins_[i]->setRange(0, 5);
    margins_[i]->setSingleStep(0.1);
    form->addRow(tr(marginTitles[i]).arg(unitText), margins_[i]);
  }
  auto* minimum = new QPushButton(tr("Use Minimum Margins"));
  form->addRow(QString(), minimum);
  caption_ = new QCheckBox(tr("Print the IPTC caption"));
  fileName_ = new QCheckBox(tr("Print the file name"));
  withoutExtension_ = new QCheckBox(tr("Without extension"));
  date_ = new QCheckBox(tr("Print the current date"));
  pageNumber_ = new QCheckBox(tr("Print the page number"));
  for (QCheckBox* box : {caption_, fileName_, withoutExtension_, date_, pageNumber_}) form->addRow(QString(), box);

  const auto index = [](QComboBox* box, auto set) {
    QObject::connect(box, &QComboBox::activated, box, [box, set](int i) { set(std::int64_t(i)); (void)box; });
  };
  index(size_, [this](std::int64_t v) { setPrintImageSize(v); });
  index(fit_, [this](std::int64_t v) { setPrintImageFitToPageMode(v); });
  index(position_, [this](std::int64_t v) { setPrintImagePosition(v); });
  index(area_, [this](std::int64_t v) { setPrintArea(v); });
  connect(scale_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!showing_) setPrintImageCustomScale(v);
  });
  connect(widthHeight_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!showing_) setPrintImageCustomWidthHeight(v);
  });
  void (ODPrintAccessoryViewController::*marginSetters[4])(double) = {
      &ODPrintAccessoryViewController::setLeftMargin, &ODPrintAccessoryViewController::setRightMargin,
      &ODPrintAccessoryViewController::setTopMargin, &ODPrintAccessoryViewController::setBottomMargin};
  for (int i = 0; i < 4; ++i)
    connect(margins_[i], &QDoubleSpinBox::valueChanged, this, [this, set = marginSetters[i]](double v) {
      if (!showing_) (this->*set)(v);
    });
  connect(minimum, &QPushButton::clicked, this, [this] { useMinimumMargins(); });
  const auto toggle = [this](QCheckBox* box, void (ODPrintAccessoryViewController::*set)(bool)) {
    connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
      if (!showing_) (this->*set)(on);
    });
  };
  toggle(caption_, &ODPrintAccessoryViewController::setIptcCaption);
  toggle(fileName_, &ODPrintAccessoryViewController::setUsePrintFileName);
  toggle(withoutExtension_, &ODPrintAccessoryViewController::setUsePrintExtension);
  toggle(date_, &ODPrintAccessoryViewController::setUsePrintCurrentDate);
  toggle(pageNumber_, &ODPrintAccessoryViewController::setUsePrintPageNumber);
  showValues();
}

void ODPrintAccessoryViewController::setHasSelection(bool flag) {
  hasSelection_ = flag;
  showValues();
}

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

void ODPrintAccessoryViewController::storePlacement(const char* key, const PropertyValue& value, const char* keyPath) {
  accessoryPrefs().setObject(value, key);
  if (printInfo_) printInfo_->setSetting(key, value);
  announce(keyPath);
}

void ODPrintAccessoryViewController::setPrintImageSize(std::int64_t v) {
  storePlacement("ODPrintImageSize", v, "printImageSize");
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

void ODPrintAccessoryViewController::announce(const char* keyPath) {
  showValues();
  if (observer_) observer_(keyPath);
}

void ODPrintAccessoryViewController::setRepresentedObject(NSPrintInfoPtr info) {
  printInfo_ = std::move(info);
  if (!printInfo_) return;
  setPrintImagePosition(accessoryPrefs().integerForKey("ODPrintImagePosition"));
  setPrintImageSize(accessoryPrefs().integerForKey("ODPrintImageSize"));
  setPrintImageCustomScale(accessoryPrefs().integerForKey("ODPrintImageCustomScale"));
  setPrintImageCustomWidthHeight(accessoryPrefs().doubleForKey("ODPrintImageCustomWidthHeight"));
  setPrintImageFitToPageMode(accessoryPrefs().integerForKey("ODPrintImageFitToPageMode"));
  setPrintArea(accessoryPrefs().integerForKey("ODPrintImageArea"));
}

void ODPrintAccessoryViewController::useMinimumMargins() {
  if (!printInfo_) return;
  const CGRect b = printInfo_->imageablePageBounds();
  const CGSize paper = printInfo_->paperSize();
  const double left = b.origin.x / 72, bottom = b.origin.y / 72;
  const double right = (paper.width - (b.origin.x + b.size.width)) / 72;
  const double top = (paper.height - (b.origin.y + b.size.height)) / 72;
  setLeftMargin(left * inchMulti_);
  setBottomMargin(bottom * inchMulti_);
  setRightMargin(right * inchMulti_);
  setTopMargin(top * inchMulti_);
  for (const char* path : {"leftMargin", "topMargin", "rightMargin", "bottomMargin"}) announce(path);
}

void ODPrintAccessoryViewController::showValues() {
  if (!size_) return;
  showing_ = true;
  const auto pick = [](QComboBox* box, std::int64_t v) { box->setCurrentIndex(v >= 0 && v < box->count() ? int(v) : -1); };
  pick(size_, printImageSize());
  pick(fit_, printImageFitToPageMode());
  pick(position_, printImagePosition());
  pick(area_, printArea() != 0 ? 1 : 0);
  scale_->setValue(int(printImageCustomScale()));
  widthHeight_->setValue(printImageCustomWidthHeight());
  scale_->setVisible(!isCustomScaleHidden());
  scaleLabel_->setVisible(!isCustomScaleHidden());
  widthHeight_->setVisible(!isCustomWidthHeightHidden());
  widthHeightLabel_->setVisible(!isCustomWidthHeightHidden());
  area_->setVisible(!printAreaHidden());
  areaLabel_->setVisible(!printAreaHidden());
  const double values[4] = {leftMargin(), rightMargin(), topMargin(), bottomMargin()};
  for (int i = 0; i < 4; ++i) margins_[i]->setValue(values[i]);
  caption_->setChecked(iptcCaption());
  fileName_->setChecked(usePrintFileName());
  withoutExtension_->setChecked(usePrintExtension());
  date_->setChecked(usePrintCurrentDate());
  pageNumber_->setChecked(usePrintPageNumber());
  showing_ = false;
}

}  // namespace od
