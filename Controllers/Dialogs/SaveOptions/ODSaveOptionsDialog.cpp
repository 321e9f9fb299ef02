/*
 * Turns a table of option fields into a form. Values go from the storage into ODSaveOptionsState
 * when the dialog is prepared, from the state into the widgets through refreshWidgets, back into
 * the state by the widgets' signals, and into the storage on OK. A change in the state refreshes
 * all the widgets, so that enables which depend on other options follow. The refreshing_ flag and
 * the signal blockers keep that refresh from feeding back into the state. Widgets and values are
 * found by property name; the storage is addressed by key.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODSaveOptionsStorage standardOptionsStorage() { return std::make_shared<ODStandardUserDefaults>(); }

ODSaveOptionsStorage dictionaryOptionsStorage(std::shared_ptr<ODOrderedDictionary> options) {
  return std::make_shared<ODDictionaryUserDefaults>(std::move(options));
}

// An integer is accepted as well, so a stored 12 comes back as the text 12. Other types give the
// empty text.
std::string stringOption(const ODUserDefaultsStore& storage, const std::string& key) {
  const PropertyValue v = storage.objectForKey(key);
  if (const std::string* s = v.asString()) return *s;
  if (const std::int64_t* i = v.asInteger()) return std::to_string(*i);
  return {};
}

std::int64_t millisecondsOfSeconds(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  // The shortest decimal text that reads back as the same double is the value the user
  // entered; the thousandths are rounded on that text, not on the binary product.
  char text[64];
  // The text is made from the absolute value and the sign is put back at the end, so negative
  // halves also round away from zero. Fixed notation keeps an exponent out of the digits that are
  // split below.
  const auto r = std::to_chars(text, text + sizeof text, std::fabs(seconds), std::chars_format::fixed);
  // A tiny value such as 1e-70 needs more than 64 characters in fixed notation; the binary product
  // then rounds to 0.
  if (r.ec != std::errc()) return std::llround(seconds * 1000.0);
  const std::string digits(text, r.ptr);
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
  // At least four digits are needed below, three for the thousandths and one to round on: 1.5 has
  // the fraction 5, which becomes 5000 and gives 1500.
  fraction.resize(std::max<std::size_t>(fraction.size(), 4), '0');
  // With at most 15 whole digits the product with 1000 has at most 18 digits and fits in 64 bits.
  if (whole.size() > 15) return std::llround(seconds * 1000.0);
  std::int64_t ms = std::atoll(whole.c_str()) * 1000 + std::atoll(fraction.substr(0, 3).c_str());
  // The fourth digit alone decides the rounding. For 2.0005 the fraction is 0005: 000 gives 2000,
  // and the 5 makes it 2001.
  if (fraction[3] >= '5') ++ms;
  return seconds < 0 ? -ms : ms;
}

QString localizedText(const char* text) { return QString::fromStdString(getLocalizedString(text)); }

// The label is translated when the field is made, so building a table only to collect its keys
// also looks up its texts.
ODSaveOptionField optionField(const char* property, const char* key, ODSaveOptionKind kind, const char* label) {
  ODSaveOptionField f;
  f.property = property;
  f.key = key;
  f.kind = kind;
  f.label = localizedText(label);
  return f;
}

// Replaces any earlier choices. The list's order is the order on screen, but what is kept in the
// state is the value, not the position.
ODSaveOptionField& ODSaveOptionField::withChoices(std::initializer_list<std::pair<std::int64_t, const char*>> list) {
  choices.clear();
  for (const auto& [value, text] : list) choices.emplace_back(value, localizedText(text));
  return *this;
}

// ---- State ----------------------------------------------------------------------------

const ODSaveOptionField* ODSaveOptionsState::field(const std::string& property) const {
  // The first field with the name wins, so property names have to be unique within a table.
  for (const ODSaveOptionField& f : fields_)
    if (f.property == property) return &f;
  return nullptr;
}

std::set<std::string> ODSaveOptionsState::keys() const {
  std::set<std::string> keys;
  // Fields that share a key give one entry.
  for (const ODSaveOptionField& f : fields_) keys.insert(f.key);
  return keys;
}

// Goes through the setters, so values are clamped and the change handler runs for each one that
// differs from what the state held.
void ODSaveOptionsState::load(const ODUserDefaultsStore& storage) {
  for (const ODSaveOptionField& f : fields_) {
    switch (f.kind) {
      case ODSaveOptionKind::integer:
        // The offset comes off before the clamp: with offset 1 and the range 0..3, a stored 9
        // becomes 8 and is shown as 3.
        setInteger(f.property, storage.integerForKey(f.key) - f.offset);
        break;
      case ODSaveOptionKind::boolean:
        setBoolean(f.property, storage.boolForKey(f.key));
        break;
      case ODSaveOptionKind::seconds:
        setSeconds(f.property, double(storage.integerForKey(f.key)) / 1000.0);
        break;
      case ODSaveOptionKind::string:
        setString(f.property, stringOption(storage, f.key));
        break;
    }
  }
}

// The inverse of load for one field: the offset goes back on, so with offset 1 a shown 3 is stored
// as 4. A property that was never set is written as 0, false or the empty text.
void ODSaveOptionsState::storeField(const ODSaveOptionField& f, ODUserDefaultsStore& storage) const {
  switch (f.kind) {
    case ODSaveOptionKind::integer:
      storage.setInteger(integer(f.property) + f.offset, f.key);
      break;
    case ODSaveOptionKind::boolean:
      storage.setBool(boolean(f.property), f.key);
      break;
    case ODSaveOptionKind::seconds:
      storage.setInteger(millisecondsOfSeconds(seconds(f.property)), f.key);
      break;
    case ODSaveOptionKind::string:
      storage.setObject(PropertyValue(string(f.property)), f.key);
      break;
  }
}

void ODSaveOptionsState::store(ODUserDefaultsStore& storage) const {
  // Untouched fields are written too, so after OK the storage holds a value for each key of the
  // table, also for those it lacked before.
  for (const ODSaveOptionField& f : fields_) storeField(f, storage);
}

std::int64_t ODSaveOptionsState::integer(const std::string& property) const {
  const auto it = integers_.find(property);
  return it == integers_.end() ? 0 : it->second;
}

// Booleans share integers_ with the integer fields, as 0 or 1. That lets refreshWidgets read any
// check box through integer().
bool ODSaveOptionsState::boolean(const std::string& property) const { return integer(property) != 0; }

double ODSaveOptionsState::seconds(const std::string& property) const {
  const auto it = seconds_.find(property);
  return it == seconds_.end() ? 0.0 : it->second;
}

std::string ODSaveOptionsState::string(const std::string& property) const {
  const auto it = strings_.find(property);
  return it == strings_.end() ? std::string() : it->second;
}

// The value is normalised and clamped before the comparison, so pushing a 0..3 field from 3 to 9
// is no change and tells nobody. The new value is in place before the handler runs. A property
// outside the table is kept as given, but load and store pass it by.
void ODSaveOptionsState::setInteger(const std::string& property, std::int64_t value) {
  const ODSaveOptionField* f = field(property);
  if (f && f->kind == ODSaveOptionKind::boolean) value = value != 0;
  // std::clamp requires that low is not above high.
  if (f && f->clamped) value = std::clamp(value, f->low, f->high);
  const auto it = integers_.find(property);
  // A first set counts as a change even when the value is 0, because the property has no entry
  // yet.
  if (it != integers_.end() && it->second == value) return;
  integers_[property] = value;
  tell(property);
}

void ODSaveOptionsState::setSeconds(const std::string& property, double value) {
  // NaN differs from itself, so it would count as a change on every call.
  if (!std::isfinite(value)) value = 0;
  const auto it = seconds_.find(property);
  if (it != seconds_.end() && it->second == value) return;
  seconds_[property] = value;
  tell(property);
}

void ODSaveOptionsState::setString(const std::string& property, const std::string& value) {
  const auto it = strings_.find(property);
  if (it != strings_.end() && it->second == value) return;
  strings_[property] = value;
  tell(property);
}

// ---- Dialog ---------------------------------------------------------------------------

ODSaveOptionsDialog::ODSaveOptionsDialog(QString windowName, QString title, std::vector<ODSaveOptionField> fields)
    : ODWindowController(std::move(windowName)), title_(std::move(title)), state_(std::move(fields)) {
  // A state change made while a refresh is running must not start another one, or the two would
  // recurse.
  state_.setChangeHandler([this](const std::string&) {
    if (!refreshing_) refreshWidgets();
  });
}

void ODSaveOptionsDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (readsStorage() && storage_) state_.load(*storage_);
  // Loading refreshes only when a value changed. This call also covers unchanged values and
  // dialogs that do not read the storage.
  refreshWidgets();
}

void ODSaveOptionsDialog::performOk() {
  // The storage is written before the base class handles OK.
  if (readsStorage() && storage_) state_.store(*storage_);
  ODWindowController::performOk();
}

QLayout* ODSaveOptionsDialog::layoutForProperty(const std::string&, QLayout* form) { return form; }

// Makes one widget for each field and connects it to the state; the values are filled in later by
// refreshWidgets. The widgets are children of the window, so Qt deletes them, and widgets_ only
// points to them.
bool ODSaveOptionsDialog::buildWindow(QDialog* window) {
  built_ = window;
  window->setWindowTitle(title_);
  ODDialogLayout layout(window);
  for (const ODSaveOptionField& f : state_.fields()) {
    // The lambdas below outlive this pass of the loop, so each captures its own copy of the name.
    const std::string property = f.property;
    QWidget* widget = nullptr;
    // Tested first, so an integer field marked as a check box becomes one even if it has choices.
    // A value of 5 shows as checked and stays 5 until the user toggles the box, which then sets 0.
    if (f.kind == ODSaveOptionKind::boolean || f.checkBox) {
      auto* box = new QCheckBox(f.label, window);
      QObject::connect(box, &QCheckBox::toggled, this, [this, property](bool on) { state_.setBoolean(property, on); });
      widget = box;
    } else if (f.kind == ODSaveOptionKind::integer && !f.choices.empty() && f.radios) {
      auto* group = new QWidget(window);
      auto* row = new QHBoxLayout(group);
      row->setContentsMargins(0, 0, 0, 0);
      auto* buttons = new QButtonGroup(group);
      for (const auto& [value, text] : f.choices) {
        auto* radio = new QRadioButton(text, group);
        // The button's id is the choice's value, which refreshWidgets compares with the state.
        // Values must therefore fit an int and must not be -1, which asks QButtonGroup to pick an
        // id itself.
        buttons->addButton(radio, int(value));
        row->addWidget(radio);
      }
      QObject::connect(buttons, &QButtonGroup::idClicked, this,
                       [this, property](int id) { state_.setInteger(property, id); });
      widget = group;
    } else if (f.kind == ODSaveOptionKind::integer && !f.choices.empty()) {
      auto* popUp = new QComboBox(window);
      for (const auto& [value, text] : f.choices) popUp->addItem(text, QVariant::fromValue<qlonglong>(value));
      // activated comes from the user's choice and not from setCurrentIndex. The value is read
      // from the item's data, since it need not equal the index.
      QObject::connect(popUp, &QComboBox::activated, this, [this, property, popUp](int index) {
        state_.setInteger(property, popUp->itemData(index).toLongLong());
      });
      widget = popUp;
    } else if (f.kind == ODSaveOptionKind::integer) {
      auto* spin = new QSpinBox(window);
      // QSpinBox needs bounds even when the field has none, hence the wide range.
      spin->setRange(f.clamped ? int(f.low) : -1000000, f.clamped ? int(f.high) : 1000000);
      QObject::connect(spin, &QSpinBox::valueChanged, this,
                       [this, property](int v) { state_.setInteger(property, v); });
      widget = spin;
    } else if (f.kind == ODSaveOptionKind::seconds) {
      auto* spin = new QDoubleSpinBox(window);
      // Three decimals match the whole milliseconds in the storage.
      spin->setDecimals(3);
      spin->setRange(0, 32767);
      QObject::connect(spin, &QDoubleSpinBox::valueChanged, this,
                       [this, property](double v) { state_.setSeconds(property, v); });
      widget = spin;
    } else {
      auto* edit = new QLineEdit(window);
      QObject::connect(edit, &QLineEdit::textEdited, this,
                       [this, property](const QString& t) { state_.setString(property, t.toStdString()); });
      widget = edit;
    }
    // Entered before the hook runs, so an override of layoutForProperty can already find the
    // widget.
    widgets_[property] = widget;
    QLayout* target = layoutForProperty(property, layout.form());
    // A check box carries its own text, so its row label stays empty. In a layout other than a
    // form the widget goes in without the label.
    if (auto* form = qobject_cast<QFormLayout*>(target))
      form->addRow(f.kind == ODSaveOptionKind::boolean || f.checkBox ? QString() : f.label, widget);
    else
      target->addWidget(widget);
  }
  // By now every field has its widget, so a subclass can look them up; the buttons come after
  // whatever it adds.
  didBuildWindow(window);
  layout.addButtons(this);
  return true;
}

QString ODSaveOptionsDialog::disabledPropertyReason(const std::string&) const {
  return QObject::tr("Change the options this one depends on first");
}

void ODSaveOptionsDialog::refreshWidgets() {
  // The state can change before the window exists; prepareToShow refreshes again.
  if (!isWindowLoaded()) return;
  refreshing_ = true;
  for (const ODSaveOptionField& f : state_.fields()) {
    QWidget* widget = widgetForProperty(f.property);
    if (!widget) continue;
    // Without the blocker setValue would signal back into the state. A value of 2000000 in an
    // unclamped field is shown as 1000000, and that signal would overwrite the real value.
    const QSignalBlocker quiet(widget);
    const bool enabled = isPropertyEnabled(f.property);
    validateWithReason(widget, enabled, enabled ? QString() : disabledPropertyReason(f.property));
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      box->setChecked(state_.integer(f.property) != 0);
    } else if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
      // findData gives -1 when no choice has the value; the pop-up then shows no selection and the
      // state keeps the value.
      popUp->setCurrentIndex(popUp->findData(QVariant::fromValue<qlonglong>(state_.integer(f.property))));
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
      // Clamped in 64 bits before the cast, as 4294967297 cast straight to int would show as 1.
      spin->setValue(int(std::clamp<std::int64_t>(state_.integer(f.property), spin->minimum(), spin->maximum())));
    } else if (auto* seconds = qobject_cast<QDoubleSpinBox*>(widget)) {
      seconds->setValue(state_.seconds(f.property));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(QString::fromStdString(state_.string(f.property)));
    } else {
      // What remains is the container of a radio group. Blocking the container does not block its
      // children, so each button gets its own blocker.
      for (QRadioButton* radio : widget->findChildren<QRadioButton*>()) {
        const QSignalBlocker quietRadio(radio);
        auto* group = radio->group();
        radio->setChecked(group && group->id(radio) == state_.integer(f.property));
      }
    }
  }
  refreshing_ = false;
}

QWidget* ODSaveOptionsDialog::widgetForProperty(const std::string& property) const {
  const auto it = widgets_.find(property);
  return it == widgets_.end() ? nullptr : it->second;
}

// Reads the widgets rather than the state, so it gives what the user sees; empty before the window
// is built.
QString ODSaveOptionsDialog::shownChoice(const std::string& property) const {
  QWidget* widget = widgetForProperty(property);
  if (!widget) return {};
  if (auto* popUp = qobject_cast<QComboBox*>(widget)) return popUp->currentText();
  for (QRadioButton* radio : widget->findChildren<QRadioButton*>())
    if (radio->isChecked()) return radio->text();
  return {};
}

bool ODSaveOptionsDialog::chooseChoice(const std::string& property, const QString& text) {
  QWidget* widget = widgetForProperty(property);
  if (!widget) return false;
  if (auto* popUp = qobject_cast<QComboBox*>(widget)) {
    const int index = popUp->findText(text);
    if (index < 0) return false;
    popUp->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so it is emitted here to carry the choice into the
    // state.
    emit popUp->activated(index);
    return true;
  }
  for (QRadioButton* radio : widget->findChildren<QRadioButton*>())
    if (radio->text() == text) {
      // click() sends the same signals as a mouse click, so idClicked reaches the state;
      // setChecked would not do that.
      radio->click();
      return true;
    }
  return false;
}

}  // namespace od
