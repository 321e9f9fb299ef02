// The controls the print panel's options tab and the print preview share: size mode,
// custom scale, custom width or height, fit mode, position, print area, and the caption
// and header and footer switches, as rows of a form. Values are shown without the
// controls reporting them back as changes.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QSpinBox;

namespace od {

struct ODPrintPlacementValues {
  std::int64_t size = 0, fit = 0, position = 0, scale = 100, area = 0;
  double widthHeight = 0;
  bool caption = false, fileName = false, withoutExtension = false, date = false, pageNumber = false;
  bool scaleHidden = true, widthHeightHidden = true, areaHidden = true;
};

struct ODPrintPlacementHandlers {
  std::function<void(std::int64_t)> size, fit, position, area, scale;
  std::function<void(double)> widthHeight;
  std::function<void(bool)> caption, fileName, withoutExtension, date, pageNumber;
};

class ODPrintPlacementControls {
 public:
  /// The placement rows (with or without the choice to split over pages; the width or
  /// height field with the unit's suffix), then the switches' rows come with addSwitches.
  void addPlacementRows(QFormLayout* form, bool withSplit, const QString& unitSuffix);
  void addSwitches(QFormLayout* form);
  /// Four margin fields (left, right, top, bottom) from 0 to the largest value with two
  /// digits; each change the user makes goes to its setter.
  void addMarginRows(QFormLayout* form, const QString (&titles)[4], double largest, const QString& suffix,
                     QObject* context, const std::function<void(double)> (&setters)[4], QDoubleSpinBox* (&fields)[4]);
  /// Changes the user makes go to the handlers.
  void connect(QObject* context, ODPrintPlacementHandlers handlers);
  void show(const ODPrintPlacementValues& values);
  bool showing() const { return showing_; }

 private:
  bool showing_ = false;
  QComboBox* size_ = nullptr;
  QSpinBox* scale_ = nullptr;
  QLabel* scaleLabel_ = nullptr;
  QDoubleSpinBox* widthHeight_ = nullptr;
  QLabel* widthHeightLabel_ = nullptr;
  QComboBox* fit_ = nullptr;
  QComboBox* position_ = nullptr;
  QComboBox* area_ = nullptr;
  QLabel* areaLabel_ = nullptr;
  QCheckBox* caption_ = nullptr;
  QCheckBox* fileName_ = nullptr;
  QCheckBox* withoutExtension_ = nullptr;
  QCheckBox* date_ = nullptr;
  QCheckBox* pageNumber_ = nullptr;
};

/// The values of a settings owner (the options tab or the preview dialog), which name
/// their properties alike.
template <class Owner>
ODPrintPlacementValues placementValuesOf(const Owner& o) {
  ODPrintPlacementValues v;
  v.size = o.printImageSize();
  v.fit = o.printImageFitToPageMode();
  v.position = o.printImagePosition();
  v.area = o.printArea();
  v.scale = o.printImageCustomScale();
  v.widthHeight = o.printImageCustomWidthHeight();
  v.caption = o.iptcCaption();
  v.fileName = o.usePrintFileName();
  v.withoutExtension = o.usePrintExtension();
  v.date = o.usePrintCurrentDate();
  v.pageNumber = o.usePrintPageNumber();
  v.scaleHidden = o.isCustomScaleHidden();
  v.widthHeightHidden = o.isCustomWidthHeightHidden();
  v.areaHidden = o.printAreaHidden();
  return v;
}

/// The owner's setters as the controls' handlers.
template <class Owner>
ODPrintPlacementHandlers placementHandlersOf(Owner* o) {
  ODPrintPlacementHandlers h;
  h.size = [o](std::int64_t v) { o->setPrintImageSize(v); };
  h.fit = [o](std::int64_t v) { o->setPrintImageFitToPageMode(v); };
  h.position = [o](std::int64_t v) { o->setPrintImagePosition(v); };
  h.area = [o](std::int64_t v) { o->setPrintArea(v); };
  h.scale = [o](std::int64_t v) { o->setPrintImageCustomScale(v); };
  h.widthHeight = [o](double v) { o->setPrintImageCustomWidthHeight(v); };
  h.caption = [o](bool on) { o->setIptcCaption(on); };
  h.fileName = [o](bool on) { o->setUsePrintFileName(on); };
  h.withoutExtension = [o](bool on) { o->setUsePrintExtension(on); };
  h.date = [o](bool on) { o->setUsePrintCurrentDate(on); };
  h.pageNumber = [o](bool on) { o->setUsePrintPageNumber(on); };
  return h;
}

}  // namespace od
