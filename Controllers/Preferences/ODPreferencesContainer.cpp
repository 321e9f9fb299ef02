/*
 * Creates preference panes by class name and provides the general pane that builds its form from a
 * table of settings. A registry maps names to factories, and a container makes its view on first
 * use. In a table pane, values_ holds the edited values: controls write to it through setValue,
 * and updateControls copies it back to the controls while updating_ keeps their signals from being
 * taken for user input. Values are read from the stores when the pane enters the window and
 * written when it leaves, so both steps need the parent dialog to be set.
 */
#include "Controllers/Preferences/ODPreferencesContainer.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolButton>
#include <cmath>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/Preferences/ODPreferencesBrowserPanes.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/ODPreferencesFileManagerPane.h"
#include "Controllers/Preferences/ODPreferencesFormatPanes.h"
#include "Controllers/Preferences/Rules/ODPreferencesBrowserRules.h"
#include "Controllers/Preferences/Rules/ODPreferencesListRules.h"
#include "Extensions/Foundation/ODNumberValidator.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Views/Kit/Drawn/ODPathPopUp.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// The panes the page tree lists whose settings come with later work: they show an
// empty view until then.
const char* const kListedPaneClasses[] = {
    "ODPreferencesGeneralExternalEdititorsContainer", "ODPreferencesGeneralMapContainer",
    "ODPreferencesGeneralMiscContainer", "ODPreferencesGeneralUpdateContainer", "ODPreferencesBrowserCacheContainer",
    "ODPreferencesBrowserDisplayContainer", "ODPreferencesBrowserEditContainer",
    "ODPreferencesBrowserExtensionsContainer", "ODPreferencesBrowserGeneralContainer",
    "ODPreferencesBrowserLibrariesContainer", "ODPreferencesBrowserMiscContainer",
    "ODPreferencesBrowserMoveFoldersContainer", "ODPreferencesBrowserPreviewContainer",
    "ODPreferencesBrowserThumbnailsContainer", "ODPreferencesBrowserVerifyContainer",
    "ODPreferencesOpenCorrectAndChangeContainer", "ODPreferencesOpenGeneralContainer",
    "ODPreferencesOpenMetadataContainer", "ODPreferencesOpenToolsContainer",
    "ODPreferencesSaveFormatsContainer", "ODPreferencesSaveGeneralContainer",
    "ODPreferencesSaveResourceForkContainer", "ODPreferencesConvertFileContainer",
    "ODPreferencesConvertFormatsContainer", "ODPreferencesConvertGeneralContainer",
    "ODPreferencesConvertTextIPTCContainer", "ODPreferencesSlideShowExportToMovieContainer",
    "ODPreferencesSlideShowGeneralContainer", "ODPreferencesSlideShowGeneralMoreContainer",
    "ODPreferencesSlideShowMetadataContainer", "ODPreferencesSlideShowMiscContainer",
    "ODPreferencesSlideShowTransitionsContainer",
};

std::map<std::string, ODPreferencesContainer::Factory>& registry() {
  static std::map<std::string, ODPreferencesContainer::Factory> factories = [] {
    std::map<std::string, ODPreferencesContainer::Factory> f;
    for (const char* name : kListedPaneClasses)
      f[name] = [n = std::string(name)] { return std::make_unique<ODPreferencesContainer>(n); };
    for (const std::string& name : describedPaneClasses())
      f[name] = [name] { return std::make_unique<ODTablePreferencesContainer>(*paneDescription(name)); };
    addListAndActionPaneFactories(f);
    addBrowserAndSlideShowPaneFactories(f);
    addFormatPaneFactories(f);
    addFileManagerPaneFactory(f);
    return f;
  }();
  return factories;
}

// Turns whatever kind of number a setting holds into an integer; a Boolean becomes 0 or 1, and
// text, data or an empty value becomes 0.
std::int64_t integerValue(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  // Reals are rounded, halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp to
  // 9.0e18 keeps llround within 64 bits, whose limit is about 9.22e18, and infinities and NaN,
  // which cannot be rounded, give 0.
  if (const double* d = v.asReal()) return std::isfinite(*d) ? std::int64_t(std::llround(std::clamp(*d, -9.0e18, 9.0e18))) : 0;
  if (const bool* b = v.asBool()) return *b;
  return 0;
}

