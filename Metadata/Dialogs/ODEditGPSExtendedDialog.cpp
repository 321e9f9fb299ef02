/*
 * Keeps a GPS position as unsigned decimal degrees plus a hemisphere number for each axis, and
 * edits it in a dialog either as decimals or as degrees, minutes and seconds. The parts are
 * computed from the decimals on each read and joined back into them on each write, so both views
 * edit the same two numbers. A value entered in a spin box goes into the state, then refreshFields
 * copies the whole state back into the widgets, with refreshing_ set so that this copy is not
 * taken for input. The display unit lives in the user defaults, and a change of it reaches the
 * dialog through the coordinate keys it observes.
 */
#include "Metadata/Dialogs/ODEditGPSExtendedDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {

namespace {

QString gpsText(const char* text) { return QString::fromStdString(getLocalizedString(text)); }

// Inverse of getFrom: 53, 4 and 30 give 53 + 4/60 + 30/3600 = 53.075. Minutes or seconds of 60 and
// more simply carry over, so 53 and 75 minutes give 54.25.
double joined(std::int64_t degree, std::int64_t minutes, double seconds) {
  return double(degree) + double(minutes) / 60.0 + seconds / 3600.0;
}

}  // namespace

// The decimal values and the parts derived from them. setDisplayUnit announces these keys and the
// dialog observes them, so a key added here takes part in both.
const std::vector<std::string>& ODEditGPSExtendedState::coordinateKeys() {
  static const std::vector<std::string> keys = {"latitude",  "latitudeDegree",  "latitudeMinutes",  "latitudeSeconds",
                                                "longitude", "longitudeDegree", "longitudeMinutes", "longitudeSeconds"};
  return keys;
}

// The range is enforced here for the part setters too, since they all end in this call or in
// setLongitude. The sign is not kept: a negative value becomes 0, and south or west has to be
// given through direction1 and direction2.
void ODEditGPSExtendedState::setLatitude(double value) { latitude_ = std::clamp(value, 0.0, 90.0); }
void ODEditGPSExtendedState::setLongitude(double value) { longitude_ = std::clamp(value, 0.0, 180.0); }

// Splits by rounding down: 53.075 gives 53 degrees, 0.075 * 60 = 4.5 gives 4 minutes, and the
// remaining 0.5 * 60 gives about 30 seconds. It relies on a value of 0 or more, which the clamping
// setters ensure; floor would turn -53.075 into -54 degrees and 55 minutes.
void ODEditGPSExtendedState::getFrom(double value, std::int64_t* degree, std::int64_t* minutes, double* seconds) {
  const double d = std::floor(value);
  const double m = std::floor((value - d) * 60);
  *degree = std::int64_t(d);
  *minutes = std::int64_t(m);
  *seconds = ((value - d) * 60 - m) * 60;
}

// Defines one getter for a part of a coordinate. No part is stored, so degrees, minutes and
// seconds cannot drift away from the decimal value.
#define OD_GPS_PART(name, source, part, type)      \
  type ODEditGPSExtendedState::name() const {      \
    std::int64_t d = 0, m = 0;                     \
    double s = 0;                                  \
    getFrom(source, &d, &m, &s);                   \
    return part;                                   \
  }
OD_GPS_PART(latitudeDegree, latitude_, d, std::int64_t)
OD_GPS_PART(latitudeMinutes, latitude_, m, std::int64_t)
OD_GPS_PART(latitudeSeconds, latitude_, s, double)
OD_GPS_PART(longitudeDegree, longitude_, d, std::int64_t)
OD_GPS_PART(longitudeMinutes, longitude_, m, std::int64_t)
OD_GPS_PART(longitudeSeconds, longitude_, s, double)
#undef OD_GPS_PART

void ODEditGPSExtendedState::setLatitudeDegree(std::int64_t v) {
  // The other two parts are read from the old value before the new one is stored. At the limit
  // they are lost: 90 degrees entered over 53° 4' 30" joins to 90.075, is clamped to 90 and leaves
  // 0 minutes and 0 seconds.
  setLatitude(joined(v, latitudeMinutes(), latitudeSeconds()));
}
void ODEditGPSExtendedState::setLatitudeMinutes(std::int64_t v) {
  setLatitude(joined(latitudeDegree(), v, latitudeSeconds()));
}
void ODEditGPSExtendedState::setLatitudeSeconds(double v) {
  setLatitude(joined(latitudeDegree(), latitudeMinutes(), v));
}
void ODEditGPSExtendedState::setLongitudeDegree(std::int64_t v) {
  setLongitude(joined(v, longitudeMinutes(), longitudeSeconds()));
}
void ODEditGPSExtendedState::setLongitudeMinutes(std::int64_t v) {
  setLongitude(joined(longitudeDegree(), v, longitudeSeconds()));
}
void ODEditGPSExtendedState::setLongitudeSeconds(double v) {
  setLongitude(joined(longitudeDegree(), longitudeMinutes(), v));
}

