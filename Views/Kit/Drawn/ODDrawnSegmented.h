// Segmented controls drawn from named pictures (Qt has no segmented control: the widget
// here is our own). A segmented cell draws every segment from caps and a fill chosen
// per segment and state, and the separators between segments, and finds the segment a
// press begins in.
//
// - ODBaseCustomSegmentedControlCell, with the gray look and the black look of the slide
//   show (which draws its own labels): separators of their own picture one point wide
//   after each segment; the pressed segment found by the look's fixed three-region test.
// - ODCustomSegmentedCell, with the common look of the adjustments panels (two picture
//   families, "dbl_left" for every segment but the last and "dbl_rght" for the last):
//   separators cut from the first segment's picture, the pressed unselected segment
//   drawn in its hover picture.
// - ODGraySegmentedControlC sizes its segments to the widest label.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "Views/Kit/Drawn/ODDrawnButtons.h"

namespace od {

struct ODSegment {
  QString label;
  double width = 0;
  bool enabled = true;
  bool selected = false;
};

class ODDrawnSegmentedCell {
 public:
  virtual ~ODDrawnSegmentedCell() = default;
  virtual void draw(QPainter& painter, const QRectF& frame, const std::vector<ODSegment>& segments,
                    bool enabled) const = 0;
  virtual void startTracking(QPointF point, const QRectF& bounds, const std::vector<ODSegment>& segments) = 0;
  virtual void stopTracking() = 0;
  /// Segment i's frame: the widths before it and one point per separator.
  static QRectF segmentFrame(int index, const QRectF& frame, const std::vector<ODSegment>& segments);
  /// Whether the control's window is the active one (set by the control before it draws).
  bool windowKey() const { return windowKey_; }
  void setWindowKey(bool key) { windowKey_ = key; }

 private:
  bool windowKey_ = true;
};

class ODBaseCustomSegmentedControlCell : public ODDrawnSegmentedCell {
 public:
  // Each look names its pictures; the base has none.
  virtual const ODKitImage& leftSideDisabledlImage() const;
  virtual const ODKitImage& leftSideNormalImage() const;
  virtual const ODKitImage& leftSidePressedImage() const;
  virtual const ODKitImage& leftSideActiveImage() const;
  virtual const ODKitImage& middleSideDisabledlImage() const;
  virtual const ODKitImage& middleSideNormalImage() const;
  virtual const ODKitImage& middleSidePressedImage() const;
  virtual const ODKitImage& middleSideActiveImage() const;
  virtual const ODKitImage& rightSideDisabledlImage() const;
  virtual const ODKitImage& rightSideNormalImage() const;
  virtual const ODKitImage& rightSidePressedImage() const;
  virtual const ODKitImage& rightSideActiveImage() const;
  virtual const ODKitImage& separatorDisabledImage() const;
  virtual const ODKitImage& separatorNormalImage() const;
  virtual bool drawsCustomLabel() const { return false; }
  virtual void drawLabelForSegment(QPainter&, int, const QRectF&, const std::vector<ODSegment>&) const {}

  /// -1 at rest; 0, 1 or 2 from the start of a press to its end.
  int pressedSegment() const { return pressedSegment_; }
  /// Disabled, then pressed, then selected (active), then normal.
  const ODKitImage& leftImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  const ODKitImage& fillImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  const ODKitImage& rightImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  const ODKitImage& separatorImage(bool enabled) const;

  void drawSegment(QPainter& painter, int index, const QRectF& frame, const std::vector<ODSegment>& segments) const;
  void draw(QPainter& painter, const QRectF& frame, const std::vector<ODSegment>& segments,
            bool enabled) const override;
  void startTracking(QPointF point, const QRectF& bounds, const std::vector<ODSegment>& segments) override;
  void stopTracking() override { pressedSegment_ = -1; }

 private:
  enum class Piece { left, middle, right };
  const ODKitImage& pieceImage(Piece piece, int index, const std::vector<ODSegment>& segments) const;
  int pressedSegment_ = -1;
};

class ODGraySegmentedControlCell : public ODBaseCustomSegmentedControlCell {
 public:
  const ODKitImage& leftSideDisabledlImage() const override;
  const ODKitImage& leftSideNormalImage() const override;
  const ODKitImage& leftSidePressedImage() const override;
  const ODKitImage& leftSideActiveImage() const override;
  const ODKitImage& middleSideDisabledlImage() const override;
  const ODKitImage& middleSideNormalImage() const override;
  const ODKitImage& middleSidePressedImage() const override;
  const ODKitImage& middleSideActiveImage() const override;
  const ODKitImage& rightSideDisabledlImage() const override;
  const ODKitImage& rightSideNormalImage() const override;
  const ODKitImage& rightSidePressedImage() const override;
  const ODKitImage& rightSideActiveImage() const override;
  const ODKitImage& separatorDisabledImage() const override;
  const ODKitImage& separatorNormalImage() const override;
};

/// Black segments without an active look; labels centred, white or dark gray.
class ODBlackSlideShowSegmentedControlCell : public ODBaseCustomSegmentedControlCell {
 public:
  const ODKitImage& leftSideDisabledlImage() const override { return normal(); }
  const ODKitImage& leftSideNormalImage() const override { return normal(); }
  const ODKitImage& leftSidePressedImage() const override { return pressed(); }
  const ODKitImage& leftSideActiveImage() const override { return normal(); }
  const ODKitImage& middleSideDisabledlImage() const override { return normal(); }
  const ODKitImage& middleSideNormalImage() const override { return normal(); }
  const ODKitImage& middleSidePressedImage() const override { return pressed(); }
  const ODKitImage& middleSideActiveImage() const override { return normal(); }
  const ODKitImage& rightSideDisabledlImage() const override { return normal(); }
  const ODKitImage& rightSideNormalImage() const override { return normal(); }
  const ODKitImage& rightSidePressedImage() const override { return pressed(); }
  const ODKitImage& rightSideActiveImage() const override { return normal(); }
  const ODKitImage& separatorDisabledImage() const override { return normal(); }
  const ODKitImage& separatorNormalImage() const override { return drawnImage("BlackSCSeparator"); }
  bool drawsCustomLabel() const override { return true; }
  void drawLabelForSegment(QPainter& painter, int index, const QRectF& rect,
                           const std::vector<ODSegment>& segments) const override;