// Expects an archived colour as data. Anything else, including data that does not decode to a
// colour, gives black, so the swatch and the colour dialog have something to show.
QColor colourOfArchive(const PropertyValue& v) {
  if (const PropertyValue::Data* data = v.asData())
    if (auto c = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data)) {
      // A grey colour carries a single white component, which is used for red, green and blue
      // alike; its red, green and blue members are not read.
      if (c->space == ArchivedColor::Space::calibratedWhite || c->space == ArchivedColor::Space::deviceWhite)
        return QColor::fromRgbF(float(c->white), float(c->white), float(c->white), float(c->alpha));
      return QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha));
    }
  return QColor(Qt::black);
}

// The colour well is an ordinary button without a title, so the filled icon is what shows the
// current colour.
void paintSwatch(QPushButton* button, const QColor& colour) {
  QPixmap swatch(40, 14);
  swatch.fill(colour);
  button->setIcon(QIcon(swatch));
  button->setIconSize(swatch.size());
}

// The attached screens, the primary one first.
std::vector<QScreen*> orderedScreens() {
  // The screen pop-up and attachedScreenIdentifiers both use this order, so a position in one
  // means the same screen in the other. The primary screen is skipped in the loop to keep it from
  // appearing twice.
  std::vector<QScreen*> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) screens.push_back(primary);
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) screens.push_back(screen);
  return screens;
}

bool isIntegerSetting(const ODPaneSetting& s) {
  return s.kind == ODSettingKind::keyInteger || s.kind == ODSettingKind::sharedInteger ||
         s.kind == ODSettingKind::sharedInt8 || s.kind == ODSettingKind::keyWholeDouble ||
         (s.kind == ODSettingKind::keyNumberObject && s.factory.asInteger());
}

// What enables a setting another one governs, named by the governing control's title.
QString disabledSettingReason(const ODPaneDescription& pane, const ODPaneSetting& setting) {
  // The title is freed of its shortcut mark and closing colons so that it reads well inside a
  // sentence: "&Thumbnails:" becomes "Thumbnails". Without a governing setting, or with one that
  // has no title, the general sentence is used, and governor is not touched after that check.
  const ODPaneSetting* governor = settingNamed(pane, setting.enabledWhenProperty);
  QString title = governor ? QString::fromStdString(governor->title).remove(QLatin1Char('&')).trimmed() : QString();
  while (title.endsWith(QLatin1Char(':'))) title.chop(1);
  if (title.isEmpty()) return QObject::tr("Change the setting it depends on first");
  if (governor->control == ODSettingControl::checkBox) return QObject::tr("Turn on \u201c%1\u201d first").arg(title);
  // An item can be named only when a single value enables the setting; with several, the last
  // sentence is used.
  if (governor->control == ODSettingControl::popUp && setting.enabledWhenValues.size() == 1) {
    // Turns the enabling value into a position in the list: with a first choice value of 1, the
    // value 3 means position 2, the third item. A value outside the list falls through to the
    // general wording.
    const std::int64_t item = setting.enabledWhenValues.front() - governor->firstChoiceValue;
    if (item >= 0 && std::size_t(item) < governor->choices.size())
      return QObject::tr("Choose \u201c%1\u201d in \u201c%2\u201d first")
          .arg(QString::fromStdString(governor->choices[std::size_t(item)]).remove(QLatin1Char('&')), title);
  }
  return QObject::tr("Choose another \u201c%1\u201d first").arg(title);
}

}  // namespace

// An unknown name gives null, so callers have to check the result. Each call for a known name runs
// its factory and passes ownership of the new container to the caller.
std::unique_ptr<ODPreferencesContainer> ODPreferencesContainer::makeContainer(const std::string& className) {
  auto it = registry().find(className);
  return it == registry().end() ? nullptr : it->second();
}

// Registering a name a second time replaces the earlier factory, built-in ones included;
// containers that already exist are not affected.
void ODPreferencesContainer::registerContainerClass(const std::string& className, Factory factory) {
  registry()[className] = std::move(factory);
}

ODPreferencesContainer::ODPreferencesContainer(std::string className) : className_(std::move(className)) {}

// Once the view has been placed in another widget, that parent deletes it under Qt's ownership
// rules. Only a view still without a parent is deleted here, since deleting both ways would free
// it twice.
ODPreferencesContainer::~ODPreferencesContainer() {
  if (view_ && !view_->parent()) delete view_;
}

// The view is built at the first request rather than in the constructor, where a call to loadView
// would not reach an override in a derived class. view_ is set before loadView runs, so a nested
// call to view() gets the same widget instead of starting a second one.
QWidget* ODPreferencesContainer::view() {
  if (!view_) {
    view_ = new QWidget;
    view_->setObjectName(QString::fromStdString(className_));
    loadView(view_);
  }
  return view_;
}

