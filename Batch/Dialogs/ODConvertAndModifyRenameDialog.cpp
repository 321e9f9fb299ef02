/*
 * Runs a modal window for editing the options of a file rename, with a table that previews the new
 * names of the chosen files. The options live in the user defaults store and in the parameter
 * record, both reached through the shared context, and the widgets mirror them.
 * loadSettingsFromUserDefaults fills the widgets while showing_ mutes the signals this causes; an
 * edit goes the other way at once through storeSettings or optionChanged. The preview and the OK
 * button are worked out from the stored values, so storing has to come before refreshing. Most
 * options of the further tabs are pairs of closures in bindings_, which both directions walk. A
 * named set is loaded into the same storage and then shown by the same route.
 */
#include "Batch/Dialogs/ODConvertAndModifyRenameDialog.h"

#include <QBrush>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QPushButton>
#include <QFormLayout>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Batch/RenameSettingsFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Batch/Dialogs/ODActionOptionDialogs.h"
#include "Batch/Editor/ODRunOptionStates.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/CarbonCore/Files.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

/// The metadata pop-up: each entry's placeholder in parentheses at the end of its title.
const char* const kMetadataEntries[] = {
    "Name (&name)",           "Extension (&extension)", "Caption (&caption)",     "Headline (&headline)",
    "Title (&title)",         "By-line (&byline)",      "Credit (&credit)",       "Source (&source)",
    "Date created (&datecreated)", "City (&city)",      "Country (&country)",     "Copyright (&copyright)",
    "Camera model (&0110)",   "Capture date (&9003)"};

// The store and the record are asked for again at each use, so callers test the pointer they get
// and keep none between calls.
ODBContextManager* renameContext() { return ODBContextManager::sharedInstance(); }

// A missing store, a missing key and a value that is not a string all come out as an empty text,
// so a caller cannot tell them from a text stored empty.
QString defaultText(const char* key) {
  ODUserDefaultsStore* d = renameContext()->stdUserDefaults();
  const PropertyValue v = d ? d->objectForKey(key) : PropertyValue();
  const std::string* s = v.asString();
  return s ? QString::fromStdString(*s) : QString();
}

void setDefaultText(const char* key, const QString& text) {
  if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults()) d->setObject(PropertyValue(text.toStdString()), key);
}

// The whole trimmed text has to be a number: " 12 " gives 12, while "", "12a" or a number too
// large for 64 bits gives the fallback. The range is not checked here; callers clamp the result.
std::int64_t numberIn(const QLineEdit* field, std::int64_t fallback) {
  bool ok = false;
  const long long v = field->text().trimmed().toLongLong(&ok);
  return ok ? v : fallback;
}

// The page becomes the parent widget of the returned form. addFormCheckBox and the bind methods
// take form->parentWidget() as parent for what they create, so the layout has to be set on the
// page before it is handed out.
QFormLayout* newTab(QTabWidget* tabs, const QString& title) {
  auto* page = new QWidget(tabs);
  auto* form = new QFormLayout(page);
  tabs->addTab(page, title);
  return form;
}

// The row's label is left empty, so that the box lines up with the fields of the other rows and
// carries its title itself.
QCheckBox* addFormCheckBox(QFormLayout* form, const QString& title) {
  auto* box = new QCheckBox(title, form->parentWidget());
  form->addRow(QString(), box);
  return box;
}

// The accessible name is the object name without its first character: "_renameDigits" is read out
// as "renameDigits". The name passed in therefore needs a leading character that may be dropped.
QLineEdit* lineField(QWidget* parent, const char* objectName) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(objectName));
  field->setAccessibleName(QString::fromLatin1(objectName + 1));
  return field;
}

}  // namespace

// previewPass_ is built from the member files_, because the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so files_ has to be declared before
// previewPass_.
ODConvertAndModifyRenameDialog::ODConvertAndModifyRenameDialog(std::vector<std::string> selectedFiles)
    : ODWindowController(QStringLiteral("ODConvertAndModifyRenameDialog")),
      files_(std::move(selectedFiles)),
      previewPass_(files_) {
  window();
}

// The dialog lives on the stack for the length of the modal run, so its widgets and closures are
// not to be used after the return. The result is that of the modal run.
bool ODConvertAndModifyRenameDialog::runForFiles(QWidget* host, const std::vector<std::string>& selectedFiles) {
  ODConvertAndModifyRenameDialog dialog(selectedFiles);
  return dialog.runModalForHostWindow(host);
}

