// The pattern every save-option dialog follows: the dialog is made over an options
// storage (the standard user defaults for the global options, or a preset's options
// dictionary), reads its keys from it each time it is shown and writes them back only
// when the user confirms with OK; Cancel writes nothing.
//
// A dialog's options are a table of fields (property, key, how it is stored, how the
// stored value is shown). ODSaveOptionsState holds the shown values and knows the
// rules (offsets, clamps, kinds) without any toolkit, so tests drive it headless; the
// dialog's widgets only show and change it. Main thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Controllers/Windows/ODWindowController.h"

class QWidget;
class QLayout;

namespace od {

/// The options storage of a dialog.
using ODSaveOptionsStorage = std::shared_ptr<ODUserDefaultsStore>;
/// A storage over the standard user defaults.
ODSaveOptionsStorage standardOptionsStorage();
/// A storage over a preset's options dictionary (the dictionary itself).
ODSaveOptionsStorage dictionaryOptionsStorage(std::shared_ptr<ODOrderedDictionary> options);
/// The string under key; empty when there is none.
std::string stringOption(const ODUserDefaultsStore& storage, const std::string& key);

enum class ODSaveOptionKind {
  integer,  ///< 64-bit integer, setInteger
  boolean,  ///< switch, setBool
  string,   ///< text, setObject
  seconds,  ///< stored as whole milliseconds, shown in seconds (three decimals)
};

struct ODSaveOptionField {
  std::string property;
  std::string key;
  ODSaveOptionKind kind = ODSaveOptionKind::integer;
  /// Shown is stored minus offset; OK stores shown plus offset.
  std::int64_t offset = 0;
  /// When set, the shown value is clamped into low..high.
  bool clamped = false;
  std::int64_t low = 0, high = 0;
  /// The interface: the row's label, and for a choice its values and texts.
  QString label;
  std::vector<std::pair<std::int64_t, QString>> choices;
  /// Two choices shown as radio buttons rather than a pop-up.
  bool radios = false;
  /// An integer shown as a check box (checked for any value but 0).
  bool checkBox = false;

  ODSaveOptionField& clampedTo(std::int64_t lowest, std::int64_t highest) {
    clamped = true;
    low = lowest;
    high = highest;
    return *this;
  }
  ODSaveOptionField& withOffset(std::int64_t by) {
    offset = by;
    return *this;
  }
  ODSaveOptionField& asCheckBox() {
    checkBox = true;
    return *this;
  }
  /// The values and their texts (localised here).
  ODSaveOptionField& withChoices(std::initializer_list<std::pair<std::int64_t, const char*>> list);
};

/// The localised text of a dialog's string.
QString localizedText(const char* text);
/// A field with its property, key, kind and (localised) label.
ODSaveOptionField optionField(const char* property, const char* key, ODSaveOptionKind kind, const char* label);

/// Whole milliseconds of a delay in seconds, rounded on its decimal value, halves
/// away from zero: 2.0005 gives 2001 although 2.0005 × 1000 is just below 2000.5 in
/// binary.
std::int64_t millisecondsOfSeconds(double seconds);

class ODSaveOptionsState {
 public:
  explicit ODSaveOptionsState(std::vector<ODSaveOptionField> fields) : fields_(std::move(fields)) {}

  const std::vector<ODSaveOptionField>& fields() const { return fields_; }
  const ODSaveOptionField* field(const std::string& property) const;
  /// The keys of the fields, as a set.
  std::set<std::string> keys() const;

  /// Reads every field from the storage in table order (a missing key reads as 0, NO or
  /// the empty text) and applies its offset and clamp.
  void load(const ODUserDefaultsStore& storage);
  /// Writes every field back in table order with its kind.
  void store(ODUserDefaultsStore& storage) const;
  /// Writes one field.
  void storeField(const ODSaveOptionField& field, ODUserDefaultsStore& storage) const;

