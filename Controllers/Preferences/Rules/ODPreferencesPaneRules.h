// The panes' settings without a toolkit: each pane is a table of settings in its read
// order, each setting naming the store it lives in, its key, factory value, range and
// the control that shows it. Reading, writing back and the factory values work over
// the table, with the conversions some settings need (margins in the display unit,
// colour archives, screens as display identifiers, a key stored in its own sense).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODTemporaryUserDefaults;
class ODUserDefaultsBridge;
class ODFolderAccessController;
class ODNumberFormatter;

enum class ODSettingKind {
  keyBool,          // a Boolean number in the settings store
  keyInteger,       // an integer number
  keyDouble,        // a double number
  keyString,        // a string
  keyMargin,        // a double in inches, shown in the display unit
  keyColor,         // a keyed archive of a colour, shown as "#rrggbb"
  keyScreen,        // a display identifier, shown as an index into the screens
  keyInverseFlag,   // a Boolean key shown as the choice 1 when YES, else 0
  sharedBool,       // a flag of the shared user-defaults object
  sharedInteger,    // an integer of the shared user-defaults object
  sharedInt8,       // an integer of the shared object, kept 8 bits wide in the pane
  folder,           // a folder of the folder-access controller
  keyBoolObject,    // a Boolean number written with setObject, read as the stored object's truth
  keyInt32Object,   // a 32-bit integer number (flags 0 or 1), read from the stored object; none reads 0
  keyUpdateInterval,// seconds between update checks as a double, shown as one of four choices
  keyFolderName,    // a string that is never empty: empty reads as "Converted Files"
  toolPath,         // a tool location of the folder-access controller, links resolved
  sharedCreator,    // the shared creator code: four characters, upper case
  keyInvertedBool,  // a Boolean key holding the negation of what the pane shows
  keyTenthDouble,   // a double stored as a tenth of the shown integer (read back truncated)
  keyNumberObject,  // a number kept as the object it is; none reads the factory value
  cacheLocation,    // the thumbnail database's custom folder of the folder-access controller
  sharedDouble,     // a real number of the shared user-defaults object (a 16.16 field reads back rounded)
  keyWholeDouble,   // a double in the settings store, read truncated to an integer, written as a double
  sharedLotusColor, // entry elementIndex of the shared record's Lotus PIC colours (16-bit RGB), shown as a colour archive
  paneOnly,         // held by the pane alone: read as the factory value, never written
};

/// How the setting shows in its pane.
enum class ODSettingControl { checkBox, numberField, popUp, textField, colorWell, screenPopUp, folderPopUp, fontPopUp };

/// What the chooser of a folder pop-up picks.
enum class ODChooserKind { folder, file, application, soundFile };

struct ODPaneSetting {
  std::string property;
  ODSettingKind kind;
  std::string key;       // the store key, the shared object's property or the folder key
  PropertyValue factory; // in the pane's own terms (inches for margins, "#rrggbb" for colours)
  ODSettingControl control = ODSettingControl::checkBox;
  std::string title;
  std::vector<std::string> choices;  // pop-up items; the item index is the value
  std::optional<double> minimum, maximum;  // clamped by the setter, typed or read
  int fractionDigits = 0;
  std::string visibleWhenProperty;  // shown only while that property has the value below
  std::int64_t visibleWhenValue = 0;
  bool clampsWhenSet = false;      // the setter clamps (and rounds to the digits) what is typed
  std::int64_t firstChoiceValue = 0;  // the value of a pop-up's first item
  bool keepsUnknownChoice = false;  // a pop-up value outside its items is kept, not clamped
  std::string postfix{};            // a number field's unit after the number
  double increment = 0;             // a clamped number is rounded (half up) to a multiple of it
  std::string enabledWhenProperty{};  // enabled only while that property has one of the values below
  std::vector<std::int64_t> enabledWhenValues{};
  bool hidden = false;              // read and written, never shown
  bool keptOnReset = false;         // the factory reset leaves the value as it is
  bool showsNoneItem = false;       // a folder pop-up offers "<None>"
  ODChooserKind chooser = ODChooserKind::folder;
  std::optional<double> writeMinimum{}, writeMaximum{};  // clamped into this range when written back
  int elementIndex = 0;             // the entry of a table the setting shows
  double stepSize = 0;              // a number field with a stepper: what one step adds
};