// Builds the widgets without filling them; the values come later from
// loadSettingsFromUserDefaults. The fields of the first tab are connected near the end, after
// their pop-ups have been given items, since adding the first item changes a pop-up's index and
// would otherwise store a half-built window.
bool ODConvertAndModifyRenameDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Rename"));
  ODDialogLayout layout(window);
  // The options in tabs; the first holds the common ones, the others the rest.
  tabs_ = new QTabWidget(window);
  tabs_->setObjectName("_renameTabs");
  layout.column()->insertWidget(0, tabs_);
  QFormLayout* form = newTab(tabs_, tr("Name and Number"));
  before_ = lineField(window, "_renameBefore");
  newName_ = lineField(window, "_renameNewName");
  after_ = lineField(window, "_renameAfter");
  form->addRow(tr("Text before the name:"), before_);
  form->addRow(tr("New name:"), newName_);
  form->addRow(tr("Text after the name:"), after_);
  number_ = addFormCheckBox(form, tr("Add a number"));
  number_->setObjectName("_renameAddNumber");
  digits_ = lineField(window, "_renameDigits");
  start_ = lineField(window, "_renameStart");
  step_ = lineField(window, "_renameStep");
  form->addRow(tr("Digits:"), digits_);
  form->addRow(tr("Add to the counter:"), start_);
  form->addRow(tr("Step:"), step_);
  numberWhere_ = new QComboBox(window);
  numberWhere_->addItems({tr("Before the name"), tr("After the name"), tr("As the extension")});
  numberWhere_->setAccessibleName(QStringLiteral("renameNumberPlace"));
  form->addRow(tr("Number:"), numberWhere_);
  date_ = addFormCheckBox(form, tr("Add a date"));
  date_->setObjectName("_renameAddDate");
  dateKind_ = new QComboBox(window);
  dateKind_->addItems({tr("Fixed text"), tr("File date"), tr("Capture date")});
  datePattern_ = lineField(window, "_renameDatePattern");
  dateWhere_ = new QComboBox(window);
  dateWhere_->addItems({tr("Before the name"), tr("After the name"), tr("After the extension")});
  dateKind_->setAccessibleName(QStringLiteral("renameDateKind"));
  dateWhere_->setAccessibleName(QStringLiteral("renameDatePlace"));
  form->addRow(tr("Date:"), dateKind_);
  form->addRow(tr("Date pattern or text:"), datePattern_);
  form->addRow(tr("Date place:"), dateWhere_);
  find_ = lineField(window, "_renameFind");
  replace_ = lineField(window, "_renameReplace");
  form->addRow(tr("Find:"), find_);
  form->addRow(tr("Replace with:"), replace_);
  insertAt_ = addFormCheckBox(form, tr("Insert a text"));
  insertAt_->setObjectName("_renameInsertAt");
  insertPosition_ = lineField(window, "_renameInsertPosition");
  insertText_ = lineField(window, "_renameInsertText");
  form->addRow(tr("At position:"), insertPosition_);
  form->addRow(tr("Inserted text:"), insertText_);
  withEXIF_ = addFormCheckBox(form, tr("Name from the metadata"));
  withEXIF_->setObjectName("_renameWithEXIF");
  exifTemplate_ = lineField(window, "_renameTemplate");
  form->addRow(tr("Template:"), exifTemplate_);
  metadata_ = new QComboBox(window);
  metadata_->setAccessibleName(QStringLiteral("renameMetadata"));
  for (const char* title : kMetadataEntries) metadata_->addItem(tr(title));
  // Adding items makes the first one current; with index -1 none is chosen and the placeholder
  // text shows instead.
  metadata_->setCurrentIndex(-1);
  metadata_->setPlaceholderText(tr("Add metadata"));
  form->addRow(tr("Metadata:"), metadata_);
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so
  // appendMetadata can put the index back to -1 without being called again.
  connect(metadata_, &QComboBox::activated, this, [this](int entry) { appendMetadata(entry); });
  buildMoreTabs();
  auto* uncheck = new QPushButton(tr("Uncheck All"), window);
  // A push button in a QDialog is an auto-default button unless told otherwise. Turning that off
  // keeps the Return key in a field from clearing the options.
  uncheck->setAutoDefault(false);
  layout.addRow(QString(), uncheck);
  connect(uncheck, &QPushButton::clicked, this, [this] { uncheckAll(); });

  preview_ = new QTableWidget(window);
  preview_->setObjectName("_renamePreview");
  preview_->setAccessibleName(tr("Preview"));
  preview_->setColumnCount(2);
  preview_->setHorizontalHeaderLabels({tr("Name"), tr("New Name")});
  preview_->setSelectionMode(QAbstractItemView::NoSelection);
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->verticalHeader()->hide();
  preview_->horizontalHeader()->setStretchLastSection(true);
  preview_->setMinimumHeight(140);
  layout.addRow(tr("Preview:"), preview_);

  // Whether a run goes down into the chosen folders' sub-folders: on until switched off.
  // It chooses the items, not their names, so the preview stays as it is.
  QCheckBox* subFolders = layout.addCheckBox(tr("Rename in sub-folders too"));
  subFolders->setObjectName("_renameSubFolders");
  // An absent key means on, which boolForKey alone could not tell from a stored false. With no
  // store the value is null as well, so the test ends at isNull() and d is not dereferenced. The
  // closing false marks an option that leaves the names alone.
  bindings_.push_back({[subFolders] {
                         ODUserDefaultsStore* d = renameContext()->stdUserDefaults();
                         const PropertyValue stored = d ? d->objectForKey("ODRenameSubFolders") : PropertyValue();
                         subFolders->setChecked(stored.isNull() || d->boolForKey("ODRenameSubFolders"));
                       },
                       [subFolders] {
                         if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults())
                           d->setBool(subFolders->isChecked(), "ODRenameSubFolders");
                       },
                       false});
  // Goes through optionChanged and not storeSettings, so that the preview is not worked out again
  // for a switch that has no effect on it.
  connect(subFolders, &QCheckBox::toggled, this, [this] { optionChanged(false); });

  // Named sets of settings, chosen from a pop-up whose last entries save and delete.
  settingsPopUp_ = new QComboBox(window);
  settingsPopUp_->setObjectName("_renameSettingsPopUp");
  settingsPopUp_->setAccessibleName(tr("Named settings"));
  // These entries are commands or the empty choice, each known by a fixed tag. rebuildSettingsMenu
  // passes this list on together with the names of the saved sets; a tag above 0 is treated as a
  // saved set in the rest of the class.
  settingsMenu_ = {{tr("No Named Setting").toStdString(), kNoSettingTag},
                   {tr("Save As…").toStdString(), kSaveAsTag},
                   {tr("Save").toStdString(), kSaveTag},
                   {tr("Delete").toStdString(), kDeleteTag}};
  layout.addRow(tr("Settings:"), settingsPopUp_);
  // Listening to activated keeps the handler to choices made by the user, so refilling the pop-up
  // from code does not run a command.
  connect(settingsPopUp_, &QComboBox::activated, this, [this](int index) {
    const int tag = settingsPopUp_->itemData(index).toInt();
    if (tag == kSaveAsTag)
      saveAsSettings();
    else if (tag == kSaveTag)
      saveButton();
    else if (tag == kDeleteTag)
      deleteSettings();
    else
      setSettingsMenuItem(tag);
    // The pop-up now stands on the entry just clicked, which may be a command such as Save.
    // Showing the menu again puts it back on settingsMenuItem_, also where setSettingsMenuItem
    // returned early because the tag was the same.
    showSettingsMenu();
  });

  // textChanged is sent for setText as well as for typing. While the fields are being filled it is
  // showing_ that makes storeSettings return.
  for (QLineEdit* field :
       {before_, newName_, after_, digits_, start_, step_, datePattern_, find_, replace_, exifTemplate_, insertPosition_,
        insertText_})
    connect(field, &QLineEdit::textChanged, this, [this] { storeSettings(); });
  for (QCheckBox* box : {number_, date_, withEXIF_, insertAt_}) connect(box, &QCheckBox::toggled, this, [this] { storeSettings(); });
  for (QComboBox* combo : {numberWhere_, dateKind_, dateWhere_})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { storeSettings(); });
  // The button with the accept role is kept in ok_, so that refreshPreview can switch it with the
  // state of the options.
  if (QDialogButtonBox* box = layout.addButtons(this))
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) ok_ = qobject_cast<QPushButton*>(button);
  window->adjustSize();
  return true;
}