void ODPreferencesContainer::loadView(QWidget*) {}

// Null as long as the container belongs to no dialog; code that runs before then must allow for
// it.
ODTemporaryUserDefaults* ODPreferencesContainer::standardUserDefaults() const {
  return parent_ ? &parent_->standardUserDefaults() : nullptr;
}

ODFolderAccessController* ODPreferencesContainer::folderAccessController() const {
  return parent_ ? &parent_->folderAccessController() : nullptr;
}

// ---- Panes over a settings table ------------------------------------------------------

ODTablePreferencesContainer::ODTablePreferencesContainer(const ODPaneDescription& description)
    : ODPreferencesContainer(description.className), description_(description) {
  // Gives the pane usable values before it has a dialog, with empty stores. They are replaced by
  // the stored ones when the pane moves into the window.
  values_ = factoryPaneValues(description_, ODPaneStores{});
}

// Collects what the pane's rules read from and write to. Without a dialog the three stores keep
// their initial state, while the screens and the label font are filled in either way.
ODPaneStores ODTablePreferencesContainer::stores() const {
  ODPaneStores s;
  if (parentDialog()) {
    s.store = standardUserDefaults();
    s.shared = ODUserDefaults::sharedUserDefaults();
    s.folders = folderAccessController();
  }
  s.screens = attachedScreenIdentifiers();
  const QFont label = QApplication::font();
  s.labelFontFamily = label.family().toStdString();
  // pointSize() is -1 for a font whose size was set in pixels, so 11 is used then.
  s.labelFontSize = label.pointSize() > 0 ? label.pointSize() : 11;
  return s;
}

