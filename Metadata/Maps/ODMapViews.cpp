/*
 * Draws the world map with its pins and puts it, or the simpler preview, on screen for one image.
 * ODGPSOrMapViewController receives a location holder, turns it into a pin and hands it to the map
 * controller, which passes its pins to ODWorldMapView. Mouse input takes the way back: the map
 * view tells its controller, which forwards drags, holds and found addresses to its own delegate.
 * The map view keeps one region, and drawing and hit testing both derive their scale from it
 * through visibleRegion. User defaults choose between map and preview, so each controller observes
 * them and must remove its observers before it goes.
 */
#include "Metadata/Maps/ODMapViews.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Metadata/GPS/MapServices.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString mapText(const char* text) { return QString::fromStdString(getLocalizedString(text)); }

bool showSelectedImagesOnMap() { return ODUserDefaults::boolForKey("ODShowSelectedImagesOnMap", true); }
bool mapShowLocation() { return ODUserDefaults::boolForKey("ODMapShowLocation", false); }
bool mapKitEnabled() { return ODUserDefaults::boolForKey("ODMapKitEnabled", true); }

double mapKitRadius() {
  const PropertyValue value = UserDefaults::standardUserDefaults().objectForKey("ODMapKitRadius");
  // Null means the key was never set and gives 1; a stored 0 is used as 0, and adjustRegion then
  // brings the spans up to their minimum.
  return value.isNull() ? 1.0 : UserDefaults::standardUserDefaults().doubleForKey("ODMapKitRadius");
}

std::vector<CLLocationCoordinate2D> coordinatesOf(const std::vector<ODMKAnnotationRef>& annotations) {
  std::vector<CLLocationCoordinate2D> out;
  for (const ODMKAnnotationRef& a : annotations)
    if (a) out.push_back(a->coordinate());
  return out;
}

}  // namespace

// ---- ODWorldMapView -------------------------------------------------------------------

ODWorldMapView::ODWorldMapView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mapView"));
  // If the picture cannot be read, map_ stays null and paintEvent draws pins on the plain ground.
  if (CGImageRef image = worldMapImage()) map_ = imageWithCGImage(image);
  connect(&dropTimer_, &QTimer::timeout, this, [this] {
    // The timer stops before the update, so the last repaint finds it inactive and draws the pins
    // exactly in place.
    if (!dropClock_.isValid() || dropClock_.elapsed() >= 250) dropTimer_.stop();
    update();
  });
  holdTimer_.setSingleShot(true);
  holdTimer_.setInterval(800);
  connect(&holdTimer_, &QTimer::timeout, this, [this] {
    // A press on a pin or a drag already under way is not a hold. The press point becomes degrees
    // only now, with the region shown at this moment.
    if (moved_ || pressedPin_) return;
    moved_ = true;  // the hold ends this press
    if (delegate_) delegate_->mapViewUserDidClickAndHoldAtCoordinate(this, coordinateForPoint(pressAt_));
  });
}

void ODWorldMapView::setShowsUserLocation(bool on) {
  if (showsUserLocation_ == on) return;
  showsUserLocation_ = on;
  // The service is asked once in the view's life, even if that request fails. Switching off keeps
  // the position found, and paintEvent merely stops drawing it.
  if (on && !askedForLocation_) {
    askedForLocation_ = true;
    // The answer can come seconds later, when the view may be gone; the guarded pointer is then
    // null.
    QPointer<ODWorldMapView> self(this);
    requestUserLocation(this, [self](CLLocationCoordinate2D c) {
      if (self) self->setUserLocation(c);
    });
  }
  update();
}

