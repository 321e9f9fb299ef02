// The cross-hair tool's settings pop-up: the kind of lines the mark has, its centre hole
// and that hole's radius, the inner and outer circles and antialiasing, above a live
// preview of the mark (ODCrossHairShapeView) that is drawn again whenever one of those
// settings changes, wherever the change comes from.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "Views/Palettes/ODToolSettingsPopups.h"

namespace od {

/// The mark of the stored cross-hair settings in white, centred in the view, of size
/// width / 2 − 5; the background is left as it is (the balloon's).
class ODCrossHairShapeView : public QWidget {
  Q_OBJECT

 public:
  explicit ODCrossHairShapeView(QWidget* parent = nullptr);
  /// Marks the view as needing to be drawn again.
  void setNeedsDisplay();
  /// How often the view was marked since it was made.
  int needsDisplayCount() const { return needsDisplayCount_; }
  /// The mark as the view draws it at that size: white lines on transparency.
  static QImage markImage(QSize size, double scale = 1);
  QSize sizeHint() const override { return QSize(80, 80); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int needsDisplayCount_ = 0;
};

class ODCrossHairToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODCrossHairToolSettingsPopup* crossHairToolSettingsPopup() {
    return createInstance<ODCrossHairToolSettingsPopup>();
  }
  static constexpr const char* kWindowNibName = "ODCrossHairToolPopupSettingsWindow";
  ~ODCrossHairToolSettingsPopup() override;
  double arrowProportion() const override { return 0.5; }

  ODCrossHairShapeView* crossHairPreview() const { return crossHairPreview_.data(); }
  void setCrossHairPreview(ODCrossHairShapeView* view) { crossHairPreview_ = view; }
  QLineEdit* holeRadiusField() const { return holeRadius_; }

 protected:
  ODCrossHairToolSettingsPopup();
  friend class ODToolSettingsPopup;

 private:
  void showHoleRadius();

  QPointer<ODCrossHairShapeView> crossHairPreview_;
  QLineEdit* holeRadius_;
  std::vector<std::uint64_t> observations_;
};

}  // namespace od
