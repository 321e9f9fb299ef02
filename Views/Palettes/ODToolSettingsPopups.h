// The tool-settings pop-ups of the toolbox's tools (pen, magic pen, eraser, eyedropper,
// fill, line, stamp and smudge), the pattern pop-up of the pattern well and the pop-up
// that edits the four user-defined aspect ratios. Each field reads and writes its setting
// in the preferences at once (the parameter record, or a standard user default); a
// pop-up keeps no copy. Numeric fields keep their values within their ranges.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Views/Kit/ODToolSettingsPopup.h"
#include "Views/Palettes/ODToolSettingsRules.h"

class QGridLayout;
class QToolButton;

namespace od {

/// Where a field keeps its value.
struct ODSettingBinding {
  enum class Store { parameter, standardDefault };
  Store store;
  const char* key;
  std::int64_t fallback = 0;  // a standard default's value while none is stored
};

/// A pop-up of labelled fields, each bound to one setting.
class ODSettingsFieldsPopup : public ODToolSettingsPopup {
 public:
  /// The field or box of that accessible name; null when there is none.
  QLineEdit* field(const QString& name) const;
  QCheckBox* box(const QString& name) const;
  QComboBox* choice(const QString& name) const;

 protected:
  ODSettingsFieldsPopup(const char* nibName, const QString& title);
  QCheckBox* addBox(const QString& label, ODSettingBinding binding);
  QLineEdit* addNumber(const QString& label, ODSettingsRange range, ODSettingBinding binding);
  QComboBox* addChoice(const QString& label, const QStringList& items, ODSettingBinding binding);
  QGridLayout* grid() const { return grid_; }

 private:
  QGridLayout* grid_;
};

class ODPenToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODPenToolSettingsPopup* penToolSettingsPopup() { return createInstance<ODPenToolSettingsPopup>(); }

 protected:
  ODPenToolSettingsPopup();
  friend class ODToolSettingsPopup;
};

class ODMagicPenToolPopupSettings : public ODSettingsFieldsPopup {
 public:
  static ODMagicPenToolPopupSettings* magicPenToolPopup() { return createInstance<ODMagicPenToolPopupSettings>(); }
  double arrowProportion() const override { return 0.5; }

 protected:
  ODMagicPenToolPopupSettings();
  friend class ODToolSettingsPopup;
};

/// The ellipse selection tool's settings: drawing from the centre and transparent copies.
class ODEllipseSelectionToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODEllipseSelectionToolSettingsPopup* ellipseSelectionToolSettingsPopup() {
    return createInstance<ODEllipseSelectionToolSettingsPopup>();
  }
  double arrowProportion() const override { return 0.5; }
  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) { documentData_ = data; }

 protected:
  ODEllipseSelectionToolSettingsPopup();
  friend class ODToolSettingsPopup;

 private:
  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
};

class ODEraserToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODEraserToolSettingsPopup* eraserToolPopup() { return createInstance<ODEraserToolSettingsPopup>(); }

 protected:
  ODEraserToolSettingsPopup();
  friend class ODToolSettingsPopup;
};

class ODEyedropperToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODEyedropperToolSettingsPopup* eyedropperToolPopup() { return createInstance<ODEyedropperToolSettingsPopup>(); }
  double arrowProportion() const override { return 0.5; }

 protected:
  ODEyedropperToolSettingsPopup();
  friend class ODToolSettingsPopup;
};

class ODFillToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODFillToolSettingsPopup* fillToolSettingsPopup() { return createInstance<ODFillToolSettingsPopup>(); }
  double arrowProportion() const override { return 0.5; }

 protected:
  ODFillToolSettingsPopup();
  friend class ODToolSettingsPopup;
};

/// The line tool's caps, arrow size, antialiasing and dash style ("kODToolLineDashType").
class ODLineToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODLineToolSettingsPopup* lineToolSettingsPopup() { return createInstance<ODLineToolSettingsPopup>(); }
  static constexpr int kDashStyles = 8;

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_; }
  void setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data) { documentData_ = std::move(data); }
  std::int64_t lineDashType() const;
  void setLineDashType(std::int64_t type);
  QComboBox* lineStylePopup() const { return lineStylePopup_; }
  /// Gives every dash style item the picture of its style as antialiasing now draws it.
  void updateLineStyleMenuImages();
  /// The 82 × 16 point picture of a dash style at the scale (a 2-point dark grey line).
  static QImage imageForLineStyle(int style, bool antialias, double scale = 1);

 protected:
  ODLineToolSettingsPopup();
  friend class ODToolSettingsPopup;

 private:
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  QComboBox* lineStylePopup_;
};

class ODStampToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODStampToolSettingsPopup* stampToolSettingsPopup() { return createInstance<ODStampToolSettingsPopup>(); }
  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_; }
  void setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data) { documentData_ = std::move(data); }
  static constexpr std::int64_t minStampRadius() { return stampRadiusFormatter.minimum; }
  static constexpr std::int64_t maxStampRadius() { return stampRadiusFormatter.maximum; }
  static constexpr std::int64_t minStampSmoothness() { return stampSmoothnessFormatter.minimum; }
  static constexpr std::int64_t maxStampSmoothness() { return stampSmoothnessFormatter.maximum; }

 protected:
  ODStampToolSettingsPopup();
  friend class ODToolSettingsPopup;

 private:
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
};

class ODSmudgeToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODSmudgeToolSettingsPopup* smudgeToolPopup() { return createInstance<ODSmudgeToolSettingsPopup>(); }
  double arrowProportion() const override { return 0.5; }

 protected:
  ODSmudgeToolSettingsPopup();
  friend class ODToolSettingsPopup;
};

/// The 38 built-in patterns in two rows and the user's custom patterns; choosing one
/// stores its number as the image's tool pattern and closes the pop-up.
class ODPatternSettingsPopup : public ODToolSettingsPopup {
 public:
  static ODPatternSettingsPopup* patternSettingsPopup() { return createInstance<ODPatternSettingsPopup>(); }
  ~ODPatternSettingsPopup() override;
  double arrowProportion() const override { return 0.5; }

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  /// Draws every cell again in the image's tool colours.
  void reloadPatternMatrix();
  /// The document's pattern number − 1 (beyond the matrix for a custom pattern).
  std::int64_t toolPatternIndex() const;
  void setToolPatternIndex(std::int64_t index);
  /// The custom pattern chosen, when the document's number is one; none otherwise.
  std::optional<std::int64_t> customPatternSelectionIndexes() const;
  void setCustomPatternSelectionIndexes(std::optional<std::int64_t> index);
  /// The matrix cell at (row, column) and the custom pattern button of that index.
  QToolButton* patternCell(int row, int column) const;
  QToolButton* customPatternCell(std::size_t index) const;

 protected:
  ODPatternSettingsPopup();
  friend class ODToolSettingsPopup;

 private:
  void reloadCustomPatterns();
  void showSelection();

  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
  std::vector<QToolButton*> cells_;
  std::vector<QToolButton*> customCells_;
  QWidget* customRow_ = nullptr;
  std::size_t customToken_ = 0;
};

/// The four user-defined aspect ratios of the rectangle selection, width and height each.
class ODUserDefinedAspectRatiosPopup : public ODToolSettingsPopup {
 public:
  static ODUserDefinedAspectRatiosPopup* userDefinedAspectRatiosPopup() {
    return createInstance<ODUserDefinedAspectRatiosPopup>();
  }
  std::int64_t aspectX1() const { return ratios().aspectX(0); }
  std::int64_t aspectY1() const { return ratios().aspectY(0); }
  std::int64_t aspectX2() const { return ratios().aspectX(1); }
  std::int64_t aspectY2() const { return ratios().aspectY(1); }
  std::int64_t aspectX3() const { return ratios().aspectX(2); }
  std::int64_t aspectY3() const { return ratios().aspectY(2); }
  std::int64_t aspectX4() const { return ratios().aspectX(3); }
  std::int64_t aspectY4() const { return ratios().aspectY(3); }
  void setAspectX1(std::int64_t v) { ratios().setAspectX(0, v); }
  void setAspectY1(std::int64_t v) { ratios().setAspectY(0, v); }
  void setAspectX2(std::int64_t v) { ratios().setAspectX(1, v); }
  void setAspectY2(std::int64_t v) { ratios().setAspectY(1, v); }
  void setAspectX3(std::int64_t v) { ratios().setAspectX(2, v); }
  void setAspectY3(std::int64_t v) { ratios().setAspectY(2, v); }
  void setAspectX4(std::int64_t v) { ratios().setAspectX(3, v); }
  void setAspectY4(std::int64_t v) { ratios().setAspectY(3, v); }
  /// The field of entry 0 to 3's width (x) or height.
  QLineEdit* ratioField(int entry, bool x) const { return fields_[entry * 2 + (x ? 0 : 1)]; }
  static constexpr ODSettingsRange sharedFormatter = aspectRatioFormatter;

 protected:
  ODUserDefinedAspectRatiosPopup();
  friend class ODToolSettingsPopup;

 private:
  static ODUserDefinedAspectRatios ratios();
  void refresh();
  QLineEdit* fields_[8];
};

}  // namespace od
