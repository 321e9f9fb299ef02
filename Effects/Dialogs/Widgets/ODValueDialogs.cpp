/*
 * Builds the value dialogs of the effects from lists of row descriptions, each row naming a key, a
 * range and a store to read and write. ODValueForm holds the current values, makes the widgets and
 * passes every edit through one normalising step before a dialog hears of it. Effect dialogs load
 * the form at showing, redraw their preview on a change and write the stores on OK. Settings
 * dialogs write the stores on each change, post a notice, and put the loaded values back on
 * Cancel. Tone dialogs work on the user defaults through a settings object instead of a form, and
 * Cancel there undoes nothing.
 */
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPixmap>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Effects/Dialogs/States/ODEffectSettingsRules.h"
#include "Effects/Dialogs/States/ODSharpeningDialogRules.h"
#include "Effects/LensKernels.h"
#include "Effects/ToneSettings.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/Drawn/ODDrawnSliders.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// One map for the whole process, made at first use. Values in it last until the program ends and
// are not written to disk; take rememberedMutex before touching it.
std::map<std::string, double>& rememberedValues() {
  static std::map<std::string, double> values;
  return values;
}
std::mutex& rememberedMutex() {
  static std::mutex m;
  return m;
}

// Flags, integers and reals all become a double, so a key may hold whichever of the three a writer
// chose. Anything else, including a missing value or text, gives nullopt and lets the caller fall
// back to its own default.
std::optional<double> numberOf(const PropertyValue& v) {
  if (const bool* b = v.asBool()) return *b ? 1.0 : 0.0;
  if (const std::int64_t* i = v.asInteger()) return double(*i);
  if (const double* d = v.asReal()) return *d;
  return std::nullopt;
}

// A flag of the standard user defaults; the registered value when none is stored.
bool storedFlag(const std::string& key, bool registered) {
  // A stored value that is not a number counts as none stored, so it gives the registered flag and
  // not false.
  if (auto n = numberOf(UserDefaults::standardUserDefaults().objectForKey(key))) return *n != 0;
  return registered;
}

// Short names for the form's packing, so that the store lambdas further down can use it without
// the class name.
double packColour(RGBColor c) { return ODValueForm::packColour(c); }
RGBColor unpackColour(double v) { return ODValueForm::unpackColour(v); }

// These three shorthands leave out the optional arguments of the factories; a choice made here
// therefore stores the position of its title.
ODDialogField number(std::string key, QString label, double min, double max, double initial, int decimals,
                     ODFieldStore store) {
  return ODDialogField::numberRow(std::move(key), std::move(label), min, max, initial, decimals, std::move(store));
}
ODDialogField check(std::string key, QString label, bool initial, ODFieldStore store) {
  return ODDialogField::checkRow(std::move(key), std::move(label), initial, std::move(store));
}
ODDialogField choice(std::string key, QString label, std::vector<QString> titles, int initial, ODFieldStore store) {
  return ODDialogField::choiceRow(std::move(key), std::move(label), std::move(titles), initial, std::move(store));
}

// The data bridge's document for the effects that read it.
ODDocumentData* documentOf(const ODValueEffectDialog& d) {
  return d.documentData() ? d.documentData()->docData().get() : nullptr;
}

}  // namespace

// ---- Stores -----------------------------------------------------------------------------

ODFieldStore ODFieldStore::remembered(const std::string& name) {
  return {[name]() -> std::optional<double> {
            std::lock_guard lock(rememberedMutex());
            auto it = rememberedValues().find(name);
            // Nothing was written under this name yet, so the row starts from its own initial
            // value.
            if (it == rememberedValues().end()) return std::nullopt;
            return it->second;
          },
          [name](double v) {
            std::lock_guard lock(rememberedMutex());
            rememberedValues()[name] = v;
          },
          {},
          {}};
}

// The registered value stands in when the key is missing or holds no number. It goes through the
// row's range like a stored one: a registered 0 on a row of 2 to 20 shows 2.
ODFieldStore ODFieldStore::userDefault(const std::string& key, std::optional<double> registered) {
  return {[key, registered]() -> std::optional<double> {
            if (auto n = numberOf(UserDefaults::standardUserDefaults().objectForKey(key))) return n;
            return registered;
          },
          [key](double v) {
            // Whole values are stored as integers, which every reader of a key takes.
            if (v == std::trunc(v) && std::abs(v) < 9e15)
              UserDefaults::standardUserDefaults().setInteger(std::int64_t(v), key);
            else
              UserDefaults::standardUserDefaults().setDouble(v, key);
          },
          {},
          {}};
}

// The bridge is asked for at each call and not captured, because the rows are described when a
// dialog is constructed and used much later. Without a bridge a read gives nullopt and a write
// does nothing.
ODFieldStore ODFieldStore::recordProperty(const std::string& key) {
  return {[key]() -> std::optional<double> {
            const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
            return bridge ? numberOf(bridge->valueForKey(key)) : std::nullopt;
          },
          [key](double v) {
            ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
            if (!bridge) return;
            // The kind of value already under the key decides the kind written, so its other
            // readers keep finding what they expect. A flag stays a flag and an integer stays an
            // integer, rounded. With nothing there yet, 50 goes in as an integer and 0.5 as a
            // real.
            const PropertyValue old = bridge->valueForKey(key);
            if (old.asBool())
              bridge->setValueForKey(PropertyValue(v != 0), key);
            else if (old.asInteger() || (old.isNull() && v == std::trunc(v) && std::abs(v) < 9e15))
              bridge->setValueForKey(PropertyValue(std::int64_t(std::llround(v))), key);
            else
              bridge->setValueForKey(PropertyValue(v), key);
          },
          {},
          {}};
}

// Reads and writes one field of the parameter record through the two given functions. As a record
// field has some value whenever the record exists, the row's initial value is used only when there
// is no bridge or no record.
ODFieldStore ODFieldStore::recordField(std::function<double(const T_ParameterRec*)> get,
                                       std::function<void(T_ParameterRec*, double)> set) {
  return {[get]() -> std::optional<double> {
            const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
            T_ParameterRec* p = bridge ? bridge->paramPtr() : nullptr;
            if (!p) return std::nullopt;
            return get(p);
          },
          [set](double v) {
            const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
            // The functions are called only with a record that is not null, so the get and set
            // lambdas of the dialogs need no check of their own.
            if (T_ParameterRec* p = bridge ? bridge->paramPtr() : nullptr) set(p, v);
          },
          {},
          {}};
}

// The row works with one packed double, while the property holds an array of three integers; this
// store translates between the two.
ODFieldStore ODFieldStore::recordColour(const std::string& key) {
  ODFieldStore store;
  store.read = [key]() -> std::optional<double> {
    const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
    // The null check comes first so that a colour never stored gives the row's initial value, not
    // whatever colour the lookup would return for a missing key.
    if (!bridge || bridge->valueForKey(key).isNull()) return std::nullopt;
    return ODValueForm::packColour(bridge->colorForKey(key));
  };
  store.write = [key](double v) {
    ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
    if (!bridge) return;
    const RGBColor c = ODValueForm::unpackColour(v);
    // The order is red, green, blue, each channel in its full 16 bits, from 0 to 65535.
    bridge->setValueForKey(PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(c.red)),
                                                              PropertyValue(std::int64_t(c.green)),
                                                              PropertyValue(std::int64_t(c.blue))}),
                           key);
  };
  return store;
}

// Fills in only the text functions. The form picks them by the row's kind, so this store belongs
// on a text or file row; on a number row it would read and write nothing.
ODFieldStore ODFieldStore::userDefaultText(const std::string& key) {
  ODFieldStore store;
  store.readText = [key]() -> std::optional<std::string> {
    const PropertyValue v = UserDefaults::standardUserDefaults().objectForKey(key);
    // A value of another type under the key is treated as missing and is not converted to text.
    if (const std::string* s = v.asString()) return *s;
    return std::nullopt;
  };
  store.writeText = [key](const std::string& text) { UserDefaults::standardUserDefaults().setObject(PropertyValue(text), key); };
  return store;
}

// ---- Rows -------------------------------------------------------------------------------

ODDialogField ODDialogField::numberRow(std::string key, QString label, double min, double max, double initial,
                                       int decimals, ODFieldStore store) {
  ODDialogField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.minimum = min;
  // std::clamp needs its lower limit to be no greater than the upper one. A reversed range
  // therefore shrinks to the single value min.
  f.maximum = std::max(min, max);
  f.initial = initial;
  f.decimals = decimals;
  f.store = std::move(store);
  return f;
}

// A tick box is a number row of 0 to 1 without decimals, which lets it share loading, saving and
// clamping. A stored 5 is clamped to 1 and a stored 0.7 is rounded to 1, so both show as ticked.
ODDialogField ODDialogField::checkRow(std::string key, QString label, bool initial, ODFieldStore store) {
  ODDialogField f = numberRow(std::move(key), std::move(label), 0, 1, initial ? 1 : 0, 0, std::move(store));
  f.kind = Kind::checkBox;
  return f;
}

// Without values the row stores the index of the title. With values it stores the number at the
// same index, so the two lists must run in step, and initial is then one of those numbers and not
// an index.
ODDialogField ODDialogField::choiceRow(std::string key, QString label, std::vector<QString> titles, int initial,
                                       ODFieldStore store, std::vector<int> values) {
  // With no titles highest would be -1; numberRow lifts it to 0 so that the range stays usable.
  double lowest = 0, highest = double(titles.size()) - 1;
  if (!values.empty()) {
    // Only the outer limits are kept. With values 1, 4 and 9 a stored 5 passes the clamp, and
    // showValue then finds no title for it and selects none.
    lowest = *std::min_element(values.begin(), values.end());
    highest = *std::max_element(values.begin(), values.end());
  }
  ODDialogField f = numberRow(std::move(key), std::move(label), lowest, highest, initial, 0, std::move(store));
  f.kind = Kind::choice;
  f.choices = std::move(titles);
  f.choiceValues = std::move(values);
  return f;
}

// A colour has no range here: its number is three packed channels, and the form leaves it as it is
// when normalising.
ODDialogField ODDialogField::colourRow(std::string key, QString label, ODFieldStore store) {
  ODDialogField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.kind = Kind::colour;
  f.store = std::move(store);
  return f;
}

// A file row is a text row with a button beside it that picks the path. Neither kind takes part in
// the number handling; the form keeps their content in a separate map.
ODDialogField ODDialogField::textRow(std::string key, QString label, ODFieldStore store, bool file) {
  ODDialogField f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.kind = file ? Kind::file : Kind::text;
  f.store = std::move(store);
  return f;
}

// ---- The form ---------------------------------------------------------------------------

double ODValueForm::packColour(RGBColor c) {
  return double(c.red) * 65536.0 * 65536.0 + double(c.green) * 65536.0 + c.blue;
}
RGBColor ODValueForm::unpackColour(double v) {
  // Negative numbers become 0, which is black. So does NaN, because std::max keeps its first
  // argument when the comparison fails; converting either to an unsigned integer directly would be
  // undefined.
  const auto n = std::uint64_t(std::max(0.0, v));
  return RGBColor{UInt16((n >> 32) & 0xFFFF), UInt16((n >> 16) & 0xFFFF), UInt16(n & 0xFFFF)};
}

namespace {
// Text and file rows differ only in their widgets, so load, save and the notices treat them alike.
bool isText(const ODDialogField& f) {
  return f.kind == ODDialogField::Kind::text || f.kind == ODDialogField::Kind::file;
}
}  // namespace

// Each row gets a value before anything is loaded, so value() has an answer for a dialog not yet
// shown and save() finds each key it looks up.
ODValueForm::ODValueForm(std::vector<ODDialogField> fields) : fields_(std::move(fields)) {
  for (const ODDialogField& f : fields_) values_[f.key] = normalised(f, f.initial);
}