// Asks the GeoClue service on the system bus for the user's position. The calls made here block
// until they are answered. True means only that the search has started: found runs later, at most
// once, and not at all if no position turns up in time. False means that found will not be called.
bool requestUserLocation(QObject* context, std::function<void(CLLocationCoordinate2D)> found) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  const QString service = QStringLiteral("org.freedesktop.GeoClue2");
  QDBusInterface manager(service, QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
                         QStringLiteral("org.freedesktop.GeoClue2.Manager"), bus);
  if (!manager.isValid()) return false;
  const QDBusReply<QDBusObjectPath> client = manager.call(QStringLiteral("GetClient"));
  if (!client.isValid()) return false;
  // The context owns the client object, and the client object owns the timer below, so deleting
  // the context also ends the polling.
  auto* object = new QDBusInterface(service, client.value().path(), QStringLiteral("org.freedesktop.GeoClue2.Client"),
                                    bus, context);
  // GeoClue wants the desktop id before Start; a client without one is refused.
  object->setProperty("DesktopId", QStringLiteral("ordalith"));
  object->setProperty("RequestedAccuracyLevel", 4u);  // city
  if (object->call(QStringLiteral("Start")).type() == QDBusMessage::ErrorMessage) {
    // Without this the failed client would live on until the context is deleted.
    object->deleteLater();
    return false;
  }
  // The service finds the position after a while: its "Location" object is read once a
  // second, ten times at most, then the client stops.
  auto tries = std::make_shared<int>(0);
  auto* timer = new QTimer(object);
  QObject::connect(timer, &QTimer::timeout, object, [object, timer, tries, service, bus, found] {
    const QDBusObjectPath location = qvariant_cast<QDBusObjectPath>(object->property("Location"));
    // Counted before the read, so the tenth tick still looks for a position and then gives up.
    bool done = ++*tries >= 10;
    // The path "/" is GeoClue's way of saying that there is no location yet.
    if (!location.path().isEmpty() && location.path() != QLatin1String("/")) {
      QDBusInterface where(service, location.path(), QStringLiteral("org.freedesktop.GeoClue2.Location"), bus);
      const QVariant latitude = where.property("Latitude"), longitude = where.property("Longitude");
      // If either value cannot be read, done is left alone and the next tick tries again.
      if (latitude.isValid() && longitude.isValid()) {
        found({latitude.toDouble(), longitude.toDouble()});
        done = true;
      }
    }
    if (done) {
      timer->stop();
      // Reached after success and after giving up alike, so the service does not go on locating
      // for this client.
      object->call(QStringLiteral("Stop"));
      object->deleteLater();
    }
  });
  timer->start(1000);
  return true;
}

// The second argument is ignored: the region changes at once. The counter rises with each call,
// even when the region is the same. The region is kept as given, and visibleRegion fits it to the
// widget's shape.
void ODWorldMapView::setRegion(const MKCoordinateRegion& region, bool) {
  region_ = region;
  ++regionChanges_;
  update();
}

void ODWorldMapView::setCenterCoordinate(CLLocationCoordinate2D center) {
  MKCoordinateRegion r = region_;
  r.center = center;
  setRegion(r, false);
}

void ODWorldMapView::addAnnotations(const std::vector<ODMKAnnotationRef>& annotations) {
  for (const ODMKAnnotationRef& a : annotations)
    if (a) annotations_.push_back(a);
  // One clock serves the whole view, so pins already in place fall again together with the new
  // ones.
  if (animatesDrop_ && !annotations.empty()) {
    dropClock_.start();
    dropTimer_.start(16);
  }
  update();
}

void ODWorldMapView::removeAnnotations(const std::vector<ODMKAnnotationRef>& annotations) {
  // Matches by pointer: an equal pin held in another object stays.
  std::erase_if(annotations_, [&](const ODMKAnnotationRef& a) {
    return std::find(annotations.begin(), annotations.end(), a) != annotations.end();
  });
  update();
}

void ODWorldMapView::removeAllAnnotations() {
  annotations_.clear();
  update();
}

void ODWorldMapView::setUserLocation(std::optional<CLLocationCoordinate2D> location) {
  userLocation_ = location;
  update();
}

void ODWorldMapView::fitAnnotations(const std::vector<CLLocationCoordinate2D>& coordinates) {
  // Without a valid coordinate the region stays as it was.
  if (const auto region = regionFittingCoordinates(coordinates)) setRegion(*region, false);
}

void ODWorldMapView::fitAllAnnotations() {
  std::vector<CLLocationCoordinate2D> all = coordinatesOf(annotations_);
  // Counts the user's position whatever "ODMapShowLocation" says; chooseAppropriateLocalityToShow
  // asks that setting first.
  if (userLocation_) all.push_back(*userLocation_);
  if (!all.empty()) fitAnnotations(all);
}

