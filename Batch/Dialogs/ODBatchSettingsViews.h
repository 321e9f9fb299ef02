// The settings views of the batch functions, made by the controller's class name (the
// scale function's view, the image-filter function's parameter panel, and those that
// register later); a function without one shows only its panel's header.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "Batch/Editor/ODCIFilterBatchController.h"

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

/// The image-filter function's parameter panel: one group of controls per input of the
/// filter (numbers, vectors and colours editable; other kinds shown as text), or only a
/// header with the filter's description when the image is its only input. Every change
/// goes to the controller.
class ODCIFilterBatchView : public QWidget {
  Q_OBJECT

 public:
  explicit ODCIFilterBatchView(ODCIFilterBatchController& controller, QWidget* parent = nullptr);
  /// The fields of an input (one per component); none for an input without them.
  std::vector<QLineEdit*> fieldsForKey(const std::string& key) const;
  /// The colour well's choice for an input, as the colour panel delivers it.
  void chooseColor(const std::string& key, const QColor& color);
  QLabel* descriptionLabel() const { return description_; }

 private:
  void storeFields(const std::string& key, ODFilterValue::Type type);
  ODCIFilterBatchController& controller_;
  std::vector<std::pair<std::string, std::vector<QLineEdit*>>> fields_;
  QLabel* description_ = nullptr;
};

}  // namespace od
