/*
 * Runs the option dialogs of several batch actions: lists of scaled sizes, copy, crop and collage
 * regions, plus two small dialogs with plain fields. In the list dialogs, setValuesFromGlobals
 * reads the stored settings into an ODEntryList, the table model draws its rows from it through
 * cellText, and the fields below show the selected entry. An edit goes through setSelectedValue
 * into that shared entry and repaints its row, while adding, removing or loading entries goes
 * through reloadTable. setGlobalsFromValues writes the working values back to the stored settings.
 * Selection updates can come before the window exists, so the field holders are made in the
 * constructors and their widget pointers are tested before use.
 */
#include "Batch/Dialogs/ODConvertAndModifyListDialogs.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Backend/Formats/CodecServices/SaveFileBytes.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Batch/MultiscaleExport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Batch/Editor/ODRunOptionStates.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// What an entry's fields and the Remove button wait for.
QString selectListEntry() { return QObject::tr("Select an entry in the list first"); }

}  // namespace


// ---- The list ---------------------------------------------------------------------------

void ODEntryList::setEntries(const PropertyValue::Array& values) {
  // Replaces the whole list. The dictionaries are deep copies, so later edits in the dialog do not
  // reach the caller's array, and values that are not dictionaries are dropped, which lets the
  // rest of the code dereference each entry taken from here.
  entries_.clear();
  for (const PropertyValue& v : values)
    if (v.asDictionary()) entries_.push_back(deepCopy(v).dictionaryObject());
  // The old row number could now point at an unrelated entry or past the end, so a replaced list
  // starts with nothing selected.
  selected_.reset();
}

PropertyValue::Array ODEntryList::values() const {
  // Copies on the way out as well: entries are shared pointers that setSelectedValue changes in
  // place, and the caller gets a snapshot that those changes cannot alter.
  PropertyValue::Array out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(deepCopy(PropertyValue(e)));
  return out;
}

void ODEntryList::selectRow(std::optional<std::size_t> row) {
  // A row past the end counts as no selection: with three entries, row 2 is kept and row 3 clears
  // the selection.
  selected_ = row && *row < entries_.size() ? row : std::nullopt;
}

bool ODEntryList::addItem(Entry entry) {
  // A full list or a null entry is refused here, before anything changes, so false means that both
  // the list and the selection are as they were.
  if (!canAddItemNewItem() || !entry) return false;
  entries_.push_back(std::move(entry));
  // The new entry goes last and becomes the selected one, so after the reload the fields show it
  // ready for editing.
  selected_ = entries_.size() - 1;
  return true;
}

bool ODEntryList::removeSelectedItem() {
  if (!selected_ || *selected_ >= entries_.size()) return false;
  // The row is copied first because the selection is rewritten after the erase.
  const std::size_t row = *selected_;
  const std::size_t before = entries_.size();
  entries_.erase(entries_.begin() + std::ptrdiff_t(row));
  // The selection stays on the same row, which now holds the following entry, or moves up when the
  // last row went. With three entries, removing row 0 keeps 0, and removing row 2 gives min(2, 1)
  // = 1. When the only entry goes, size() - 1 would wrap around on the empty list, so the
  // selection is cleared instead.
  if (before >= 2)
    selected_ = std::min(row, entries_.size() - 1);
  else
    selected_.reset();
  return true;
}

bool isEntryRemovalKey(const QKeyEvent& event) {
  // Only these four modifiers are compared, so a Delete key that carries another flag, such as the
  // keypad's, still counts. Shift+Delete and the like do not, and Backspace has a key code of its
  // own and is not matched.
  const Qt::KeyboardModifiers held =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return event.key() == Qt::Key_Delete && held == Qt::NoModifier;
}

// ---- The table --------------------------------------------------------------------------

class ODEntryListDialog::Model final : public QAbstractTableModel {
 public:
  // The model keeps a reference to the dialog and copies no entries: row counts and cell texts are
  // read from the dialog's list at each request. It must therefore not be asked for data once the
  // dialog is gone, which is why prepareToClose detaches it.
  explicit Model(ODEntryListDialog& dialog) : QAbstractTableModel(nullptr), dialog_(dialog) {}
  int rowCount(const QModelIndex& parent) const override {
    // The table is flat: a valid parent is a cell, and cells have no child rows.
    return parent.isValid() ? 0 : int(dialog_.list().entries().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(columns().size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    // Roles other than the displayed text get an empty value. The column is checked here, while
    // the row is passed on as it is and checked by the dialogs' cellText.
    if (role != Qt::DisplayRole || !index.isValid() || std::size_t(index.column()) >= columns().size()) return {};
    return QString::fromStdString(dialog_.cellText(std::size_t(index.row()), columns()[std::size_t(index.column())].first));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        std::size_t(section) >= columns().size())
      return {};
    return columns()[std::size_t(section)].second;
  }
  // Must run whenever the list is replaced or changes length, since the view relies on the row
  // count it last read. The column list is also fetched here and not in the constructor, so the
  // model has no columns until the first reset.
  void reset() {
    beginResetModel();
    columns_ = dialog_.columns();
    endResetModel();
  }

 private:
  const std::vector<std::pair<std::string, QString>>& columns() const { return columns_; }
  ODEntryListDialog& dialog_;
  std::vector<std::pair<std::string, QString>> columns_;
};

ODEntryListDialog::ODEntryListDialog(const QString& windowName, std::string subfolder, std::string extension)
    : ODActionOptionDialogBase(windowName), subfolder_(std::move(subfolder)), extension_(std::move(extension)) {}

// Can be called before the window is built: the list takes the entries at once, and reloadTable
// passes over the table and model that do not exist yet.
void ODEntryListDialog::setItems(const PropertyValue::Array& items) {
  list_.setEntries(items);
  reloadTable();
}

void ODEntryListDialog::buildTable(QWidget* window, ODDialogLayout& layout) {
  table_ = new QTableView(window);
  model_ = new Model(*this);
  // The table owns the model, so both go together when the window's widgets are deleted.
  model_->setParent(table_);
  // Fills the columns before the view first sees the model.
  model_->reset();
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  // Lets eventFilter see the table's key presses before the table handles them, for removal with
  // the Delete key.
  table_->installEventFilter(this);
  // Connected after setModel, because setModel gives the view a new selection model and a
  // connection to an earlier one would hear nothing. The handler copies the table's selection into
  // the list first, since updateButtons and selectionDidChange both read it from there.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    list_.selectRow(rows.isEmpty() ? std::nullopt : std::optional<std::size_t>(std::size_t(rows.first().row())));
    updateButtons();
    selectionDidChange();
  });
  // Inserted at position 0, with the buttons at 1, so the table and its buttons stay at the top of
  // the column ahead of the rows a subclass adds.
  layout.column()->insertWidget(0, table_);
  auto* buttons = new QWidget(window);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  auto* add = new QPushButton(tr("Add"), buttons);
  auto* remove = new QPushButton(tr("Remove"), buttons);
  auto* open = new QPushButton(tr("Open…"), buttons);
  auto* save = new QPushButton(tr("Save…"), buttons);
  for (QPushButton* b : {add, remove, open, save}) row->addWidget(b);
  row->addStretch(1);
  connect(add, &QPushButton::clicked, this, [this] { addItem(); });
  connect(remove, &QPushButton::clicked, this, [this] { removeItem(); });
  connect(open, &QPushButton::clicked, this, [this] { openSettings(); });
  connect(save, &QPushButton::clicked, this, [this] { saveSettings(); });
  // These two are kept because their availability changes with the list; Open and Save stay usable
  // throughout.
  add_ = add;
  remove_ = remove;
  layout.column()->insertWidget(1, buttons);
  updateButtons();
}

