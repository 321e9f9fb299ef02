/*
 * Builds form rows for placement, switches and margins and moves values between them and their
 * owner. show() writes the owner's values into the widgets, and connect() sends the user's changes
 * to the handlers. While show() runs, showing_ is set, so that signals raised by setting a value
 * are not taken for user changes. addPlacementRows and addSwitches have to run before connect(),
 * which needs the widgets they create.
 */
#include "PrintSupport/Dialogs/ODPrintPlacementControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace od {

namespace {

QComboBox* placementChoices(const QStringList& titles) {
  auto* box = new QComboBox;
  box->addItems(titles);
  return box;
}

// A value outside the list selects nothing: a fit mode of 2 in a box with two entries gives -1, an
// empty box.
void pickIndex(QComboBox* box, std::int64_t v) { box->setCurrentIndex(v >= 0 && v < box->count() ? int(v) : -1); }

}  // namespace

void ODPrintPlacementControls::addPlacementRows(QFormLayout* form, bool withSplit, const QString& unitSuffix) {
  // The index of an entry is the value passed to the handler, so the order of the titles must
  // stay: "Custom scale" is 2.
  size_ = placementChoices({QObject::tr("Original size"), QObject::tr("Fit to page"), QObject::tr("Custom scale"),
                            QObject::tr("Custom width"), QObject::tr("Custom height")});
  form->addRow(QObject::tr("Size:"), size_);
  scale_ = new QSpinBox;
  // The spin box clamps what it is given: a scale of 2 shows as 5.
  scale_->setRange(5, 5000);
  scale_->setSuffix(QStringLiteral(" %"));
  scaleLabel_ = new QLabel(QObject::tr("Scale:"));
  form->addRow(scaleLabel_, scale_);
  widthHeight_ = new QDoubleSpinBox;
  widthHeight_->setDecimals(2);
  widthHeight_->setRange(1, 50);
  widthHeight_->setSuffix(unitSuffix);
  widthHeightLabel_ = new QLabel(QObject::tr("Width or height:"));
  form->addRow(widthHeightLabel_, widthHeight_);
  QStringList fits{QObject::tr("Clip to the page"), QObject::tr("Shrink to the page")};
  // Appended last, so clipping stays 0 and shrinking 1 with or without it.
  if (withSplit) fits << QObject::tr("Split over several pages");
  fit_ = placementChoices(fits);
  form->addRow(QObject::tr("Too large:"), fit_);
  // Entries run row by row, three to a row: row 1, column 2 is "Middle right", index 5.
  position_ = placementChoices({QObject::tr("Top left"), QObject::tr("Top centre"), QObject::tr("Top right"),
                                QObject::tr("Middle left"), QObject::tr("Centre"), QObject::tr("Middle right"),
                                QObject::tr("Bottom left"), QObject::tr("Bottom centre"), QObject::tr("Bottom right")});
  form->addRow(QObject::tr("Position:"), position_);
  area_ = placementChoices({QObject::tr("Whole image"), QObject::tr("Selection")});
  areaLabel_ = new QLabel(QObject::tr("Print:"));
  form->addRow(areaLabel_, area_);
}

void ODPrintPlacementControls::addSwitches(QFormLayout* form) {
  caption_ = new QCheckBox(QObject::tr("Print the IPTC caption"));
  fileName_ = new QCheckBox(QObject::tr("Print the file name"));
  withoutExtension_ = new QCheckBox(QObject::tr("Without extension"));
  date_ = new QCheckBox(QObject::tr("Print the current date"));
  pageNumber_ = new QCheckBox(QObject::tr("Print the page number"));
  for (QCheckBox* box : {caption_, fileName_, withoutExtension_, date_, pageNumber_}) form->addRow(QString(), box);
}

// The four arrays go by the same index. A setter is copied into its connection, so the caller's
// array may be a local one; this object must outlive the connections, as they read showing_.
void ODPrintPlacementControls::addMarginRows(QFormLayout* form, const QString (&titles)[4], double largest,
                                             const QString& suffix, QObject* context,
                                             const std::function<void(double)> (&setters)[4],
                                             QDoubleSpinBox* (&fields)[4]) {
  for (int i = 0; i < 4; ++i) {
    fields[i] = new QDoubleSpinBox;
    fields[i]->setDecimals(2);
    fields[i]->setRange(0, largest);
    fields[i]->setSingleStep(0.1);
    fields[i]->setSuffix(suffix);
    form->addRow(titles[i], fields[i]);
    QObject::connect(fields[i], &QDoubleSpinBox::valueChanged, context, [this, set = setters[i]](double v) {
      if (!showing_) set(v);
    });
  }
}

void ODPrintPlacementControls::connect(QObject* context, ODPrintPlacementHandlers h) {
  const auto onIndex = [&](QComboBox* box, std::function<void(std::int64_t)> set) {
    // activated comes only from a user's choice, not from setCurrentIndex, so no check of showing_
    // is needed here.
    QObject::connect(box, &QComboBox::activated, context, [set = std::move(set)](int i) { set(std::int64_t(i)); });
  };
  onIndex(size_, h.size);
  onIndex(fit_, h.fit);
  onIndex(position_, h.position);
  onIndex(area_, h.area);
  // valueChanged is also raised by setValue, and toggled by setChecked, hence the check in these
  // handlers.
  QObject::connect(scale_, &QSpinBox::valueChanged, context, [this, set = h.scale](int v) {
    if (!showing_) set(v);
  });
  QObject::connect(widthHeight_, &QDoubleSpinBox::valueChanged, context, [this, set = h.widthHeight](double v) {
    if (!showing_) set(v);
  });
  const auto onToggle = [&](QCheckBox* box, std::function<void(bool)> set) {
    QObject::connect(box, &QCheckBox::toggled, context, [this, set = std::move(set)](bool on) {
      if (!showing_) set(on);
    });
  };
  onToggle(caption_, h.caption);
  onToggle(fileName_, h.fileName);
  onToggle(withoutExtension_, h.withoutExtension);
  onToggle(date_, h.date);
  onToggle(pageNumber_, h.pageNumber);
}

void ODPrintPlacementControls::show(const ODPrintPlacementValues& v) {
  // Without the placement rows there is nothing to fill.
  if (!size_) return;
  showing_ = true;
  pickIndex(size_, v.size);
  pickIndex(fit_, v.fit);
  pickIndex(position_, v.position);
  // Any value but 0 counts as the selection.
  pickIndex(area_, v.area != 0 ? 1 : 0);
  scale_->setValue(int(v.scale));
  widthHeight_->setValue(v.widthHeight);
  scale_->setVisible(!v.scaleHidden);
  scaleLabel_->setVisible(!v.scaleHidden);
  widthHeight_->setVisible(!v.widthHeightHidden);
  widthHeightLabel_->setVisible(!v.widthHeightHidden);
  area_->setVisible(!v.areaHidden);
  areaLabel_->setVisible(!v.areaHidden);
  // The switches are optional; they are created together, so testing one is enough.
  if (caption_) {
    caption_->setChecked(v.caption);
    fileName_->setChecked(v.fileName);
    withoutExtension_->setChecked(v.withoutExtension);
    date_->setChecked(v.date);
    pageNumber_->setChecked(v.pageNumber);
  }
  // Cleared only after the last widget is set; earlier, the remaining ones would report their new
  // values to the handlers.
  showing_ = false;
}

}  // namespace od
