// The settings view of the scale function, built in code: unit, width and height with
// the unit's formatter, proportional scaling with its reference dimension, resampling
// method and dithering.
#pragma once

#include <QWidget>

#include "Batch/ODScaleBatchControllers.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace od {

class ODBatchBindings;

class ODScaleBatchView : public QWidget {
  Q_OBJECT

 public:
  /// The controller must outlive the view.
  explicit ODScaleBatchView(ODScaleBatchController& controller, QWidget* parent = nullptr);

  QComboBox* unitsMenu() const { return units_; }
  QLineEdit* widthField() const { return width_; }
  QLineEdit* heightField() const { return height_; }
  QCheckBox* proportionalBox() const { return proportional_; }
  QComboBox* referenceMenu() const { return reference_; }
  QComboBox* algorithmMenu() const { return algorithm_; }
  QCheckBox* ditherBox() const { return dither_; }

 private:
  ODBatchBindings* bindings_;
  QComboBox* units_;
  QLineEdit* width_;
  QLineEdit* height_;
  QCheckBox* proportional_;
  QComboBox* reference_;
  QComboBox* algorithm_;
  QCheckBox* dither_;
};

}  // namespace od

namespace od {

/// The settings views of the other five size functions, built in code on the same
/// bindings: a field per value (with the class's formatter), the unit and method
/// pop-up menus and the switches each keeps.
class ODScaleLongBatchView : public QWidget {
  Q_OBJECT

 public:
  /// Scale Long Edge (with method and dithering) and Print Size of Long Edge (only the
  /// printed length and its unit).
  ODScaleLongBatchView(ODUnitScaleBatchController& controller, bool resamples, QWidget* parent = nullptr);
  QComboBox* unitsMenu() const { return units_; }
  QLineEdit* longEdgeField() const { return longEdge_; }
  QComboBox* algorithmMenu() const { return algorithm_; }
  QCheckBox* ditherBox() const { return dither_; }

 private:
  ODBatchBindings* bindings_;
  QComboBox* units_;
  QLineEdit* longEdge_;
  QComboBox* algorithm_ = nullptr;
  QCheckBox* dither_ = nullptr;
};

class ODScaleToPixelCountBatchView : public QWidget {
  Q_OBJECT

 public:
  explicit ODScaleToPixelCountBatchView(ODScaleToPixelCountBatchController& controller, QWidget* parent = nullptr);
  QLineEdit* pixelCountField() const { return pixelCount_; }
  QComboBox* algorithmMenu() const { return algorithm_; }

 private:
  ODBatchBindings* bindings_;
  QLineEdit* pixelCount_;
  QComboBox* algorithm_;
};

class ODMaxSizeBatchView : public QWidget {
  Q_OBJECT

 public:
  explicit ODMaxSizeBatchView(ODMaxSizeBatchController& controller, QWidget* parent = nullptr);
  QLineEdit* maxWidthField() const { return maxWidth_; }
  QLineEdit* maxHeightField() const { return maxHeight_; }
  QCheckBox* invertBox() const { return invert_; }
  QCheckBox* proportionalBox() const { return proportional_; }
  QCheckBox* fitBox() const { return fit_; }

 private:
  ODBatchBindings* bindings_;
  QLineEdit* maxWidth_;
  QLineEdit* maxHeight_;
  QCheckBox* invert_;
  QCheckBox* proportional_;
  QCheckBox* fit_;
};

class ODResolutionBatchView : public QWidget {
  Q_OBJECT

 public:
  explicit ODResolutionBatchView(ODResolutionBatchController& controller, QWidget* parent = nullptr);
  QLineEdit* horizontalField() const { return horizontal_; }
  QLineEdit* verticalField() const { return vertical_; }
  QCheckBox* resampleBox() const { return resample_; }

 private:
  ODBatchBindings* bindings_;
  QLineEdit* horizontal_;
  QLineEdit* vertical_;
  QCheckBox* resample_;
};

}  // namespace od