// An emptied value counts as 0. For a part only that part is cleared, so clearing the minutes of
// 53° 4' 30" leaves 53° 0' 30". An unknown key changes nothing and returns false.
bool ODEditGPSExtendedState::setNilValueForKey(const std::string& key) {
  if (key == "latitude") setLatitude(0);
  else if (key == "latitudeDegree") setLatitudeDegree(0);
  else if (key == "latitudeMinutes") setLatitudeMinutes(0);
  else if (key == "latitudeSeconds") setLatitudeSeconds(0);
  else if (key == "longitude") setLongitude(0);
  else if (key == "longitudeDegree") setLongitudeDegree(0);
  else if (key == "longitudeMinutes") setLongitudeMinutes(0);
  else if (key == "longitudeSeconds") setLongitudeSeconds(0);
  else return false;
  return true;
}

// Without a defaults store the unit is 0, decimal degrees.
std::int64_t ODEditGPSExtendedState::displayUnit() const {
  ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults();
  return defaults ? defaults->integerForKey("ODEditGPSUnit") : 0;
}

// The coordinates themselves do not change here, only the way they are shown, yet all their keys
// are announced so that observers redraw them. The store must be written between the two loops,
// because refreshFields reads the unit back from it.
void ODEditGPSExtendedState::setDisplayUnit(std::int64_t unit) {
  for (const std::string& key : coordinateKeys()) willChangeValueForKey(key);
  if (ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults())
    defaults->setInteger(unit, "ODEditGPSUnit");
  for (const std::string& key : coordinateKeys()) didChangeValueForKey(key);
}

// Splits signed degrees into size and hemisphere: -33.5 and 151.25 become 33.5 with direction 2
// (south) and 151.25 with direction 1 (east). Zero counts as north or east. No key is announced
// here, so a window already built is not refilled by this call.
void ODEditGPSExtendedState::presetPosition(double signedLatitude, double signedLongitude) {
  setLatitude(std::fabs(signedLatitude));
  setLongitude(std::fabs(signedLongitude));
  direction1 = signedLatitude < 0 ? 2 : 1;
  direction2 = signedLongitude < 0 ? 2 : 1;
}

// ---- The dialog -----------------------------------------------------------------------

std::unique_ptr<ODEditGPSExtendedDialog> ODEditGPSExtendedDialog::gpsEditExtendedDialog() {
  return std::make_unique<ODEditGPSExtendedDialog>();
}

ODEditGPSExtendedDialog::ODEditGPSExtendedDialog(QObject* parent)
    : ODWindowController(QStringLiteral("ODEditGPSExtended"), parent) {
  for (const std::string& key : ODEditGPSExtendedState::coordinateKeys())
    tokens_.push_back(state_.addObserver(key, [this](const std::string&, KeyValueChange change) {
      // Only the notice after the change is of use; at the one before it the state still holds the
      // old unit.
      if (change == KeyValueChange::didChange) refreshFields();
    }));
}

ODEditGPSExtendedDialog::~ODEditGPSExtendedDialog() {
  // The observers capture this dialog, so they must be gone before it is.
  for (auto token : tokens_) state_.removeObserver(token);
}

const ODGPSFormatterLimits& ODEditGPSExtendedDialog::formatterLimits() {
  static const ODGPSFormatterLimits limits;
  return limits;
}