// Makes one form row for each setting, in table order, then the action buttons, and fills the
// controls at the end. The handlers capture the property name by value, because they run long
// after the loop has finished.
void ODTablePreferencesContainer::loadView(QWidget* view) {
  form_ = new QFormLayout(view);
  for (const ODPaneSetting& s : description_.settings) {
    const QString title = QString::fromStdString(s.title);
    const std::string property = s.property;
    QWidget* control = nullptr;
    switch (s.control) {
      case ODSettingControl::checkBox: {
        auto* box = new QCheckBox(title, view);
        connect(box, &QCheckBox::toggled, this, [this, property](bool on) {
          // Signals also arrive when updateControls sets the box itself. Without the test of
          // updating_, each refresh would come back as an edit. The other controls have the same
          // guard where their signals need it.
          if (!updating_) setValue(property, PropertyValue(on));
        });
        form_->addRow(box);
        control = box;
        break;
      }
      case ODSettingControl::numberField:
      case ODSettingControl::textField: {
        auto* field = new QLineEdit(view);
        field->setAccessibleName(title);
        const bool numeric = s.control == ODSettingControl::numberField;
        connect(field, &QLineEdit::editingFinished, this, [this, property, numeric, field] {
          if (updating_) return;
          const ODPaneSetting* setting = settingNamed(description_, property);
          if (!numeric) {
            setValue(property, PropertyValue(field->text().toStdString()));
            return;
          }
          const auto* validator = qobject_cast<const ODNumberValidator*>(field->validator());
          if (validator) {
            // Text that gives no value leaves the setting as it was. The result is a copy, which
            // matters because setValue may refresh the pane and delete this validator; nothing may
            // use the validator after that call.
            if (const std::optional<PropertyValue> typed = validator->valueForText(field->text())) {
              const bool integral = setting && isIntegerSetting(*setting);
              setValue(property, integral ? PropertyValue(integerValue(*typed)) : *typed);
            }
          }
          // Refreshes even when the value did not change, so that rejected or corrected text is
          // replaced by what the setting really holds.
          updateControls();
        });
        if (numeric && s.stepSize > 0) {
          // The stepper goes on from whatever the field holds, typed or stepped.
          auto* row = new QWidget(view);
          auto* line = new QHBoxLayout(row);
          line->setContentsMargins(0, 0, 0, 0);
          field->setParent(row);
          line->addWidget(field);
          QString name = title;
          if (name.endsWith(':')) name.chop(1);
          for (int direction : {-1, 1}) {
            auto* arrow = new QToolButton(row);
            arrow->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
            arrow->setAccessibleName((direction > 0 ? tr("Increase %1") : tr("Decrease %1")).arg(name));
            // While the button is held down Qt repeats the clicked signal, and each repeat makes
            // one more step.
            arrow->setAutoRepeat(true);
            connect(arrow, &QToolButton::clicked, this, [this, property, direction] {
              // A click on a tool button does not take the keyboard focus from the field, so typed
              // text may still be waiting. Committing it first makes the step start there: 7 typed
              // over a 3 goes to 8 with a step of 1, not to 4.
              commitFields();
              stepValue(property, direction);
            });
            line->addWidget(arrow);
          }
          form_->addRow(new QLabel(title, view), row);
          // The form knows the row widget, not the field inside it, so the row is remembered
          // separately for showing, hiding and finding the label.
          rows_[property] = row;
        } else {
          form_->addRow(new QLabel(title, view), field);
        }
        control = field;
        break;
      }
      case ODSettingControl::popUp:
      case ODSettingControl::screenPopUp: {
        auto* popUp = new QComboBox(view);
        popUp->setAccessibleName(title);
        if (s.control == ODSettingControl::popUp)
          for (const std::string& c : s.choices) popUp->addItem(QString::fromStdString(c));
        else
          for (QScreen* screen : orderedScreens()) popUp->addItem(screen->name());
        // Screens are stored by position from 0. Other pop-ups may start at another number: with a
        // first choice value of 1, the item at index 2 is stored as 3.
        const std::int64_t first = s.control == ODSettingControl::popUp ? s.firstChoiceValue : 0;
        connect(popUp, &QComboBox::currentIndexChanged, this, [this, property, first](int index) {
          // Index -1 means that no item is shown, as for a kept unknown value, and must not be
          // stored over that value.
          if (!updating_ && index >= 0) setValue(property, PropertyValue(std::int64_t(index) + first));
        });
        form_->addRow(new QLabel(title, view), popUp);
        control = popUp;
        break;
      }
      case ODSettingControl::colorWell: {
        auto* well = new QPushButton(view);
        well->setAccessibleName(title);
        connect(well, &QPushButton::clicked, this, [this, property, well] {
          const QColor chosen = QColorDialog::getColor(colourOfArchive(values_[property]), well->window(), QString());
          // Cancelling the colour dialog returns an invalid colour, and the setting stays as it
          // is.
          if (!chosen.isValid()) return;
          // The colour is stored in the archived form that colourOfArchive reads, so the swatch
          // and the next colour dialog start from it.
          auto c = ArchivedColor::colorWithCalibratedRed(chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF());
          setValue(property, PropertyValue(KeyedArchiver::archivedDataWithRootObject(*c)));
        });
        form_->addRow(new QLabel(title, view), well);
        control = well;
        break;
      }
      case ODSettingControl::fontPopUp: {
        // Each family is drawn in its own face.
        auto* popUp = new QFontComboBox(view);
        popUp->setAccessibleName(title);
        connect(popUp, &QFontComboBox::currentFontChanged, this, [this, property](const QFont& font) {
          if (!updating_) setValue(property, PropertyValue(font.family().toStdString()));
        });
        form_->addRow(new QLabel(title, view), popUp);
        control = popUp;
        break;
      }
      case ODSettingControl::folderPopUp: {
        auto* popUp = new ODPathPopUp(view);
        popUp->setAccessibleName(title);
        ODPathPopUpCell* cell = popUp->popupCell();
        cell->setShowChooseMenuItem(true);
        cell->setShowRootMenuItem(false);
        cell->setShowNoneMenuItem(s.showsNoneItem);
        cell->setShowPathComponentsMenuItems(false);
        // No path is stored as an empty string, and updateControls turns an empty string back into
        // no path; the two must stay in step.
        cell->didChangePath = [this, property](ODPathPopUpCell*, const std::optional<std::string>& path) {
          if (!updating_) setValue(property, PropertyValue(path.value_or(std::string())));
        };
        if (s.kind == ODSettingKind::toolPath) {
          // A tool is a file: the chooser picks one file, hidden ones listed too.
          cell->setShowPathComponentsMenuItems(true);
          cell->setShowHiddenPathComponentsItems(true);
          cell->willShowOpenPanel = [](ODPathPopUpCell*, QFileDialog* panel, std::vector<std::string>*) {
            panel->setFileMode(QFileDialog::ExistingFile);
            panel->setOption(QFileDialog::ShowDirsOnly, false);
            panel->setFilter(panel->filter() | QDir::Hidden);
          };
        } else if (s.chooser != ODChooserKind::folder) {
          const ODChooserKind kind = s.chooser;
          // Whatever the kind, one existing file is picked instead of a folder. Applications and
          // sounds also get a name filter, and the application chooser starts in the first desktop
          // entry folder if there is one.
          cell->willShowOpenPanel = [kind](ODPathPopUpCell*, QFileDialog* panel, std::vector<std::string>*) {
            panel->setFileMode(QFileDialog::ExistingFile);
            panel->setOption(QFileDialog::ShowDirsOnly, false);
            if (kind == ODChooserKind::application) {
              // An application is its desktop entry.
              panel->setNameFilter(QObject::tr("Applications (*.desktop)"));
              const std::vector<std::string> folders = desktopEntryFolders();
              if (!folders.empty()) panel->setDirectory(QString::fromStdString(folders.front()));
            } else if (kind == ODChooserKind::soundFile) {
              panel->setNameFilter(QObject::tr("Sound files (*.wav *.mp3 *.ogg *.oga *.flac *.aac *.m4a *.aif *.aiff)"));
            }
          };
        }
        form_->addRow(new QLabel(title, view), popUp);
        control = popUp;
        break;
      }
    }
    controls_[property] = control;
    // A stepped number field has already entered its row widget. For the other settings the
    // control itself is the form row.
    if (!rows_.count(property)) rows_[property] = control;
  }
  for (const ODPaneAction& action : description_.actions) {
    auto* button = new QPushButton(QString::fromStdString(action.title), view);
    // The identifier is copied into the handler, so a press does not depend on the loop variable.
    connect(button, &QPushButton::clicked, this, [this, id = action.identifier] { performAction(id); });
    form_->addRow(button);
    buttons_[action.identifier] = button;
  }
  updateControls();
}