void ODEntryListDialog::reloadTable() {
  // The reset comes first, so that the row selected below exists in the view's new row count.
  if (model_) model_->reset();
  if (table_ && table_->selectionModel()) {
    // The list already holds the right selection here, and the table only has to follow it. With
    // the signals blocked, the changes below do not run the selection handler and write back into
    // the list; the two calls at the end do the handler's remaining work once.
    const QSignalBlocker quiet(table_->selectionModel());
    table_->clearSelection();
    if (const auto row = list_.selectedRow()) table_->selectRow(int(*row));
  }
  updateButtons();
  selectionDidChange();
}

void ODEntryListDialog::updateButtons() {
  // Add depends on whether the list has room and Remove on whether an entry is selected, so this
  // has to run after a change to either one.
  validateWithReason(add_, list_.canAddItemNewItem(), tr("The list is full: remove an entry first"));
  validateWithReason(remove_, list_.selectedItem() != nullptr, selectListEntry());
}

void ODEntryListDialog::addItem() {
  // The subclass supplies the starting values through newEntry. When the list refuses the entry,
  // the table and the fields are left untouched.
  if (list_.addItem(newEntry())) reloadTable();
}

void ODEntryListDialog::removeItem() {
  if (list_.removeSelectedItem()) reloadTable();
}

void ODEntryListDialog::setSelectedValue(const std::string& key, const PropertyValue& value) {
  // The pointer is shared with the list, so setting the value here changes the stored entry
  // itself. Without a selection the value is dropped, which covers a field that finishes editing
  // after its entry was deselected.
  if (const ODEntryList::Entry entry = list_.selectedItem()) {
    entry->setObject(value, key);
    if (model_) {
      const int row = int(*list_.selectedRow());
      // The whole row is repainted because a column can be built from several keys: a new "width"
      // shows up in the "size" column, which has no key of its own.
      emit model_->dataChanged(model_->index(row, 0), model_->index(row, model_->columnCount({}) - 1));
    }
  }
}

bool ODEntryListDialog::openSettingsFile(const std::string& path) {
  // A settings file larger than a property list may be is refused.
  std::vector<std::uint8_t> bytes;
  if (!readWholeFile(path, &bytes, kMaximumPropertyListSize)) return false;
  const std::optional<PropertyValue> root = propertyListFromData(bytes);
  // The top level of a settings file has to be an array. A file that cannot be read or has another
  // shape returns false, with the list unchanged.
  if (!root || !root->asArray()) return false;
  // Every entry is checked before the list is touched, so a file with one bad entry leaves the
  // current list whole and is not loaded in part. The first problem found ends the check and is
  // shown to the user. Values that are not dictionaries pass here and are dropped later by
  // setEntries.
  for (const PropertyValue& value : *root->asArray()) {
    const ODOrderedDictionary* entry = value.asDictionary();
    const std::string problem = entry ? entryProblem(*entry) : std::string();
    if (problem.empty()) continue;
    ODAlertRequest request;
    request.message = tr("The settings file %1 cannot be used.")
                          .arg(QString::fromStdString(std::filesystem::path(path).filename().string()))
                          .toStdString();
    request.informative = problem;
    request.hostWindow = table_ ? table_->window() : nullptr;
    interfaceServices().alert(request);
    return false;
  }
  list_.setEntries(*root->asArray());
  reloadTable();
  return true;
}

bool ODEntryListDialog::saveSettingsFile(const std::string& path) const {
  // No bytes at all means that the list could not be turned into a property list. It is handled
  // like a failed write, so an existing file is not replaced with an empty one.
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(PropertyValue(list_.values()), PropertyListFormat::xml);
  if (!bytes.empty() && replaceFileContents(path, bytes.data(), bytes.size())) return true;
  // The user chose where the settings go: a file that could not be written is said so.
  ODAlertRequest request;
  request.message = tr("The settings file %1 could not be written.")
                        .arg(QString::fromStdString(std::filesystem::path(path).filename().string()))
                        .toStdString();
  request.hostWindow = table_ ? table_->window() : nullptr;
  interfaceServices().alert(request);
  return false;
}