 private:
  static const ODKitImage& normal() { return drawnImage("BlackSCNormal"); }
  static const ODKitImage& pressed() { return drawnImage("BlackSCPressed"); }
};

class ODCustomSegmentedCell : public ODDrawnSegmentedCell {
 public:
  virtual const ODKitImage& normalImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  virtual const ODKitImage& hoverImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  virtual const ODKitImage& pressedImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  virtual const ODKitImage& pressedInactiveImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  virtual const ODKitImage& inactiveImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  virtual double leftSideWidthForSegment(int, const std::vector<ODSegment>&) const { return 0; }
  virtual double rightSideWidthForSegment(int, const std::vector<ODSegment>&) const { return 0; }
  virtual bool useCustomLabel() const { return false; }
  /// A look that draws its own labels must say how: no default exists.
  virtual void drawCustomLabelForSegment(QPainter& painter, int index, const QRectF& frame,
                                         const std::vector<ODSegment>& segments) const = 0;

  std::optional<int> pressedSegment() const { return pressedSegment_; }
  /// Enabled: selected → pressed, being pressed → hover, else normal; disabled:
  /// selected → pressed-inactive, else inactive.
  const ODKitImage& currentImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  QRectF leftImageRectForSegment(int index, const std::vector<ODSegment>& segments) const;
  virtual QRectF centerImageRectForSegment(int index, const std::vector<ODSegment>& segments) const;
  QRectF rightImageRectForSegment(int index, const std::vector<ODSegment>& segments) const;
  /// Where separator i (1 … count − 1) goes.
  static double separatorX(int index, const QRectF& frame, const std::vector<ODSegment>& segments);

  void drawSegment(QPainter& painter, int index, const QRectF& frame, const std::vector<ODSegment>& segments) const;
  void draw(QPainter& painter, const QRectF& frame, const std::vector<ODSegment>& segments,
            bool enabled) const override;
  void startTracking(QPointF point, const QRectF& bounds, const std::vector<ODSegment>& segments) override;
  void stopTracking() override { pressedSegment_.reset(); }

 private:
  std::optional<int> pressedSegment_;
};

class ODCommonSegmentedCell : public ODCustomSegmentedCell {
 public:
  const ODKitImage& normalImageForSegment(int index, const std::vector<ODSegment>& segments) const override;
  const ODKitImage& hoverImageForSegment(int index, const std::vector<ODSegment>& segments) const override;
  const ODKitImage& pressedImageForSegment(int index, const std::vector<ODSegment>& segments) const override;
  const ODKitImage& pressedInactiveImageForSegment(int index, const std::vector<ODSegment>& segments) const override;
  const ODKitImage& inactiveImageForSegment(int index, const std::vector<ODSegment>& segments) const override;
  double leftSideWidthForSegment(int index, const std::vector<ODSegment>&) const override {
    return index == 0 ? 2 : 0;
  }
  double rightSideWidthForSegment(int index, const std::vector<ODSegment>& segments) const override {
    return index + 1 == int(segments.size()) ? 2 : 0;
  }
  bool useCustomLabel() const override { return true; }
  QRectF centerImageRectForSegment(int index, const std::vector<ODSegment>& segments) const override;
  /// The label's look in every state.
  static const ODTitleStyle& customeLabelStyle();
  /// The styled label's width.
  static double customeLabelWidth(const QString& label);
  void drawCustomLabelForSegment(QPainter& painter, int index, const QRectF& frame,
                                 const std::vector<ODSegment>& segments) const override;
};

/// The width every segment gets: the widest label plus 20, rounded up.
double fixedSegmentWidth(const std::vector<double>& labelWidths);

class ODSegmentedControl : public QWidget {
  Q_OBJECT
 public:
  explicit ODSegmentedControl(std::unique_ptr<ODDrawnSegmentedCell> cell, QWidget* parent = nullptr);
  ~ODSegmentedControl() override;
  ODDrawnSegmentedCell* cell() const { return cell_.get(); }
  void setSegmentCount(int count);
  int segmentCount() const { return int(segments_.size()); }
  void setLabel(int index, const QString& label);
  void setWidth(int index, double width);
  double widthForSegment(int index) const;
  void setEnabledForSegment(int index, bool enabled);
  /// One segment selected at a time.
  void setSelectedSegment(int index);
  int selectedSegment() const;
  const std::vector<ODSegment>& segments() const { return segments_; }
  QSize sizeHint() const override;

 signals:
  void selectedSegmentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int segmentAt(QPointF point) const;
  std::unique_ptr<ODDrawnSegmentedCell> cell_;
  std::vector<ODSegment> segments_;
  int pressedAt_ = -1;
};

class ODGraySegmentedControlC : public ODSegmentedControl {
  Q_OBJECT
 public:
  explicit ODGraySegmentedControlC(QWidget* parent = nullptr);
  /// Every segment as wide as the widest label plus 20.
  void updateFixedSegmentWidths();
  QSize sizeHint() const override;
};

}  // namespace od