void ODWorldMapView::setAndAdjustCenterCoordiante(CLLocationCoordinate2D center) {
  setRegion(regionAroundCoordinate(center, mapKitRadius(), ODUserDefaults::integerForKey("ODMapKitUnit", 0)), false);
}

// One coordinate gets the region set by the radius defaults, several get a region that encloses
// them, and none leaves the map where it is. Invalid coordinates count towards the number, so one
// valid and one invalid pin take the enclosing way, which then skips the invalid one.
void ODWorldMapView::chooseAppropriateLocalityToShow() {
  std::vector<CLLocationCoordinate2D> all = coordinatesOf(annotations_);
  if (mapShowLocation() && userLocation_) all.push_back(*userLocation_);
  if (all.size() == 1) {
    if (isLocation2DValid(all.front())) setAndAdjustCenterCoordiante(all.front());
  } else if (all.size() > 1) {
    fitAnnotations(all);
  }
}

// Widens the asked region to the widget's shape, with the same degrees per point in both
// directions. A region of 10 by 10 degrees in a 400 × 200 widget needs 0.025 across and 0.05 up;
// the larger wins, and 10 degrees of latitude by 20 of longitude are visible. Nothing asked for is
// cut off. The lower limit of 1 avoids a division by zero in an empty widget.
MKCoordinateRegion ODWorldMapView::visibleRegion() const {
  const double w = std::max(1, width()), h = std::max(1, height());
  const double perPoint = std::max(region_.longitudeDelta / w, region_.latitudeDelta / h);
  return {region_.center, perPoint * h, perPoint * w};
}

QPointF ODWorldMapView::pointForCoordinate(CLLocationCoordinate2D c) const {
  const MKCoordinateRegion v = visibleRegion();
  const double perPoint = v.longitudeDelta / std::max(1, width());
  // Widget y grows downwards, so latitude is subtracted. At 0.05 degrees per point in a 400 × 200
  // widget centred on 0, 0, latitude 2 and longitude 3 land at x = 200 + 60 = 260 and y = 100 - 40
  // = 60.
  return {width() / 2.0 + (c.longitude - v.center.longitude) / perPoint,
          height() / 2.0 - (c.latitude - v.center.latitude) / perPoint};
}

CLLocationCoordinate2D ODWorldMapView::coordinateForPoint(QPointF p) const {
  const MKCoordinateRegion v = visibleRegion();
  const double perPoint = v.longitudeDelta / std::max(1, width());
  // The exact inverse of pointForCoordinate. The result is not clamped, so a point beyond the edge
  // of the map gives an invalid coordinate.
  return {v.center.latitude - (p.y() - height() / 2.0) * perPoint,
          v.center.longitude + (p.x() - width() / 2.0) * perPoint};
}

ODMKAnnotationRef ODWorldMapView::annotationAtPoint(QPointF p) const {
  // The last drawn pin lies on top.
  for (auto it = annotations_.rbegin(); it != annotations_.rend(); ++it) {
    if (!isLocation2DValid((*it)->coordinate())) continue;
    const QPointF tip = pointForCoordinate((*it)->coordinate());
    // Two circles catch the pin: 8 points around its tip and 6 around its head, 14 points higher.
    // With the tip at 100, 100 the head is at 100, 86; a click at 104, 83 is 5 points from it and
    // hits. These sizes go with those drawn in paintEvent.
    if (std::hypot(p.x() - tip.x(), p.y() - tip.y()) <= 8 || std::hypot(p.x() - tip.x(), p.y() - tip.y() + 14) <= 6)
      return *it;
  }
  return nullptr;
}

void ODWorldMapView::openAnnotation(const ODMKAnnotationRef& annotation) {
  if (!annotation || !isLocation2DValid(annotation->coordinate())) return;
  const CLLocationCoordinate2D c = annotation->coordinate();
  openMapAtPosition(kMapGoogleMaps, std::string(), c.latitude, c.longitude, 0, 0, 0, 1);
}

void ODWorldMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // This ground stays visible wherever the view reaches beyond the map's edges.
  painter.fillRect(rect(), QColor(8, 16, 48));
  const MKCoordinateRegion v = visibleRegion();
  if (!map_.isNull()) {
    // The world map is equirectangular: the visible degrees are a rectangle of it.
    const double W = map_.width(), H = map_.height();
    const double west = v.center.longitude - v.longitudeDelta / 2, north = v.center.latitude + v.latitudeDelta / 2;
    // The visible degrees in picture pixels, counted from longitude -180 and latitude 90 at the
    // top left. The rectangle may reach outside the picture.
    const QRectF source((west + 180) / 360 * W, (90 - north) / 180 * H, v.longitudeDelta / 360 * W,
                        v.latitudeDelta / 180 * H);
    // Only the part inside the picture is drawn, into the matching part of the widget. With the
    // whole earth in a 200 × 200 widget, 360 degrees of latitude are visible, so the map fills the
    // 100 points in the middle with a band of 50 above and below.
    const QRectF inside = source.intersected(QRectF(0, 0, W, H));
    if (!inside.isEmpty()) {
      const double sx = width() / source.width(), sy = height() / source.height();
      const QRectF target((inside.x() - source.x()) * sx, (inside.y() - source.y()) * sy, inside.width() * sx,
                          inside.height() * sy);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(target, map_, inside);
    }
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  // While pins drop they fall the last 40 points into place.
  const double fall = dropTimer_.isActive() && dropClock_.isValid()
                          ? 40 * (1 - std::min(1.0, double(dropClock_.elapsed()) / 250))
                          : 0;
  for (const ODMKAnnotationRef& a : annotations_) {
    // Pins with invalid coordinates stay in the list but are neither drawn nor hit.
    if (!isLocation2DValid(a->coordinate())) continue;
    const QPointF tip = pointForCoordinate(a->coordinate()) - QPointF(0, fall);
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    painter.drawLine(tip, tip - QPointF(0, 14));
    painter.setBrush(QColor(220, 30, 30));
    painter.drawEllipse(tip - QPointF(0, 14), 5, 5);
  }
  if (showsUserLocation_ && userLocation_) {
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(30, 120, 255));
    painter.drawEllipse(pointForCoordinate(*userLocation_), 6, 6);
  }
}

void ODWorldMapView::mousePressEvent(QMouseEvent* event) {
  pressAt_ = event->position();
  // The shared pointer keeps the pin alive until the release, even if it is removed from the map
  // meanwhile.
  pressedPin_ = annotationAtPoint(pressAt_);
  moved_ = false;
  holdTimer_.start();
  event->accept();
}

void ODWorldMapView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // Less than 3 points of movement still counts as a click. Once the limit is passed moved_ stays
  // set, so later small steps are followed too.
  if (!moved_ && std::hypot(at.x() - pressAt_.x(), at.y() - pressAt_.y()) < 3) return;
  moved_ = true;
  holdTimer_.stop();
  if (pressedPin_) {
    // Only these two kinds of pin have a settable coordinate; others, such as ODLocationHolder,
    // stay put while dragged.
    auto* point = dynamic_cast<ODMKPointAnnotation*>(pressedPin_.get());
    auto* items = dynamic_cast<ODMapViewAnnotation*>(pressedPin_.get());
    if (pinsDraggable_ && (point || items)) {
      const CLLocationCoordinate2D c = coordinateForPoint(at);
      if (point) point->setCoordinate(c);
      if (items) items->setCoordinate(c);
      update();
    }
  } else if (scrollEnabled_) {
    // Both points are read with the same region, and their difference moves the centre so that the
    // map follows the pointer. At 0.05 degrees per point, 20 points to the right move the centre 1
    // degree west.
    const CLLocationCoordinate2D from = coordinateForPoint(pressAt_), to = coordinateForPoint(at);
    MKCoordinateRegion r = region_;
    r.center.latitude = std::clamp(r.center.latitude + from.latitude - to.latitude, -90.0, 90.0);
    r.center.longitude = std::clamp(r.center.longitude + from.longitude - to.longitude, -180.0, 180.0);
    // The next step is measured from here; keeping the first press point would add the whole
    // distance again with each event.
    pressAt_ = at;
    setRegion(r, false);
  }
}

void ODWorldMapView::mouseReleaseEvent(QMouseEvent*) {
  holdTimer_.stop();
  if (pressedPin_) {
    // A click on a pin opens it. Once moved, it is reported as dragged if pins may be dragged, and
    // otherwise nothing happens.
    if (!moved_)
      openAnnotation(pressedPin_);
    else if (pinsDraggable_ && delegate_)
      delegate_->mapViewAnnotationDidEndDrag(this, pressedPin_);
  }
  pressedPin_.reset();
}

