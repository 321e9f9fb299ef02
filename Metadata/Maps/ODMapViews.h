// The map views. There is no tiled map service here: the map view (ODWorldMapView)
// draws the shipped whole-earth picture cut to its region, with pins; a pin click
// opens the pin's position in the web map service through the host. The map view
// controller holds the pins, an address field (looked up in the place table) and a
// toolbar; the GPS-or-map controller shows a live map or the world-map preview by
// "ODMapKitEnabled".
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Metadata/Maps/ODImageGPSCoordinatePreview.h"
#include "Metadata/Maps/ODMapModel.h"

namespace od {

class ODWorldMapView;

/// What the map view tells its delegate.
class ODWorldMapViewDelegate {
 public:
  virtual ~ODWorldMapViewDelegate() = default;
  virtual void mapViewDidFinishLoadingMap(ODWorldMapView*) {}
  /// A drag of a pin ended (the annotation has its new coordinate).
  virtual void mapViewAnnotationDidEndDrag(ODWorldMapView*, const ODMKAnnotationRef&) {}
  /// The user held the mouse down at a coordinate.
  virtual void mapViewUserDidClickAndHoldAtCoordinate(ODWorldMapView*, CLLocationCoordinate2D) {}
};

/// The map view: the world map cut to the region (widened to the view's aspect), pins
/// on it. Scrolling drags the region; a click on a pin opens its position.
class ODWorldMapView : public QWidget {
  Q_OBJECT

 public:
  explicit ODWorldMapView(QWidget* parent = nullptr);

  ODWorldMapViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ODWorldMapViewDelegate* delegate) { delegate_ = delegate; }

  bool showsUserLocation() const { return showsUserLocation_; }
  void setShowsUserLocation(bool on);
  bool scrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool on) { scrollEnabled_ = on; }
  bool pinsDraggable() const { return pinsDraggable_; }
  void setPinsDraggable(bool on) { pinsDraggable_ = on; }
  /// Added pins fall into place (a quarter second) instead of appearing.
  bool animatesDrop() const { return animatesDrop_; }
  void setAnimatesDrop(bool on) { animatesDrop_ = on; }

  const MKCoordinateRegion& region() const { return region_; }
  void setRegion(const MKCoordinateRegion& region, bool animated);
  CLLocationCoordinate2D centerCoordinate() const { return region_.center; }
  void setCenterCoordinate(CLLocationCoordinate2D center);
  /// The region set the last time (tests and the palette's refresh).
  int regionChangeCount() const { return regionChanges_; }

  const std::vector<ODMKAnnotationRef>& annotations() const { return annotations_; }
  void addAnnotations(const std::vector<ODMKAnnotationRef>& annotations);
  void removeAnnotations(const std::vector<ODMKAnnotationRef>& annotations);
  void removeAllAnnotations();
  /// The user's location: unknown unless the desktop's location service (GeoClue2 on
  /// the system bus) answers after showsUserLocation was turned on.
  const std::optional<CLLocationCoordinate2D>& userLocation() const { return userLocation_; }
  void setUserLocation(std::optional<CLLocationCoordinate2D> location);

  // The program's extension of the map view.
  void adjustRegion(const MKCoordinateRegion& region) { setRegion(od::adjustRegion(region), false); }
  void showEarth() { setRegion(earthRegion(), false); }
  void fitAnnotations(const std::vector<CLLocationCoordinate2D>& coordinates);
  void fitAllAnnotations();
  void setAndAdjustCenterCoordiante(CLLocationCoordinate2D center);
  void chooseAppropriateLocalityToShow();

  /// The region widened to the view's aspect (what is drawn).
  MKCoordinateRegion visibleRegion() const;
  /// A coordinate in widget coordinates and back.
  QPointF pointForCoordinate(CLLocationCoordinate2D c) const;
  CLLocationCoordinate2D coordinateForPoint(QPointF p) const;
  /// The pin under a widget point (within 8 points of its tip); null when none.
  ODMKAnnotationRef annotationAtPoint(QPointF p) const;
  /// What a click on a pin does: its position in the web map service.
  void openAnnotation(const ODMKAnnotationRef& annotation);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  ODWorldMapViewDelegate* delegate_ = nullptr;
  bool showsUserLocation_ = false;
  bool scrollEnabled_ = true;
  bool pinsDraggable_ = false;
  MKCoordinateRegion region_ = earthRegion();
  int regionChanges_ = 0;
  std::vector<ODMKAnnotationRef> annotations_;
  std::optional<CLLocationCoordinate2D> userLocation_;
  QImage map_;
  // A press: where, on which pin, whether it moved.
  QPointF pressAt_;
  ODMKAnnotationRef pressedPin_;
  bool moved_ = false;
  QTimer holdTimer_;
  bool askedForLocation_ = false;
  bool animatesDrop_ = false;
  QElapsedTimer dropClock_;
  QTimer dropTimer_;
};

/// Asks GeoClue2 once for the user's position (city accuracy); the answer, if the
/// service gives one, comes on the main thread. False when the service cannot be asked.
bool requestUserLocation(QObject* context, std::function<void(CLLocationCoordinate2D)> found);

