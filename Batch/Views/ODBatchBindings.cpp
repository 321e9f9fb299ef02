/*
 * Keeps Qt controls and a controller's settings in step, in both directions. An edit goes from the
 * control's signal to setValueForKeyPath; the controller then announces the key path, and reload
 * writes the value to the controls bound to it. Two members stop this loop from feeding itself:
 * loading_ marks changes that come from the controller, and storing_ names the text control whose
 * edit is under way. Each bind function records a binding, observes its key path and ends with a
 * reload, so a control shows the stored value from the start.
 */
#include "Batch/Views/ODBatchBindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchColorKeys.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

QString batchViewText(const char* english) { return QString::fromStdString(localizedText(english)); }

// Ties one control to one key path. A control may have two, such as a field with its value and its
// enabling key. The kind must match the control's real class, because reload casts on the strength
// of it. The formatter is borrowed, not owned.
struct ODBatchBindings::Binding {
  enum class Kind { field, text, checkBox, menu, enabled, colorWell } kind;
  QWidget* control;
  std::string keyPath;
  const ODNumberFormatter* formatter = nullptr;
};

ODBatchBindings::ODBatchBindings(ODBatchController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
  // Replacing all settings is announced under this one key, so it is observed before any control
  // is bound.
  observe("properties");
}

ODBatchBindings::~ODBatchBindings() {
  // The observers capture this object, so they must leave the controller before the bindings they
  // use are deleted. This is why the controller has to live longer.
  for (ODKeyValueObservable::Token token : tokens_) controller_.removeObserver(token);
  for (Binding* b : bindings_) delete b;
}

void ODBatchBindings::observe(const std::string& keyPath) {
  // One observer per key path is enough, since reload visits every binding of that path; a second
  // would only repeat the work.
  if (std::find(observed_.begin(), observed_.end(), keyPath) != observed_.end()) return;
  observed_.push_back(keyPath);
  tokens_.push_back(controller_.addObserver(keyPath, [this](const std::string& key, KeyValueChange change) {
    if (change != KeyValueChange::didChange) return;
    if (key == "properties")
      reloadAll();
    else
      reload(key);
  }));
}

void ODBatchBindings::bindField(QLineEdit* field, const std::string& keyPath, const ODNumberFormatter* formatter) {
  auto* b = new Binding{Binding::Kind::field, field, keyPath, formatter};
  bindings_.push_back(b);
  observe(keyPath);
  // Every change of the text is stored, not only the keys typed: a text set through the
  // accessibility interface (a script, a screen reader) is kept as a typed one is.
  connect(field, &QLineEdit::textChanged, this, [this, b, field](const QString& text) {
    // The setText in reload also emits textChanged. Without this check, showing a value would
    // store it again.
    if (loading_) return;
    PropertyValue value;
    std::string error;
    // Text the formatter refuses, such as a half-typed number, stores nothing and stays in the
    // field; the earlier value remains until the text can be read.
    if (!b->formatter || !b->formatter->getObjectValue(&value, text.toStdString(), &error)) return;
    // Lets reload pass over this field while the store is announced. Otherwise the formatted value
    // would replace the text between two keystrokes.
    storing_ = b;
    controller_.setValueForKeyPath(value, b->keyPath);
    storing_ = nullptr;
    (void)field;
  });
  // Now the field takes the stored value: 48 typed where the limit is 32 stays visible while
  // typing and turns into 32 here.
  connect(field, &QLineEdit::editingFinished, this, [this, b] { reload(b->keyPath); });
  reload(keyPath);
}

void ODBatchBindings::bindTextField(QLineEdit* field, const std::string& keyPath) {
  auto* b = new Binding{Binding::Kind::text, field, keyPath};
  bindings_.push_back(b);
  observe(keyPath);
  connect(field, &QLineEdit::textChanged, this, [this, b](const QString& text) {
    if (loading_) return;
    storing_ = b;
    controller_.setValueForKeyPath(PropertyValue(text.toStdString()), b->keyPath);
    storing_ = nullptr;
  });
  connect(field, &QLineEdit::editingFinished, this, [this, b] { reload(b->keyPath); });
  reload(keyPath);
}

void ODBatchBindings::bindCheckBox(QCheckBox* box, const std::string& keyPath) {
  auto* b = new Binding{Binding::Kind::checkBox, box, keyPath};
  bindings_.push_back(b);
  observe(keyPath);
  // The box's state, however it changed (a click, the keyboard, the accessibility
  // interface's toggle), is the value.
  connect(box, &QCheckBox::toggled, this, [this, b](bool on) {
    // Stores the integer 1 or 0, not a bool.
    if (!loading_) controller_.setValueForKeyPath(PropertyValue(on ? 1 : 0), b->keyPath);
  });
  reload(keyPath);
}

