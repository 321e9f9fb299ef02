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
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Batch/RenameSettingsFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Batch/Editor/ODRunOptionStates.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

namespace {

/// The preview shows at most this many files.
constexpr std::size_t kPreviewFiles = 10000;

/// The metadata pop-up: each entry's placeholder in parentheses at the end of its title.
const char* const kMetadataEntries[] = {
    "Name (&name)",           "Extension (&extension)", "Caption (&caption)",     "Headline (&headline)",
    "Title (&title)",         "By-line (&byline)",      "Credit (&credit)",       "Source (&source)",
    "Date created (&datecreated)", "City (&city)",      "Country (&country)",     "Copyright (&copyright)",
    "Camera model (&0110)",   "Capture date (&9003)"};

ODBContextManager* renameContext() { return ODBContextManager::sharedInstance(); }

QString defaultText(const char* key) {
  ODUserDefaultsStore* d = renameContext()->stdUserDefaults();
  const PropertyValue v = d ? d->objectForKey(key) : PropertyValue();
  const std::string* s = v.asString();
  return s ? QString::fromStdString(*s) : QString();
}

void setDefaultText(const char* key, const QString& text) {
  if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults()) d->setObject(PropertyValue(text.toStdString()), key);
}

std::int64_t numberIn(const QLineEdit* field, std::int64_t fallback) {
  bool ok = false;
  const long long v = field->text().trimmed().toLongLong(&ok);
  return ok ? v : fallback;
}

QLineEdit* lineField(QWidget* parent, const char* objectName) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(objectName));
  field->setAccessibleName(QString::fromLatin1(objectName + 1));
  return field;
}

}  // namespace

ODConvertAndModifyRenameDialog::ODConvertAndModifyRenameDialog(std::vector<std::string> selectedFiles)
    : ODWindowController(QStringLiteral("ODConvertAndModifyRenameDialog")), files_(std::move(selectedFiles)) {
  window();
}

bool ODConvertAndModifyRenameDialog::runForFiles(QWidget* host, const std::vector<std::string>& selectedFiles) {
  ODConvertAndModifyRenameDialog dialog(selectedFiles);
  return dialog.runModalForHostWindow(host);
}

bool ODConvertAndModifyRenameDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Rename"));
  ODDialogLayout layout(window);
  before_ = lineField(window, "_renameBefore");
  newName_ = lineField(window, "_renameNewName");
  after_ = lineField(window, "_renameAfter");
  layout.addRow(tr("Text before the name:"), before_);
  layout.addRow(tr("New name:"), newName_);
  layout.addRow(tr("Text after the name:"), after_);
  number_ = layout.addCheckBox(tr("Add a number"));
  number_->setObjectName("_renameAddNumber");
  digits_ = lineField(window, "_renameDigits");
  start_ = lineField(window, "_renameStart");
  step_ = lineField(window, "_renameStep");
  layout.addRow(tr("Digits:"), digits_);
  layout.addRow(tr("Add to the counter:"), start_);
  layout.addRow(tr("Step:"), step_);
  numberWhere_ = new QComboBox(window);
  numberWhere_->addItems({tr("Before the name"), tr("After the name"), tr("As the extension")});
  numberWhere_->setAccessibleName(QStringLiteral("renameNumberPlace"));
  layout.addRow(tr("Number:"), numberWhere_);
  date_ = layout.addCheckBox(tr("Add a date"));
  date_->setObjectName("_renameAddDate");
  dateKind_ = new QComboBox(window);
  dateKind_->addItems({tr("Fixed text"), tr("File date"), tr("Capture date")});
  datePattern_ = lineField(window, "_renameDatePattern");
  dateWhere_ = new QComboBox(window);
  dateWhere_->addItems({tr("Before the name"), tr("After the name"), tr("After the extension")});
  dateKind_->setAccessibleName(QStringLiteral("renameDateKind"));
  dateWhere_->setAccessibleName(QStringLiteral("renameDatePlace"));
  layout.addRow(tr("Date:"), dateKind_);
  layout.addRow(tr("Date pattern or text:"), datePattern_);
  layout.addRow(tr("Date place:"), dateWhere_);
  find_ = lineField(window, "_renameFind");
  replace_ = lineField(window, "_renameReplace");
  layout.addRow(tr("Find:"), find_);
  layout.addRow(tr("Replace with:"), replace_);
  insertAt_ = layout.addCheckBox(tr("Insert a text"));
  insertAt_->setObjectName("_renameInsertAt");
  insertPosition_ = lineField(window, "_renameInsertPosition");
  insertText_ = lineField(window, "_renameInsertText");
  layout.addRow(tr("At position:"), insertPosition_);
  layout.addRow(tr("Inserted text:"), insertText_);
  letterCase_ = new QComboBox(window);
  letterCase_->addItems({tr("Unchanged"), tr("Upper case"), tr("Lower case"), tr("Title case")});
  letterCase_->setAccessibleName(QStringLiteral("renameCase"));
  layout.addRow(tr("Case:"), letterCase_);
  withEXIF_ = layout.addCheckBox(tr("Name from the metadata"));
  withEXIF_->setObjectName("_renameWithEXIF");
  exifTemplate_ = lineField(window, "_renameTemplate");
  layout.addRow(tr("Template:"), exifTemplate_);
  metadata_ = new QComboBox(window);
  metadata_->setAccessibleName(QStringLiteral("renameMetadata"));
  for (const char* title : kMetadataEntries) metadata_->addItem(tr(title));
  metadata_->setCurrentIndex(-1);
  metadata_->setPlaceholderText(tr("Add metadata"));
  layout.addRow(tr("Metadata:"), metadata_);
  connect(metadata_, &QComboBox::activated, this, [this](int entry) { appendMetadata(entry); });
  auto* uncheck = new QPushButton(tr("Uncheck All"), window);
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

  // Named sets of settings.
  auto* setsBox = new QWidget(window);
  auto* setsColumn = new QVBoxLayout(setsBox);
  setsColumn->setContentsMargins(0, 0, 0, 0);
  sets_ = new QListWidget(setsBox);
  sets_->setObjectName("_renameSettingsList");
  sets_->setMaximumHeight(90);
  setName_ = lineField(setsBox, "_renameSettingsName");
  auto* buttons = new QHBoxLayout();
  auto* save = new QPushButton(tr("Save"), setsBox);
  auto* load = new QPushButton(tr("Load"), setsBox);
  auto* remove = new QPushButton(tr("Delete"), setsBox);
  save->setAutoDefault(false);
  load->setAutoDefault(false);
  remove->setAutoDefault(false);
  buttons->addWidget(save);
  buttons->addWidget(load);
  buttons->addWidget(remove);
  setsColumn->addWidget(sets_);
  setsColumn->addWidget(setName_);
  setsColumn->addLayout(buttons);
  layout.addRow(tr("Settings:"), setsBox);
  connect(sets_, &QListWidget::currentTextChanged, this, [this](const QString& name) {
    if (!name.isEmpty()) setName_->setText(name);
  });
  const auto chosenName = [this] { return setName_->text().trimmed().toStdString(); };
  connect(save, &QPushButton::clicked, this, [this, chosenName] {
    storeSettings();
    if (!chosenName().empty() && !saveRenameSettingsFile(renameContext(), chosenName())) {
      ODAlertRequest request;
      request.message = tr("The settings could not be saved as %1.").arg(QString::fromStdString(chosenName())).toStdString();
      request.informative = tr("A name may not hold \"/\" nor start with \".\".").toStdString();
      request.hostWindow = ODWindowController::window();
      interfaceServices().alert(request);
    }
    refreshSetList();
  });
  connect(load, &QPushButton::clicked, this, [this, chosenName] {
    if (!chosenName().empty() && loadRenameSettingsFile(renameContext(), chosenName())) showSettings();
  });
  connect(remove, &QPushButton::clicked, this, [this, chosenName] {
    if (!chosenName().empty()) deleteRenameSettingsFile(chosenName());
    refreshSetList();
  });

  for (QLineEdit* field :
       {before_, newName_, after_, digits_, start_, step_, datePattern_, find_, replace_, exifTemplate_, insertPosition_,
        insertText_})
    connect(field, &QLineEdit::textChanged, this, [this] { storeSettings(); });
  for (QCheckBox* box : {number_, date_, withEXIF_, insertAt_}) connect(box, &QCheckBox::toggled, this, [this] { storeSettings(); });
  for (QComboBox* combo : {numberWhere_, dateKind_, dateWhere_, letterCase_})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { storeSettings(); });
  if (QDialogButtonBox* box = layout.addButtons(this))
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) ok_ = qobject_cast<QPushButton*>(button);
  window->adjustSize();
  return true;
}

void ODConvertAndModifyRenameDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  showSettings();
  refreshSetList();
}

void ODConvertAndModifyRenameDialog::showSettings() {
  const T_ParameterRec* p = renameContext()->paramPtr();
  if (!p) return;
  showing_ = true;
  before_->setText(getParamRenameAddBeforeName(p) ? defaultText("ODRenameBefore") : QString());
  newName_->setText(getParamRenameChangeName(p) ? defaultText("ODRenNameStr") : QString());
  after_->setText(getParamRenameAddAfterName(p) ? defaultText("ODRenameAfter") : QString());
  number_->setChecked(getParamRenameAddIndex(p) != 0);
  digits_->setText(QString::number(getParamRenameIndexDigits(p)));
  start_->setText(QString::number(getParamRenameIndexOffset(p)));
  step_->setText(QString::number(getParamRenameIndexStep(p)));
  numberWhere_->setCurrentIndex(std::clamp(int(getParamRenameAddIndexPosition(p)), 0, 2));
  date_->setChecked(getParamRenameAddDate(p) != 0);
  dateKind_->setCurrentIndex(std::clamp(int(getParamRenameAddDateKindFirst(p)), 0, 2));
  datePattern_->setText(getParamRenameAddDateKindFirst(p) == 0 ? defaultText("ODRenDateStr") : defaultText("ODDateFormat"));
  dateWhere_->setCurrentIndex(std::clamp(int(getParamRenameAddDateWhereFirst(p)), 0, 2));
  find_->setText(getParamRenameReplace(p) ? defaultText("ODRenameFind") : QString());
  replace_->setText(defaultText("ODRenameReplace"));
  letterCase_->setCurrentIndex(getParamRenameUppercase(p) ? 1 : getParamRenameLowercase(p) ? 2 : getParamRenameTitelCase(p) ? 3 : 0);
  withEXIF_->setChecked(getParamRenameWithEXIF(p) != 0);
  exifTemplate_->setText(defaultText("ODRenameDefaultEXIF"));
  if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults()) {
    insertAt_->setChecked(d->boolForKey("ODRenameInsertAt"));
    insertPosition_->setText(QString::number(d->integerForKey("ODRenameInsertPosition")));
  }
  insertText_->setText(defaultText("ODRenameInsertStr"));
  showing_ = false;
  refreshPreview();
}

void ODConvertAndModifyRenameDialog::storeSettings() {
  T_ParameterRec* p = renameContext()->paramPtr();
  if (!p || showing_) return;
  setParamRenameAddBeforeName(p, before_->text().isEmpty() ? 0 : 1);
  setDefaultText("ODRenameBefore", before_->text());
  setParamRenameChangeName(p, newName_->text().isEmpty() ? 0 : 1);
  setDefaultText("ODRenNameStr", newName_->text());
  setParamRenameAddAfterName(p, after_->text().isEmpty() ? 0 : 1);
  setDefaultText("ODRenameAfter", after_->text());
  setParamRenameAddIndex(p, number_->isChecked() ? 1 : 0);
  setParamRenameIndexDigits(p, SInt32(std::clamp<std::int64_t>(numberIn(digits_, 0), 0, 20)));
  setParamRenameIndexOffset(p, SInt32(std::clamp<std::int64_t>(numberIn(start_, 0), -1000000000, 1000000000)));
  setParamRenameIndexStep(p, SInt32(std::clamp<std::int64_t>(numberIn(step_, 1), -1000000, 1000000)));
  setParamRenameAddIndexPosition(p, numberWhere_->currentIndex());
  setParamRenameAddDate(p, date_->isChecked() ? 1 : 0);
  setParamRenameAddDateKindFirst(p, dateKind_->currentIndex());
  setDefaultText(dateKind_->currentIndex() == 0 ? "ODRenDateStr" : "ODDateFormat", datePattern_->text());
  setParamRenameAddDateWhereFirst(p, dateWhere_->currentIndex());
  setParamRenameReplace(p, find_->text().isEmpty() ? 0 : 1);
  setDefaultText("ODRenameFind", find_->text());
  setDefaultText("ODRenameReplace", replace_->text());
  setParamRenameUppercase(p, letterCase_->currentIndex() == 1);
  setParamRenameLowercase(p, letterCase_->currentIndex() == 2);
  setParamRenameTitelCase(p, letterCase_->currentIndex() == 3);
  setParamRenameWithEXIF(p, withEXIF_->isChecked() ? 1 : 0);
  setDefaultText("ODRenameDefaultEXIF", exifTemplate_->text());
  if (ODUserDefaultsStore* d = renameContext()->stdUserDefaults()) {
    d->setBool(insertAt_->isChecked(), "ODRenameInsertAt");
    // An emptied position field means the first position.
    const std::int64_t position = insertPosition_->text().trimmed().isEmpty()
                                      ? renameEmptiedFieldValue("ODRenameInsertPosition").value_or(1)
                                      : std::clamp<std::int64_t>(numberIn(insertPosition_, 1), 1, 100000);
    d->setInteger(position, "ODRenameInsertPosition");
  }
  setDefaultText("ODRenameInsertStr", insertText_->text());
  refreshPreview();
}