/// What the map view controller asks of its delegate.
class ODMapViewControllerDelegate {
 public:
  virtual ~ODMapViewControllerDelegate() = default;
  virtual bool mapViewAskToSetPinAtCoordinate(CLLocationCoordinate2D) { return false; }
  virtual void mapViewDidEndChangeCoordinateOfAnnotation(const ODMKAnnotationRef&) {}
};

/// A map view with pins, an address field and a toolbar; the implementation supplies
/// the map view.
class ODMapViewController : public QWidget {
  Q_OBJECT

 public:
  explicit ODMapViewController(QWidget* parent = nullptr);
  ~ODMapViewController() override;

  ODWorldMapView* mapView() const { return mapView_; }
  QWidget* toolbar() const { return toolbar_; }
  QLineEdit* addressField() const { return addressField_; }
  ODMapViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(ODMapViewControllerDelegate* delegate) { delegate_ = delegate; }
  bool pinsDraggable() const { return pinsDraggable_; }
  bool enableAddressField() const { return addressField_ && addressField_->isEnabled(); }
  void setEnableAddressField(bool on);
  bool isMapViewDidLoad() const { return isMapViewDidLoad_; }

  bool isToolBarHidden() const { return isToolBarHidden_; }
  void setIsToolBarHidden(bool hidden);

  /// The list itself, and a copy of it.
  const std::vector<ODMKAnnotationRef>& mutableAnnotations() const { return mutableAnnotations_; }
  std::vector<ODMKAnnotationRef> annotations() const { return mutableAnnotations_; }
  /// Replaces the list and updates the map when it differs element-wise.
  void setAnnotations(const std::vector<ODMKAnnotationRef>& annotations);
  void setAnnotations(const std::vector<ODMKAnnotationRef>& annotations, bool isDraggable);

  virtual void updateMapView() {}
  virtual void updateMapViewSetShowsUseLocationFlag(bool) {}
  virtual void findAddress(const std::string&) {}
  /// The address field's action.
  void findLocation();

 protected:
  /// Puts the implementation's map view in place (below the toolbar).
  void installMapView(ODWorldMapView* view);
  bool isMapViewDidLoad_ = false;
  bool pinsDraggable_ = false;

 private:
  QPointer<ODWorldMapView> mapView_;
  QPointer<QWidget> toolbar_;
  QPointer<QLineEdit> addressField_;
  ODMapViewControllerDelegate* delegate_ = nullptr;
  bool isToolBarHidden_ = false;
  std::vector<ODMKAnnotationRef> mutableAnnotations_;
  std::uint64_t showLocationToken_ = 0;
};

/// The map view controller over ODWorldMapView.
class ODGMMapViewControllerImp : public ODMapViewController, public ODWorldMapViewDelegate {
  Q_OBJECT

 public:
  explicit ODGMMapViewControllerImp(QWidget* parent = nullptr);
  ~ODGMMapViewControllerImp() override;

  void updateMapView() override;
  void updateMapViewSetShowsUseLocationFlag(bool on) override;
  void findAddress(const std::string& text) override;
  /// How often the pins were put on the map.
  int pinUpdates() const { return pinUpdates_; }

  void mapViewDidFinishLoadingMap(ODWorldMapView*) override;
  void mapViewAnnotationDidEndDrag(ODWorldMapView*, const ODMKAnnotationRef& annotation) override;
  void mapViewUserDidClickAndHoldAtCoordinate(ODWorldMapView*, CLLocationCoordinate2D c) override;

 private:
  int pinUpdates_ = 0;
};

/// The factory's map view controller.
std::unique_ptr<ODMapViewController> makeMapViewController(QWidget* parent = nullptr);

/// A live map or the world-map preview, by "ODMapKitEnabled".
class ODGPSOrMapViewController : public QWidget, public ODImageGPSCoordinatePreviewDelegate {
  Q_OBJECT

 public:
  explicit ODGPSOrMapViewController(QWidget* parent = nullptr);
  ~ODGPSOrMapViewController() override;

  QWidget* GPSView() const { return GPSView_; }
  ODImageGPSCoordinatePreview* GPSPreviewView() const { return GPSPreviewView_; }
  ODMapViewController* mapViewController() const { return mapViewController_; }
  const std::shared_ptr<ODLocationHolder>& locationHolder() const { return locationHolder_; }
  void setLocationHolder(const std::shared_ptr<ODLocationHolder>& holder);

  void updateMapOrGPSView();
  void updateGPSView();
  void updateMapView();
  void setupMapView();
  void setupMapOrGPSView();
  void showGPSPositionForView(ODImageGPSCoordinatePreview*) override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QPointer<QWidget> GPSView_;
  QPointer<ODImageGPSCoordinatePreview> GPSPreviewView_;
  QPointer<ODMapViewController> mapViewController_;
  std::shared_ptr<ODLocationHolder> locationHolder_;
  std::vector<std::uint64_t> tokens_;
};

}  // namespace od