void ODBatchBindings::bindMenu(QComboBox* menu, const std::string& keyPath) {
  auto* b = new Binding{Binding::Kind::menu, menu, keyPath};
  bindings_.push_back(b);
  observe(keyPath);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so no loading_ check is
  // needed here.
  connect(menu, QOverload<int>::of(&QComboBox::activated), this, [this, b, menu](int index) {
    controller_.setValueForKeyPath(PropertyValue(menu->itemData(index).toLongLong()), b->keyPath);
  });
  reload(keyPath);
}

// Works one way only: no signal is connected, and the control merely follows the key.
void ODBatchBindings::bindEnabled(QWidget* control, const std::string& key) {
  auto* b = new Binding{Binding::Kind::enabled, control, key};
  bindings_.push_back(b);
  observe(key);
  reload(key);
}

void ODBatchBindings::bindColorWell(QPushButton* well, const std::string& keyPath) {
  auto* b = new Binding{Binding::Kind::colorWell, well, keyPath};
  bindings_.push_back(b);
  observe(keyPath);
  connect(well, &QPushButton::clicked, this, [this, well, keyPath] {
    double rgb[3] = {0, 0, 0};
    batchColorForKeyPath(controller_, keyPath)->calibratedRGBComponents(rgb);
    const QColor chosen = QColorDialog::getColor(QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2])), well);
    // A cancelled dialog returns an invalid colour, and the stored one is then left alone.
    if (chosen.isValid()) chooseColor(keyPath, chosen.redF(), chosen.greenF(), chosen.blueF());
  });
  reload(keyPath);
}

void ODBatchBindings::chooseColor(const std::string& keyPath, double red, double green, double blue) {
  // The alpha is fixed at 1.0, so a chosen colour is always opaque.
  setBatchColorForKeyPath(controller_, *ODColor::colorWithCalibratedRed(red, green, blue, 1.0), keyPath);
}

void ODBatchBindings::reloadAll() {
  for (const std::string& keyPath : observed_)
    if (keyPath != "properties") reload(keyPath);
}

void ODBatchBindings::reload(const std::string& keyPath) {
  const PropertyValue value = controller_.valueForKeyPath(keyPath);
  // Keeps the earlier state, so that a reload nested in another doesn't clear the flag while the
  // outer one is still setting controls.
  const bool wasLoading = loading_;
  loading_ = true;
  struct Restore {
    bool& flag;
    bool was;
    ~Restore() { flag = was; }
  } restore{loading_, wasLoading};
  auto number = [&]() -> std::int64_t {
    if (const std::int64_t* i = value.asInteger()) return *i;
    if (const bool* v = value.asBool()) return *v ? 1 : 0;
    // Reals are truncated, 2.7 to 2. NaN and values near or beyond the 64-bit limits give 0,
    // because converting them to an integer would be undefined.
    if (const double* d = value.asReal()) return *d >= 9.2e18 || *d <= -9.2e18 || *d != *d ? 0 : std::int64_t(*d);
    return 0;
  };
  for (Binding* b : bindings_) {
    if (b->keyPath != keyPath || b == storing_) continue;  // the field being typed in keeps its text
    switch (b->kind) {
      case Binding::Kind::field: {
        const std::optional<std::string> text = b->formatter ? b->formatter->stringForObjectValue(value) : std::nullopt;
        static_cast<QLineEdit*>(b->control)->setText(QString::fromStdString(text.value_or(std::string())));
        break;
      }
      case Binding::Kind::text: {
        const std::string* s = value.asString();
        static_cast<QLineEdit*>(b->control)->setText(QString::fromStdString(s ? *s : std::string()));
        break;
      }
      case Binding::Kind::checkBox:
        static_cast<QCheckBox*>(b->control)->setChecked(number() != 0);
        break;
      case Binding::Kind::menu: {
        auto* menu = static_cast<QComboBox*>(b->control);
        // An unknown number makes findData return -1, which leaves the menu with no choice shown.
        menu->setCurrentIndex(menu->findData(QVariant::fromValue<qlonglong>(number())));
        break;
      }
      case Binding::Kind::enabled:
        validateWithReason(b->control, number() != 0, QObject::tr("Check the option it belongs to first"));
        break;
      case Binding::Kind::colorWell: {
        const QString hex = QString::fromStdString(batchColorHex(batchRGBColor(&value)));
        b->control->setStyleSheet(QStringLiteral("background-color: %1;").arg(hex));
        // The background alone tells a screen reader nothing, so the hex text is given as well.
        b->control->setAccessibleDescription(hex);
        break;
      }
    }
  }
}

}  // namespace od