// Registers how to show and how to store the option, and reads nothing yet: the box gets its value
// when loadSettingsFromUserDefaults walks bindings_. Any value but 0 shows as checked, and 1 or 0
// is written back. The closures hold the bare widget pointer, so bindings_ must not be walked once
// the window's widgets are gone.
QCheckBox* ODConvertAndModifyRenameDialog::bindParamSwitch(QFormLayout* form, const QString& title,
                                                           const char* objectName, std::function<std::int64_t()> get,
                                                           std::function<void(std::int64_t)> set, bool changesName) {
  QCheckBox* box = addFormCheckBox(form, title);
  box->setObjectName(QString::fromLatin1(objectName));
  bindings_.push_back({[box, get] { box->setChecked(get() != 0); }, [box, set] { set(box->isChecked() ? 1 : 0); },
                       changesName});
  connect(box, &QCheckBox::toggled, this, [this, changesName] { optionChanged(changesName); });
  return box;
}

QSpinBox* ODConvertAndModifyRenameDialog::bindParamNumber(QFormLayout* form, const QString& label,
                                                          const char* objectName, int minimum, int maximum,
                                                          std::function<std::int64_t()> get,
                                                          std::function<void(std::int64_t)> set) {
  // A field with its stepper, held in the option's range.
  auto* field = new QSpinBox(form->parentWidget());
  field->setObjectName(QString::fromLatin1(objectName));
  field->setAccessibleName(QString::fromLatin1(objectName + 1));
  field->setRange(minimum, maximum);
  form->addRow(label, field);
  // Shows a number of the parameter record in the stepper and writes it back from there.
  bindings_.push_back({[field, get, minimum, maximum] {
                         // The clamp works on 64 bits before the narrowing to int, so a large
                         // stored value ends at the limit and does not wrap: with a range of 0 to
                         // 100000, a stored 200000 shows as 100000. The next storeSettings then
                         // writes the clamped number back.
                         field->setValue(int(std::clamp<std::int64_t>(get(), minimum, maximum)));
                       },
                       [field, set] { set(field->value()); }});
  connect(field, &QSpinBox::valueChanged, this, [this] { optionChanged(true); });
  return field;
}

// The index in the pop-up is the number kept in the record, so the order of the items is part of
// the stored format: moving or inserting an entry changes what existing settings mean. New entries
// belong at the end.
QComboBox* ODConvertAndModifyRenameDialog::bindParamChoice(QFormLayout* form, const QString& label,
                                                           const char* objectName, const QStringList& items,
                                                           std::function<std::int64_t()> get,
                                                           std::function<void(std::int64_t)> set, bool changesName) {
  auto* combo = new QComboBox(form->parentWidget());
  combo->setObjectName(QString::fromLatin1(objectName));
  combo->setAccessibleName(QString::fromLatin1(objectName + 1));
  combo->addItems(items);
  form->addRow(label, combo);
  // Stored numbers beyond the list fall on its last entry: with five items, a stored 7 shows index
  // 4. The list must not be empty, since std::clamp needs an upper bound that is not below the
  // lower one.
  const int last = int(items.size()) - 1;
  bindings_.push_back({[combo, get, last] { combo->setCurrentIndex(int(std::clamp<std::int64_t>(get(), 0, last))); },
                       [combo, set] { set(combo->currentIndex()); }, changesName});
  // Connected after addItems, because the first item added already changes the index and would
  // start a store before any value has been shown.
  connect(combo, &QComboBox::currentIndexChanged, this, [this, changesName] { optionChanged(changesName); });
  return combo;
}

// Binds a switch that is kept in the user defaults store and not in the parameter record. The
// closures copy the pointer key and not its characters, so the key has to be a literal or
// otherwise outlive the dialog.
QCheckBox* ODConvertAndModifyRenameDialog::bindDefaultSwitch(QFormLayout* form, const QString& title,
                                                             const char* objectName, const char* key, bool asInteger) {
  QCheckBox* box = addFormCheckBox(form, title);
  box->setObjectName(QString::fromLatin1(objectName));
  bindings_.push_back({[box, key] {
                         ODUserDefaultsStore* d = renameContext()->stdUserDefaults();
                         box->setChecked(d && d->integerForKey(key) != 0);
                       },
                       [box, key, asInteger] {
                         ODUserDefaultsStore* d = renameContext()->stdUserDefaults();
                         if (!d) return;
                         // Some switches are kept as an integer and others as a boolean, so the
                         // caller says which. Showing goes through integerForKey for both kinds.
                         if (asInteger)
                           d->setInteger(box->isChecked() ? 1 : 0, key);
                         else
                           d->setBool(box->isChecked(), key);
                       }});
  connect(box, &QCheckBox::toggled, this, [this] { optionChanged(true); });
  return box;
}

// Binds a whole number of the defaults store to a plain text field. What is typed is corrected in
// the store but not in the field: with a fallback of 4, "abc" stores 4, "-3" stores 0 and "250000"
// stores 100000, and the field shows the stored number at the next load.
QLineEdit* ODConvertAndModifyRenameDialog::bindDefaultNumber(QFormLayout* form, const QString& label,
                                                             const char* objectName, const char* key,
                                                             std::int64_t fallback) {
  QLineEdit* field = lineField(form->parentWidget(), objectName);
  form->addRow(label, field);
  bindings_.push_back({[field, key] {
                         ODUserDefaultsStore* d = renameContext()->stdUserDefaults();
                         field->setText(QString::number(d ? d->integerForKey(key) : 0));
                       },
                       [field, key, fallback] {
                         ODUserDefaultsStore* d = renameContext()->stdUserDefaults();
                         if (!d) return;
                         // An emptied field stores the value its option means when empty.
                         const std::int64_t value =
                             field->text().trimmed().isEmpty()
                                 ? renameEmptiedFieldValue(key).value_or(fallback)
                                 : std::clamp<std::int64_t>(numberIn(field, fallback), 0, 100000);
                         // An emptied field takes the value given for its key, or the fallback if
                         // there is none, and skips the clamp; typed text is held between 0 and
                         // 100000.
                         d->setInteger(value, key);
                       }});
  connect(field, &QLineEdit::textChanged, this, [this] { optionChanged(true); });
  return field;
}

// The text is stored as typed, without trimming, so a blank can serve as a separator or be part of
// a searched text.
QLineEdit* ODConvertAndModifyRenameDialog::bindDefaultText(QFormLayout* form, const QString& label,
                                                           const char* objectName, const char* key, bool changesName) {
  QLineEdit* field = lineField(form->parentWidget(), objectName);
  form->addRow(label, field);
  bindings_.push_back({[field, key] { field->setText(defaultText(key)); },
                       [field, key] { setDefaultText(key, field->text()); }, changesName});
  connect(field, &QLineEdit::textChanged, this, [this, changesName] { optionChanged(changesName); });
  return field;
}

