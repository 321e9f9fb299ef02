// The preferences bridge: the interface's way to read and change the settings of a
// parameter record by key. The shared bridge always works on the current record;
// private bridges work on a job's copy. Every getter and setter reaches its field
// through the record's C accessors, asking paramPtr() anew each time; nothing is
// cached. Change notices are sent only by the setters that send them by hand (see
// notifiesObserversForKey); everything else changes silently.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Backend/Utils/PropertyValue.h"

namespace od {

class ODUserDefaultsBridge : public ODKeyValueObservable {
  struct Private {};

 public:
  /// The shared bridge over the current record, made on first use (thread-safely);
  /// the current record must exist by then.
  static ODUserDefaultsBridge* sharedUserDefaults();
  /// A new bridge over storage; the caller keeps the record and must keep it alive
  /// as long as the bridge.
  static std::shared_ptr<ODUserDefaultsBridge> privateUserDefaultsWithStorage(T_ParameterRec* storage);
  /// No key is announced automatically.
  static bool automaticallyNotifiesObserversForKey(const std::string&) { return false; }
  /// Whether the setter of key sends will/did-change notices (the key they carry may
  /// differ: "isFullScreenPreview" announces "fullScreenPreview").
  static bool notifiesObserversForKey(const std::string& key);
  /// The keys of every property reachable through valueForKey.
  static std::vector<std::string> propertyKeys();

  /// Only the two factories make bridges; plain construction is refused.
  explicit ODUserDefaultsBridge(Private) {}

  T_ParameterRec* paramPtr() const { return storage_.load(); }
  void setParamPtr(T_ParameterRec* storage) { storage_.store(storage); }

  /// The property's value: integers, doubles, strings, YES/NO for the properties
  /// that read as flags, colours as three 16-bit components; null for an unknown key
  /// or a bridge without a record.
  PropertyValue valueForKey(const std::string& key) const;
  /// Sets the property (notifying where its setter does); false for an unknown or
  /// read-only key or a bridge without a record.
  bool setValueForKey(const PropertyValue& value, const std::string& key);
  /// The property as an integer (flags as 0 or 1; 0 for an unknown key) and as a colour
  /// (black for an unknown key or a value that is not a colour).
  std::int64_t integerForKey(const std::string& key) const;
  RGBColor colorForKey(const std::string& key) const;

  // The properties the core reads by name.
  bool useNumberSorting() const;
  void setUseNumberSorting(bool value) { setValueForKey(PropertyValue(value), "useNumberSorting"); }
  bool useSilentModeForNotifications() const;
  bool browserCreatesLog() const;
  long split() const;
  void setSplit(long value) { setValueForKey(PropertyValue(value), "split"); }
  bool convertAndModifyPhotoshopLayersSeparately() const;
  void setConvertAndModifyPhotoshopLayersSeparately(bool value) {
    setValueForKey(PropertyValue(value), "convertAndModifyPhotoshopLayersSeparately");
  }
  /// Width and height of user aspect ratio index (0 to 3); the setter truncates toward
  /// zero and announces "userDefinedAspectRation" for every index.
  void userDefinedAspectRationForIndex(long index, double* width, double* height) const;
  void setUserDefinedAspectRation(double width, double height, long index);

  // Members without a field of the record.
  /// Points per unit for the measurement-unit numbers (pixel, millimetre, centimetre,
  /// inch, point, pica); 1.0 for any other number.
  static double pixelsInUnit(int unit);
  /// The default save format index.
  static int defaultSaveFileType() { return 11; }
  /// The user default "ODStampDontMoveSource".
  bool dontMoveStampSource() const;
  void setDontMoveStampSource(bool value);
  /// Every note and the first-steps dialog show again.
  void resetAllNotifications();
  /// The six date elements as a local time, and back (whole seconds).
  std::time_t browserSetEXIFDate() const;
  void setBrowserSetEXIFDate(std::time_t date);
  /// The four last unskew points.
  std::vector<CGPoint> lastUnskewPoints() const;
  /// Saves the current record (whichever bridge receives it) as its preference keys,
  /// with the batch list, and writes the preferences file.
  void saveUserDefaults();
  /// The index when the save formats know it, else the default save format 11.
  static int validateSaveFormatValue(int index);
  /// Puts the stored save-format choices right: the last save format and the options
  /// format of the record, and the user defaults "ODKatalogFileFormatIndex" and
  /// "ODConvertAndModifyDestinationFormat".
  void validateUserDefaults();

  // The preferences dialog's edit. All three work on the current record, whichever
  // bridge receives them; the current record stays at its address throughout.
  /// Keeps a copy of the current values; the edits go into the current record. On a
  /// memory failure (reported through the shared context) nothing is kept and the
  /// answer is false: edits would then go to the live record with no way back.
  bool makeCopyUserDefaults();
  /// Keeps the edits and drops the kept copy.
  void applyUserDefault();
  /// Drops the edits: the kept values are current again.
  void restoreUserDefault();

 private:
  std::atomic<T_ParameterRec*> storage_{nullptr};
  T_ParameterRec* previousUserDefaults_ = nullptr;
};

}  // namespace od