// The one rule for what a row may hold; loading, typing, sliders, arrows and code all pass through
// it. The result lies in the row's range, rounded to its decimals for a number and to a whole for
// a choice or a tick box. With two decimals 6.254 becomes 6.25.
double ODValueForm::normalised(const ODDialogField& f, double value) {
  // Clamping or rounding a packed colour would change its channels.
  if (f.kind == ODDialogField::Kind::colour) return value;
  // NaN passes through std::clamp unchanged, since its comparisons are false, so it is turned into
  // the minimum first. An infinity goes to the limit on its own side.
  if (!std::isfinite(value)) value = std::isnan(value) ? f.minimum : value > 0 ? f.maximum : f.minimum;
  value = std::clamp(value, f.minimum, f.maximum);
  if (f.kind != ODDialogField::Kind::number) return std::round(value);
  const double scale = std::pow(10.0, f.decimals);
  // The second clamp is for limits with more digits than the row shows: with a maximum of 0.996
  // and two decimals, 0.996 rounds to 1.00 and is brought back.
  return std::clamp(std::round(value * scale) / scale, f.minimum, f.maximum);
}

// The first row with the key wins, so keys must be unique within a form. The pointer leads into
// fields_ and is null for an unknown key.
const ODDialogField* ODValueForm::field(const std::string& key) const {
  for (const ODDialogField& f : fields_)
    if (f.key == key) return &f;
  return nullptr;
}

// Reads the stores into the form and refreshes the widgets that exist; it is repeated at each
// showing. Stores are only read here, so a damaged stored value is corrected on screen and stays
// as it was until the next save.
void ODValueForm::load() {
  for (const ODDialogField& f : fields_) {
    if (isText(f)) {
      if (f.store.readText)
        if (std::optional<std::string> stored = f.store.readText()) texts_[f.key] = *stored;
      showValue(f);
      continue;
    }
    // A row without a store goes back to its initial value at each load. Dialogs that remember
    // nothing rely on this.
    std::optional<double> stored = f.store.read ? f.store.read() : std::nullopt;
    if (f.kind == ODDialogField::Kind::colour) {
      // The colour is unpacked and packed again so that values_ and colours_ agree even when the
      // stored number was not a valid packed colour.
      colours_[f.key] = unpackColour(stored.value_or(f.initial));
      values_[f.key] = packColour(colours_[f.key]);
    } else {
      values_[f.key] = normalised(f, stored.value_or(f.initial));
    }
    showValue(f);
  }
  // The copy restoreLoaded goes back to. It is taken after normalising, so Cancel writes back the
  // corrected numbers.
  loaded_ = values_;
  loadedTexts_ = texts_;
}

// Writes each row that has a store, changed or not. A value that so far came only from a default
// becomes a stored one.
void ODValueForm::save() const {
  for (const ODDialogField& f : fields_) {
    if (isText(f)) {
      if (f.store.writeText) f.store.writeText(text(f.key));
    } else if (f.store.write) {
      // at() is sufficient because the constructor made an entry for each row.
      f.store.write(values_.at(f.key));
    }
  }
}

// Writes the copies made by load() to the stores. The form's own values and widgets stay as they
// are, so a later showing has to load again.
void ODValueForm::restoreLoaded() const {
  for (const ODDialogField& f : fields_) {
    if (isText(f)) {
      auto it = loadedTexts_.find(f.key);
      if (f.store.writeText && it != loadedTexts_.end()) f.store.writeText(it->second);
      continue;
    }
    auto it = loaded_.find(f.key);
    if (f.store.write && it != loaded_.end()) f.store.write(it->second);
  }
}

// An unknown key reads as 0, without an error; a misspelt key in a preview function therefore
// shows up only as a wrong picture.
double ODValueForm::value(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0.0 : it->second;
}

// Returns true only when the normalised value differs from the one held, and callers redraw, store
// or post on that answer alone. It neither writes the store nor calls the change callback; that is
// left to the caller.
bool ODValueForm::setValue(const std::string& key, double value) {
  const ODDialogField* f = field(key);
  if (!f) return false;
  const double v = normalised(*f, value);
  // Compared after normalising. If a row of 0 to 255 already holds 255 and the user types 300,
  // nothing changes, but the field still reads 300 and has to be shown again.
  if (values_[key] == v) {
    showValue(*f);
    return false;
  }
  values_[key] = v;
  // The unpacked copy must change with the number, since the colour well is drawn from colours_.
  if (f->kind == ODDialogField::Kind::colour) colours_[key] = unpackColour(v);
  showValue(*f);
  return true;
}

RGBColor ODValueForm::colour(const std::string& key) const {
  auto it = colours_.find(key);
  return it == colours_.end() ? RGBColor{} : it->second;
}

// Goes through setValue so that the packed number, the colour and the well change together.
void ODValueForm::setColour(const std::string& key, RGBColor c) { setValue(key, packColour(c)); }

std::string ODValueForm::text(const std::string& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}

// Stores and shows the text without calling the change callback. Keys of other kinds of row are
// ignored.
void ODValueForm::setText(const std::string& key, const std::string& value) {
  const ODDialogField* f = field(key);
  if (!f || !isText(*f)) return;
  texts_[key] = value;
  showValue(*f);
}

// Changes the limits of a number row and brings its value inside them. Nobody is told if the value
// moved, so a caller that must refresh a preview or store the value does that itself.
void ODValueForm::setRange(const std::string& key, double minimum, double maximum) {
  for (ODDialogField& f : fields_) {
    if (f.key != key || f.kind != ODDialogField::Kind::number) continue;
    f.minimum = minimum;
    f.maximum = std::max(minimum, maximum);
    if (auto it = sliders_.find(key); it != sliders_.end() && it->second) {
      // QSlider moves its position into a new range and reports that as a change. The flag keeps
      // the report from being taken for an edit by the user.
      showing_ = true;
      it->second->setRange(0, int(std::lround((f.maximum - f.minimum) * std::pow(10.0, f.decimals))));
      showing_ = false;
    }
    // The value is clamped after the slider has its new range, and showValue then puts the knob at
    // the position that belongs to it.
    values_[key] = normalised(f, value(key));
    showValue(f);
  }
}

// The values as they travel with a notice, under the row keys. Text rows are left out. A tick box
// goes as a bool, a number with decimals as a double, and whole numbers, choices and packed
// colours as integers, so a receiver has to expect the type that fits the row.
ODNotificationCenter::UserInfo ODValueForm::userInfo() const {
  ODNotificationCenter::UserInfo info;
  for (const ODDialogField& f : fields_) {
    if (isText(f)) continue;
    const double v = value(f.key);
    if (f.kind == ODDialogField::Kind::checkBox)
      info[f.key] = bool(v != 0);
    else if (f.kind == ODDialogField::Kind::number && f.decimals > 0)
      info[f.key] = v;
    else
      info[f.key] = static_cast<long long>(std::llround(v));
  }
  return info;
}

// The state and its reason are kept by key, so this may be called before the widgets exist;
// build() applies them to each row it makes. An empty reason is replaced by a general one.
void ODValueForm::setRowEnabled(const std::string& key, bool enabled, const QString& why) {
  disabled_[key] = !enabled;
  disabledWhy_[key] = why.isEmpty() ? QObject::tr("Change the setting this one depends on first") : why;
  applyEnabled(key);
}

void ODValueForm::applyEnabled(const std::string& key) {
  // A key nobody has disabled gets a false entry here, so rows start enabled.
  const bool on = !disabled_[key];
  const QString why = disabledWhy_[key];
  if (auto it = lineEdits_.find(key); it != lineEdits_.end()) validateWithReason(it->second, on, why);
  if (auto it = sliders_.find(key); it != sliders_.end()) validateWithReason(it->second, on, why);
  if (auto it = checkBoxes_.find(key); it != checkBoxes_.end()) validateWithReason(it->second, on, why);
  if (auto it = choices_.find(key); it != choices_.end()) validateWithReason(it->second, on, why);
  if (auto it = textEdits_.find(key); it != textEdits_.end()) validateWithReason(it->second, on, why);
}

// Copies one value from the form to whichever widgets its row has; before build() there are none
// and nothing happens. Setting a widget makes it emit its change signal, so showing_ is up for the
// whole call and the handlers return at once.
void ODValueForm::showValue(const ODDialogField& f) {
  showing_ = true;
  // The field shows the value less the row's offset: 120 on a row with offset 100 reads 20. The
  // slider counts steps of the last decimal from the minimum: 6 on a row from 0.1 with two
  // decimals is position 590.
  const double v = value(f.key);
  if (auto it = lineEdits_.find(f.key); it != lineEdits_.end() && it->second)
    it->second->setText(QString::number(v - f.shownOffset, 'f', f.decimals));
  if (auto it = sliders_.find(f.key); it != sliders_.end() && it->second)
    it->second->setValue(int(std::lround((v - f.minimum) * std::pow(10.0, f.decimals))));
  if (auto it = checkBoxes_.find(f.key); it != checkBoxes_.end() && it->second) it->second->setChecked(v != 0);
  if (auto it = choices_.find(f.key); it != choices_.end() && it->second) {
    int index = int(v);
    if (!f.choiceValues.empty()) {
      const auto at = std::find(f.choiceValues.begin(), f.choiceValues.end(), int(v));
      // A stored number that belongs to no title selects nothing. Falling back to the first title
      // would show a choice that is not the stored one.
      index = at == f.choiceValues.end() ? -1 : int(at - f.choiceValues.begin());
    }
    it->second->setCurrentIndex(index);
  }
  if (auto it = textEdits_.find(f.key); it != textEdits_.end() && it->second) {
    const QString shown = QString::fromStdString(text(f.key));
    // Setting the same text again would move the cursor to the end of the field while the user is
    // in it.
    if (it->second->text() != shown) it->second->setText(shown);
  }
  if (auto it = wells_.find(f.key); it != wells_.end() && it->second) {
    const RGBColor c = colour(f.key);
    it->second->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3)")
                                  .arg(c.red >> 8)
                                  .arg(c.green >> 8)
                                  .arg(c.blue >> 8));
  }
  showing_ = false;
}