// ---- ODMapViewController --------------------------------------------------------------

ODMapViewController::ODMapViewController(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  toolbar_ = new QWidget(this);
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  auto* row = new QHBoxLayout(toolbar_);
  row->setContentsMargins(4, 4, 4, 4);
  addressField_ = new QLineEdit(toolbar_);
  addressField_->setObjectName(QStringLiteral("addressField"));
  addressField_->setPlaceholderText(mapText("Find Address"));
  addressField_->setClearButtonEnabled(true);
  row->addWidget(addressField_, 1);
  auto* show = new QPushButton(mapText("Show in Map"), toolbar_);
  show->setObjectName(QStringLiteral("mapButton"));
  row->addWidget(show);
  column->addWidget(toolbar_);
  connect(addressField_, &QLineEdit::returnPressed, this, [this] { findLocation(); });
  connect(show, &QPushButton::clicked, this, [this] {
    // Opens the first pin, or a temporary one at the map's centre when there are none.
    if (mapView_) mapView_->openAnnotation([this]() -> ODMKAnnotationRef {
      if (!mutableAnnotations_.empty()) return mutableAnnotations_.front();
      auto centre = std::make_shared<ODMKPointAnnotation>();
      centre->setCoordinate(mapView_->centerCoordinate());
      return centre;
    }());
  });
  // The observer captures this, so the destructor must remove it by its token.
  showLocationToken_ = addUserDefaultsObserver(UserDefaults::standardUserDefaults(), "ODMapShowLocation",
                                               [this](const std::string&) {
                                                 updateMapViewSetShowsUseLocationFlag(mapShowLocation());
                                               });
}

ODMapViewController::~ODMapViewController() { removeUserDefaultsObserver(showLocationToken_); }

void ODMapViewController::installMapView(ODWorldMapView* view) {
  mapView_ = view;
  // The cast relies on the constructor having installed a QVBoxLayout. The stretch of 1 gives the
  // map all the height the toolbar leaves.
  static_cast<QVBoxLayout*>(layout())->addWidget(view, 1);
}

void ODMapViewController::setEnableAddressField(bool on) {
  validateWithReason(addressField_, on, tr("Select a file that can be written first"));
}

void ODMapViewController::setIsToolBarHidden(bool hidden) {
  if (hidden == isToolBarHidden_) return;
  isToolBarHidden_ = hidden;
  // The layout lets the map take the toolbar's place and gives it back.
  toolbar_->setVisible(!hidden);
}

void ODMapViewController::setAnnotations(const std::vector<ODMKAnnotationRef>& annotations) {
  // Pins are compared in order, and the sizes first, because std::equal reads as many elements
  // from the second list as the first one has. If all match, the old pin objects stay on the map
  // and the new ones are dropped.
  const bool same = annotations.size() == mutableAnnotations_.size() &&
                    std::equal(annotations.begin(), annotations.end(), mutableAnnotations_.begin(),
                               [](const ODMKAnnotationRef& a, const ODMKAnnotationRef& b) {
                                 return a == b || (a && b && a->isEqualToAnnotation(*b));
                               });
  if (same) return;
  mutableAnnotations_ = annotations;
  updateMapView();
}

void ODMapViewController::setAnnotations(const std::vector<ODMKAnnotationRef>& annotations, bool isDraggable) {
  // Set before the pins are compared: equal pins make the other setAnnotations return early, and
  // the new setting must take effect all the same.
  pinsDraggable_ = isDraggable;
  if (mapView_) mapView_->setPinsDraggable(isDraggable);
  setAnnotations(annotations);
}

void ODMapViewController::findLocation() { findAddress(addressField_->text().toStdString()); }

// ---- ODGMMapViewControllerImp ---------------------------------------------------------

ODGMMapViewControllerImp::ODGMMapViewControllerImp(QWidget* parent) : ODMapViewController(parent) {
  setObjectName(QStringLiteral("ODGMMapView"));
  auto* view = new ODWorldMapView(this);
  installMapView(view);
  view->setDelegate(this);
  view->setShowsUserLocation(mapShowLocation());
  view->setScrollEnabled(true);
  view->setAnimatesDrop(true);
  view->showEarth();
  // The picture is in memory: the map has finished loading once it is made.
  mapViewDidFinishLoadingMap(view);
}