// Entry point for the signals of the bound widgets. An option that changes names takes the full
// way through storeSettings, which also renews the preview and the OK button.
void ODConvertAndModifyRenameDialog::optionChanged(bool changesName) {
  if (showing_) return;
  if (changesName) {
    storeSettings();
    return;
  }
  // Options that leave the names alone are stored by themselves, which spares a pass over the
  // files for a colour or a sub-folder switch.
  for (const OptionBinding& binding : bindings_)
    if (!binding.changesName) binding.store();
}

// Adds the tabs after the first one, so tabs_ must exist already. The widgets are kept in local
// variables just where a switch further down governs other fields; the rest are reached through
// bindings_ and their signals.
void ODConvertAndModifyRenameDialog::buildMoreTabs() {
  using P = T_ParameterRec;
  // The closures made from this outlive the method, which is why param and the accessor functions
  // are captured by copy. The record is looked up again whenever a closure runs, so no pointer to
  // it is kept.
  const auto param = [] { return renameContext()->paramPtr(); };
  // Accessor pairs of the parameter record as the bindings take them.
  const auto get = [param](SInt32 (*getter)(const P*)) {
    // Without a record the option reads as 0, which shows as an unchecked box or the first entry
    // of a pop-up.
    return [param, getter]() -> std::int64_t {
      const P* p = param();
      return p ? getter(p) : 0;
    };
  };
  const auto set = [param](void (*setter)(P*, SInt32)) {
    // Without a record the value is dropped. The narrowing to SInt32 loses nothing for the
    // bindings below, whose values are a 0 or 1, a pop-up index or a stepper value within 100000
    // on either side of zero.
    return [param, setter](std::int64_t v) {
      if (P* p = param()) setter(p, SInt32(v));
    };
  };

  QFormLayout* number = newTab(tabs_, tr("Number"));
  // File order is stored as 0 and random order as 1, by their place in the list.
  bindParamChoice(number, tr("Order:"), "_renameIndexMode", {tr("File order"), tr("Random order")},
                  get(getParamRenameAddIndexMode), set(setParamRenameAddIndexMode));
  bindParamSwitch(number, tr("Subtract the counter from the start value"), "_renameSubtractIndex",
                  get(getParamRenameSubtractIndex), set(setParamRenameSubtractIndex));
  bindParamSwitch(number, tr("Keep only the last digits of a longer number"), "_renameRemoveMoreDigits",
                  get(getParamRenameIndexRemoveMoreDigits), set(setParamRenameIndexRemoveMoreDigits));
  QCheckBox* separate = bindParamSwitch(number, tr("Join number and name with a separator"), "_renameInsertSeparator",
                                        get(getParamRenameIndexInsertSeparator),
                                        set(setParamRenameIndexInsertSeparator));
  QLineEdit* separator = bindDefaultText(number, tr("Separator:"), "_renameSeparator", "ODRenameSeparator");
  bindParamSwitch(number, tr("Renumber the number in the name"), "_renameChangeIndex", get(getParamRenameChangeIndex),
                  set(setParamRenameChangeIndex));
  QCheckBox* removeIndex = bindParamSwitch(number, tr("Remove the digits in the name"), "_renameRemoveExistingIndex",
                                           get(getParamRenameRemoveExistingIndex),
                                           set(setParamRenameRemoveExistingIndex));
  // Stored by place in the list: 0 removes at the beginning, 1 everywhere and 2 at the end.
  QComboBox* removeWhere = bindParamChoice(
      number, tr("Digits removed:"), "_renameRemoveIndexWhere",
      {tr("At the beginning"), tr("Everywhere"), tr("At the end")}, get(getParamRenameRemoveIndexWhere),
      set(setParamRenameRemoveIndexWhere));
  bindParamSwitch(number, tr("Restart on a new day"), "_renameResetDate", get(getParamRenameIndexResetDate),
                  set(setParamRenameIndexResetDate));
  bindParamSwitch(number, tr("Restart on a new time"), "_renameResetTime", get(getParamRenameIndexResetTime),
                  set(setParamRenameIndexResetTime));
  bindParamSwitch(number, tr("Restart in each folder"), "_renameResetFolder", get(getParamRenameIndexResetFolder),
                  set(setParamRenameIndexResetFolder));
  QCheckBox* global = bindParamSwitch(number, tr("Go on from run to run"), "_renameUseGlobalIndex",
                                      get(getParamRenameUseGlobalIndex), set(setParamRenameUseGlobalIndex));
  // Unlike the other steppers, this one may go below zero.
  QSpinBox* globalIndex = bindParamNumber(number, tr("Global index:"), "_renameGlobalIndex", -100000, 100000,
                                          get(getParamRenameGlobalIndex), set(setParamRenameGlobalIndex));
  // This switch is stored as a boolean, while the two on the Text tab that use the defaults store
  // are kept as integers. The last argument has to match how the key is kept.
  QCheckBox* limit = bindDefaultSwitch(number, tr("The number takes the characters"), "_renameLimitRange",
                                       "ODRenameLimitRange", false);
  // The last argument is what text that is not a number falls back to: here 1, and 4 for the end
  // position.
  QLineEdit* limitFrom = bindDefaultNumber(number, tr("From position:"), "_renameLimitFrom", "ODRenameLimitRangeFrom", 1);
  QLineEdit* limitTo = bindDefaultNumber(number, tr("To position:"), "_renameLimitTo", "ODRenameLimitRangeTo", 4);

  QFormLayout* text = newTab(tabs_, tr("Text"));
  QCheckBox* removeBegin = bindParamSwitch(text, tr("Remove characters from the beginning"), "_renameRemoveBegin",
                                           get(getParamRenameRemoveBegin), set(setParamRenameRemoveBegin));
  QSpinBox* begin1 = bindParamNumber(text, tr("From:"), "_renameBegin1", 0, 100000, get(getParamRenameRemoveBegin1),
                                     set(setParamRenameRemoveBegin1));
  QSpinBox* begin2 = bindParamNumber(text, tr("To:"), "_renameBegin2", 0, 100000, get(getParamRenameRemoveBegin2),
                                     set(setParamRenameRemoveBegin2));
  QCheckBox* removeEnd = bindParamSwitch(text, tr("Remove characters from the end"), "_renameRemoveEnd",
                                         get(getParamRenameRemoveEnd), set(setParamRenameRemoveEnd));
  QSpinBox* end1 = bindParamNumber(text, tr("From:"), "_renameEnd1", 0, 100000, get(getParamRenameRemoveEnd1),
                                   set(setParamRenameRemoveEnd1));
  QSpinBox* end2 = bindParamNumber(text, tr("To:"), "_renameEnd2", 0, 100000, get(getParamRenameRemoveEnd2),
                                   set(setParamRenameRemoveEnd2));
  QCheckBox* removeText = bindParamSwitch(text, tr("Remove a text"), "_renameRemoveText", get(getParamRenameRemoveText),
                                          set(setParamRenameRemoveText));
  QLineEdit* removeString = bindDefaultText(text, tr("Removed text:"), "_renameRemoveString", "ODRenameRemove");
  bindDefaultSwitch(text, tr("Replace a range of characters"), "_renameReplaceRange", "ODRenameReplaceRange", true);
  bindDefaultNumber(text, tr("From index:"), "_renameReplaceFrom", "ODRenameReplaceFrom", 0);
  bindDefaultNumber(text, tr("Up to index:"), "_renameReplaceTo", "ODRenameReplaceTo", 2);
  bindDefaultText(text, tr("Replacing text:"), "_renameReplaceWith", "ODRenameReplaceWith");
  QCheckBox* regex = bindDefaultSwitch(text, tr("Replace a regular expression"), "_renameRegularExpression",
                                       "ODRenameRegularExpression", true);
  QLineEdit* pattern =
      bindDefaultText(text, tr("Pattern:"), "_renameRegexPattern", "ODRenameRegularExpressionPattern");
  QLineEdit* with = bindDefaultText(text, tr("Replacement:"), "_renameRegexWith", "ODRenameRegularExpressionWith");
  QCheckBox* extension = bindParamSwitch(text, tr("Change the extension"), "_renameChangeExtension",
                                         get(getParamRenameChangeExtension), set(setParamRenameChangeExtension));
  // The record holds the place in this list: 0 for the text, 1 and 2 for upper and lower case, 3
  // and 4 for the format's extension in upper and lower case.
  QComboBox* extensionKind = bindParamChoice(
      text, tr("New extension:"), "_renameExtensionKind",
      {tr("The text"), tr("Upper case"), tr("Lower case"), tr("The format's, upper case"),
       tr("The format's, lower case")},
      get(getParamRenameChangeExtensionFirst), set(setParamRenameChangeExtensionFirst));
  QLineEdit* extensionText = bindDefaultText(text, tr("Extension:"), "_renameExtension", "ODRenEndungStr");

  QFormLayout* letters = newTab(tabs_, tr("Case and Characters"));
  // The case switches are separate flags in the record and nothing on this tab makes them exclude
  // one another, so several can be checked at once.
  bindParamSwitch(letters, tr("Upper case"), "_renameUppercase", get(getParamRenameUppercase),
                  set(setParamRenameUppercase));
  bindParamSwitch(letters, tr("Lower case"), "_renameLowercase", get(getParamRenameLowercase),
                  set(setParamRenameLowercase));
  bindParamSwitch(letters, tr("First character upper case"), "_renameFirstCharUppercase",
                  get(getParamRenameFirstCharUppercase), set(setParamRenameFirstCharUppercase));
  bindParamSwitch(letters, tr("Word case"), "_renameWordCase", get(getParamRenameWordCase), set(setParamRenameWordCase));
  bindParamSwitch(letters, tr("Title case"), "_renameTitleCase", get(getParamRenameTitelCase),
                  set(setParamRenameTitelCase));
  bindParamSwitch(letters, tr("Sentence case"), "_renameSentenceCase", get(getParamRenameSentenceCase),
                  set(setParamRenameSentenceCase));
  bindParamSwitch(letters, tr("Web and Unix safe, lower case"), "_renameWebSafe", get(getParamRenameUNIX),
                  set(setParamRenameUNIX));
  bindParamSwitch(letters, tr("Web and Unix safe, case kept"), "_renameWebSafeCase", get(getParamRenameUNIXUpLo),
                  set(setParamRenameUNIXUpLo));
  // The names of the accessors give no hint of the titles here: the colon switch belongs to
  // MacOS89 and the slash switch to Windows. Keep getter, setter and title together when moving
  // these rows.
  bindParamSwitch(letters, tr("Replace \":\" by \"-\""), "_renameColons", get(getParamRenameMacOS89),
                  set(setParamRenameMacOS89));
  bindParamSwitch(letters, tr("Replace \"/\" by \"-\""), "_renameSlashes", get(getParamRenameWindows),
                  set(setParamRenameWindows));
  bindParamSwitch(letters, tr("A space between date and name"), "_renameDateSpace", get(getParamRenameAddDateWithSpace),
                  set(setParamRenameAddDateWithSpace));
  bindParamSwitch(letters, tr("Add the DPX time code"), "_renameTimecode", get(getParamRenameAddTimecode),
                  set(setParamRenameAddTimecode));
  bindParamSwitch(letters, tr("Add the DICOM patient and date"), "_renameDICOM", get(getParamRenameAddDICOM),
                  set(setParamRenameAddDICOM));
  // Although it selects what is renamed, this option is bound with the default for changesName,
  // unlike the sub-folder switch, which passes false.
  bindParamChoice(letters, tr("Rename:"), "_renameFilesFolders",
                  {tr("Files and folders"), tr("Files only"), tr("Folders only")}, get(getParamRenameFilesFolders),
                  set(setParamRenameFilesFolders));

  QFormLayout* labels = newTab(tabs_, tr("Labels"));
  // The bindings of this tab pass false, because labels do not alter a name: a change here is
  // stored without working out the preview again.
  bindParamSwitch(labels, tr("Label files by their extension"), "_renameLabel", get(getParamRenameLabel),
                  set(setParamRenameLabel), false);
  bindParamSwitch(labels, tr("Extensions with case"), "_renameLabelCase", get(getParamRenameLabelCaseSensitive),
                  set(setParamRenameLabelCaseSensitive), false);
  // bindDefaultText keeps the bare key pointer in its closures, so the keys must outlive this
  // method. The three tables run in parallel, one place for each row of the tab.
  static const char* const kExtensionKeys[6] = {"ODRenameExtension1", "ODRenameExtension2", "ODRenameExtension3",
                                                "ODRenameExtension4", "ODRenameExtension5", "ODRenameExtension6"};
  static const char* const kExtensionNames[6] = {"_renameExtension1", "_renameExtension2", "_renameExtension3",
                                                 "_renameExtension4", "_renameExtension5", "_renameExtension6"};
  static const char* const kColourNames[6] = {"_renameLabel1", "_renameLabel2", "_renameLabel3",
                                              "_renameLabel4", "_renameLabel5", "_renameLabel6"};
  // The place in this list is the label number in the record, from 0 for None to 7 for Grey, so
  // the order must not change.
  const QStringList colours = {tr("None"), tr("Red"),    tr("Orange"), tr("Yellow"),
                               tr("Green"), tr("Blue"), tr("Purple"), tr("Grey")};
  // The record counts the labels from 0 and the titles count from 1: i = 2 gives the rows
  // "Extension 3:" and "Label 3:", the key ODRenameExtension3 and slot 2 of the record.
  for (int i = 0; i < 6; ++i) {
    bindDefaultText(labels, tr("Extension %1:").arg(i + 1), kExtensionNames[i], kExtensionKeys[i], false);
    // The label accessors take the slot as an extra argument, so they do not fit the get and set
    // helpers and need closures of their own, with the same handling of a missing record.
    bindParamChoice(
        labels, tr("Label %1:").arg(i + 1), kColourNames[i], colours,
        [param, i]() -> std::int64_t {
          const P* p = param();
          return p ? getParamRenameLabelKind(p, i) : 0;
        },
        [param, i](std::int64_t v) {
          if (P* p = param()) setParamRenameLabelKind(p, i, SInt32(v));
        },
        false);
  }

  // Fields that only mean something with their switch on.
  const auto follow = [this](QCheckBox* box, std::initializer_list<QWidget*> fields) {
    // The list is copied into a vector because the array behind an initializer_list ends with the
    // call, while this closure runs for as long as the box exists.
    const auto apply = [box, fields = std::vector<QWidget*>(fields)] {
      // The reason names the governing switch by its title. An ampersand in the title marks a
      // keyboard shortcut and is taken out, so that it does not appear in the sentence.
      for (QWidget* field : fields)
        validateWithReason(field, box->isChecked(),
                           QObject::tr("Check %1 first").arg(box->text().remove(QLatin1Char('&'))));
    };
    connect(box, &QCheckBox::toggled, this, apply);
    // toggled is sent on a change only, so the fields of a box that starts unchecked and stays so
    // need this first call. When values are loaded later, setChecked sends toggled and the fields
    // follow, since this closure does not look at showing_.
    apply();
  };
  follow(separate, {separator});
  follow(global, {globalIndex});
  follow(removeIndex, {removeWhere});
  follow(removeBegin, {begin1, begin2});
  follow(removeEnd, {end1, end2});
  follow(removeText, {removeString});
  follow(regex, {pattern, with});
  follow(extension, {extensionKind, extensionText});
  follow(limit, {limitFrom, limitTo});
}