  std::int64_t integer(const std::string& property) const;
  bool boolean(const std::string& property) const;
  double seconds(const std::string& property) const;
  std::string string(const std::string& property) const;
  /// Sets a value; an integer of a clamped field is clamped. Tells the change handler
  /// when the value changed.
  void setInteger(const std::string& property, std::int64_t value);
  void setBoolean(const std::string& property, bool value) { setInteger(property, value ? 1 : 0); }
  void setSeconds(const std::string& property, double value);
  void setString(const std::string& property, const std::string& value);

  /// Runs after every change of a value (the derived enables follow it).
  void setChangeHandler(std::function<void(const std::string& property)> handler) { changed_ = std::move(handler); }

 private:
  void tell(const std::string& property) const {
    if (changed_) changed_(property);
  }
  std::vector<ODSaveOptionField> fields_;
  std::map<std::string, std::int64_t> integers_;
  std::map<std::string, double> seconds_;
  std::map<std::string, std::string> strings_;
  std::function<void(const std::string&)> changed_;
};

class ODSaveOptionsDialog : public ODWindowController {
 public:
  /// windowName is the dialog's interface name (its frame is kept under it).
  ODSaveOptionsDialog(QString windowName, QString title, std::vector<ODSaveOptionField> fields);

  const ODSaveOptionsStorage& storage() const { return storage_; }
  void setStorage(ODSaveOptionsStorage storage) { storage_ = std::move(storage); }
  ODSaveOptionsState& state() { return state_; }
  const ODSaveOptionsState& state() const { return state_; }
  QString title() const { return title_; }

  /// The base's, then the fields from the storage (dialogs without a storage of their
  /// own keep what the dispatcher set).
  void prepareToShow() override;
  /// The fields into the storage, then the base's.
  void performOk() override;

  /// The widget that shows a property (a check box, spin box, pop-up or radio group).
  QWidget* widgetForProperty(const std::string& property) const;
  /// The text shown for a choice property's current value (the checked radio's or the
  /// pop-up's); empty for other properties.
  QString shownChoice(const std::string& property) const;
  /// Chooses the choice with this text, as the user does; false when none has it.
  bool chooseChoice(const std::string& property, const QString& text);

 protected:
  bool buildWindow(QDialog* window) override;
  /// Adds extra widgets or groups: the rows of the fields go into the layout the hook
  /// answers for a property (the dialog's form by default).
  virtual QLayout* layoutForProperty(const std::string& property, QLayout* form);
  /// After the window is built: a subclass adds its own widgets or groups.
  virtual void didBuildWindow(QDialog*) {}
  /// The enables and values of the widgets from the state.
  virtual void refreshWidgets();
  /// Whether a property's widget is enabled now (derived enables).
  virtual bool isPropertyEnabled(const std::string&) const { return true; }
  /// What would enable a property's widget that isPropertyEnabled disables.
  virtual QString disabledPropertyReason(const std::string& property) const;
  /// Whether prepareToShow reads and performOk writes the storage.
  virtual bool readsStorage() const { return true; }
  QDialog* builtWindow() const { return built_; }

 private:
  QString title_;
  ODSaveOptionsStorage storage_;
  ODSaveOptionsState state_;
  std::map<std::string, QWidget*> widgets_;
  QDialog* built_ = nullptr;
  bool refreshing_ = false;
};

/// A new dialog of the class over the storage (what each class's factory does).
template <class Dialog, class... Arguments>
std::shared_ptr<Dialog> makeSaveOptionsDialog(ODSaveOptionsStorage storage, Arguments&&... arguments) {
  auto dialog = std::make_shared<Dialog>(std::forward<Arguments>(arguments)...);
  dialog->setStorage(std::move(storage));
  return dialog;
}

/// The options of a class: its keys, and for some its defaults.
template <class Dialog>
std::set<std::string> saveFormatOptionsKeysOf() {
  return ODSaveOptionsState(Dialog::optionFields()).keys();
}

}  // namespace od
