// The world-map preview: the whole earth (the shipped "TrueMarble" picture, longitude
// -180 to 180 across, latitude -90 to 90 up) fitted into the view, a red cross on an
// image's position, the location text in the corner, the position in degrees, minutes
// and seconds as a tool tip, and a click into the map told to the delegate.
#pragma once

#include <QPointer>
#include <QSize>
#include <string>

#include "Metadata/Maps/ODMapModel.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

class ODImageGPSCoordinatePreview;

class ODImageGPSCoordinatePreviewDelegate {
 public:
  virtual ~ODImageGPSCoordinatePreviewDelegate() = default;
  /// The user clicked into the world map.
  virtual void showGPSPositionForView(ODImageGPSCoordinatePreview* preview) = 0;
};

/// The shipped world map, loaded once for all previews and maps (not retained for the
/// caller); null when it cannot be read.
CGImageRef worldMapImage();
/// Its copy fitted into 512 × 512 pixels, made on first use.
CGImageRef worldMapLiveResizeImage();
/// Where the world map is read from.
std::string worldMapPath();

class ODImageGPSCoordinatePreview : public ODImagePreviewView {
  Q_OBJECT

 public:
  explicit ODImageGPSCoordinatePreview(QWidget* parent = nullptr);
  ~ODImageGPSCoordinatePreview() override;

  /// The full map's size, also while the smaller copy is drawn.
  double imageWidth() const override;
  double imageHeight() const override;

  bool hasGPSCoordinate() const { return position_.hasGPSCoordinate; }
  void setHasGPSCoordinate(bool on);
  void setGPSLatitude(double latitude, double longitude, std::int32_t direction1, std::int32_t direction2);
  const ODGPSPreviewPosition& position() const { return position_; }
  bool hasLocation() const { return hasLocation_; }
  void setHasLocation(bool on);
  const std::string& location() const { return location_; }
  void setLocation(const std::string& text);

  /// The marker in the view's device pixels (y up); (-1, -1) without a position.
  CGPoint GPSViewPoint() const;
  /// The marker in widget coordinates (y down); none without a position.
  std::optional<QPointF> markerInWidget() const;
  std::string stringForLatitude() const { return od::stringForLatitude(position_); }
  std::string stringForLongitude() const { return od::stringForLongitude(position_); }
  /// The tool tip at a widget point: both strings when a position is set and the point
  /// lies in the 20 × 20 square around the marker; empty otherwise.
  QString toolTipAt(QPointF point) const;

  bool allowsLiveResizeApproximation() const { return allowsLiveResizeApproximation_; }
  void setAllowsLiveResizeApproximation(bool on) { allowsLiveResizeApproximation_ = on; }
  /// While a resize goes on the smaller copy is drawn (when allowed); the end redraws.
  void setInLiveResize(bool on);
  bool inLiveResize() const { return inLiveResize_; }

  ODImageGPSCoordinatePreviewDelegate* delegate() const { return delegate_; }
  void setDelegate(ODImageGPSCoordinatePreviewDelegate* delegate) { delegate_ = delegate; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ODGPSPreviewPosition position_;
  bool hasLocation_ = false;
  std::string location_;
  bool allowsLiveResizeApproximation_ = true;
  bool inLiveResize_ = false;
  /// The map resampled to the drawn size (area-averaged, so that no detail aliases),
  /// made again when the size changes.
  void refreshDrawnMap();
  CGImageRef drawnMap_ = nullptr;
  QSize drawnMapSize_;
  ODImageGPSCoordinatePreviewDelegate* delegate_ = nullptr;
};

}  // namespace od
