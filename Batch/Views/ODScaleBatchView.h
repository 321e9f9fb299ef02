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