bool ODEditGPSExtendedDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(gpsText("GPS Position"));
  ODDialogLayout layout(window);
  const ODGPSFormatterLimits& limits = formatterLimits();
  const auto number = [window](const ODGPSFieldLimits& l, const char* name) {
    auto* box = new QDoubleSpinBox(window);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(l.minimum, l.maximum);
    box->setDecimals(l.fractionDigits);
    // A value counts once it is entered: taken at each keystroke, it would refill the
    // fields (the other unit's among them) and this one's text while it is typed, and
    // "53.075" would arrive as 53.
    box->setKeyboardTracking(false);
    return box;
  };
  const auto integer = [window](int maximum, const char* name) {
    auto* box = new QSpinBox(window);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, maximum);
    box->setKeyboardTracking(false);
    return box;
  };
  const auto hemispheres = [window](const char* a, const char* b, const char* name) {
    auto* menu = new QComboBox(window);
    menu->setObjectName(QString::fromLatin1(name));
    menu->addItem(gpsText(a), 1);
    menu->addItem(gpsText(b), 2);
    return menu;
  };
  unit_ = new QComboBox(window);
  unit_->setObjectName(QStringLiteral("displayUnit"));
  unit_->addItem(gpsText("Decimal Degrees"), 0);
  unit_->addItem(gpsText("Degrees, Minutes, Seconds"), 1);
  layout.addRow(gpsText("Unit:"), unit_);

  decimal_ = new QWidget(window);
  decimal_->setObjectName(QStringLiteral("decimal"));
  auto* decimalForm = new QFormLayout(decimal_);
  latitude_ = number(limits.latitude, "latitude");
  longitude_ = number(limits.longitude, "longitude");
  decimalForm->addRow(gpsText("Latitude:"), latitude_);
  decimalForm->addRow(gpsText("Longitude:"), longitude_);
  degree_ = new QWidget(window);
  degree_->setObjectName(QStringLiteral("degree"));
  auto* degreeForm = new QFormLayout(degree_);
  // The boxes limit each part alone, so 90 degrees with 59 minutes can be entered; setLatitude
  // then clamps the sum to 90 and the refresh puts the minutes back to 0.
  latitudeDegree_ = integer(90, "latitudeDegree");
  latitudeMinutes_ = integer(59, "latitudeMinutes");
  latitudeSeconds_ = number(limits.seconds, "latitudeSeconds");
  longitudeDegree_ = integer(180, "longitudeDegree");
  longitudeMinutes_ = integer(59, "longitudeMinutes");
  longitudeSeconds_ = number(limits.seconds, "longitudeSeconds");
  const auto dms = [window](QWidget* a, QWidget* b, QWidget* c) {
    auto* row = new QWidget(window);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(a);
    h->addWidget(b);
    h->addWidget(c);
    return row;
  };
  degreeForm->addRow(gpsText("Latitude:"), dms(latitudeDegree_, latitudeMinutes_, latitudeSeconds_));
  degreeForm->addRow(gpsText("Longitude:"), dms(longitudeDegree_, longitudeMinutes_, longitudeSeconds_));
  layout.column()->addWidget(decimal_);
  layout.column()->addWidget(degree_);
  direction1_ = hemispheres("North", "South", "direction1");
  direction2_ = hemispheres("East", "West", "direction2");
  layout.addRow(gpsText("Latitude Direction:"), direction1_);
  layout.addRow(gpsText("Longitude Direction:"), direction2_);
  shouldSetAltitude_ = layout.addCheckBox(gpsText("Set Altitude"));
  shouldSetAltitude_->setObjectName(QStringLiteral("shouldSetAltitude"));
  altitude_ = number(limits.altitude, "altitude");
  layout.addRow(gpsText("Altitude (m):"), altitude_);
  shouldSetExtendedInfo_ = layout.addCheckBox(gpsText("Set Extended Information"));
  shouldSetExtendedInfo_->setObjectName(QStringLiteral("shouldSetExtendedInfo"));
  distance_ = number({0, 1e9, 2}, "distance");
  bearing_ = number(limits.azimuth, "bearing");
  direction_ = number(limits.azimuth, "direction");
  pitch_ = number(limits.tilt, "pitch");
  roll_ = number(limits.azimuth, "roll");
  layout.addRow(gpsText("Distance (m):"), distance_);
  layout.addRow(gpsText("Bearing:"), bearing_);
  layout.addRow(gpsText("Direction:"), direction_);
  layout.addRow(gpsText("Pitch:"), pitch_);
  layout.addRow(gpsText("Roll:"), roll_);
  layout.addButtons(this);

  using Spin = void (QDoubleSpinBox::*)(double);
  using ISpin = void (QSpinBox::*)(int);
  // The setter is captured by copy because the argument is gone once this helper returns. The
  // refresh afterwards is needed since the coordinate setters announce nothing: it updates the
  // other unit's fields and shows a clamped value.
  const auto onDouble = [this](QDoubleSpinBox* box, const std::function<void(double)>& set) {
    connect(box, static_cast<Spin>(&QDoubleSpinBox::valueChanged), this, [this, set](double v) {
      if (refreshing_) return;
      set(v);
      refreshFields();
    });
  };
  const auto onInt = [this](QSpinBox* box, const std::function<void(int)>& set) {
    connect(box, static_cast<ISpin>(&QSpinBox::valueChanged), this, [this, set](int v) {
      if (refreshing_) return;
      set(v);
      refreshFields();
    });
  };
  onDouble(latitude_, [this](double v) { state_.setLatitude(v); });
  onDouble(longitude_, [this](double v) { state_.setLongitude(v); });
  onDouble(latitudeSeconds_, [this](double v) { state_.setLatitudeSeconds(v); });
  onDouble(longitudeSeconds_, [this](double v) { state_.setLongitudeSeconds(v); });
  onInt(latitudeDegree_, [this](int v) { state_.setLatitudeDegree(v); });
  onInt(latitudeMinutes_, [this](int v) { state_.setLatitudeMinutes(v); });
  onInt(longitudeDegree_, [this](int v) { state_.setLongitudeDegree(v); });
  onInt(longitudeMinutes_, [this](int v) { state_.setLongitudeMinutes(v); });
  // From here on the values go straight into the state's members, with no clamping there; the
  // range of the box is the only limit applied.
  onDouble(altitude_, [this](double v) { state_.altitude = v; });
  onDouble(distance_, [this](double v) { state_.distance = v; });
  onDouble(bearing_, [this](double v) { state_.bearing = v; });
  onDouble(direction_, [this](double v) { state_.direction = v; });
  onDouble(pitch_, [this](double v) { state_.pitch = v; });
  onDouble(roll_, [this](double v) { state_.roll = v; });
  // The index is turned into the direction number, 0 to 1 and 1 to 2, so the order of the menu
  // items matters. The menus are connected after they are filled, because adding the first item to
  // an empty combo box already changes its index and would be taken for a choice.
  connect(direction1_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!refreshing_) state_.direction1 = i + 1;
  });
  connect(direction2_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!refreshing_) state_.direction2 = i + 1;
  });
  connect(unit_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!refreshing_) state_.setDisplayUnit(i);
  });
  connect(shouldSetAltitude_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) state_.shouldSetAltitude = on;
  });
  connect(shouldSetExtendedInfo_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) state_.shouldSetExtendedInfo = on;
  });
  // Shows what the state held before the window existed, such as a preset position.
  refreshFields();
  return true;
}