// Makes the widgets for each row and connects them. The handlers capture this form and are tied to
// their widgets, so the form must live as long as the widgets can send signals. The changed
// callback runs after the new value is in the form.
void ODValueForm::build(QDialog* window, ODDialogLayout& layout, std::function<void()> changed) {
  changed_ = std::move(changed);
  // The common way in for sliders, fields, arrows, boxes and choices. It drops echoes of showValue
  // and edits that change nothing, so one user action gives at most one callback even though
  // slider and field update each other.
  const auto userSet = [this](const std::string& key, double v) {
    if (showing_) return;
    if (!setValue(key, v)) return;
    // Set before the callback, because the effect dialogs ask for the last key inside it.
    lastChanged_ = key;
    if (changed_) changed_();
  };
  for (const ODDialogField& f : fields_) {
    const std::string key = f.key;
    switch (f.kind) {
      case ODDialogField::Kind::number: {
        auto* row = new QWidget(window);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* slider = new ODArrowManagedSlider(row);
        const double scale = std::pow(10.0, f.decimals);
        // QSlider holds whole positions only, so the range is counted in units of the last
        // decimal: 0.1 to 100 with two decimals gives positions 0 to 9990.
        slider->setRange(0, int(std::lround((f.maximum - f.minimum) * scale)));
        // A row with tag 0 needs no property: reading the absent property as an integer gives 0 as
        // well.
        if (f.tag) slider->setProperty("tag", f.tag);
        // The arrow keys over the slider step the row by its own rule, or by its last
        // fraction digit: one step left and right, ten up and down.
        ODArrowManagedSliderDelegate arrows;
        arrows.owner = window;
        // The rule is copied into both lambdas so that they do not depend on the loop's row. What
        // it returns still passes through setValue, so a rule may step past the limits.
        const auto arrow = f.arrow;
        arrows.sliderAskEncreaseValue = [this, userSet, key, scale, arrow](ODArrowManagedSlider*, int steps) {
          userSet(key, arrow ? arrow(value(key), true, steps) : value(key) + steps / scale);
        };
        arrows.sliderAskDecreaseValue = [this, userSet, key, scale, arrow](ODArrowManagedSlider*, int steps) {
          userSet(key, arrow ? arrow(value(key), false, steps) : value(key) - steps / scale);
        };
        slider->setArrowDelegate(std::move(arrows));
        auto* edit = new QLineEdit(row);
        edit->setMaximumWidth(70);
        h->addWidget(slider, 1);
        h->addWidget(edit);
        QWidget* labelled = layout.addRow(f.label, row);
        // The label's buddy is the field the user types into.
        if (auto* label = qobject_cast<QLabel*>(layout.form()->labelForField(labelled))) label->setBuddy(edit);
        // The minimum is copied when the row is built and is the zero point for slider positions.
        // A later setRange must therefore keep it, as the strength row of the sharpen dialog does
        // with 0.
        const double minimum = f.minimum;
        QObject::connect(slider, &QSlider::valueChanged, slider,
                         [userSet, key, minimum, scale](int pos) { userSet(key, minimum + pos / scale); });
        const double offset = f.shownOffset;
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, userSet, key, edit, offset] {
          bool ok = false;
          const double v = edit->text().trimmed().toDouble(&ok);
          if (ok && std::isfinite(v))
            userSet(key, v + offset);
          else if (const ODDialogField* g = field(key))
            showValue(*g);
        });
        lineEdits_[key] = edit;
        sliders_[key] = slider;
        break;
      }
      case ODDialogField::Kind::checkBox: {
        QCheckBox* box = layout.addCheckBox(f.label);
        // showValue's setChecked reaches this handler too and is stopped by showing_ in userSet.
        QObject::connect(box, &QCheckBox::toggled, box, [userSet, key](bool on) { userSet(key, on ? 1 : 0); });
        checkBoxes_[key] = box;
        break;
      }
      case ODDialogField::Kind::choice: {
        auto* popup = new QComboBox(window);
        for (const QString& title : f.choices) popup->addItem(title);
        layout.addRow(f.label, popup);
        const std::vector<int> values = f.choiceValues;
        QObject::connect(popup, &QComboBox::currentIndexChanged, popup, [userSet, key, values](int index) {
          // An index of -1 means that no title is selected, as showValue does for a number outside
          // the list; it must not overwrite the held value.
          if (index < 0) return;
          // The index is checked against the list of values because the popup is filled from the
          // titles, which may be the longer list; a title without a number stores 0.
          userSet(key, values.empty() ? index : std::size_t(index) < values.size() ? values[std::size_t(index)] : 0);
        });
        choices_[key] = popup;
        break;
      }
      case ODDialogField::Kind::colour: {
        auto* well = new QPushButton(window);
        well->setFixedSize(44, 22);
        layout.addRow(f.label, well);
        // The colour dialog works with 8 bits a channel and the form with 16. Multiplying by 257
        // repeats the byte, so 255 becomes 65535 and 128 becomes 32896, and shifting right by 8
        // gives the same byte back.
        QObject::connect(well, &QPushButton::clicked, well, [this, key, well] {
          const RGBColor c = colour(key);
          const QColor chosen =
              QColorDialog::getColor(QColor::fromRgb(c.red >> 8, c.green >> 8, c.blue >> 8), well);
          // An invalid colour means that the user cancelled; the old colour stays.
          if (!chosen.isValid()) return;
          const RGBColor next{UInt16(chosen.red() * 257), UInt16(chosen.green() * 257), UInt16(chosen.blue() * 257)};
          if (setValue(key, packColour(next)) && changed_) changed_();
        });
        wells_[key] = well;
        break;
      }
      case ODDialogField::Kind::text:
      case ODDialogField::Kind::file: {
        auto* row = new QWidget(window);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QLineEdit(row);
        h->addWidget(edit, 1);
        // userSet carries numbers, so text has this path of its own, with the same guard against
        // echoes of showValue.
        const auto typed = [this, key](const QString& t) {
          if (showing_) return;
          texts_[key] = t.toStdString();
          if (changed_) changed_();
        };
        // Acts when editing is finished, by Return or on leaving the field, and not at each
        // letter; a settings dialog would otherwise store and check half a path.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [typed, edit] { typed(edit->text()); });
        if (f.kind == ODDialogField::Kind::file) {
          auto* choose = new QPushButton(QObject::tr("Choose…"), row);
          QObject::connect(choose, &QPushButton::clicked, choose, [this, key, edit, typed] {
            const QString path = QFileDialog::getOpenFileName(edit->window());
            if (path.isEmpty()) return;
            // setText puts the path in the field but tells nobody; typed then runs the change
            // callback, as if the user had entered it.
            setText(key, path.toStdString());
            typed(path);
          });
          h->addWidget(choose);
        }
        QWidget* labelled = layout.addRow(f.label, row);
        if (auto* label = qobject_cast<QLabel*>(layout.form()->labelForField(labelled))) label->setBuddy(edit);
        textEdits_[key] = edit;
        break;
      }
    }
    // Only now are the row's widgets in the maps these two calls look in. Values set and rows
    // disabled before the window was built take effect here.
    showValue(f);
    applyEnabled(key);
  }
}

// ---- Value-carrying dialogs -------------------------------------------------------------

ODValueEffectDialog::ODValueEffectDialog(Definition definition, QObject* parent)
    : ODEffectPreviewBaseDialog(definition.windowName, parent), definition_(std::move(definition)), form_(definition_.fields) {}

// Defined here, and not in the header, like the other two base destructors below.
ODValueEffectDialog::~ODValueEffectDialog() = default;

// Rounds and does not cut off, so a value a hair below a whole number still gives that number.
std::int64_t ODValueEffectDialog::integerValue(const std::string& key) const {
  return std::int64_t(std::llround(form_.value(key)));
}

// For changes made by code. They take the same route as a user's edit, and a value equal to the
// held one causes no refresh.
void ODValueEffectDialog::setValue(const std::string& key, double value) {
  if (form_.setValue(key, value)) valueDidChange(key);
}

// The hook for a dialog whose rows depend on each other; an override has to call
// parametersDidChange itself, or the preview stays as it was.
void ODValueEffectDialog::valueDidChange(const std::string&) { parametersDidChange(); }

bool ODValueEffectDialog::documentHasSelection() const { return documentData() && documentData()->selectedRegion(); }

// Builds the preview pane, its controls, the form rows and the buttons, from top to bottom. The
// values shown here are the ones the form starts with; setupInitialValues loads the stored ones.
bool ODValueEffectDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(definition_.title);
  ODDialogLayout layout(window);
  layout.column()->insertWidget(0, buildPreviewPane(window));
  layout.column()->insertWidget(1, buildPreviewControls(window));
  // Previewing in the document works by a notice, so a dialog without one has no use for the
  // switch. The check has to come after buildPreviewControls, which this window calls first.
  if (definition_.notification.empty())
    if (QCheckBox* full = fullScreenPreviewCheckBox()) full->hide();
  form_.build(window, layout, [this] { valueDidChange(form_.lastChangedKey()); });
  layout.addButtons(this);
  return true;
}

// Loading happens here and not in the constructor, so that a dialog picks up values changed since
// it was made.
void ODValueEffectDialog::setupInitialValues() { form_.load(); }

// The dialog hands itself to the preview function, which reads the row values by key. A null
// context or a dialog without a preview function draws nothing.
void ODValueEffectDialog::applyEffectForPreviewContext(CGContextRef context) {
  if (definition_.preview && context) definition_.preview(context, *this);
}

bool ODValueEffectDialog::canFullScreenPreview() const {
  // With a selection the dialog previews the selection in its own pane only.
  return !definition_.notification.empty() && !(documentData() && documentData()->selectedRegion());
}

// The notice carries the values, because the stores are not written before OK and an observer
// could not read the new ones there.
void ODValueEffectDialog::postFullScreenPreviewNotificationIfNeed() {
  if (definition_.notification.empty() || !isFullScreenPreview()) return;
  ODNotificationCenter::defaultCenter().postNotificationName(definition_.notification, documentData().get(),
                                                             form_.userInfo());
}

void ODValueEffectDialog::performOk() {
  // Stored before the base class finishes the dialog. This is the only place where an effect
  // dialog of this kind writes its stores, so Cancel has nothing to undo.
  form_.save();
  ODEffectPreviewBaseDialog::performOk();
}

// The row list and the preview function are empty: this dialog keeps its values in state_, builds
// its own window and overrides the preview and the notice.
ODBrightnessDialog::ODBrightnessDialog()
    : ODValueEffectDialog({"ODBrightnessDialog", tr("Brightness, Contrast and Hue"), "ODBrightnessDidChange", {}, {}}) {
}

namespace {

// The brightness, contrast and saturation fields show each value less 100 and store the
// typed value plus 100 (the adjust transformer's convention); the hue fields show the
// value itself.
QString brightnessFieldText(ODBrightnessDialogState::Property p, int value) {
  if (ODBrightnessDialogState::isHue(p)) return QString::number(value);
  return QString::number(value - ODBrightnessDialogState::kNeutralValue);
}

std::optional<std::int64_t> brightnessFieldValue(ODBrightnessDialogState::Property p, const QString& typed) {
  bool ok = false;
  // Whole numbers only; text such as 1.5 fails to parse and gives nullopt, and so does a number
  // too large for 64 bits.
  const qlonglong v = typed.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  // Far beyond the range either way: the setter clamps, the sum must not overflow.
  const std::int64_t held = std::clamp<std::int64_t>(v, -1000000, 1000000);
  // With the neutral value of 100, typing 20 for a brightness gives 120 and typing -150 gives -50,
  // which the setter then brings into range. A typed hue of 20 stays 20.
  return ODBrightnessDialogState::isHue(p) ? held : held + ODBrightnessDialogState::kNeutralValue;
}

// Without a bridge or a record the sliders start unlinked.
bool brightnessLinkSetting() {
  const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  const T_ParameterRec* p = bridge ? bridge->paramPtr() : nullptr;
  return p && getParamLinkSliders(p) != 0;
}

}  // namespace

void ODBrightnessDialog::setShouldLinkSliders(bool on) {
  state_.shouldLinkSliders = on;
  if (linkBox_ && linkBox_->isChecked() != on) {
    // The state is already set above; blocking the signal keeps the box from reporting the same
    // change back.
    const QSignalBlocker block(linkBox_);
    linkBox_->setChecked(on);
  }
}

// The way in for sliders and typed fields. The preview is refreshed only if the state accepted a
// new value; the widgets are refreshed either way, because the field may still hold what was
// refused.
void ODBrightnessDialog::setProperty(Property p, std::int64_t value) {
  if (!state_.setValue(p, value)) {
    showValues();  // a refused edit shows the stored value again
    return;
  }
  showValues();
  parametersDidChange();
}

// The arrow keys identify the row by its slider's tag. A step that changes nothing, for instance
// at the end of a range, causes no refresh.
void ODBrightnessDialog::sliderAskEncreaseValue(int tag, int steps) {
  if (state_.changeProperty(tag, true, steps)) {
    showValues();
    parametersDidChange();
  }
}

void ODBrightnessDialog::sliderAskDecreaseValue(int tag, int steps) {
  if (state_.changeProperty(tag, false, steps)) {
    showValues();
    parametersDidChange();
  }
}

