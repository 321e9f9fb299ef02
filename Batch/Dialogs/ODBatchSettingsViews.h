// The settings views of the batch functions, made by the controller's class name (the
// scale function's view, the image-filter function's parameter panel, and those that
// register later); a function without one shows only its panel's header.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "Batch/Editor/ODCIFilterBatchController.h"
#include "Views/FilterPanel/ODCoreImageFiltersViewContainer.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace od {

class ODBatchSettingsViews {
 public:
  using Maker = std::function<std::unique_ptr<QWidget>(ODBatchController&)>;
  /// Adds (or replaces) the view of a class.
  static void registerViewMaker(const std::string& className, Maker maker);
  /// A new settings view for the controller; none when its class has none.
  static std::unique_ptr<QWidget> viewForController(ODBatchController& controller);
};

/// The image-filter function's parameter panel: the filter panel's input controls (one
/// group per input, positions in percent of the picture), or only the filter's
/// description when the image is its only input. A stored filter the filter interface
/// lacks gets plain fields (numbers, vectors and colours editable; other kinds shown as
/// text). Every change goes to the controller.
class ODCIFilterBatchView : public QWidget, public ODCoreImageFiltersViewContainerDelegate {
  Q_OBJECT

 public:
  explicit ODCIFilterBatchView(ODCIFilterBatchController& controller, QWidget* parent = nullptr);
  /// The filter panel's input controls, in percent of the picture's size, for a filter
  /// the filter interface has; null for another (its inputs then get plain fields).
  ODCoreImageFiltersViewContainer* filterPanel() const { return panel_; }

  CIFilterRef currentCoreImageFilter() override { return filter_; }
  void noteCoreImageFilterDidChangeWithVector(const CIVector& v, const std::string& key) override { store(v, key); }
  void noteCoreImageFilterDidChangeWithOffsetVector(const CIVector& v, const std::string& key) override { store(v, key); }
  void noteCoreImageFilterDidChangeWithValueVector(const CIVector& v, const std::string& key) override { store(v, key); }
  void noteCoreImageFilterDidChangeWithTransform(const CGAffineTransform& t, const std::string& key) override;
  void noteCoreImageFilterDidChangeWithNumber(double v, const std::string& key) override;
  void noteCoreImageFilterDidChangeWithColor(const CIColor& c, const std::string& key) override { store(c, key); }
  /// The fields of an input (one per component); none for an input without them.
  std::vector<QLineEdit*> fieldsForKey(const std::string& key) const;
  /// The colour well's choice for an input, as the colour panel delivers it.
  void chooseColor(const std::string& key, const QColor& color);
  QLabel* descriptionLabel() const { return description_; }

 private:
  void storeFields(const std::string& key, ODFilterValue::Type type);
  void store(const CIValue& value, const std::string& key);
  ODCIFilterBatchController& controller_;
  CIFilterRef filter_;
  ODCoreImageFiltersViewContainer* panel_ = nullptr;
  std::vector<std::pair<std::string, std::vector<QLineEdit*>>> fields_;
  QLabel* description_ = nullptr;
};

}  // namespace od