// Remembers the open tab for the next time; prepareToShow reads the same key.
void ODConvertAndModifyRenameDialog::storeTabIndex() const {
  if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults(); d && tabs_)
    d->setInteger(tabs_->currentIndex(), "RenameTabIndex");
}

// The options themselves were stored as they were edited, so the tab is what is left to write here
// before the base class takes over.
void ODConvertAndModifyRenameDialog::performOk() {
  storeTabIndex();
  ODWindowController::performOk();
}

// The open tab is remembered on Cancel too, as it is a matter of the window and not of the rename.
void ODConvertAndModifyRenameDialog::performCancel() {
  storeTabIndex();
  ODWindowController::performCancel();
}

// Brings the window up to date before it is shown. The menu is rebuilt from the settings files
// first, then the fields are filled, which also makes the first preview.
void ODConvertAndModifyRenameDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // The stored number may come from a window with other tabs, so it is held to those present: with
  // five tabs, a stored 9 opens the last one, index 4.
  if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults(); d && tabs_)
    tabs_->setCurrentIndex(std::clamp(int(d->integerForKey("RenameTabIndex")), 0, tabs_->count() - 1));
  // Both tags start at no setting. With a tag left over from before, setSettingsMenuItem would
  // take the choice of that entry for no change and not load it.
  settingsMenuItem_ = currentSettingsMenuItem_ = kNoSettingTag;
  rebuildSettingsMenu();
  loadSettingsFromUserDefaults();
}