std::vector<std::string> ODConvertAndModifyRenameDialog::previewNames() const {
  std::vector<std::string> names;
  RenameRunState state;
  const T_ParameterRec* p = renameContext()->paramPtr();
  if (p && getParamRenameUseGlobalIndex(p)) state.counter = getParamRenameGlobalIndex(p);
  for (std::size_t i = 0; i < files_.size() && i < kPreviewFiles; ++i) {
    FSRef ref{};
    if (FSRefFromPOSIXPath(files_[i], &ref) != noErr) {
      names.push_back(" ");  // a file gone meanwhile has no new name
      continue;
    }
    UInt32 creation = 0, modification = 0;
    getFSRefDatesInSeconds(&ref, &creation, &modification);
    const std::string name = std::filesystem::path(files_[i]).filename().string();
    const std::string built = previewNewName(renameContext(), name, creation ? creation : modification, &ref, &state,
                                             std::int64_t(i), std::int64_t(files_.size()));
    const std::string checked = checkedNewName(built);
    names.push_back(checked.empty()
                        ? tr("The new name %1 is not a valid file name.").arg(QString::fromStdString(built)).toStdString()
                        : checked);
  }
  return names;
}

void ODConvertAndModifyRenameDialog::refreshPreview() {
  if (ok_) ok_->setEnabled(enabledOKButton());
  if (!preview_) return;
  const std::vector<std::string> names = previewNames();
  const std::vector<bool> clashing = clashingPreviewRows(names);
  preview_->setRowCount(int(names.size()));
  const auto cell = [this](int row, int column, const QString& text, bool red) {
    QTableWidgetItem* item = preview_->item(row, column);
    if (!item) {
      item = new QTableWidgetItem();
      item->setFlags(Qt::ItemIsEnabled);
      preview_->setItem(row, column, item);
    }
    if (item->text() != text) item->setText(text);
    item->setForeground(red ? QBrush(Qt::red) : QBrush(Qt::black));
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    cell(int(i), 0, QString::fromStdString(std::filesystem::path(files_[i]).filename().string()), false);
    cell(int(i), 1, QString::fromStdString(names[i].empty() ? std::string(" ") : names[i]), clashing[i]);
  }
}

bool ODConvertAndModifyRenameDialog::enabledOKButton() const {
  return renameOKEnabled(readRenameSettings(renameContext()));
}

void ODConvertAndModifyRenameDialog::uncheckAll() {
  uncheckAllRenameOptions(renameContext());
  showSettings();
}

void ODConvertAndModifyRenameDialog::appendMetadata(int entry) {
  if (entry >= 0 && std::size_t(entry) < std::size(kMetadataEntries) && exifTemplate_)
    exifTemplate_->setText(exifTemplate_->text() +
                           QString::fromStdString(metadataPlaceholderOfTitle(tr(kMetadataEntries[entry]).toStdString())));
  // No entry stays chosen, so that the same one can be chosen again.
  if (metadata_) metadata_->setCurrentIndex(-1);
}

void ODConvertAndModifyRenameDialog::refreshSetList() {
  if (!sets_) return;
  sets_->clear();
  for (const std::string& name : listRenameSettingsFiles().value_or(std::vector<std::string>()))
    sets_->addItem(QString::fromStdString(name));
}

}  // namespace od