std::string ODEntryListDialog::settingsFolder() const {
  // An empty base path gives an empty result at once; joining it would otherwise make a folder
  // name that starts at the file system's root.
  const std::string base = getSupportFolderURL(1);
  if (base.empty()) return {};
  const std::string folder = base + "/" + subfolder_;
  std::error_code ec;
  // The error code overload keeps a failure from throwing. Its result is not looked at, because
  // the is_directory test below decides: it accepts a folder that was already there as well as one
  // just made.
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

void ODEntryListDialog::openSettings() {
  const QString filter = tr("Settings (*.%1)").arg(QString::fromStdString(extension_));
  const QString path = QFileDialog::getOpenFileName(table_ ? table_->window() : nullptr, tr("Open Settings"),
                                                    QString::fromStdString(settingsFolder()), filter, nullptr,
                                                    QFileDialog::DontUseNativeDialog);
  // An empty path means that the user cancelled, and the list stays as it is.
  if (!path.isEmpty()) openSettingsFile(path.toStdString());
}

void ODEntryListDialog::saveSettings() {
  const std::string folder = settingsFolder();
  // For the multiscale dialog the proposal ends in "Multiscale/Untitled.multiscale": the subfolder
  // and the extension both come from the constructor.
  const QString proposed = QString::fromStdString(folder + "/") + tr("Untitled") + "." + QString::fromStdString(extension_);
  const QString path = QFileDialog::getSaveFileName(table_ ? table_->window() : nullptr, tr("Save Settings"), proposed,
                                                    tr("Settings (*.%1)").arg(QString::fromStdString(extension_)),
                                                    nullptr, QFileDialog::DontUseNativeDialog);
  if (!path.isEmpty()) saveSettingsFile(path.toStdString());
}

bool ODEntryListDialog::handleKey(const QKeyEvent& event) {
  // True tells the event filter that the key is used up. A plain Delete counts as used even when
  // no entry is selected and nothing is removed.
  if (!isEntryRemovalKey(event)) return false;
  removeItem();
  return true;
}

bool ODEntryListDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only the table's own key presses are taken, so Delete in a text field still deletes text there
  // and not the entry.
  if (watched == table_ && event->type() == QEvent::KeyPress && handleKey(*static_cast<QKeyEvent*>(event)))
    return true;
  return ODWindowController::eventFilter(watched, event);
}

void ODEntryListDialog::prepareToClose() {
  // The model reads from this dialog, so it is taken off the view before the base class closes the
  // window; a late repaint then finds no rows to ask about.
  if (table_) table_->setModel(nullptr);
  ODWindowController::prepareToClose();
}

namespace {

// Reads a number leniently, since entries may come from a file: a real is rounded (511.6 gives
// 512), a boolean gives 1 or 0, and a missing key, a text or a real that is not finite gives the
// fallback.
std::int64_t integerIn(const ODOrderedDictionary& d, const char* key, std::int64_t fallback = 0) {
  const PropertyValue* v = d.objectForKey(key);
  if (!v) return fallback;
  if (const std::int64_t* i = v->asInteger()) return *i;
  if (const double* r = v->asReal()) return std::isfinite(*r) ? std::int64_t(std::llround(*r)) : fallback;
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  return fallback;
}

// An entry's value under a column identifier as the table shows it.
std::string valueText(const ODOrderedDictionary& entry, const std::string& column) {
  const PropertyValue* v = entry.objectForKey(column);
  if (!v) return {};
  if (const std::string* s = v->asString()) return *s;
  return v->description();
}

std::string textIn(const ODOrderedDictionary& d, const char* key) {
  // Unlike valueText, this takes nothing but strings: a number under the key gives an empty text,
  // not its digits.
  const PropertyValue* v = d.objectForKey(key);
  return v && v->asString() ? *v->asString() : std::string();
}

std::string filled(QString format, std::int64_t a) { return format.arg(a).toStdString(); }
// Each arg call fills the lowest-numbered marker still present, so 800 and 600 in "%1x%2" give
// "800x600". Translated formats have to keep both markers.
std::string filled(QString format, std::int64_t a, std::int64_t b) { return format.arg(a).arg(b).toStdString(); }

}  // namespace

// ---- Multiple scaling ---------------------------------------------------------------------

struct ODConvertAndModifyMultiscaleDialog::Fields {
  // The formatters live here, beside the widgets, because the fields built from them refer to
  // them; width and height share one with the range 5 to 32000. The widget pointers are QPointers,
  // which turn null when the window deletes its widgets, so selectionDidChange can test them at
  // any time.
  std::unique_ptr<ODNumberFormatter> size = wholeNumberFormatter(5, 32000), sharpen = wholeNumberFormatter(0, 1000);
  QPointer<QComboBox> method, format, location;
  QPointer<QLineEdit> width, height, sharpenAmount, addToName, replace, with, character;
  QPointer<QCheckBox> sRGB;
};

ODConvertAndModifyMultiscaleDialog::ODConvertAndModifyMultiscaleDialog()
    : ODEntryListDialog(QStringLiteral("ODConvertAndModifyMultiscaleDialog"), "Multiscale", "multiscale"),
      fields_(std::make_shared<Fields>()) {}

std::unique_ptr<ODConvertAndModifyMultiscaleDialog> ODConvertAndModifyMultiscaleDialog::convertAndModifyMultiscaleDialog() {
  return std::make_unique<ODConvertAndModifyMultiscaleDialog>();
}

std::string ODConvertAndModifyMultiscaleDialog::sizeText(const ODOrderedDictionary& entry) {
  // Builds the text from the numbers its method uses: method 1 with a width of 800 reads "800
  // width" and leaves out the height. The case numbers are the positions in the Method pop-up that
  // buildWindow fills.
  const std::int64_t w = integerIn(entry, "width"), h = integerIn(entry, "height");
  // An entry without a method reads as an exact size, in line with the fallback of 3 that
  // selectionDidChange uses for the pop-up.
  if (!entry.objectForKey("method")) return filled(QStringLiteral("%1x%2"), w, h);
  // The key exists at this point, so -1 comes from a value that is no number; like an unknown
  // method, it gives an empty cell.
  switch (integerIn(entry, "method", -1)) {
    case 0: return filled(tr("%1x%2 with crop"), w, h);
    case 1: return filled(tr("%1 width"), w);
    case 2: return filled(tr("%1 height"), h);
    case 3: return filled(QStringLiteral("%1x%2"), w, h);
    case 4: return filled(tr("%1x%2 with black border"), w, h);
    case 5: return filled(tr("%1x%2 with white border"), w, h);
    case 6: return tr("Original Size").toStdString();
    case 7: return filled(tr("%1x%2 with fit"), w, h);
    default: return {};
  }
}