// Copies the stored options into the widgets; uncheckAll and setSettingsMenuItem also come here
// after changing the storage. Without a record nothing is touched, and the preview stays as it
// was.
void ODConvertAndModifyRenameDialog::loadSettingsFromUserDefaults() {
  const T_ParameterRec* p = renameContext()->paramPtr();
  if (!p) return;
  // Setting the widgets sends their change signals. Without this flag the first setText would run
  // storeSettings, which would write the old contents of the fields not yet filled over the values
  // about to be read.
  showing_ = true;
  // The text shows only if its flag is on. These options have no check box, so an empty field is
  // how "off" looks: with the flag at 0 and "IMG_" stored, the field is empty.
  before_->setText(getParamRenameAddBeforeName(p) ? defaultText("ODRenameBefore") : QString());
  newName_->setText(getParamRenameChangeName(p) ? defaultText("ODRenNameStr") : QString());
  after_->setText(getParamRenameAddAfterName(p) ? defaultText("ODRenameAfter") : QString());
  number_->setChecked(getParamRenameAddIndex(p) != 0);
  digits_->setText(QString::number(getParamRenameIndexDigits(p)));
  start_->setText(QString::number(getParamRenameIndexOffset(p)));
  step_->setText(QString::number(getParamRenameIndexStep(p)));
  // The record may hold any number, so it is held to the three entries of the pop-up; a stored 5
  // shows the last one.
  numberWhere_->setCurrentIndex(std::clamp(int(getParamRenameAddIndexPosition(p)), 0, 2));
  date_->setChecked(getParamRenameAddDate(p) != 0);
  dateKind_->setCurrentIndex(std::clamp(int(getParamRenameAddDateKindFirst(p)), 0, 2));
  // One field serves two stored texts: for kind 0 it shows the fixed text, for the two kinds with
  // a date the date format.
  datePattern_->setText(getParamRenameAddDateKindFirst(p) == 0 ? defaultText("ODRenDateStr") : defaultText("ODDateFormat"));
  dateWhere_->setCurrentIndex(std::clamp(int(getParamRenameAddDateWhereFirst(p)), 0, 2));
  find_->setText(getParamRenameReplace(p) ? defaultText("ODRenameFind") : QString());
  replace_->setText(defaultText("ODRenameReplace"));
  withEXIF_->setChecked(getParamRenameWithEXIF(p) != 0);
  exifTemplate_->setText(defaultText("ODRenameDefaultEXIF"));
  // The insert switch and its position have no flag in the parameter record; they are kept in the
  // defaults store alone.
  if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults()) {
    insertAt_->setChecked(d->boolForKey("ODRenameInsertAt"));
    insertPosition_->setText(QString::number(d->integerForKey("ODRenameInsertPosition")));
  }
  insertText_->setText(defaultText("ODRenameInsertStr"));
  // Has to run before showing_ is cleared, because the bound widgets send their signals here too.
  for (const OptionBinding& binding : bindings_) binding.show();
  showing_ = false;
  // One preview for the whole load, in place of one for each widget filled.
  refreshPreview();
}

