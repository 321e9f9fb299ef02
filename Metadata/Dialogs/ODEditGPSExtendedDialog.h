// The GPS position dialog: latitude and longitude as magnitudes with hemispheres, typed
// as decimal degrees or as degrees, minutes and seconds, an optional altitude and the
// optional extended values (distance, bearing, direction, pitch, roll). The rules live
// in ODEditGPSExtendedState; the dialog's fields forward to it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSpinBox>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Controllers/Windows/ODWindowController.h"


namespace od {

class ODEditGPSExtendedState : public ODKeyValueObservable {
 public:
  /// The eight coordinate keys the unit switch announces, in their order.
  static const std::vector<std::string>& coordinateKeys();

  double latitude() const { return latitude_; }
  /// Above 90 stores 90, below 0 stores 0.
  void setLatitude(double value);
  double longitude() const { return longitude_; }
  /// Above 180 stores 180, below 0 stores 0.
  void setLongitude(double value);
  std::int64_t direction1 = 1;  // 1 north, 2 south
  std::int64_t direction2 = 1;  // 1 east, 2 west
  double altitude = 0;
  bool shouldSetAltitude = false;
  bool shouldSetExtendedInfo = false;
  double distance = 0, bearing = 0, direction = 0, pitch = 0, roll = 0;

  /// degrees = ⌊value⌋, minutes = ⌊(value − degrees)·60⌋, seconds the rest in seconds.
  static void getFrom(double value, std::int64_t* degree, std::int64_t* minutes, double* seconds);
  std::int64_t latitudeDegree() const;
  std::int64_t latitudeMinutes() const;
  double latitudeSeconds() const;
  std::int64_t longitudeDegree() const;
  std::int64_t longitudeMinutes() const;
  double longitudeSeconds() const;
  // Each replaces one part and stores degrees + minutes/60 + seconds/3600 through the
  // plain setter: a typed 100° is held to 90 like a typed decimal.
  void setLatitudeDegree(std::int64_t v);
  void setLatitudeMinutes(std::int64_t v);
  void setLatitudeSeconds(double v);
  void setLongitudeDegree(std::int64_t v);
  void setLongitudeMinutes(std::int64_t v);
  void setLongitudeSeconds(double v);
  /// An emptied coordinate field sets its value to 0; false for another key.
  bool setNilValueForKey(const std::string& key);

  /// "ODEditGPSUnit": 0 decimal degrees, other degrees, minutes and seconds. The setter
  /// announces the eight coordinate keys (all will-change notices, then all did-change).
  std::int64_t displayUnit() const;
  void setDisplayUnit(std::int64_t unit);

  /// The signed results after OK: the altitude only with shouldSetAltitude, the extended
  /// values only with shouldSetExtendedInfo (else 0).
  double signedLatitude() const { return direction1 == 2 ? -latitude_ : latitude_; }
  double signedLongitude() const { return direction2 == 2 ? -longitude_ : longitude_; }
  /// Sets magnitudes and hemisphere codes from a signed position.
  void presetPosition(double signedLatitude, double signedLongitude);

 private:
  double latitude_ = 0, longitude_ = 0;
};

/// The formatter limits of the dialog's number fields.
struct ODGPSFieldLimits {
  double minimum, maximum;
  int fractionDigits;
};
struct ODGPSFormatterLimits {
  ODGPSFieldLimits altitude{-11034, 9.223372036854775808e18, 2};
  ODGPSFieldLimits latitude{0, 90, 8};
  ODGPSFieldLimits longitude{0, 180, 8};
  ODGPSFieldLimits tilt{0, 90, 5};
  ODGPSFieldLimits azimuth{-180, 180, 5};
  ODGPSFieldLimits seconds{0, 59.99, 2};
};

class ODEditGPSExtendedDialog : public ODWindowController {
  Q_OBJECT

 public:
  static std::unique_ptr<ODEditGPSExtendedDialog> gpsEditExtendedDialog();
  explicit ODEditGPSExtendedDialog(QObject* parent = nullptr);
  ~ODEditGPSExtendedDialog() override;

  ODEditGPSExtendedState& state() { return state_; }
  static const ODGPSFormatterLimits& formatterLimits();
  QWidget* decimalView() const { return decimal_; }
  QWidget* degreeView() const { return degree_; }
  /// Shows the view of the current unit and refreshes every field from the state.
  void refreshFields();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  ODEditGPSExtendedState state_;
  QPointer<QWidget> decimal_, degree_;
  QPointer<QDoubleSpinBox> latitude_, longitude_, latitudeSeconds_, longitudeSeconds_, altitude_;
  QPointer<QDoubleSpinBox> distance_, bearing_, direction_, pitch_, roll_;
  QPointer<QSpinBox> latitudeDegree_, latitudeMinutes_, longitudeDegree_, longitudeMinutes_;
  QPointer<QComboBox> direction1_, direction2_, unit_;
  QPointer<QCheckBox> shouldSetAltitude_, shouldSetExtendedInfo_;
  bool refreshing_ = false;
  std::vector<ODKeyValueObservable::Token> tokens_;
};

}  // namespace od