// Action buttons end up here with their identifier. This class does nothing with it.
void ODTablePreferencesContainer::performAction(const std::string&) {}

// Null for an unknown property, and for any property until the view has been loaded, since
// loadView fills the map.
QWidget* ODTablePreferencesContainer::controlFor(const std::string& property) const {
  auto it = controls_.find(property);
  return it == controls_.end() ? nullptr : it->second;
}

QWidget* ODTablePreferencesContainer::actionButton(const std::string& identifier) const {
  auto it = buttons_.find(identifier);
  return it == buttons_.end() ? nullptr : it->second;
}

// The stores are collected afresh for each edit. The whole pane is refreshed when the call reports
// a change, because one value can decide whether other rows are visible or enabled.
void ODTablePreferencesContainer::setValue(const std::string& property, const PropertyValue& value) {
  if (setLinkedPaneValue(description_, values_, property, value, stores())) updateControls();
}

void ODTablePreferencesContainer::updateControls() {
  // Values can be restored before the view exists. There is nothing to show then, and loadView
  // ends with a refresh of its own.
  if (!form_) return;
  updating_ = true;
  const ODPaneStores s = stores();
  for (const ODPaneSetting& setting : description_.settings) {
    QWidget* control = controls_[setting.property];
    const PropertyValue& v = values_[setting.property];
    // The order of these casts matters: QFontComboBox is a QComboBox, so it has to be recognised
    // before the plain pop-up, or its family name would be treated as an index.
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
      box->setChecked(integerValue(v) != 0);
    } else if (auto* font = qobject_cast<QFontComboBox*>(control)) {
      const std::string* family = v.asString();
      if (family) font->setCurrentFont(QFont(QString::fromStdString(*family)));
    } else if (auto* path = qobject_cast<ODPathPopUp*>(control)) {
      const std::string* text = v.asString();
      path->setPath(text && !text->empty() ? std::optional<std::string>(*text) : std::nullopt);
    } else if (auto* popUp = qobject_cast<QComboBox*>(control)) {
      // The reverse of the handler in loadView: a stored 3 with a first choice value of 1 selects
      // index 2. If the result is outside the list, the first item is shown, unless the setting
      // keeps unknown choices or the list is empty.
      const std::int64_t i =
          integerValue(v) - (setting.control == ODSettingControl::popUp ? setting.firstChoiceValue : 0);
      // A kept value outside the items shows no item rather than a wrong one.
      const int fallback = setting.keepsUnknownChoice || !popUp->count() ? -1 : 0;
      popUp->setCurrentIndex(i >= 0 && i < popUp->count() ? int(i) : fallback);
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
      if (setting.control == ODSettingControl::numberField) {
        // The formatter is made from the setting and the current stores, so it is built again at
        // each refresh. The old validator is a child of the field and would pile up there if it
        // were not deleted first.
        auto* validator = new ODNumberValidator(formatterForSetting(setting, s), field);
        delete field->validator();
        field->setValidator(validator);
        field->setText(QString::fromStdString(validator->formatter().stringForObjectValue(v).value_or(std::string())));
      } else {
        const std::string* text = v.asString();
        field->setText(text ? QString::fromStdString(*text) : QString());
      }
    } else if (auto* well = qobject_cast<QPushButton*>(control)) {
      paintSwatch(well, colourOfArchive(v));
    }
    // Visibility and the label lookup work on the widget that was added to the form, which for a
    // stepped field is the wrapper around field and arrows.
    QWidget* row = rows_.count(setting.property) ? rows_[setting.property] : control;
    form_->setRowVisible(row, isSettingVisible(setting, values_));
    const bool enabled = isSettingEnabled(setting, values_);
    const QString why = enabled ? QString() : disabledSettingReason(description_, setting);
    validateWithReason(row, enabled, why);
    // For a stepped field the inner control gets the same state and reason as its row, so the
    // explanation belongs to the field too and not just to the space around it.
    if (control != row) validateWithReason(control, enabled, why);
    if (QWidget* label = form_->labelForField(row)) validateWithReason(label, enabled, why);
  }
  // Runs while updating_ is still set, so controls changed from this hook do not store values
  // through the guarded handlers.
  controlsDidUpdate();
  updating_ = false;
}