std::string ODConvertAndModifyMultiscaleDialog::cellText(std::size_t row, const std::string& column) const {
  if (row >= list().entries().size()) return {};
  const ODOrderedDictionary& entry = *list().entries()[row];
  // "size" is a column without a stored key, so it has to be caught before valueText looks the
  // name up in the entry.
  if (column == "size") return sizeText(entry);
  return valueText(entry, column);
}

ODEntryList::Entry ODConvertAndModifyMultiscaleDialog::newEntry() const {
  // A new entry starts as method 0, scale and crop, at 512 by 512. The "_x512" matches that size
  // only at the start: changing the width later changes just that key, and the added text stays
  // until it is edited.
  auto e = std::make_shared<ODOrderedDictionary>();
  e->setObject(PropertyValue(0), "method");
  e->setObject(PropertyValue(512), "width");
  e->setObject(PropertyValue(512), "height");
  e->setObject(PropertyValue(5), "sharpen");
  e->setObject(PropertyValue("_x512"), "addToName");
  e->setObject(PropertyValue(""), "replace");
  e->setObject(PropertyValue(""), "with");
  return e;
}

std::vector<std::pair<std::string, QString>> ODConvertAndModifyMultiscaleDialog::columns() const {
  // Apart from "size", which cellText computes, each identifier is the entry's own key, so
  // renaming one here would empty its column.
  return {{"size", tr("Size")}, {"sharpen", tr("Sharpen")}, {"addToName", tr("Add to name")},
          {"replace", tr("Replace")}, {"with", tr("With")}};
}

void ODConvertAndModifyMultiscaleDialog::setValuesFromGlobals() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  PropertyValue::Array active;
  // Only active slots become rows, and the gaps close up: with slots 0 and 2 active the table
  // shows rows 0 and 1, and storing them puts them into slots 0 and 1.
  for (int i = 0; i < kMultiscaleItemCount; ++i)
    if (convertAndModifyMultiscaleIsActiveItemWithIndex(context, i)) {
      const PropertyValue entry = convertAndModifyMultiscaleDictionaryWithIndex(context, i);
      if (entry.asDictionary()) active.push_back(entry);
    }
  setItems(active);
  needsConvertToSRGB_ = convertAndModifyMultiscaleNeedsConvertToSRGB(context);
  scaleType_ = convertAndModifyMultiscaleScaleType(context);
  appendLocation_ = convertAndModifyMultiscaleInsertKind(context);
  const UInt8 c = convertAndModifyMultiscaleInsertChar(context);
  // A zero byte in the record stands for no character; it must not become a one-byte string
  // holding a zero.
  appendCharacter_ = c ? std::string(1, char(c)) : std::string();
  // setItems already ran this once, but before the format, the sRGB switch and the insertion
  // settings were read. The second call brings their controls up to date.
  selectionDidChange();
}

void ODConvertAndModifyMultiscaleDialog::setGlobalsFromValues() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  const PropertyValue::Array entries = items();
  // All slots are visited, not just the filled ones, so that slots beyond the list's end are
  // switched off. With two entries, slots 0 and 1 are written and made active; the remaining ones
  // keep their old dictionary but become inactive.
  for (int i = 0; i < kMultiscaleItemCount; ++i) {
    const bool active = std::size_t(i) < entries.size();
    if (active) setConvertAndModifyMultiscaleDictionary(context, entries[std::size_t(i)], i);
    setConvertAndModifyMultiscaleItemActive(context, active, i);
  }
  setConvertAndModifyMultiscaleNeedsConvertToSRGB(context, needsConvertToSRGB_);
  setConvertAndModifyMultiscaleScaleType(context, scaleType_);
  setConvertAndModifyMultiscaleInsertKind(context, appendLocation_);
  setConvertAndModifyMultiscaleInsertChar(context, appendCharacter_.empty() ? 0 : UInt8(appendCharacter_[0]));
}

void ODConvertAndModifyMultiscaleDialog::formatOptions(int tag) {
  static constexpr int kSaveTypes[] = {11, 4, 26};  // JPEG, GIF, PNG
  // The tag comes from scaleType_, which is loaded from the record without a range check, so a
  // value outside the table is ignored before it is used as an index. Tag 2 gives 26, the PNG
  // entry.
  if (tag < 0 || tag > 2) return;
  ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, nullptr, kSaveTypes[tag], true, false);
}

bool ODConvertAndModifyMultiscaleDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Multiple Scaling"));
  ODDialogLayout layout(window);
  buildTable(window, layout);
  Fields& f = *fields_;
  f.method = new QComboBox(window);
  // The order is part of the stored data: the pop-up's index is saved as "method" and read back by
  // sizeText and selectionDidChange. A new method belongs at the end, with a matching case in
  // sizeText.
  for (const QString& title : {tr("Scale and crop"), tr("Width"), tr("Height"), tr("Exact size"),
                               tr("Fit with black border"), tr("Fit with white border"), tr("Original size"),
                               tr("Fit")})
    f.method->addItem(title);
  // activated is sent for a choice by the user and not for setCurrentIndex, so showing another
  // entry does not write its method back.
  connect(f.method, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { setSelectedValue("method", PropertyValue(index)); });
  layout.addRow(tr("Method:"), f.method);
  // Builds a field whose accepted number goes to the selected entry under the key. The key is
  // captured as a bare pointer, which holds because the callers pass string literals.
  const auto number = [this, window](ODNumberFormatter& formatter, const char* key) {
    return wholeNumberField(window, formatter, [this, key](std::int64_t v) { setSelectedValue(key, PropertyValue(v)); });
  };
  f.width = number(*f.size, "width");
  f.height = number(*f.size, "height");
  f.sharpenAmount = number(*f.sharpen, "sharpen");
  layout.addRow(tr("Width:"), f.width);
  layout.addRow(tr("Height:"), f.height);
  layout.addRow(tr("Sharpen:"), f.sharpenAmount);
  const auto text = [this, window](const char* key) {
    auto* field = new QLineEdit(window);
    // editingFinished comes with Return or when the field loses focus, so the entry changes once
    // per edit and not per keystroke. Filling the field from code with setText does not send it.
    connect(field, &QLineEdit::editingFinished, this,
            [this, field, key] { setSelectedValue(key, PropertyValue(field->text().toStdString())); });
    return field;
  };
  f.addToName = text("addToName");
  f.replace = text("replace");
  f.with = text("with");
  layout.addRow(tr("Add to name:"), f.addToName);
  layout.addRow(tr("Replace:"), f.replace);
  layout.addRow(tr("With:"), f.with);

  f.format = new QComboBox(window);
  // The index is stored as scaleType_ and picks from kSaveTypes in formatOptions, so this order
  // and that table have to change together.
  f.format->addItems({QStringLiteral("JPEG"), QStringLiteral("GIF"), QStringLiteral("PNG")});
  connect(f.format, qOverload<int>(&QComboBox::activated), this, [this](int index) { scaleType_ = index; });
  auto* options = new QPushButton(tr("Options…"), window);
  // Reads scaleType_ at the click, so the options belong to the format chosen at that moment.
  connect(options, &QPushButton::clicked, this, [this] { formatOptions(int(scaleType_)); });
  auto* formatRow = new QWidget(window);
  auto* h = new QHBoxLayout(formatRow);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(f.format, 1);
  h->addWidget(options);
  layout.addRow(tr("Format:"), formatRow);
  f.sRGB = layout.addCheckBox(tr("Convert to sRGB"));
  // toggled is also sent when selectionDidChange sets the box, but what it then writes is the
  // value the box was just given.
  connect(f.sRGB, &QCheckBox::toggled, this, [this](bool on) { needsConvertToSRGB_ = on; });
  f.location = new QComboBox(window);
  f.location->addItems({tr("At the end of the name"), tr("After the character")});
  connect(f.location, qOverload<int>(&QComboBox::activated), this, [this](int index) { appendLocation_ = index; });
  f.character = new QLineEdit(window);
  // The record has room for a single character, of which setGlobalsFromValues stores the first
  // byte.
  f.character->setMaxLength(1);
  connect(f.character, &QLineEdit::editingFinished, this,
          [this] { appendCharacter_ = fields_->character->text().toStdString(); });
  layout.addRow(tr("Add the text:"), f.location);
  layout.addRow(tr("Character:"), f.character);
  layout.addButtons(this);
  return true;
}

void ODConvertAndModifyMultiscaleDialog::selectionDidChange() {
  // Refreshes every control, including those below that belong to the whole dialog and not to an
  // entry. setValuesFromGlobals relies on that to show freshly loaded settings.
  Fields& f = *fields_;
  const ODEntryList::Entry entry = list().selectedItem();
  for (QWidget* w : std::initializer_list<QWidget*>{f.method, f.width, f.height, f.sharpenAmount, f.addToName,
                                                     f.replace, f.with})
    validateWithReason(w, entry != nullptr, selectListEntry());
  // Index -1 leaves the pop-up blank when nothing is selected. An entry without a method shows 3,
  // "Exact size".
  if (f.method) f.method->setCurrentIndex(entry ? int(integerIn(*entry, "method", 3)) : -1);
  const auto show = [&](QLineEdit* field, const std::string& text) {
    if (field) field->setText(entry ? QString::fromStdString(text) : QString());
  };
  // The branch is needed although show handles the empty case itself: its arguments are evaluated
  // before the call, and *entry must not be read when nothing is selected.
  if (entry) {
    show(f.width, std::to_string(integerIn(*entry, "width")));
    show(f.height, std::to_string(integerIn(*entry, "height")));
    show(f.sharpenAmount, std::to_string(integerIn(*entry, "sharpen")));
    show(f.addToName, textIn(*entry, "addToName"));
    show(f.replace, textIn(*entry, "replace"));
    show(f.with, textIn(*entry, "with"));
  } else {
    for (QLineEdit* field : {f.width.data(), f.height.data(), f.sharpenAmount.data(), f.addToName.data(),
                             f.replace.data(), f.with.data()})
      show(field, {});
  }
  // The clamp affects only what is shown. scaleType_ keeps its loaded value until the user picks a
  // format.
  if (f.format) f.format->setCurrentIndex(int(std::clamp<std::int64_t>(scaleType_, 0, 2)));
  if (f.sRGB) f.sRGB->setChecked(needsConvertToSRGB_);
  // The pop-up has two positions, so a non-zero value of whatever size shows as "After the
  // character".
  if (f.location) f.location->setCurrentIndex(appendLocation_ == 0 ? 0 : 1);
  if (f.character) f.character->setText(QString::fromStdString(appendCharacter_));
}

// ---- Multiple copies, multiple crop and multiple collage -------------------------------------

namespace {

// The three dialogs share one class and differ in these tables. A null export or overlay key means
// that the dialog lacks the setting: buildWindow leaves out its row, and the accessors neither
// read nor write it. Multiple copies has neither of the two.
constexpr ODConvertAndModifyRegionListDialog::Kind kMulticopyKind = {
    "ODConvertAndModifyMulticopyDialog", "Multiple Copies", "Multicopy", "multicopy", "ODMulticopySettings",
    nullptr, "folderName", "Folder name:", "folder", nullptr};
// The settings key and the name key are what saved data is found by, so changing one would lose
// the user's stored list or the names in it.
constexpr ODConvertAndModifyRegionListDialog::Kind kMulticropKind = {
    "ODConvertAndModifyMulticropDialog", "Multiple Crop", "Multicrop", "multicrop", "ODMulticropSettings",
    "ODMulticropExportAs", "addToName", "Add to name:", "_part", nullptr};
// The name goes under "suffix" here, while multiple crop uses "addToName" with the same starting
// text. This is the only kind with an overlay key.
constexpr ODConvertAndModifyRegionListDialog::Kind kMulticollageKind = {
    "ODConvertAndModifyMulticollageDialog", "Multiple Collage", "Multicollage", "multicollage",
    "ODMulticollageSettings", "ODMulticollageExportAs", "suffix", "Suffix:", "_part", "ODMulticollageOverlay"};

}  // namespace

struct ODConvertAndModifyRegionListDialog::Fields {
  // One formatter serves all four edges, so they share the range from 0 to kODRegionLimit. It has
  // to live as long as the fields that use it.
  std::unique_ptr<ODNumberFormatter> coordinate = wholeNumberFormatter(0, double(kODRegionLimit));
  QPointer<QLineEdit> left, top, right, bottom, name, overlay;
  QPointer<QComboBox> format;
};