void ODEditGPSExtendedDialog::refreshFields() {
  // The observers are registered in the constructor, so a change can arrive before buildWindow has
  // made the widgets.
  if (!decimal_) return;
  // Setting a widget emits its change signal. Without this flag the handlers would write values
  // rounded to the box's decimals back into the state and call this method again from within
  // itself.
  refreshing_ = true;
  const bool decimal = state_.displayUnit() == 0;
  // Only one of the two groups is visible, but both are filled below, so the hidden one is up to
  // date when the unit changes. Any stored unit other than 0 shows degrees, minutes and seconds.
  decimal_->setVisible(decimal);
  degree_->setVisible(!decimal);
  unit_->setCurrentIndex(decimal ? 0 : 1);
  latitude_->setValue(state_.latitude());
  longitude_->setValue(state_.longitude());
  latitudeDegree_->setValue(int(state_.latitudeDegree()));
  latitudeMinutes_->setValue(int(state_.latitudeMinutes()));
  latitudeSeconds_->setValue(state_.latitudeSeconds());
  longitudeDegree_->setValue(int(state_.longitudeDegree()));
  longitudeMinutes_->setValue(int(state_.longitudeMinutes()));
  longitudeSeconds_->setValue(state_.longitudeSeconds());
  direction1_->setCurrentIndex(state_.direction1 == 2 ? 1 : 0);
  direction2_->setCurrentIndex(state_.direction2 == 2 ? 1 : 0);
  altitude_->setValue(state_.altitude);
  shouldSetAltitude_->setChecked(state_.shouldSetAltitude);
  shouldSetExtendedInfo_->setChecked(state_.shouldSetExtendedInfo);
  distance_->setValue(state_.distance);
  bearing_->setValue(state_.bearing);
  direction_->setValue(state_.direction);
  pitch_->setValue(state_.pitch);
  roll_->setValue(state_.roll);
  refreshing_ = false;
}

}  // namespace od