// Goes back to the values of a first showing. That includes the link switch, which is read again
// from the record, so a change to it that was not confirmed with OK is lost.
void ODBrightnessDialog::reset() {
  setupInitialValues();
  parametersDidChange();
}

// Brings back the values kept by the last OK; see performOk.
void ODBrightnessDialog::lastValues() {
  state_.restoreLastValues();
  showValues();
  parametersDidChange();
}

void ODBrightnessDialog::setupControls() { hideControlsIfMonochromeImage(); }

// setShouldLinkSliders is called although the state already has the flag, because the tick box has
// to follow it.
void ODBrightnessDialog::setupInitialValues() {
  state_.setupInitialValues(brightnessLinkSetting());
  setShouldLinkSliders(state_.shouldLinkSliders);
  showValues();
}

// With a selection the pane previews the selected part only.
bool ODBrightnessDialog::useSelectionImageForPreview() const { return documentHasSelection(); }

void ODBrightnessDialog::applyEffectForPreviewContext(CGContextRef context) {
  if (!context) return;
  const ODBrightnessDialogState::Values v = state_.postedValues();
  using S = ODBrightnessDialogState;
  // The arguments go by channel within each group, with saturation between the contrasts and the
  // hues. postedValues is used here and for the notice below, so the pane and the document show
  // the same adjustment.
  ODEffectsBridge::adjustColorsForContext(context, v[S::brightnessRed], v[S::brightnessGreen], v[S::brightnessBlue],
                                          v[S::contrastRed], v[S::contrastGreen], v[S::contrastBlue],
                                          v[S::saturation], v[S::hueRed], v[S::hueGreen], v[S::hueBlue]);
}

void ODBrightnessDialog::postFullScreenPreviewNotificationIfNeed() {
  if (!isFullScreenPreview()) return;
  const ODBrightnessDialogState::Values v = state_.postedValues();
  // The keys are the state's property names, since this dialog has no form whose userInfo could be
  // sent.
  ODNotificationCenter::UserInfo info;
  for (int i = 0; i < ODBrightnessDialogState::propertyCount; ++i)
    info[ODBrightnessDialogState::propertyName(Property(i))] = static_cast<long long>(v[std::size_t(i)]);
  ODNotificationCenter::defaultCenter().postNotificationName(notificationName(), documentData().get(), info);
}