ODConvertAndModifyRegionListDialog::ODConvertAndModifyRegionListDialog(const Kind& kind)
    : ODEntryListDialog(QString::fromLatin1(kind.windowName), kind.subfolder, kind.extension),
      kind_(kind),
      fields_(std::make_shared<Fields>()) {}

ODConvertAndModifyMulticopyDialog::ODConvertAndModifyMulticopyDialog()
    : ODConvertAndModifyRegionListDialog(kMulticopyKind) {}
std::unique_ptr<ODConvertAndModifyMulticopyDialog> ODConvertAndModifyMulticopyDialog::convertAndModifyMulticopyDialog() {
  return std::make_unique<ODConvertAndModifyMulticopyDialog>();
}
ODConvertAndModifyMulticropDialog::ODConvertAndModifyMulticropDialog()
    : ODConvertAndModifyRegionListDialog(kMulticropKind) {}
std::unique_ptr<ODConvertAndModifyMulticropDialog> ODConvertAndModifyMulticropDialog::convertAndModifyMulticropDialog() {
  return std::make_unique<ODConvertAndModifyMulticropDialog>();
}
ODConvertAndModifyMulticollageDialog::ODConvertAndModifyMulticollageDialog()
    : ODConvertAndModifyRegionListDialog(kMulticollageKind) {}
std::unique_ptr<ODConvertAndModifyMulticollageDialog>
ODConvertAndModifyMulticollageDialog::convertAndModifyMulticollageDialog() {
  return std::make_unique<ODConvertAndModifyMulticollageDialog>();
}

std::string ODConvertAndModifyRegionListDialog::cellText(std::size_t row, const std::string& column) const {
  if (row >= list().entries().size()) return {};
  const ODOrderedDictionary& entry = *list().entries()[row];
  // Four keys make up this one column: a new entry reads "(0,0),(512,512)", left and top first,
  // then right and bottom.
  if (column == "position")
    return QStringLiteral("(%1,%2),(%3,%4)")
        .arg(integerIn(entry, "left"))
        .arg(integerIn(entry, "top"))
        .arg(integerIn(entry, "right"))
        .arg(integerIn(entry, "bottom"))
        .toStdString();
  return valueText(entry, column);
}

ODEntryList::Entry ODConvertAndModifyRegionListDialog::newEntry() const {
  auto e = std::make_shared<ODOrderedDictionary>();
  e->setObject(PropertyValue(0), "left");
  e->setObject(PropertyValue(0), "top");
  e->setObject(PropertyValue(512), "right");
  e->setObject(PropertyValue(512), "bottom");
  // The default name is translated when the entry is made, so the entry holds the text in the
  // user's language from then on and does not follow a later change of language.
  e->setObject(PropertyValue(tr(kind_.defaultName).toStdString()), kind_.nameKey);
  return e;
}

std::string ODConvertAndModifyRegionListDialog::entryProblem(const ODOrderedDictionary& entry) const {
  // Called by openSettingsFile for each entry of a file before loading; a text that is not empty
  // rejects the file and is shown as the reason.
  return regionEntryProblem(entry, kind_.nameKey);
}

std::vector<std::pair<std::string, QString>> ODConvertAndModifyRegionListDialog::columns() const {
  // The field's label doubles as the column heading without its colon: "Folder name:" becomes
  // "Folder name". The second identifier is the kind's name key, which valueText looks up in the
  // entry.
  return {{"position", tr("Position")}, {kind_.nameKey, tr(kind_.nameTitle).remove(QLatin1Char(':'))}};
}

std::int64_t ODConvertAndModifyRegionListDialog::exportAsFormat() const {
  ODUserDefaultsStore* defaults = ODDialogState::standardDefaults();
  // Without a defaults store or an export key the answer is 0, which is TIFF in the pop-up's
  // order.
  return defaults && kind_.exportKey ? defaults->integerForKey(kind_.exportKey) : 0;
}

void ODConvertAndModifyRegionListDialog::setExportAsFormat(std::int64_t format) {
  // Goes straight to the defaults when the user picks a format and does not wait for
  // setGlobalsFromValues. The clamp keeps the stored number within the pop-up's three positions.
  if (ODUserDefaultsStore* defaults = ODDialogState::standardDefaults(); defaults && kind_.exportKey)
    defaults->setInteger(std::clamp<std::int64_t>(format, 0, 2), kind_.exportKey);
}

std::string ODConvertAndModifyRegionListDialog::overlayFilename() const {
  ODUserDefaultsStore* defaults = ODDialogState::standardDefaults();
  if (!kind_.overlayKey || !defaults) return {};
  const PropertyValue v = defaults->objectForKey(kind_.overlayKey);
  // The fixed name is used as long as no string is stored under the key.
  return v.asString() ? *v.asString() : std::string("overlay.png");
}

void ODConvertAndModifyRegionListDialog::setOverlayFilename(const std::string& name) {
  // Like the format, this is stored at once, here with each edit of the field, and
  // setGlobalsFromValues has no part in it.
  if (ODUserDefaultsStore* defaults = ODDialogState::standardDefaults(); defaults && kind_.overlayKey)
    defaults->setObject(PropertyValue(name), kind_.overlayKey);
}

bool ODConvertAndModifyRegionListDialog::setSelectedName(const std::string& text) {
  // A slash separates folders in a path, so it is refused in what has to be a single name. Since
  // the entry still holds the old name, selectionDidChange puts that back into the field.
  if (text.find('/') != std::string::npos) {
    ODAlertRequest request;
    request.message = tr("The name %1 may not hold \"/\".").arg(QString::fromStdString(text)).toStdString();
    request.hostWindow = tableView() ? tableView()->window() : nullptr;
    interfaceServices().alert(request);
    selectionDidChange();
    return false;
  }
  setSelectedValue(kind_.nameKey, PropertyValue(text));
  return true;
}