// Writes the complete state of the window, whichever widget changed, and does so on every
// keystroke. It returns while showing_ is set, since the widgets are then partly filled and not a
// source of values.
void ODConvertAndModifyRenameDialog::storeSettings() {
  T_ParameterRec* p = renameContext()->paramPtr();
  if (!p || showing_) return;
  // The flag is derived from the text: typing the first character turns the option on, emptying
  // the field turns it off. The new name and the text after it work alike.
  setParamRenameAddBeforeName(p, before_->text().isEmpty() ? 0 : 1);
  setDefaultText("ODRenameBefore", before_->text());
  setParamRenameChangeName(p, newName_->text().isEmpty() ? 0 : 1);
  setDefaultText("ODRenNameStr", newName_->text());
  setParamRenameAddAfterName(p, after_->text().isEmpty() ? 0 : 1);
  setDefaultText("ODRenameAfter", after_->text());
  setParamRenameAddIndex(p, number_->isChecked() ? 1 : 0);
  // Text that is no number counts as 0, and the width is held between 0 and 20: "25" stores 20 and
  // "-1" stores 0.
  setParamRenameIndexDigits(p, SInt32(std::clamp<std::int64_t>(numberIn(digits_, 0), 0, 20)));
  // The limit of one thousand million on either side fits the 32 bits of SInt32, so the narrowing
  // after the clamp cannot wrap.
  setParamRenameIndexOffset(p, SInt32(std::clamp<std::int64_t>(numberIn(start_, 0), -1000000000, 1000000000)));
  // The step goes up only (a counter counting down is the subtract switch's).
  setParamRenameIndexStep(p, SInt32(std::clamp<std::int64_t>(numberIn(step_, 1), 0, 100000)));
  setParamRenameAddIndexPosition(p, numberWhere_->currentIndex());
  setParamRenameAddDate(p, date_->isChecked() ? 1 : 0);
  setParamRenameAddDateKindFirst(p, dateKind_->currentIndex());
  setDefaultText(dateKind_->currentIndex() == 0 ? "ODRenDateStr" : "ODDateFormat", datePattern_->text());
  setParamRenameAddDateWhereFirst(p, dateWhere_->currentIndex());
  // The searched text alone decides whether replacing is on. An empty replacement is a proper
  // value, which takes the found text out of the name.
  setParamRenameReplace(p, find_->text().isEmpty() ? 0 : 1);
  setDefaultText("ODRenameFind", find_->text());
  setDefaultText("ODRenameReplace", replace_->text());
  setParamRenameWithEXIF(p, withEXIF_->isChecked() ? 1 : 0);
  setDefaultText("ODRenameDefaultEXIF", exifTemplate_->text());
  // Positions count from 1 here: "0" and "-5" are stored as 1, as is text that is no number, and
  // larger input ends at 100000.
  if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults()) {
    d->setBool(insertAt_->isChecked(), "ODRenameInsertAt");
    // An emptied position field means the first position.
    const std::int64_t position = insertPosition_->text().trimmed().isEmpty()
                                      ? renameEmptiedFieldValue("ODRenameInsertPosition").value_or(1)
                                      : std::clamp<std::int64_t>(numberIn(insertPosition_, 1), 1, 100000);
    d->setInteger(position, "ODRenameInsertPosition");
  }
  setDefaultText("ODRenameInsertStr", insertText_->text());
  // Runs through every binding, including those that leave the names alone, and before the
  // preview, which reads the stored values.
  for (const OptionBinding& binding : bindings_) binding.store();
  refreshPreview();
}

// Gives one text for each line of the preview pass. A name that is not valid is replaced by a
// message and not left out, so the rows keep their places beside the old names.
std::vector<std::string> ODConvertAndModifyRenameDialog::previewNames() const {
  std::vector<std::string> names;
  for (ODRenamePreviewLine& line : previewPass_.lines(renameContext()))
    names.push_back(line.valid ? std::move(line.name)
                               : tr("The new name %1 is not a valid file name.")
                                     .arg(QString::fromStdString(line.name))
                                     .toStdString());
  return names;
}

// Called after the options have been stored or loaded. The OK button is handled first, so that it
// is kept up to date even when there is no preview table.
void ODConvertAndModifyRenameDialog::refreshPreview() {
  validateWithReason(ok_, enabledOKButton(), tr("Check a rename option first"));
  if (!preview_) return;
  const std::vector<std::string> names = previewNames();
  // Clashes are judged on the texts as previewNames returned them, with the messages for invalid
  // names among them.
  const std::vector<bool> clashing = clashingPreviewRows(names);
  preview_->setRowCount(int(names.size()));
  const auto cell = [this](int row, int column, const QString& text, bool red) {
    // A cell's item is made once and used again on later refreshes, which matters as this runs on
    // every keystroke. The table owns the item after setItem, and setRowCount deletes those of
    // rows no longer needed.
    QTableWidgetItem* item = preview_->item(row, column);
    if (!item) {
      item = new QTableWidgetItem();
      item->setFlags(Qt::ItemIsEnabled);
      preview_->setItem(row, column, item);
    }
    if (item->text() != text) item->setText(text);
    // The colour is set on each refresh and not only for a clash, because a reused item would
    // otherwise stay red after the clash is gone.
    item->setForeground(red ? QBrush(Qt::red) : QBrush(Qt::black));
  };
  // Row i pairs names[i] with files_[i], so the preview pass has to give its lines in the order of
  // files_ and no more of them than there are files.
  for (std::size_t i = 0; i < names.size(); ++i) {
    cell(int(i), 0, QString::fromStdString(std::filesystem::path(files_[i]).filename().string()), false);
    cell(int(i), 1, QString::fromStdString(names[i].empty() ? std::string(" ") : names[i]), clashing[i]);
  }
}

// Judges the stored settings and not the widgets, so an edit has to be stored before the answer is
// right.
bool ODConvertAndModifyRenameDialog::enabledOKButton() const {
  return renameOKEnabled(readRenameSettings(renameContext()));
}

// Clears the options in storage and then loads them back, so the widgets and the preview follow by
// the usual route.
void ODConvertAndModifyRenameDialog::uncheckAll() {
  uncheckAllRenameOptions(renameContext());
  loadSettingsFromUserDefaults();
}