void ODBrightnessDialog::performOk() {
  // Kept only on OK, so Last Values returns to settings that were applied and not to ones that
  // were cancelled. The link switch goes to the parameter record at the same moment.
  ODBrightnessDialogState::setLastValues(state_.values());
  if (const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    if (T_ParameterRec* p = bridge->paramPtr()) setParamLinkSliders(p, state_.shouldLinkSliders ? 1 : 0);
  ODEffectPreviewBaseDialog::performOk();
}

void ODBrightnessDialog::hideControlsIfMonochromeImage() {
  // Set afresh each time, because the dialog may be showing another document than before.
  state_.isMonochromeImage = false;
  if (!documentData() || !documentData()->isGrayImage()) return;
  state_.isMonochromeImage = true;
  // One brightness and one contrast row: the window loses the other rows' height.
  if (hiddenForMonochromeImageContainerView_) hiddenForMonochromeImageContainerView_->hide();
  if (hiddenForMonochromeImageContainerHueRedView_) hiddenForMonochromeImageContainerHueRedView_->hide();
  // With the other channels hidden the red rows stand for the whole picture, so their labels drop
  // the colour name.
  if (brightnessRedLabel_) brightnessRedLabel_->setText(tr("Brightness"));
  if (contrastRedLabel_) contrastRedLabel_->setText(tr("Contrast"));
  if (window_) {
    // The layout does not shrink the window by itself when rows are hidden.
    window_->adjustSize();
    window_->resize(window_->sizeHint());
  }
}

// Copies the whole state to the widgets and is safe to call before they exist, as the pointers are
// checked. showing_ and the blocker keep the sliders from reporting these settings as edits.
void ODBrightnessDialog::showValues() {
  showing_ = true;
  for (int i = 0; i < ODBrightnessDialogState::propertyCount; ++i) {
    const auto p = Property(i);
    const int v = state_.value(p);
    if (QSlider* slider = sliders_[std::size_t(i)]; slider && slider->value() != v) {
      const QSignalBlocker block(slider);
      slider->setValue(v);
    }
    if (QLineEdit* field = fields_[std::size_t(i)]) {
      const QString text = brightnessFieldText(p, v);
      // Left alone when equal, so that the cursor stays where the user has it.
      if (field->text() != text) field->setText(text);
    }
  }
  showing_ = false;
}

// Builds the window by hand instead of from form rows, because the rows sit in three containers
// and two of them can be hidden as a whole.
bool ODBrightnessDialog::buildWindow(QDialog* window) {
  using S = ODBrightnessDialogState;
  window_ = window;
  window->setWindowTitle(tr("Brightness, Contrast and Hue"));
  ODDialogLayout layout(window);
  layout.column()->insertWidget(0, buildPreviewPane(window));
  layout.column()->insertWidget(1, buildPreviewControls(window));

  // Indexed by the number of the property, so the order must be that of the Property enumeration
  // and not the order on screen, which kRowOrder gives.
  const QString labels[S::propertyCount] = {tr("Brightness red:"), tr("Brightness green:"), tr("Brightness blue:"),
                                            tr("Contrast red:"),   tr("Contrast green:"),   tr("Contrast blue:"),
                                            tr("Hue red:"),        tr("Hue green:"),        tr("Hue blue:"),
                                            tr("Saturation:")};
  auto* red = new QWidget(window);
  auto* hueRed = new QWidget(window);
  auto* others = new QWidget(window);
  QGridLayout* grids[3] = {new QGridLayout(red), new QGridLayout(hueRed), new QGridLayout(others)};
  for (QGridLayout* g : grids) {
    g->setContentsMargins(0, 0, 0, 0);
    g->setColumnMinimumWidth(0, 120);
    g->setColumnStretch(1, 1);
  }
  // The rows by channel, top to bottom: red (brightness, contrast, hue), then green, then
  // blue, then the one saturation. The red brightness and contrast stay for a grey image,
  // which hides the rest.
  static constexpr Property kRowOrder[S::propertyCount] = {
      S::brightnessRed,  S::contrastRed,  S::hueRed, S::brightnessGreen, S::contrastGreen,
      S::hueGreen,       S::brightnessBlue, S::contrastBlue, S::hueBlue, S::saturation};
  // The next free row in each of the three grids. Brightness green is the first row of the third
  // grid although it is the fourth in the order; saturation ends up as that grid's seventh.
  int rows[3] = {0, 0, 0};
  for (const Property p : kRowOrder) {
    const int i = int(p);
    // Group 0 stays visible for a grey picture. Hue red has a group of its own, so it can be
    // hidden and still stand between the red rows and the green ones.
    const int group = (p == S::brightnessRed || p == S::contrastRed) ? 0 : p == S::hueRed ? 1 : 2;
    QGridLayout* grid = grids[group];
    const int row = rows[group]++;
    auto* label = new QLabel(labels[i], grid->parentWidget());
    auto* slider = new ODArrowManagedSlider(grid->parentWidget());
    slider->setRange(S::minimumOf(p), S::maximumOf(p));
    slider->setProperty("tag", S::sliderTagOf(p));
    auto* field = new QLineEdit(grid->parentWidget());
    field->setMaximumWidth(60);
    // Slider and field share the tag, so a lookup has to name the widget type as well.
    field->setProperty("tag", S::sliderTagOf(p));
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(field, row, 2);
    // The tag is copied for the lambdas; the state turns it back into a property.
    const int tag = S::sliderTagOf(p);
    ODArrowManagedSliderDelegate arrows;
    arrows.owner = window;
    arrows.sliderAskEncreaseValue = [this, tag](ODArrowManagedSlider*, int steps) { sliderAskEncreaseValue(tag, steps); };
    arrows.sliderAskDecreaseValue = [this, tag](ODArrowManagedSlider*, int steps) { sliderAskDecreaseValue(tag, steps); };
    slider->setArrowDelegate(std::move(arrows));
    QObject::connect(slider, &QSlider::valueChanged, slider, [this, p](int v) {
      // Without this check showValues would come back here as an edit.
      if (!showing_) setProperty(p, v);
    });
    // Leaving the field without a change also ends up here; the state then refuses the equal value
    // and the preview is not redrawn.
    QObject::connect(field, &QLineEdit::editingFinished, field, [this, p, field] {
      if (showing_) return;
      if (const auto v = brightnessFieldValue(p, field->text()))
        setProperty(p, *v);
      else
        showValues();
    });
    sliders_[std::size_t(i)] = slider;
    fields_[std::size_t(i)] = field;
    if (p == S::brightnessRed) brightnessRedLabel_ = label;
    if (p == S::contrastRed) contrastRedLabel_ = label;
  }
  containerBrightnessContrastRedView_ = red;
  // Filled in before the window is shown, because hideControlsIfMonochromeImage hides exactly
  // these two containers.
  hiddenForMonochromeImageContainerHueRedView_ = hueRed;
  hiddenForMonochromeImageContainerView_ = others;
  layout.column()->addWidget(red);
  layout.column()->addWidget(hueRed);
  layout.column()->addWidget(others);

  linkBox_ = new QCheckBox(tr("Link sliders"), window);
  layout.column()->addWidget(linkBox_);
  // Only the state changes; nothing is drawn, since the switch affects later edits and not the
  // present values.
  QObject::connect(linkBox_, &QCheckBox::toggled, linkBox_, [this](bool on) { state_.shouldLinkSliders = on; });
  auto* buttons = new QWidget(window);
  auto* h = new QHBoxLayout(buttons);
  h->setContentsMargins(0, 0, 0, 0);
  auto* resetButton = new QPushButton(tr("Reset"), buttons);
  auto* lastButton = new QPushButton(tr("Last Values"), buttons);
  // Buttons in a QDialog are auto-default unless told otherwise, and Return in a field could press
  // Reset or Last Values instead of OK.
  resetButton->setAutoDefault(false);
  lastButton->setAutoDefault(false);
  h->addWidget(resetButton);
  h->addWidget(lastButton);
  h->addStretch(1);
  layout.column()->addWidget(buttons);
  QObject::connect(resetButton, &QPushButton::clicked, resetButton, [this] { reset(); });
  QObject::connect(lastButton, &QPushButton::clicked, lastButton, [this] { lastValues(); });
  layout.addButtons(this);
  showValues();
  return true;
}

namespace {

// Brightness, contrast or saturation of the simple dialog: 0..200 from 100 at every
// showing, shown less 100; the arrows step by 1 and 10.
ODDialogField simpleBrightnessRow(const char* key, const QString& label, int tag) {
  // The empty store makes the row return to 100 at each load. The offset affects the field only:
  // the form, the preview and the notice all use 0 to 200.
  ODDialogField f = number(key, label, 0, 200, 100, 0, {});
  f.shownOffset = 100;
  f.tag = tag;
  return f;
}

}  // namespace

ODSimpleBrightnessDialog::ODSimpleBrightnessDialog()
    : ODValueEffectDialog({"ODSimpleBrightnessDialog", tr("Brightness and Contrast"), "ODSimpleBrightnessDidChange",
                           {simpleBrightnessRow("brightness", tr("Brightness:"), 100),
                            simpleBrightnessRow("contrast", tr("Contrast:"), 101),
                            simpleBrightnessRow("saturation", tr("Saturation:"), 102)},
                           [](CGContextRef c, const ODValueEffectDialog& d) {
                             // One brightness and one contrast serve all three channels, and the
                             // hues stay 0. A brightness shown as 20 with the rest untouched is
                             // sent as 120, 120, 120, then 100 three times, 100 and three zeros.
                             const int b = int(d.integerValue("brightness")), k = int(d.integerValue("contrast"));
                             ODEffectsBridge::adjustColorsForContext(c, b, b, b, k, k, k,
                                                                     int(d.integerValue("saturation")), 0, 0, 0);
                           }}) {}

// The threshold lives in the parameter record, so the initial 128 is only seen when there is no
// record. The conversion in the set function is exact, as the row has no decimals.
ODThresholdDialog::ODThresholdDialog()
    : ODValueEffectDialog({"ODThresholdDialog", tr("Threshold"), "ODThresholdDidChange",
                           {number("threshold", tr("Threshold:"), 0, 255, 128, 0,
                                   ODFieldStore::recordField(
                                       [](const T_ParameterRec* p) { return double(getParamLastThreshold(p)); },
                                       [](T_ParameterRec* p, double v) { setParamLastThreshold(p, SInt32(v)); }))},
                           [](CGContextRef c, const ODValueEffectDialog& d) {
                             ODEffectsBridge::applyThresholdForCGContext(c, int(d.integerValue("threshold")),
                                                                         documentOf(d));
                           }}) {}

ODGammaCorrectionDialog::ODGammaCorrectionDialog()
    : ODValueEffectDialog({"ODGammaCorrectionDialog", tr("Gamma Correction"), "ODGammaDidChange",
                           // Not stored: 1.0 at every showing; the arrows move it by 0.1 a step.
                           {[] {
                             ODDialogField f = number("gamma", tr("Gamma:"), 0, 3, 1, 2, {});
                             // Rounding to hundredths removes the error that adding 0.1 leaves in
                             // a double: three steps up from 1 give 1.3. The form then holds the
                             // result within 0 to 3.
                             f.arrow = [](double current, bool isUp, int steps) {
                               return std::round((current + (isUp ? 0.1 : -0.1) * steps) * 100) / 100;
                             };
                             return f;
                           }()},
                           [](CGContextRef c, const ODValueEffectDialog& d) {
                             ODEffectsBridge::applyGammaForContext(c, d.doubleValue("gamma"), documentOf(d));
                           }}) {}

ODDespeckleDialog::ODDespeckleDialog()
    : ODValueEffectDialog({"ODDespeckleDialog", tr("Despeckle"), "ODDespckleDidChange",
                           // Not remembered: every showing starts from radius 2 and threshold 0.6,
                           // and the arrow keys leave both as they are.
                           [] {
                             ODDialogField radius = number("radius", tr("Radius:"), 0.5, 10, 2, 2, {});
                             // The key is also the name under which the value travels in the
                             // notice, so it must read the same here and in the preview function
                             // below; a different spelling there would give a threshold of 0.
                             ODDialogField threshold = number("treshold", tr("Threshold:"), 0, 1, 0.6, 2, {});
                             for (ODDialogField* f : {&radius, &threshold})
                               f->arrow = [](double current, bool, int) { return current; };
                             return std::vector<ODDialogField>{radius, threshold};
                           }(),
                           [](CGContextRef c, const ODValueEffectDialog& d) {
                             ODEffectsBridge::applyDespeckleForContext(c, d.doubleValue("radius"),
                                                                       d.doubleValue("treshold"), documentOf(d));
                           }}) {}

ODAddNoiseDialog::ODAddNoiseDialog()
    : ODValueEffectDialog({"ODAddNoiseDialog", tr("Add Noise"), "ODAddNoiseDidChange",
                           {number("variance", tr("Variance:"), 0, 500, 2, 0, {})},
                           [](CGContextRef c, const ODValueEffectDialog& d) {
                             ODEffectsBridge::applyAddNoiseForContext(c, d.doubleValue("variance"), documentOf(d));
                           }}) {}

ODMedianDialog::ODMedianDialog()
    : ODValueEffectDialog({"ODMedianDialog", tr("Median"), std::string(),
                           // 1 at every showing; any value set is held to 1..5.
                           {number("median", tr("Radius:"), 1, 5, 1, 0, {})},
                           [](CGContextRef c, const ODValueEffectDialog& d) {
                             ODEffectsBridge::applyMedian(int(d.integerValue("median")), c);
                           }}) {}

namespace {

// Gives a row its slider tag and, if there is one, its step rule. Without a rule the arrow stays
// empty and the form steps by the last decimal.
ODDialogField withArrows(ODDialogField f, int tag, std::optional<sharpening::ArrowRule> rule) {
  f.tag = tag;
  if (rule)
    f.arrow = [r = *rule](double current, bool isUp, int steps) {
      return sharpening::steppedValue(r, current, isUp, steps);
    };
  return f;
}

// A parameter-record property kept rounded as the record keeps it.
ODFieldStore roundedRecordProperty(const std::string& key, double (*rounding)(double)) {
  ODFieldStore s = ODFieldStore::recordProperty(key);
  s.write = [write = s.write, rounding](double v) { write(rounding(v)); };
  return s;
}

}  // namespace

// Radius and amount are record properties rounded on writing, while the threshold is a record
// field of whole numbers. Each tag appears twice, on the row and in its rule, and the pair must
// match for the arrows to step by the right amounts.
ODUnsharpMaskDialog::ODUnsharpMaskDialog()
    : ODValueEffectDialog(
          {"ODUnsharpMaskDialog", tr("Unsharp Mask"), "ODUnsharpMaskDidChange",
           {withArrows(number("radius", tr("Radius:"), 0.1, 100, 6, 2,
                              roundedRecordProperty("unsharpMaskRadius", sharpening::storedHundredths)),
                       100, sharpening::unsharpMaskRule(100)),
            withArrows(number("amount", tr("Amount:"), 1, 500, 50, 2,
                              roundedRecordProperty("unsharpMaskAmount", sharpening::storedWhole)),
                       101, sharpening::unsharpMaskRule(101)),
            withArrows(number("threshold", tr("Threshold:"), 0, 255, 0, 0,
                              ODFieldStore::recordField(
                                  [](const T_ParameterRec* p) { return double(getParamUnsharpMaskThreshold(p)); },
                                  [](T_ParameterRec* p, double v) { setParamUnsharpMaskThreshold(p, SInt32(v)); })),
                       102, sharpening::unsharpMaskRule(102))},
           [](CGContextRef c, const ODValueEffectDialog& d) {
             ODEffectsBridge::applyUnsharpMaskForContext(c, d.doubleValue("radius"), d.doubleValue("amount"),
                                                         int(d.integerValue("threshold")));
           }}) {}

// The strength starts with the normal method's maximum; the two overrides below replace that limit
// according to the method. The strength has no step rule, so the arrows move it by whole numbers.
ODSharpenEdgesDialog::ODSharpenEdgesDialog()
    : ODValueEffectDialog(
          {"ODSharpenEdgesDialog", tr("Sharpen Edges"), "ODSharpenEdgesDidChange",
           {withArrows(number("sharpen", tr("Strength:"), 0, sharpening::kNormalMethodMaximum, 15, 0,
                              ODFieldStore::recordField(
                                  [](const T_ParameterRec* p) { return double(getParamSharpenEdgesPercent(p)); },
                                  [](T_ParameterRec* p, double v) { setParamSharpenEdgesPercent(p, SInt16(v)); })),
                       100, std::nullopt),
            check("isNormalMethod", tr("Normal method"), true,
                  ODFieldStore::recordProperty("isNormalSharpenEdgesMethod"))},
           [](CGContextRef c, const ODValueEffectDialog& d) {
             ODEffectsBridge::applySharpenEdgesForContext(c, int(d.integerValue("sharpen")),
                                                          d.boolValue("isNormalMethod") ? 1 : 0);
           }}) {}

std::int64_t ODSharpenEdgesDialog::maxSharpenValue() const { return sharpening::maxSharpenValue(isNormalMethod()); }

// The limit depends on the method, so the rows must be loaded before it can be worked out.
// setRange then holds the loaded strength within it.
void ODSharpenEdgesDialog::setupInitialValues() {
  ODValueEffectDialog::setupInitialValues();
  form().setRange("sharpen", 0, double(maxSharpenValue()));
}

// Replaces the base version, which would only refresh. setRange does not call back here, so
// clamping the strength cannot start a second round.
void ODSharpenEdgesDialog::valueDidChange(const std::string& key) {
  // The new ceiling clamps the strength (400 becomes 50); one refresh for both.
  if (key == "isNormalMethod") form().setRange("sharpen", 0, double(maxSharpenValue()));
  parametersDidChange();
}

// Both values are record properties kept in hundredths. As with the unsharp mask, the tag in a
// rule must be that of its row.
ODEnhanceLocalContrastDialog::ODEnhanceLocalContrastDialog()
    : ODValueEffectDialog(
          {"ODEnhanceLocalContrastDialog", tr("Enhance Local Contrast"), "ODEnhanceLocalContrastDidChange",
           {withArrows(number("radius", tr("Radius:"), 0.1, 200, 0.5, 2,
                              roundedRecordProperty("enhanceLocalContrastRadius", sharpening::storedHundredths)),
                       100, sharpening::localContrastRule(100)),
            withArrows(number("amount", tr("Amount:"), 1, 500, 1.1, 2,
                              roundedRecordProperty("enhanceLocalContrastAmount", sharpening::storedHundredths)),
                       101, sharpening::localContrastRule(101))},
           [](CGContextRef c, const ODValueEffectDialog& d) {
             ODEffectsBridge::applyEnhanceLocalContrastForContext(c, d.doubleValue("radius"), d.doubleValue("amount"));
           }}) {}

// The name of cell i, counted along the first index in threes: cell 5 is matrix1x2. Rows, preview
// and matrix() all build their keys here and so cannot drift apart.
std::string ODUserDefinedFilterDialog::cellKey(int i) {
  return "matrix" + std::to_string(i / 3) + "x" + std::to_string(i % 3);
}

// An index outside the matrix reads the nearest end: 12 gives cell 8.
std::int64_t ODUserDefinedFilterDialog::matrix(int i) const { return integerValue(cellKey(std::clamp(i, 0, 8))); }

ODUserDefinedFilterDialog::ODUserDefinedFilterDialog()
    : ODValueEffectDialog({"ODUserDefinedFilterDialog", tr("User-Defined Filter"), "ODUserDefinedFilterDidChange",
                           [] {
                             std::vector<ODDialogField> f;
                             for (int i = 0; i < 9; ++i) {
                               // The same split as in cellKey, so a row and its place in the
                               // record belong to the same cell. The initial 1 in cell 4, the
                               // centre, leaves a picture unchanged, but it is used only when
                               // there is no record.
                               const int x = i / 3, y = i % 3;
                               f.push_back(number(
                                   cellKey(i), QString::fromStdString(cellKey(i) + ":"), -255, 255, i == 4 ? 1 : 0, 0,
                                   ODFieldStore::recordField(
                                       [x, y](const T_ParameterRec* p) {
                                         return double(getParamUserDefinedFilter(p, x, y));
                                       },
                                       [x, y](T_ParameterRec* p, double v) {
                                         setParamUserDefinedFilter(p, SInt32(v), x, y);
                                       })));
                             }
                             return f;
                           }(),
                           [](CGContextRef c, const ODValueEffectDialog& d) {
                             SInt32 m[9];
                             // Cells are handed over in the order of their index, three for each
                             // value of the first.
                             for (int i = 0; i < 9; ++i) m[i] = SInt32(d.integerValue(cellKey(i)));
                             ODEffectsBridge::applyUserDefinedFilterForContext(c, m);
                           }}) {}

// ---- Settings dialogs ---------------------------------------------------------------------

ODSettingsDialog::ODSettingsDialog(Definition definition, QObject* parent)
    : ODWindowController(definition.windowName, parent), definition_(std::move(definition)), form_(definition_.fields) {}

// The form and the widgets it points to are separate; the stores need no release here.
ODSettingsDialog::~ODSettingsDialog() = default;

std::int64_t ODSettingsDialog::integerValue(const std::string& key) const {
  return std::int64_t(std::llround(form_.value(key)));
}

// For changes made by code: stored and announced like a user's edit, and ignored when the value
// stays the same.
void ODSettingsDialog::setValue(const std::string& key, double value) {
  if (form_.setValue(key, value)) rowsChanged();
}

// A dialog without a preview key counts as always showing its preview. Otherwise the flag is read
// from the defaults at each call, so there is no second copy to keep in step.
bool ODSettingsDialog::showsPreview() const {
  return definition_.showPreviewKey.empty() || storedFlag(definition_.showPreviewKey, definition_.showPreviewRegistered);
}

void ODSettingsDialog::setShowsPreview(bool on) {
  // The comparison also ends the loop with the tick box. setChecked below reports back to this
  // method, but by then the new flag is stored, so the second call returns here and only one
  // notice goes out.
  if (definition_.showPreviewKey.empty() || on == showsPreview()) return;
  UserDefaults::standardUserDefaults().setBool(on, definition_.showPreviewKey);
  if (showPreview_) showPreview_->setChecked(on);
  post();
}

// Explanation, extra view, rows, preview switch and buttons, from top to bottom. An extra view
// exists only for dialogs that override buildExtraView and return a widget.
bool ODSettingsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(definition_.title);
  ODDialogLayout layout(window);
  if (!definition_.text.isEmpty()) layout.addText(definition_.text);
  if (QWidget* extra = buildExtraView(window)) layout.addRow(QString(), extra);
  form_.build(window, layout, [this] { rowsChanged(); });
  if (!definition_.showPreviewKey.empty()) {
    showPreview_ = layout.addCheckBox(tr("Show preview"));
    connect(showPreview_, &QCheckBox::toggled, this, [this](bool on) { setShowsPreview(on); });
  }
  QDialogButtonBox* buttons = layout.addButtons(this);
  const QList<QAbstractButton*> accept = buttons->buttons();
  // The OK button is found by its role, not by its title, which depends on the language. It is
  // kept so that updateOkButton can grey it later.
  for (QAbstractButton* b : accept)
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) ok_ = qobject_cast<QPushButton*>(b);
  updateOkButton();
  return true;
}