void ODConvertAndModifyRegionListDialog::setValuesFromGlobals() {
  PropertyValue::Array entries;
  if (ODUserDefaultsStore* defaults = ODDialogState::standardDefaults()) {
    const PropertyValue stored = defaults->objectForKey(kind_.settingsKey);
    // The list is kept in the defaults as a keyed archive in a data value. When a step fails,
    // because nothing is stored, the archive cannot be read or its root is no array, the dialog
    // opens with an empty list.
    if (const PropertyValue::Data* data = stored.asData())
      if (const std::optional<PropertyValue> value = KeyedUnarchiver::unarchiveValueWithData(*data))
        if (const PropertyValue::Array* array = value->asArray()) entries = *array;
  }
  setItems(entries);
  Fields& f = *fields_;
  // Both controls exist only for kinds with the matching key and only once the window is built. A
  // stored format outside 0 to 2 is shown as the nearest one.
  if (f.format) f.format->setCurrentIndex(int(std::clamp<std::int64_t>(exportAsFormat(), 0, 2)));
  if (f.overlay) f.overlay->setText(QString::fromStdString(overlayFilename()));
}

void ODConvertAndModifyRegionListDialog::setGlobalsFromValues() {
  // The counterpart of the reading above: the same array, archived under the same key. An empty
  // list is stored too, so removed entries do not come back.
  if (ODUserDefaultsStore* defaults = ODDialogState::standardDefaults())
    defaults->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootValue(PropertyValue(items()))),
                        kind_.settingsKey);
}

bool ODConvertAndModifyRegionListDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr(kind_.title));
  ODDialogLayout layout(window);
  buildTable(window, layout);
  Fields& f = *fields_;
  const auto number = [this, window, &f](const char* key, const QString& name) {
    QLineEdit* field = wholeNumberField(window, *f.coordinate,
                                        [this, key](std::int64_t v) { setSelectedValue(key, PropertyValue(v)); });
    field->setAccessibleName(name);
    return field;
  };
  f.left = number("left", tr("Left"));
  f.top = number("top", tr("Top"));
  f.right = number("right", tr("Right"));
  f.bottom = number("bottom", tr("Bottom"));
  f.name = new QLineEdit(window);
  f.name->setAccessibleName(tr(kind_.nameTitle).remove(QLatin1Char(':')));
  // editingFinished is also sent when nothing was changed, so the text is compared with the stored
  // name first, and only a real change is checked and written. The entry is tested before textIn
  // because the signal can come with nothing selected.
  connect(f.name, &QLineEdit::editingFinished, this, [this] {
    const ODEntryList::Entry entry = list().selectedItem();
    const std::string text = fields_->name->text().toStdString();
    if (entry && text != textIn(*entry, kind_.nameKey)) setSelectedName(text);
  });
  layout.addRow(tr("Left:"), f.left);
  layout.addRow(tr("Top:"), f.top);
  layout.addRow(tr("Right:"), f.right);
  layout.addRow(tr("Bottom:"), f.bottom);
  layout.addRow(tr(kind_.nameTitle), f.name);
  if (kind_.overlayKey) {
    f.overlay = new QLineEdit(window);
    f.overlay->setAccessibleName(tr("Overlay picture"));
    // textEdited reports typing but not setText, so filling the field from the defaults does not
    // write the name back.
    connect(f.overlay, &QLineEdit::textEdited, this,
            [this](const QString& text) { setOverlayFilename(text.toStdString()); });
    layout.addRow(tr("Overlay picture:"), f.overlay);
  }
  if (kind_.exportKey) {
    f.format = new QComboBox(window);
    f.format->addItems({QStringLiteral("TIFF"), QStringLiteral("PNG"), QStringLiteral("JPEG")});
    f.format->setAccessibleName(tr("Format"));
    connect(f.format, &QComboBox::activated, this, [this](int index) { setExportAsFormat(index); });
    layout.addRow(tr("Format:"), f.format);
  }
  layout.addButtons(this);
  return true;
}

void ODConvertAndModifyRegionListDialog::selectionDidChange() {
  Fields& f = *fields_;
  const ODEntryList::Entry entry = list().selectedItem();
  const std::pair<QLineEdit*, const char*> numbers[] = {
      {f.left, "left"}, {f.top, "top"}, {f.right, "right"}, {f.bottom, "bottom"}};
  // The fields are missing until buildWindow has made them, while setItems can call this earlier,
  // so each one is tested. An edge that the entry lacks shows as 0.
  for (const auto& [field, key] : numbers)
    if (field) {
      validateWithReason(field, entry != nullptr, selectListEntry());
      field->setText(entry ? QString::number(integerIn(*entry, key)) : QString());
    }
  if (f.name) {
    validateWithReason(f.name, entry != nullptr, selectListEntry());
    f.name->setText(entry ? QString::fromStdString(textIn(*entry, kind_.nameKey)) : QString());
  }
}

// ---- Lossless JPEG cropping --------------------------------------------------------------

ODConvertAndModifyLosslessJPEGCroppingDialog::ODConvertAndModifyLosslessJPEGCroppingDialog()
    : ODActionOptionDialogBase(QStringLiteral("ODConvertAndModifyLosslessJPEGCroppingDialog")) {}

std::unique_ptr<ODConvertAndModifyLosslessJPEGCroppingDialog>
ODConvertAndModifyLosslessJPEGCroppingDialog::convertAndModifyLosslessJPEGCroppingDialog() {
  return std::make_unique<ODConvertAndModifyLosslessJPEGCroppingDialog>();
}

// Each setter refreshes all four fields through show, so a value set from code appears at once if
// the window is built and is kept for later if not.
void ODConvertAndModifyLosslessJPEGCroppingDialog::setLeft(std::uint64_t v) { left_ = v; show(); }
void ODConvertAndModifyLosslessJPEGCroppingDialog::setTop(std::uint64_t v) { top_ = v; show(); }
void ODConvertAndModifyLosslessJPEGCroppingDialog::setWidth(std::uint64_t v) { width_ = v; show(); }
void ODConvertAndModifyLosslessJPEGCroppingDialog::setHeight(std::uint64_t v) { height_ = v; show(); }

void ODConvertAndModifyLosslessJPEGCroppingDialog::show() {
  // This order, left, top, width, height, has to match the one in buildWindow, since the two are
  // tied together only by the index into fields_.
  const std::uint64_t values[] = {left_, top_, width_, height_};
  for (int i = 0; i < 4; ++i)
    if (fields_[i]) fields_[i]->setText(QString::number(values[i]));
}