/// A button of a pane beside its settings: what it does is the pane's own.
struct ODPaneAction {
  std::string identifier;
  std::string title;
};

struct ODPaneDescription {
  std::string className;
  std::string title;
  std::vector<ODPaneSetting> settings;
  std::vector<ODPaneAction> actions;
};

/// Every pane this window builds, by class name; null for another name.
const ODPaneDescription* paneDescription(const std::string& className);
/// Adds the Open page's format panes (raster, document and multi-page, HPGL, camera raw).
void appendFormatOpenPanes(std::vector<ODPaneDescription>& panes);
/// The class names of paneDescription, in no particular order.
std::vector<std::string> describedPaneClasses();

/// What the panes read and write. Any store may be missing (the search index builds
/// panes without them); its settings then read as factory values and write nothing.
struct ODPaneStores {
  ODTemporaryUserDefaults* store = nullptr;
  ODUserDefaultsBridge* shared = nullptr;
  ODFolderAccessController* folders = nullptr;
  /// The display identifiers of the attached screens, the main screen first.
  std::vector<std::uint32_t> screens;
  std::string labelFontFamily = "Sans";
  std::int64_t labelFontSize = 11;
};

using ODPaneValues = std::map<std::string, PropertyValue>;

/// The display unit's factor: 2.54 when the store's "ODUseMetricUnits" is on, else 1.
double displayUnitFactor(const ODPaneStores& stores);
/// " cm" or " inch".
std::string displayUnitLabel(const ODPaneStores& stores);

ODPaneValues readPaneValues(const ODPaneDescription& pane, const ODPaneStores& stores);
void writePaneValues(const ODPaneDescription& pane, const ODPaneValues& values, const ODPaneStores& stores);
ODPaneValues factoryPaneValues(const ODPaneDescription& pane, const ODPaneStores& stores);
/// The setter: clamps into the setting's range (integers stay integers) and stores it;
/// false when the value did not change.
bool setPaneValue(const ODPaneDescription& pane, ODPaneValues& values, const std::string& property,
                  const PropertyValue& value);
const ODPaneSetting* settingNamed(const ODPaneDescription& pane, const std::string& property);
/// Whether the setting shows under the pane's current values.
bool isSettingVisible(const ODPaneSetting& setting, const ODPaneValues& values);
/// Whether the setting's control takes input under the pane's current values.
bool isSettingEnabled(const ODPaneSetting& setting, const ODPaneValues& values);
/// The factory values over the current ones: the settings kept on a reset stay.
void restoreFactoryPaneValues(const ODPaneDescription& pane, ODPaneValues& values, const ODPaneStores& stores);
/// The formatter of a number field, with its range, digits and unit.
ODNumberFormatter formatterForSetting(const ODPaneSetting& setting, const ODPaneStores& stores);

/// The seconds stored for an update interval choice (0 hourly … 3 thirty weeks; others daily).
double updateIntervalSeconds(std::int64_t choice);
/// The choice shown for stored seconds: none reads daily; then by bounds half as large
/// again as each choice's seconds.
std::int64_t updateIntervalChoice(const PropertyValue& storedSeconds);
/// A creator code as stored: padded with blanks or cut to four characters, upper case.
std::string normalizedCreatorCode(const std::string& text);
/// The name quick conversion writes into when none is set.
std::string defaultQuickConvertFolderName();
/// Makes every suppressed note and the first-run dialogs show again.
void resetAllNotes(ODTemporaryUserDefaults& store);

/// A stable 32-bit display identifier of a screen (FNV-1a over its name, maker and
/// serial number, never 0).
std::uint32_t displayIdentifier(const std::string& name, const std::string& manufacturer, const std::string& serial);

}  // namespace od