void ODSettingsDialog::updateOkButton() {
  validateWithReason(ok_, okEnabled(), tr("Choose an image first"));
}

// Reads the stores again at each showing; the values loaded here are the ones Cancel returns to.
void ODSettingsDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  form_.load();
  // The box gets the stored flag, so the handler sees no difference and posts nothing.
  if (showPreview_) showPreview_->setChecked(showsPreview());
  updateOkButton();
}

// The values are stored before the notice goes out because the notice does not carry them: an
// observer has to read the stores. The hook for subclasses and the OK button come last and see the
// new values as well.
void ODSettingsDialog::rowsChanged() {
  form_.save();
  post();
  settingsDidChange();
  updateOkButton();
}

void ODSettingsDialog::post() const {
  // The notice names the document's data as its object, which may be null. Dialogs without a
  // notice name store quietly.
  if (!definition_.notification.empty())
    ODNotificationCenter::defaultCenter().postNotificationName(definition_.notification, data_.get());
}

void ODSettingsDialog::performOk() {
  // The default button's key reaches here even while OK is greyed.
  if (!okEnabled()) return;
  // Stored again even if no row was touched, so that defaults and corrected values shown in the
  // dialog are really in the stores when the effect reads them.
  form_.save();
  ODWindowController::performOk();
}

void ODSettingsDialog::performCancel() {
  // The rows were stored while they were being edited, so cancelling means writing the loaded
  // values back, before the base class finishes the dialog.
  form_.restoreLoaded();
  ODWindowController::performCancel();
}

namespace {

// An empty notice name switches off posting and an empty preview key leaves out the preview box.
// registered is the state of that box while nothing is stored.
ODSettingsDialog::Definition settings(QString name, QString title, std::string notification, std::string showPreviewKey,
                                std::vector<ODDialogField> fields, bool registered = true) {
  ODSettingsDialog::Definition s;
  s.windowName = std::move(name);
  s.title = std::move(title);
  s.notification = std::move(notification);
  s.showPreviewKey = std::move(showPreviewKey);
  s.showPreviewRegistered = registered;
  s.fields = std::move(fields);
  return s;
}

// The number given here is what a read returns for a missing key. It takes precedence over the
// row's initial value, so the two should agree where both lie in the range.
ODFieldStore def(const char* key, double registered) { return ODFieldStore::userDefault(key, registered); }

}  // namespace

namespace {

// A number row of a stepped dialog: its slider's tag and its step rule.
ODDialogField stepped(ODDialogField row, int tag, std::function<double(double, bool, int)> rule) {
  row.tag = tag;
  row.arrow = std::move(rule);
  return row;
}

}  // namespace

// Steps a row by its tag, for callers that have no slider at hand. The result passes through
// setValue, so it is clamped, stored and announced like any other change.
void ODSteppedSettingsDialog::changePropertyUp(bool up, int steps, int tag) {
  // Rows without a step rule are passed over whatever their tag, so a choice or a tick box cannot
  // be stepped by mistake.
  for (const ODDialogField& f : form().fields())
    if (f.tag == tag && f.arrow) {
      // Stored (and announced) only when the step changes the value.
      setValue(f.key, f.arrow(doubleValue(f.key), up, steps));
      return;
    }
}

QWidget* ODSteppedSettingsDialog::buildExtraView(QWidget* parent) {
  auto* button = new QPushButton(tr("Reset"), parent);
  // The name lets other code find the button without relying on its translated title.
  button->setObjectName(QStringLiteral("reset"));
  connect(button, &QPushButton::clicked, this, [this] { reset(); });
  return button;
}

// Five rows of the same shape with tags 0 to 4, which changePropertyUp and the step rule use to
// tell them apart. The values are percentages in the user defaults, and 0 is the neutral setting
// of each.
ODLensCorrectionDialog::ODLensCorrectionDialog()
    : ODSteppedSettingsDialog(settings(
          "ODLensCorrectionDialog", tr("Lens Correction"), "ODLensDidChange", "ODLensShowPreview",
          {stepped(number("ODLensAmount", tr("Amount:"), -100, 100, 0, 2, def("ODLensAmount", 0)), 0,
                   ODLensRules::stepped),
           stepped(number("ODLensEdge", tr("Edge:"), -100, 100, 0, 2, def("ODLensEdge", 0)), 1, ODLensRules::stepped),
           stepped(number("ODLensScale", tr("Scale:"), -100, 100, 0, 2, def("ODLensScale", 0)), 2,
                   ODLensRules::stepped),
           stepped(number("ODLensCenterX", tr("Centre x:"), -100, 100, 0, 2, def("ODLensCenterX", 0)), 3,
                   ODLensRules::stepped),
           stepped(number("ODLensCenterY", tr("Centre y:"), -100, 100, 0, 2, def("ODLensCenterY", 0)), 4,
                   ODLensRules::stepped),
           check("ODLensShowAutoCrop", tr("Crop to the corrected picture"), false, def("ODLensShowAutoCrop", 0))})) {}

// Sets the rows through the form, which tells nobody, and calls rowsChanged once at the end; using
// the dialog's setValue would store and post for each row. The crop switch is left as it is.
void ODLensCorrectionDialog::reset() {
  for (const char* key : {"ODLensAmount", "ODLensEdge", "ODLensScale", "ODLensCenterX", "ODLensCenterY"})
    form().setValue(key, 0);
  rowsChanged();
}

// Tag 2 is not used: the centre rows have 3 and 4, as in the lens dialog. The method is a plain
// choice without a step rule, and its number is the position in the list.
ODFishEyeDialog::ODFishEyeDialog()
    : ODSteppedSettingsDialog(settings(
          "ODFishEyeDialog", tr("Fish Eye"), "ODFishEyeDidChange", "ODFishEyeShowPreview",
          {choice("ODFishEyeMethod", tr("Method:"),
                  {tr("Equisolid Angle"), tr("Equidistant"), tr("Orthographic"), tr("Stereographic")}, 0,
                  def("ODFishEyeMethod", 0)),
           stepped(number("ODFishEyeAmount", tr("Amount:"), 1, 30, ODFishEyeRules::kAmount, 2,
                          def("ODFishEyeAmount", ODFishEyeRules::kAmount)),
                   0, ODFishEyeRules::stepped),
           stepped(number("ODFishEyeZoom", tr("Zoom:"), 1, 100, ODFishEyeRules::kZoom, 2,
                          def("ODFishEyeZoom", ODFishEyeRules::kZoom)),
                   1, ODFishEyeRules::stepped),
           stepped(number("ODFishEyeCenterX", tr("Centre x:"), -100, 100, 0, 2, def("ODFishEyeCenterX", 0)), 3,
                   ODFishEyeRules::stepped),
           stepped(number("ODFishEyeCenterY", tr("Centre y:"), -100, 100, 0, 2, def("ODFishEyeCenterY", 0)), 4,
                   ODFishEyeRules::stepped),
           check("ODFishEyeShowAutoCrop", tr("Show the auto-crop rectangle"), false,
                 def("ODFishEyeShowAutoCrop", 0))})) {}

// The zoom goes to kResetZoom, a constant separate from the kZoom a first showing uses. One
// rowsChanged at the end stores and announces all five rows together; the crop switch is not
// touched.
void ODFishEyeDialog::reset() {
  form().setValue("ODFishEyeAmount", ODFishEyeRules::kAmount);
  form().setValue("ODFishEyeZoom", ODFishEyeRules::kResetZoom);
  form().setValue("ODFishEyeCenterX", 0);
  form().setValue("ODFishEyeCenterY", 0);
  form().setValue("ODFishEyeMethod", 0);
  rowsChanged();
}

ODTemperatureDialog::ODTemperatureDialog()
    : ODSteppedSettingsDialog(settings(
          "ODTemperatureDialog", tr("Colour Temperature"), "ODTemperatureDidChange", "ODTemperatureShowPreview",
          {stepped(number("ODTemperatureAmount", tr("Temperature (K):"), ODTemperatureRules::kMinKelvin,
                          ODTemperatureRules::kMaxKelvin, ODTemperatureRules::kTemperature, 0,
                          def("ODTemperatureAmount", ODTemperatureRules::kTemperature)),
                   0, ODTemperatureRules::steppedTemperature),
           stepped(number("ODTemperatureStrength", tr("Strength (%):"), 0, 100, ODTemperatureRules::kStrength, 0,
                          def("ODTemperatureStrength", ODTemperatureRules::kStrength)),
                   1, ODTemperatureRules::steppedStrength)})) {
  // The strip is drawn once, as it does not depend on the settings. Each line gets the same column
  // colours, so swatchColumns must supply at least kSwatchWidth of them.
  swatch_ = QImage(ODTemperatureRules::kSwatchWidth, ODTemperatureRules::kSwatchHeight, QImage::Format_ARGB32);
  const auto columns = ODTemperatureRules::swatchColumns();
  for (int y = 0; y < swatch_.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(swatch_.scanLine(y));
    for (int x = 0; x < swatch_.width(); ++x) row[x] = columns[std::size_t(x)];
  }
}

// Puts the strip above the Reset button of the base class, so an override here must keep calling
// the base version or the button disappears.
QWidget* ODTemperatureDialog::buildExtraView(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* picture = new QLabel(box);
  picture->setObjectName(QStringLiteral("swatch"));
  picture->setAccessibleName(tr("Temperatures from 1,000 to 16,000 K"));
  picture->setPixmap(QPixmap::fromImage(swatch_));
  column->addWidget(picture);
  column->addWidget(ODSteppedSettingsDialog::buildExtraView(box));
  return box;
}