void ODTablePreferencesContainer::stepValue(const std::string& property, int direction) {
  const ODPaneSetting* setting = settingNamed(description_, property);
  // An unknown property or one without a step size is ignored.
  if (!setting || setting->stepSize <= 0) return;
  const PropertyValue& held = values_[property];
  const double now = held.asReal() ? *held.asReal() : double(integerValue(held));
  double next = now + direction * setting->stepSize;
  // Limits apply after the step, so a value near the end stops at it: 9.5 with a step of 1 and a
  // maximum of 10 goes to 10, not 10.5. Either limit may be absent.
  if (setting->minimum) next = std::max(next, *setting->minimum);
  if (setting->maximum) next = std::min(next, *setting->maximum);
  // Keeps the stored type steady: integer settings stay integers, and so does a value held as an
  // integer in a setting shown without decimals. Otherwise the result is stored as a real.
  const bool integral = isIntegerSetting(*setting) || (setting->fractionDigits == 0 && held.asInteger());
  setValue(property, integral ? PropertyValue(std::int64_t(std::llround(next))) : PropertyValue(next));
  updateControls();
}

// Sends the waiting text through the normal editingFinished handler, so it is checked like text
// left by the user. The modified flag is cleared before the signal, so a field is not committed
// again from within its own handler.
void ODTablePreferencesContainer::commitFields() {
  // A field still being typed in counts as left.
  for (auto& [property, control] : controls_)
    if (auto* field = qobject_cast<QLineEdit*>(control); field && field->isModified()) {
      field->setModified(false);
      emit field->editingFinished();
    }
}

// Pending text must reach values_ before the values are written, or the last edit would be lost.
// Without a dialog there are no stores to write to, so nothing is written.
void ODTablePreferencesContainer::containerWillRemoveFromSuperContainer() {
  commitFields();
  if (parentDialog()) writePaneValues(description_, values_, stores());
}

// A pane is kept and shown again, so it reads the stores each time it enters the window and picks
// up changes made elsewhere in the meantime.
void ODTablePreferencesContainer::containerDidMoveToSuperContainer() { restoreToLastValues(); }

void ODTablePreferencesContainer::restoreToDefaults() {
  restoreFactoryPaneValues(description_, values_, stores());
  updateControls();
}

// Replaces all values held by the pane, so edits not yet written to the stores are dropped.
void ODTablePreferencesContainer::restoreToLastValues() {
  values_ = readPaneValues(description_, stores());
  updateControls();
}

// Entry i belongs to the screen at index i of the screen pop-up, with the primary one first. Each
// identifier is worked out from name, manufacturer and serial number, not from the position, so
// plugging in another screen does not renumber the others.
std::vector<std::uint32_t> attachedScreenIdentifiers() {
  std::vector<std::uint32_t> ids;
  for (QScreen* screen : orderedScreens())
    ids.push_back(displayIdentifier(screen->name().toStdString(), screen->manufacturer().toStdString(),
                                    screen->serialNumber().toStdString()));
  return ids;
}

}  // namespace od