ODGMMapViewControllerImp::~ODGMMapViewControllerImp() {
  // The map view is a child widget and is deleted only after this body, so it must not keep a
  // pointer to a controller that is going away.
  if (mapView()) mapView()->setDelegate(nullptr);
}

void ODGMMapViewControllerImp::mapViewDidFinishLoadingMap(ODWorldMapView* view) {
  if (isMapViewDidLoad_) return;
  view->chooseAppropriateLocalityToShow();
  // Must be set before updateMapView, which does nothing until the map is loaded. It also makes a
  // second call of this method return at once.
  isMapViewDidLoad_ = true;
  updateMapView();
}

void ODGMMapViewControllerImp::mapViewAnnotationDidEndDrag(ODWorldMapView*, const ODMKAnnotationRef& annotation) {
  if (delegate()) delegate()->mapViewDidEndChangeCoordinateOfAnnotation(annotation);
}

void ODGMMapViewControllerImp::mapViewUserDidClickAndHoldAtCoordinate(ODWorldMapView*, CLLocationCoordinate2D c) {
  // No pin is set here; the delegate decides and hands pins back through setAnnotations.
  if (delegate()) delegate()->mapViewAskToSetPinAtCoordinate(c);
}

void ODGMMapViewControllerImp::updateMapViewSetShowsUseLocationFlag(bool on) {
  if (mapView()) mapView()->setShowsUserLocation(on);
}

void ODGMMapViewControllerImp::updateMapView() {
  if (!isMapViewDidLoad_ || !mapView()) return;
  ++pinUpdates_;
  // The pins are replaced as a whole, so they drop anew with each update. The region follows them
  // only while "ODShowSelectedImagesOnMap" is on; otherwise the user's view stays.
  mapView()->removeAllAnnotations();
  mapView()->addAnnotations(annotations());
  if (showSelectedImagesOnMap()) mapView()->chooseAppropriateLocalityToShow();
}

void ODGMMapViewControllerImp::findAddress(const std::string& text) {
  if (text.empty()) return;
  if (const auto found = geocodeAddress(text)) {
    // A found place takes the same way as a click and hold: the delegate is asked to set the pin,
    // and the map itself does not move here.
    if (delegate()) delegate()->mapViewAskToSetPinAtCoordinate(*found);
  } else {
    logDebugMessage("Address %s not found (%s)", text.c_str(), "no place of that name in the place table");
  }
}

// Null when the factory names another class, so callers must test the result. The name has to
// match the one in ODMapKitFactory::classForInterface.
std::unique_ptr<ODMapViewController> makeMapViewController(QWidget* parent) {
  if (ODMapKitFactory::sharedFactory().classForInterface("ODMapViewController") != "ODGMMapViewControllerImp")
    return nullptr;
  return std::make_unique<ODGMMapViewControllerImp>(parent);
}

// ---- ODGPSOrMapViewController ---------------------------------------------------------

ODGPSOrMapViewController::ODGPSOrMapViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODGPSOrMapView"));
  GPSView_ = new QWidget(this);
  GPSView_->setObjectName(QStringLiteral("GPSView"));
  GPSPreviewView_ = new ODImageGPSCoordinatePreview(GPSView_);
  GPSPreviewView_->setDelegate(this);
  GPSPreviewView_->setAllowsLiveResizeApproximation(false);
  GPSPreviewView_->setShouldNotDrawFrame(false);
  // Hidden explicitly, so that showing the parent does not bring it up, and because
  // setupMapOrGPSView shows the preview only while this view is hidden.
  GPSView_->hide();
  setupMapOrGPSView();
  UserDefaults& standard = UserDefaults::standardUserDefaults();
  tokens_.push_back(addUserDefaultsObserver(standard, "ODMapKitEnabled", [this](const std::string&) {
    setupMapOrGPSView();
  }));
  tokens_.push_back(addUserDefaultsObserver(standard, "ODMapShowLocation", [this](const std::string&) {
    if (mapViewController_) mapViewController_->updateMapViewSetShowsUseLocationFlag(mapShowLocation());
    // The user's position may now count, or no longer count, towards the region, so the pins are
    // set and fitted again.
    updateMapView();
  }));
}