// As in the other resets, both rows change first and are stored and announced once.
void ODTemperatureDialog::reset() {
  form().setValue("ODTemperatureAmount", ODTemperatureRules::kTemperature);
  form().setValue("ODTemperatureStrength", ODTemperatureRules::kStrength);
  rowsChanged();
}

ODChangeColorUsageDynamically::ODChangeColorUsageDynamically()
    : ODSettingsDialog(settings("ODChangeColorUsageDynamically", tr("Colour Usage"), "ODChangeColorUsageDidChange",
                                "ODChangeColorUsageShowPreview",
                                {number("ODChangeColorUsageValue", tr("Colours:"), 2, 256, 256, 0,
                                        def("ODChangeColorUsageValue", 256))})) {}

QWidget* ODChangeColorUsageDynamically::buildExtraView(QWidget* parent) {
  swatches_ = new ODChangeDepthDynamicView(parent);
  swatches_->setObjectName(QStringLiteral("swatches"));
  swatches_->setAccessibleName(tr("Colours left"));
  // The view asks this dialog for its colours while painting, through viewObjectAtIndex, so the
  // dialog must outlive it.
  swatches_->setDataSource(this);
  return swatches_;
}

// An index past the colours found gives an invalid QColor, which marks an empty place in the
// strip.
QColor ODChangeColorUsageDynamically::viewObjectAtIndex(ODChangeDepthDynamicView&, int index) {
  return index >= 0 && std::size_t(index) < colours_.size() ? colours_[std::size_t(index)] : QColor();
}

void ODChangeColorUsageDynamically::prepareToShow() {
  // The base class loads the rows first; the strip is worked out after that.
  ODSettingsDialog::prepareToShow();
  updateSwatches();
}

void ODChangeColorUsageDynamically::updateSwatches() {
  // Emptied first, so that without a picture, or if a step below fails, the strip is blank and
  // does not show the colours of an earlier picture.
  colours_.clear();
  const auto& data = imageData();
  if (data) {
    // A copy of at most 128 pixels a side, reduced as the setting reduces the picture.
    if (CGImageRef image = data->copyCGImageWithAlpha(false, false, false)) {
      const double w = double(CGImageGetWidth(image)), h = double(CGImageGetHeight(image));
      // The factor never enlarges. A picture of 4000 by 3000 gets 0.032 and becomes 128 by 96; one
      // of 4000 by 10 would round to a height of 0 and is held at 1.
      const double f = std::min(1.0, 128.0 / std::max(w, h));
      const CGRect rect = CGRectMake(0, 0, std::max(1.0, std::round(w * f)), std::max(1.0, std::round(h * f)));
      // The reduction reads the padding byte first, as the window's previews hold pixels.
      CGContextRef small = ODQCreateXRGBBitmapContext(std::size_t(rect.size.width), std::size_t(rect.size.height));
      if (small) CGContextDrawImage(small, rect, image);
      // Released here whether or not the small context could be made; the copy has been drawn by
      // now and is not needed again.
      CGImageRelease(image);
      if (small) {
        ODEffectsBridge::applyChangeColorUsageForContext(small);
        CGImageRef reduced = CGBitmapContextCreateImage(small);
        const QImage pixels = imageWithCGImage(reduced).convertToFormat(QImage::Format_RGB32);
        CGImageRelease(reduced);
        CGContextRelease(small);
        // Counts the pixels of each colour. The top byte is set to opaque so that equal colours
        // with different padding are not counted apart.
        std::map<QRgb, std::int64_t> uses;
        for (int y = 0; y < pixels.height(); ++y) {
          const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
          for (int x = 0; x < pixels.width(); ++x) ++uses[row[x] | 0xff000000u];
        }
        std::vector<std::pair<QRgb, std::int64_t>> order(uses.begin(), uses.end());
        // Most used first. The map hands over its colours in ascending order and the sort is
        // stable, so equally frequent colours keep a fixed order and do not jump about between
        // updates.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        // Only the most used colours remain when there are more than the strip has room for.
        if (order.size() > std::size_t(kSwatchStripCapacity)) order.resize(std::size_t(kSwatchStripCapacity));
        for (const auto& [rgb, n] : order) colours_.push_back(QColor::fromRgb(rgb));
      }
    }
  }
  // The strip exists only once the window is built, but the colours may be worked out before that.
  if (swatches_) swatches_->update();
}

// No notice and no preview key, so a change only goes to the parameter record. The record keeps
// the angle as a real number and no conversion is needed.
ODColorRotationDialog::ODColorRotationDialog()
    : ODSettingsDialog(settings("ODColorRotationDialog", tr("Colour Rotation"), std::string(), std::string(),
                                {number("angle", tr("Angle (degrees):"), -180, 180, 0, 2,
                                        ODFieldStore::recordField(
                                            [](const T_ParameterRec* p) { return getParamColorRotationAngle(p); },
                                            [](T_ParameterRec* p, double v) { setParamColorRotationAngle(p, v); }))})) {}

// The kind is stored as the position in the title list, so the order of the titles is part of the
// stored meaning.
ODGlassBlocksDialog::ODGlassBlocksDialog()
    : ODSettingsDialog(settings(
          "ODGlassBlocksDialog", tr("Glass Blocks"), std::string(), std::string(),
          {choice("kind", tr("Kind:"), {tr("Squares"), tr("Horizontal"), tr("Vertical")}, 0,
                  ODFieldStore::recordField([](const T_ParameterRec* p) { return double(getParamGlassBlockKind(p)); },
                                            [](T_ParameterRec* p, double v) { setParamGlassBlockKind(p, SInt32(v)); })),
           number("width", tr("Block width:"), 5, 1000, 64, 0,
                  ODFieldStore::recordField(
                      [](const T_ParameterRec* p) { return double(getParamGlassBlockWidth(p)); },
                      [](T_ParameterRec* p, double v) { setParamGlassBlockWidth(p, SInt32(v)); }))})) {}

// A single whole number kept in the parameter record; without a record the row shows 9.
ODShadowDialog::ODShadowDialog()
    : ODSettingsDialog(settings("ODShadowDialog", tr("Shadow"), std::string(), std::string(),
                                {number("depth", tr("Depth:"), 5, 200, 9, 0,
                                        ODFieldStore::recordField(
                                            [](const T_ParameterRec* p) { return double(getParamShadowDepth(p)); },
                                            [](T_ParameterRec* p, double v) { setParamShadowDepth(p, SInt32(v)); }))})) {
}

// The definition is made in a lambda because the explanatory text is set after the helper has
// filled in the rest. The last argument makes the row a file row with its own button.
ODVignettingDialog::ODVignettingDialog()
    : ODSettingsDialog([] {
        ODSettingsDialog::Definition s = settings(
            "ODVignettingDialog", tr("Vignetting Correction"), std::string(), std::string(),
            {ODDialogField::textRow("ODVignettingCorrectionPath", tr("Reference picture:"),
                                    ODFieldStore::userDefaultText("ODVignettingCorrectionPath"), true)});
        s.text = tr("The picture is brightened where a photo of an even surface, taken with the same lens, "
                    "is darker.");
        return s;
      }()) {}

void ODVignettingDialog::prepareToShow() {
  ODSettingsDialog::prepareToShow();
  loadImage();
}

// setText alone would change only the form; rowsChanged stores the path and runs the same steps as
// a choice made by the user.
void ODVignettingDialog::setImagePath(const std::string& path) {
  form().setText("ODVignettingCorrectionPath", path);
  rowsChanged();
}

// Tries the stored path and remembers only whether it could be read. The picture itself is let go
// at once, so whoever applies the correction loads it again.
void ODVignettingDialog::loadImage() {
  // Cleared before the attempt, so an empty path or a failed load leaves no result from an earlier
  // file.
  loaded_ = false;
  const std::string path = imagePath();
  if (!path.empty()) {
    // The correction reads the picture as grey; a file that does not load is refused here.
    if (CGContextRef reference = loadReferenceImageAsGray(path)) {
      loaded_ = true;
      CGContextRelease(reference);
    }
  }
  updateOkButton();
}

// The registered 0 lies below the range, so with nothing stored both rows come up as 2, the
// smallest repeat.
ODEffectsRepeatDialog::ODEffectsRepeatDialog()
    : ODSettingsDialog(settings("ODEffectsRepeatDialog", tr("Repeat"), std::string(), std::string(),
                                {number("ODEffectsRepeatX", tr("Horizontally:"), 2, 20, 2, 0, def("ODEffectsRepeatX", 0)),
                                 number("ODEffectsRepeatY", tr("Vertically:"), 2, 20, 2, 0,
                                        def("ODEffectsRepeatY", 0))})) {}

// The content is text and the scale a number, so one is read through the text functions of its
// store and the other through the number functions.
ODQRCodeDialog::ODQRCodeDialog()
    : ODSettingsDialog(settings(
          "ODQRCodeDialog", tr("New QR Code"), std::string(), std::string(),
          {ODDialogField::textRow("ODQRCodeContent", tr("Content:"), ODFieldStore::userDefaultText("ODQRCodeContent")),
           number("ODQRCodeScale", tr("Scale (pixels per module):"), 1, 100, 10, 0, def("ODQRCodeScale", 10))})) {}

// Both rows are record fields. The kind is stored by its position in the title list, so new titles
// belong at the end.
ODFeatheringDialog::ODFeatheringDialog()
    : ODSettingsDialog(settings(
          "ODFeatheringDialog", tr("Feathering"), std::string(), std::string(),
          {choice("kind", tr("Kind:"), {tr("Soft"), tr("Frayed"), tr("Torn")}, 0,
                  ODFieldStore::recordField([](const T_ParameterRec* p) { return double(getParamFeatheringKind(p)); },
                                            [](T_ParameterRec* p, double v) { setParamFeatheringKind(p, SInt32(v)); })),
           number("pixels", tr("Width (pixels):"), 5, 300, 20, 0,
                  ODFieldStore::recordField(
                      [](const T_ParameterRec* p) { return double(getParamFeatheringPixels(p)); },
                      [](T_ParameterRec* p, double v) { setParamFeatheringPixels(p, SInt32(v)); }))})) {}

ODOverlayGridDialog::ODOverlayGridDialog()
    : ODSettingsDialog(settings(
          "ODOverlayGridDialog", tr("Overlay Grid"), std::string(), std::string(),
          [] {
            std::vector<ODDialogField> f;
            f.push_back(number("width", tr("Spacing (pixels):"), 2, 10000, 32, 0,
                               ODFieldStore::recordField(
                                   [](const T_ParameterRec* p) { return double(getParamOverlayGridWidth(p)); },
                                   [](T_ParameterRec* p, double v) { setParamOverlayGridWidth(p, SInt32(v)); })));
            f.push_back(number("lineWidth", tr("Line width:"), 1, 100, 1, 0,
                               ODFieldStore::recordField(
                                   [](const T_ParameterRec* p) { return double(getParamOverlayGridLineWidth(p)); },
                                   [](T_ParameterRec* p, double v) { setParamOverlayGridLineWidth(p, SInt32(v)); })));
            // The colour row is put together by hand. Its store is a record field that packs the
            // three channels into one number on reading and unpacks them on writing, which is the
            // form a colour row expects.
            ODDialogField colour;
            colour.key = "color";
            colour.label = tr("Colour:");
            colour.kind = ODDialogField::Kind::colour;
            colour.store = ODFieldStore::recordField(
                [](const T_ParameterRec* p) { return packColour(getParamOverlayGridColor(p)); },
                [](T_ParameterRec* p, double v) { setParamOverlayGridColor(p, unpackColour(v)); });
            f.push_back(colour);
            return f;
          }())) {}