bool ODConvertAndModifyLosslessJPEGCroppingDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Lossless JPEG Cropping"));
  ODDialogLayout layout(window);
  // Pointers to the members let one loop build all four fields. Each callback keeps its own
  // pointer into this dialog, so the dialog has to outlive the fields.
  std::uint64_t* values[] = {&left_, &top_, &width_, &height_};
  const QString labels[] = {tr("Left:"), tr("Top:"), tr("Width:"), tr("Height:")};
  for (int i = 0; i < 4; ++i) {
    std::uint64_t* value = values[i];
    // The negative case is cut off before the conversion, because -1 as an unsigned 64-bit number
    // would become 18446744073709551615.
    fields_[i] = numberField(window, 0, 32000, [value](std::int64_t v) { *value = std::uint64_t(std::max<std::int64_t>(0, v)); });
    layout.addRow(labels[i], fields_[i]);
  }
  layout.addButtons(this);
  // Puts in the values that were set before the fields existed.
  show();
  return true;
}

void ODConvertAndModifyLosslessJPEGCroppingDialog::setValuesFromGlobals() {
  const auto stored = [](const char* key) {
    // The record holds signed numbers, and a negative one is read as 0 for the same reason as in
    // the fields' callbacks.
    return std::uint64_t(std::max<std::int64_t>(0, ODDialogState::recordInteger(key)));
  };
  setLeft(stored("convertAndModifyLosslessJPEGCroppingLeft"));
  setTop(stored("convertAndModifyLosslessJPEGCroppingTop"));
  setWidth(stored("convertAndModifyLosslessJPEGCroppingWidth"));
  setHeight(stored("convertAndModifyLosslessJPEGCroppingHeight"));
}

void ODConvertAndModifyLosslessJPEGCroppingDialog::setGlobalsFromValues() {
  // The record takes signed values, so the unsigned members are converted back here.
  ODDialogState::setRecordValue("convertAndModifyLosslessJPEGCroppingLeft", PropertyValue(std::int64_t(left_)));
  ODDialogState::setRecordValue("convertAndModifyLosslessJPEGCroppingTop", PropertyValue(std::int64_t(top_)));
  ODDialogState::setRecordValue("convertAndModifyLosslessJPEGCroppingWidth", PropertyValue(std::int64_t(width_)));
  ODDialogState::setRecordValue("convertAndModifyLosslessJPEGCroppingHeight", PropertyValue(std::int64_t(height_)));
}

// ---- Flat copies and multiple PDF documents ----------------------------------------------

ODConvertAndModifyDigitsDialog::ODConvertAndModifyDigitsDialog(bool withAddToName)
    : ODActionOptionDialogBase(withAddToName ? QStringLiteral("ODConvertAndModifyCopyFlatDialog")
                                       : QStringLiteral("ODConvertAndModifyCreateMultiplePDFDialog")),
      withAddToName_(withAddToName),
      formatter_(wholeNumberFormatter(0, 255)) {}

// The flag chooses the variant: true adds the name field and uses the flat copies' keys, false
// leaves only the number and uses the PDF key.
std::unique_ptr<ODConvertAndModifyDigitsDialog> ODConvertAndModifyDigitsDialog::convertAndModifyCopyFlatDialog() {
  return std::make_unique<ODConvertAndModifyDigitsDialog>(true);
}
std::unique_ptr<ODConvertAndModifyDigitsDialog> ODConvertAndModifyDigitsDialog::convertAndModifyCreateMultiplePDFDialog() {
  return std::make_unique<ODConvertAndModifyDigitsDialog>(false);
}

void ODConvertAndModifyDigitsDialog::setAddToName(const std::string& text) {
  // The member is set even without a field, and buildWindow later fills the new field from it.
  addToName_ = text;
  if (addToNameField_) addToNameField_->setText(QString::fromStdString(text));
}

void ODConvertAndModifyDigitsDialog::setDigits(std::int64_t digits) {
  // The limits come from the formatter that also serves the field, so values from the defaults and
  // typed ones obey the same range: 300 becomes 255 and -4 becomes 0.
  digits_ = std::clamp<std::int64_t>(digits, std::int64_t(formatter_->minValue()), std::int64_t(formatter_->maxValue()));
  if (digitsField_) digitsField_->setText(QString::number(digits_));
}

const char* ODConvertAndModifyDigitsDialog::digitsKey() const {
  // Reading and storing both take the key from here, so the two variants cannot overwrite each
  // other's number.
  return withAddToName_ ? kODCopyFlatDigitsKey : kODMergePDFDigitsKey;
}

void ODConvertAndModifyDigitsDialog::setValuesFromGlobals() {
  ODUserDefaultsStore* defaults = ODDialogState::standardDefaults();
  if (withAddToName_) setAddToName(copyFlatAddToName(defaults));
  setDigits(storedDigits(defaults, digitsKey()));
}

void ODConvertAndModifyDigitsDialog::setGlobalsFromValues() {
  ODUserDefaultsStore* defaults = ODDialogState::standardDefaults();
  // Without a defaults store there is nowhere to write, and the values stay in the dialog only.
  if (!defaults) return;
  if (withAddToName_) defaults->setObject(PropertyValue(addToName_), kODCopyFlatAddToNameKey);
  defaults->setInteger(digits_, digitsKey());
}

bool ODConvertAndModifyDigitsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(withAddToName_ ? tr("Copy Flat") : tr("Create Multiple PDF Documents"));
  ODDialogLayout layout(window);
  if (withAddToName_) {
    addToNameField_ = new QLineEdit(QString::fromStdString(addToName_), window);
    connect(addToNameField_, &QLineEdit::editingFinished, this,
            [this] { addToName_ = addToNameField_->text().toStdString(); });
    layout.addRow(tr("Add to name:"), addToNameField_);
  }
  // The callback writes the member directly and does not go through setDigits, which would set the
  // text of the field being edited.
  digitsField_ = wholeNumberField(window, *formatter_, [this](std::int64_t v) { digits_ = v; });
  // The field starts with the number held so far, which may have been loaded before the window was
  // built.
  digitsField_->setText(QString::number(digits_));
  layout.addRow(withAddToName_ ? tr("Digits of the number:") : tr("Leading characters:"), digitsField_);
  layout.addButtons(this);
  return true;
}

}  // namespace od