ODGPSOrMapViewController::~ODGPSOrMapViewController() {
  // The observers go first, since their functions use this object and its views.
  for (std::uint64_t token : tokens_) removeUserDefaultsObserver(token);
  if (GPSPreviewView_) GPSPreviewView_->setDelegate(nullptr);
  if (mapViewController_) mapViewController_->setDelegate(nullptr);
}

void ODGPSOrMapViewController::setLocationHolder(const std::shared_ptr<ODLocationHolder>& holder) {
  // Compares pointers, not contents: changed values in the same holder are not noticed, so a new
  // position needs a new holder.
  if (holder == locationHolder_) return;
  locationHolder_ = holder;
  updateMapOrGPSView();
}

void ODGPSOrMapViewController::updateMapOrGPSView() {
  if (mapViewController_)
    updateMapView();
  else
    updateGPSView();
}

void ODGPSOrMapViewController::updateGPSView() {
  ODImageGPSCoordinatePreview* preview = GPSPreviewView_;
  const bool has = locationHolder_ && locationHolder_->hasGPSCoordinate;
  preview->setHasGPSCoordinate(has);
  if (has)
    preview->setGPSLatitude(locationHolder_->latitude, locationHolder_->longitude, locationHolder_->dir1,
                            locationHolder_->dir2);
  const bool hasAddress = locationHolder_ && !locationHolder_->address.empty();
  preview->setHasLocation(hasAddress);
  preview->setLocation(hasAddress ? locationHolder_->address : std::string());
}

void ODGPSOrMapViewController::updateMapView() {
  if (!mapViewController_) return;
  if (locationHolder_ && locationHolder_->hasGPSCoordinate) {
    auto pin = ODMapKitFactory::sharedFactory().pointAnnotation();
    pin->setCoordinate(locationHolder_->coordinate());
    pin->setTitle(locationHolder_->title());
    mapViewController_->setAnnotations({pin}, false);
  } else {
    mapViewController_->setAnnotations({}, false);
  }
  // setAnnotations skips the update when the new pin equals the old one; this call refreshes the
  // map even then, for example after a changed default.
  mapViewController_->updateMapView();
}

void ODGPSOrMapViewController::setupMapView() { mapViewController_->setIsToolBarHidden(true); }

// Brings the views in line with "ODMapKitEnabled" and can be called again at any time: it acts
// only if the map is wanted and missing, or unwanted while the preview is hidden. In other cases
// it changes nothing.
void ODGPSOrMapViewController::setupMapOrGPSView() {
  if (!mapViewController_ && mapKitEnabled()) {
    GPSView_->hide();
    std::unique_ptr<ODMapViewController> controller = makeMapViewController(this);
    if (!controller) return;
    // From here the Qt parent owns the controller, so it is deleted with this widget or by
    // deleteLater below.
    mapViewController_ = controller.release();
    mapViewController_->setGeometry(rect());
    setupMapView();
    // A child added to a parent that is already visible stays hidden until it is shown.
    mapViewController_->show();
    updateMapView();
  } else if (GPSView_->isHidden() && !mapKitEnabled()) {
    if (mapViewController_) {
      mapViewController_->hide();
      // Deletion waits for the event loop, while the pointer is cleared at once so that
      // updateMapOrGPSView turns to the preview.
      mapViewController_->deleteLater();
      mapViewController_ = nullptr;
    }
    GPSView_->setGeometry(rect());
    GPSPreviewView_->setGeometry(GPSView_->rect());
    GPSView_->show();
    updateGPSView();
  }
}

void ODGPSOrMapViewController::showGPSPositionForView(ODImageGPSCoordinatePreview*) {
  // A click into the preview without a position does nothing.
  if (locationHolder_ && locationHolder_->hasGPSCoordinate) locationHolder_->showInGoogleMaps();
}

void ODGPSOrMapViewController::resizeEvent(QResizeEvent*) {
  // Everything follows the controller's size (all autoresizing flags).
  GPSView_->setGeometry(rect());
  // Takes its size from GPSView_, which must therefore be resized first.
  GPSPreviewView_->setGeometry(GPSView_->rect());
  if (mapViewController_) mapViewController_->setGeometry(rect());
}

}  // namespace od