// ---- Tone dialogs over the user defaults -------------------------------------------------

ODToneSettingsDialog::ODToneSettingsDialog(Definition definition, QObject* parent)
    : ODWindowController(definition.windowName, parent),
      definition_(std::move(definition)),
      settings_(definition_.settings, ODToneSettingsStore::standardUserDefaults()) {
  // Runs when the settings object has accepted a change. The widgets are brought in line first and
  // the notice follows, so slider and field already agree when observers run.
  settings_.changed = [this] {
    showValues();
    updateImagePreview();
  };
}

ODToneSettingsDialog::~ODToneSettingsDialog() = default;

void ODToneSettingsDialog::setImageData(std::shared_ptr<ODImageDocumentDataBridge> data) {
  // Setting the same data again posts nothing; a new document gets its preview at once.
  if (data == data_) return;
  data_ = std::move(data);
  updateImagePreview();
}

void ODToneSettingsDialog::setValue(const std::string& key, double value) {
  // An accepted value is shown and announced by the changed callback. A refused or equal one is
  // not, so the widgets are put back here to the value that is held.
  if (!settings_.setValue(key, value)) showValues();
}

bool ODToneSettingsDialog::showsPreview() const {
  return definition_.showPreviewKey.empty() || storedFlag(definition_.showPreviewKey, definition_.showPreviewRegistered);
}

void ODToneSettingsDialog::setShowsPreview(bool on) {
  if (definition_.showPreviewKey.empty()) return;
  // Stored before showValues, which reads the flag from the defaults; the other way round it would
  // set the box back.
  UserDefaults::standardUserDefaults().setBool(on, definition_.showPreviewKey);
  showValues();
  updateImagePreview();
}

// A dialog without a flag key answers false, so callers need no check of their own.
bool ODToneSettingsDialog::flag() const {
  return !definition_.flagKey.empty() && storedFlag(definition_.flagKey, definition_.flagRegistered);
}

void ODToneSettingsDialog::setFlag(bool on) {
  if (definition_.flagKey.empty()) return;
  UserDefaults::standardUserDefaults().setBool(on, definition_.flagKey);
  showValues();
  // A flag that only acts at the next opening changes nothing in the picture now, so no notice is
  // posted for it.
  if (!definition_.flagResetsOnOpen) updateImagePreview();
}

// The settings object finds the row by tag and reports a real change through the changed callback;
// nothing is shown or posted from here, and a step at the end of the range stays silent.
void ODToneSettingsDialog::sliderAskEncreaseValue(int tag, int steps) { settings_.changeSliderValue(tag, true, steps); }

void ODToneSettingsDialog::sliderAskDecreaseValue(int tag, int steps) {
  settings_.changeSliderValue(tag, false, steps);
}

// The new values are shown and announced here, once for the whole reset.
void ODToneSettingsDialog::reset() {
  settings_.resetValues();
  showValues();
  updateImagePreview();
}

void ODToneSettingsDialog::updateImagePreview() const {
  // The notice carries no values: observers read them from the user defaults, where the settings
  // object has already put them.
  if (!definition_.notification.empty())
    ODNotificationCenter::defaultCenter().postNotificationName(definition_.notification, data_.get());
}

// The reset comes first, so that neither the widgets nor the notice show the old values of a
// dialog asked to start from neutral. The notice at each showing makes the document preview the
// stored settings before anything is touched.
void ODToneSettingsDialog::prepareToShow() {
  if (definition_.flagResetsOnOpen && flag()) settings_.resetValues();
  showValues();
  updateImagePreview();
  ODWindowController::prepareToShow();
}

void ODToneSettingsDialog::showValues() {
  showing_ = true;
  const auto& all = settings_.settings();
  // Sliders, fields and settings go by the same index. Before the window is built the lists are
  // empty, and the loop then does nothing.
  for (std::size_t i = 0; i < all.size() && i < sliders_.size(); ++i) {
    const double v = settings_.value(all[i].key);
    if (QSlider* slider = sliders_[i]) {
      // Sliders hold whole positions, so they count hundredths: 0.45 is position 45.
      const int position = int(std::lround(v * 100));
      if (slider->value() != position) {
        const QSignalBlocker block(slider);
        slider->setValue(position);
      }
    }
    if (QLineEdit* field = fields_[i]) {
      const QString text = QString::number(v, 'f', 2);
      if (field->text() != text) field->setText(text);
    }
  }
  // Compared and set with signals blocked, so that bringing the box in line with the defaults does
  // not write to them again.
  if (showPreview_ && showPreview_->isChecked() != showsPreview()) {
    const QSignalBlocker block(showPreview_);
    showPreview_->setChecked(showsPreview());
  }
  if (flag_ && flag_->isChecked() != flag()) {
    const QSignalBlocker block(flag_);
    flag_->setChecked(flag());
  }
  showing_ = false;
}

// Builds one row for each setting, in their order. It appends to sliders_ and fields_, so it must
// run only once for a dialog; a second run would break the match between index and setting.
bool ODToneSettingsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(definition_.title);
  ODDialogLayout layout(window);
  const auto& all = settings_.settings();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ODToneSetting s = all[i];
    auto* row = new QWidget(window);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* slider = new ODArrowManagedSlider(row);
    // The range in hundredths, to match showValues: a maximum of 0.5 becomes position 50.
    slider->setRange(int(std::lround(s.minimum * 100)), int(std::lround(s.maximum * 100)));
    slider->setProperty("tag", s.tag);
    auto* field = new QLineEdit(row);
    field->setMaximumWidth(60);
    field->setProperty("tag", s.tag);
    h->addWidget(slider, 1);
    h->addWidget(field);
    // The labels are a separate list in the order of the settings; if it is shorter, the remaining
    // rows have no label.
    QWidget* labelled = layout.addRow(i < definition_.labels.size() ? definition_.labels[i] : QString(), row);
    if (auto* label = qobject_cast<QLabel*>(layout.form()->labelForField(labelled))) label->setBuddy(field);
    const int tag = s.tag;
    ODArrowManagedSliderDelegate arrows;
    arrows.owner = window;
    arrows.sliderAskEncreaseValue = [this, tag](ODArrowManagedSlider*, int steps) { sliderAskEncreaseValue(tag, steps); };
    arrows.sliderAskDecreaseValue = [this, tag](ODArrowManagedSlider*, int steps) { sliderAskDecreaseValue(tag, steps); };
    slider->setArrowDelegate(std::move(arrows));
    // Copied for the handlers, which outlive the loop.
    const std::string key = s.key;
    connect(slider, &QSlider::valueChanged, this, [this, key](int position) {
      if (!showing_) setValue(key, position / 100.0);
    });
    connect(field, &QLineEdit::editingFinished, this, [this, key, field] {
      if (showing_) return;
      bool ok = false;
      const double v = field->text().trimmed().toDouble(&ok);
      // Text that is not a number is replaced by the value still held; a number outside the range
      // is left to the settings object.
      if (ok)
        setValue(key, v);
      else
        showValues();
    });
    // Appended in the order of the settings, which is what showValues relies on.
    sliders_.push_back(slider);
    fields_.push_back(field);
  }
  if (!definition_.flagKey.empty()) {
    flag_ = layout.addCheckBox(definition_.flagTitle);
    connect(flag_, &QCheckBox::toggled, this, [this](bool on) {
      if (!showing_) setFlag(on);
    });
  }
  if (!definition_.showPreviewKey.empty()) {
    showPreview_ = layout.addCheckBox(tr("Show preview"));
    connect(showPreview_, &QCheckBox::toggled, this, [this](bool on) {
      if (!showing_) setShowsPreview(on);
    });
  }
  auto* resetButton = new QPushButton(tr("Reset"), window);
  // Keeps Return in a field from pressing Reset, since buttons in a dialog are auto-default at
  // first.
  resetButton->setAutoDefault(false);
  layout.addRow(QString(), resetButton);
  connect(resetButton, &QPushButton::clicked, this, [this] { reset(); });
  layout.addButtons(this);
  showValues();
  return true;
}

namespace {

// Fills in what the tone dialogs have in common. The flag members stay at their defaults, so a
// dialog without a flag needs no further step.
ODToneSettingsDialog::Definition toneDefinition(QString name, QString title, std::string notification,
                                                std::string showPreviewKey, std::vector<ODToneSetting> settings,
                                                std::vector<QString> labels) {
  ODToneSettingsDialog::Definition d;
  d.windowName = std::move(name);
  d.title = std::move(title);
  d.notification = std::move(notification);
  d.showPreviewKey = std::move(showPreviewKey);
  d.settings = std::move(settings);
  d.labels = std::move(labels);
  return d;
}

}  // namespace

// The labels must follow the order of colorBalanceSettings: shadows, midtones, highlights, each
// with its three colour axes. The flag counts as on until something is stored.
ODColorBalanceDialog::ODColorBalanceDialog()
    : ODToneSettingsDialog([] {
        ODToneSettingsDialog::Definition d = toneDefinition(
            "ODColorBalanceDialog", tr("Colour Balance"), "ODColorBalanceDidChange", "ODColorBalanceShowPreview",
            ODToneDialogSettings::colorBalanceSettings(),
            {tr("Shadows cyan–red:"), tr("Shadows magenta–green:"), tr("Shadows yellow–blue:"),
             tr("Midtones cyan–red:"), tr("Midtones magenta–green:"), tr("Midtones yellow–blue:"),
             tr("Highlights cyan–red:"), tr("Highlights magenta–green:"), tr("Highlights yellow–blue:")});
        d.flagKey = tone::kPreserveLuminosityKey;
        d.flagTitle = tr("Preserve luminosity");
        d.flagRegistered = true;
        return d;
      }()) {}

void ODColorBalanceDialog::reset() {
  // Preserve luminosity comes back on with the neutral shifts; one notice for both.
  UserDefaults::standardUserDefaults().setBool(true, tone::kPreserveLuminosityKey);
  // The base class shows the values and posts, so the flag has to be stored before this call.
  // setFlag would have posted a notice of its own.
  ODToneSettingsDialog::reset();
}

// The labels start with the shadows, to match the order of the settings. flagResetsOnOpen gives
// the box its meaning: it is read at the next showing and leaves the present values alone.
ODHighlightsShadowsDialog::ODHighlightsShadowsDialog()
    : ODToneSettingsDialog([] {
        ODToneSettingsDialog::Definition d =
            toneDefinition("ODHighlightsShadowsDialog", tr("Highlights and Shadows"), "ODHighlightsShadowsDidChange",
                           "ODHighlightsShadowsShowPreview", ODToneDialogSettings::highlightsShadowsSettings(),
                           {tr("Shadows:"), tr("Highlights:")});
        d.flagKey = "ODHighlightsShadowsResetValuesUponNextUsage";
        d.flagTitle = tr("Start from the neutral values next time");
        d.flagResetsOnOpen = true;
        return d;
      }()) {}

ODEqualizerDialog::ODEqualizerDialog()
    : ODToneSettingsDialog([] {
        std::vector<QString> labels;
        // Bands are counted from 1 on screen and from 0 in the code; there must be one label for
        // each setting, in the same order.
        for (int i = 0; i < tone::kEqualizerBands; ++i) labels.push_back(tr("Band %1:").arg(i + 1));
        ODToneSettingsDialog::Definition d =
            toneDefinition("ODEqualizerDialog", tr("Equalizer"), "ODEqualizerDidChange", "ODEqualizerShowPreview",
                           ODToneDialogSettings::equalizerSettings(), std::move(labels));
        // Not registered: a fresh installation previews nothing in the window.
        d.showPreviewRegistered = false;
        return d;
      }()) {}

}  // namespace od