// Adds the chosen placeholder at the end of the template, wherever the cursor is. setText sends
// textChanged, so storing and the new preview follow without a call here.
void ODConvertAndModifyRenameDialog::appendMetadata(int entry) {
  if (entry >= 0 && std::size_t(entry) < std::size(kMetadataEntries) && exifTemplate_)
    exifTemplate_->setText(exifTemplate_->text() +
                           QString::fromStdString(metadataPlaceholderOfTitle(tr(kMetadataEntries[entry]).toStdString())));
  // No entry stays chosen, so that the same one can be chosen again.
  if (metadata_) metadata_->setCurrentIndex(-1);
}

// A listing that fails is treated like an empty one, so the fixed entries stay usable. The old
// menu is passed in as well, because it carries those entries.
void ODConvertAndModifyRenameDialog::rebuildSettingsMenu() {
  std::vector<std::string> names = listRenameSettingsFiles().value_or(std::vector<std::string>());
  settingsMenu_ = rebuiltSettingsMenu(settingsMenu_, names);
  showSettingsMenu();
}

// Refills the pop-up from settingsMenu_ and puts it on settingsMenuItem_. It neither loads nor
// saves, so it can be called after any change of the two.
void ODConvertAndModifyRenameDialog::showSettingsMenu() {
  if (!settingsPopUp_) return;
  // Clearing and refilling move the current index several times; the blocker keeps these steps
  // from being reported. It ends with the method.
  const QSignalBlocker quiet(settingsPopUp_);
  settingsPopUp_->clear();
  for (const ODSettingsMenuEntry& entry : settingsMenu_)
    settingsPopUp_->addItem(QString::fromStdString(entry.title), entry.tag);
  // Single entries can be switched off only through a QStandardItemModel, which a QComboBox has by
  // default; with another model this step is left out.
  if (auto* model = qobject_cast<QStandardItemModel*>(settingsPopUp_->model()))
    for (int row = 0; row < model->rowCount(); ++row) {
      const int tag = settingsPopUp_->itemData(row).toInt();
      // Save and Delete need a saved set to act on. Save As needs none and stays available.
      if (tag == kSaveTag || tag == kDeleteTag)
        validateWithReason(model->item(row), enabledSettingsMenuItem(), tr("Choose a saved setting first"));
    }
  // findData gives -1 for a tag that is no longer in the menu, for instance after its file went
  // away; the topmost entry is shown then.
  settingsPopUp_->setCurrentIndex(std::max(0, settingsPopUp_->findData(settingsMenuItem_)));
}

// An empty result means that no entry has the tag. setSettingsMenuItem and saveButton test for it
// before they use the title as a file name.
std::string ODConvertAndModifyRenameDialog::settingsTitle(int tag) const {
  for (const ODSettingsMenuEntry& entry : settingsMenu_)
    if (entry.tag == tag) return entry.title;
  return {};
}

// settingsMenuItem_ is the entry shown, while currentSettingsMenuItem_ is the saved set last
// chosen, which Save and Delete act on. The second changes here for tags above 0 alone, so it
// outlasts a switch to "No Named Setting".
void ODConvertAndModifyRenameDialog::setSettingsMenuItem(int tag) {
  if (tag == settingsMenuItem_) return;
  settingsMenuItem_ = tag;
  if (tag > 0) {
    currentSettingsMenuItem_ = tag;
    const std::string name = settingsTitle(tag);
    // The file is read into the shared storage and the widgets are then filled from there. If
    // reading fails, the fields are not reloaded.
    if (!name.empty() && loadRenameSettingsFile(renameContext(), name)) loadSettingsFromUserDefaults();
  }
  showSettingsMenu();
}

// Writes the shared storage under the name of the current set. The widgets need no collecting
// first, since each edit has already been stored.
void ODConvertAndModifyRenameDialog::saveButton() {
  if (currentSettingsMenuItem_ <= 0 || !enabledSaveButton()) return;
  const std::string name = settingsTitle(currentSettingsMenuItem_);
  if (!name.empty() && !saveRenameSettingsFile(renameContext(), name)) {
    ODAlertRequest request;
    request.message = tr("The settings could not be saved as %1.").arg(QString::fromStdString(name)).toStdString();
    request.hostWindow = ODWindowController::window();
    interfaceServices().alert(request);
  }
}

// The two ways out differ: after a save the new entry is chosen, after a failure an alert is shown
// and the choice in the menu stays.
void ODConvertAndModifyRenameDialog::saveAsSettings() {
  auto ask = ODSimpleSaveSettingsAsDialog::simpleSaveSettingsAsDialog();
  if (ask->runModalForHostWindow(ODWindowController::window()) && ask->fileName()) {
    const std::string name = ask->fileName()->trimmed().toStdString();
    if (saveRenameSettingsFile(renameContext(), name)) {
      // The menu has to be read again before the search below, since the new file is not in it
      // yet.
      rebuildSettingsMenu();
      settingsMenuItem_ = kNoSettingTag;  // so that the entry is chosen, and loaded, anew
      // The entry is found by its title, because its tag is known only after the rebuild.
      // setSettingsMenuItem must not rebuild settingsMenu_ while this loop walks it; it merely
      // shows the menu.
      for (const ODSettingsMenuEntry& entry : settingsMenu_)
        if (entry.title == name) setSettingsMenuItem(entry.tag);
      return;
    }
    ODAlertRequest request;
    request.message = tr("The settings could not be saved as %1.").arg(QString::fromStdString(name)).toStdString();
    request.hostWindow = ODWindowController::window();
    interfaceServices().alert(request);
    return;
  }
  // Cancelled: the topmost entry is chosen.
  if (!settingsMenu_.empty()) setSettingsMenuItem(settingsMenu_.front().tag);
}

// Needs a saved set, like saveButton. The fields keep the values of the deleted set, as nothing
// else is loaded in its place.
void ODConvertAndModifyRenameDialog::deleteSettings() {
  if (currentSettingsMenuItem_ <= 0 || !enabledSaveButton()) return;
  // The title is looked up while the menu still holds the entry, so this has to come before the
  // rebuild.
  deleteRenameSettingsFile(settingsTitle(currentSettingsMenuItem_));
  rebuildSettingsMenu();
  // The tag no longer stands for a file. With 0, the tests at the top of saveButton and
  // deleteSettings stop both until another set is chosen.
  currentSettingsMenuItem_ = 0;
  setSettingsMenuItem(kNoSettingTag);
}

}  // namespace od
