/*
 * Shows the EXIF and GPS tags of a file as editable rows and turns the changed ones into ExifTool
 * assignments. A load first gets the tag database, from the cache or a worker, then the file's
 * values on another worker; both results reach the main thread, where the model builds its rows.
 * Setting loadCompleted notifies the dialog, which fills the table from the model. Edits go back
 * by row index into the model's list, where addFlag marks what propertiesToUpdate later collects.
 * The file's rows must be loaded before the writable tags are appended, since the second step
 * skips names the first one found.
 */
#include "Metadata/Dialogs/ODEXIFEditorDialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <thread>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Metadata/ExifTool/ExifToolRunner.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString exifText(const char* text) { return QString::fromStdString(getLocalizedString(text)); }

/// Letters, digits, '-' and '_' only: a name read from a file that becomes an argument.
bool isPlainExifToolName(const std::string& name) {
  // The parameter is unsigned char because isalnum is undefined for negative values, which bytes
  // of non-ASCII text can be where char is signed.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
}

/// The text of the first child element of this name whose "lang" is the code.
std::string textForLanguage(const XMLElement& element, std::string_view child, const std::string& code) {
  for (const XMLElement& e : element.children(child))
    if (e.attribute("lang") == code) return e.text();
  return {};
}

// Tells an entry that is present but empty from one that is absent; textForLanguage returns empty
// text for both.
bool hasTextForLanguage(const XMLElement& element, std::string_view child, const std::string& code) {
  for (const XMLElement& e : element.children(child))
    if (e.attribute("lang") == code) return true;
  return false;
}

// Tries the wanted language, then English, then the fallback. With code "de" and descriptions in
// "en" and "fr", the English one is used. An entry in the wanted language wins even when its text
// is empty.
std::string describe(const XMLElement& tag, const std::string& code, const std::string& fallback) {
  if (hasTextForLanguage(tag, "desc", code)) return textForLanguage(tag, "desc", code);
  if (hasTextForLanguage(tag, "desc", "en")) return textForLanguage(tag, "desc", "en");
  return fallback;
}

bool isTrue(const std::string& text) {
  // The size test must come first: std::equal reads as many characters of "true" as the text has.
  // "True" and "TRUE" match, "yes" does not.
  return text.size() == 4 && std::equal(text.begin(), text.end(), "true", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

/// A tag of the database with the family 1 group of its table.
struct DatabaseTag {
  XMLElement tag;
  std::string tableGroup;
};

/// The tags of the EXIF and GPS tables of the database.
std::vector<DatabaseTag> mainTableTags(const XMLDocument* db) {
  std::vector<DatabaseTag> out;
  // A null database or one with another root gives an empty list, so callers can pass on what they
  // have without checking.
  if (!db) return out;
  const XMLElement root = db->root();
  if (root.isNull() || root.localName() != "taginfo") return out;
  for (const XMLElement& table : root.children("table")) {
    const std::string name = table.attribute("name");
    if (name != "Exif::Main" && name != "GPS::Main") continue;
    // Document order is kept; loadAttributeValueListFromXML relies on it when a later tag replaces
    // an earlier one of the same name.
    for (const XMLElement& tag : table.children("tag")) out.push_back({tag, name == "GPS::Main" ? "GPS" : "IFD0"});
  }
  return out;
}

// One cache for all dialogs of the process; the lock guards the document pointer.
struct TagsDBCache {
  std::mutex lock;
  std::shared_ptr<XMLDocument> document;
};

TagsDBCache& tagsDBCache() {
  // Not being destroyed at exit, the mutex stays valid for code that still runs while other
  // statics are torn down.
  static TagsDBCache* cache = new TagsDBCache;  // kept for the whole run
  return *cache;
}

// Runs ExifTool through Perl and waits for it, so it belongs on a worker thread. Null means there
// was no output; anything else gives a document, possibly an empty one.
std::shared_ptr<XMLDocument> runExifToolXML(const ToolArguments& extra) {
  ToolTask task;
  task.launchPath = kPerlPath;
  task.arguments = {"-w", exifToolScriptForRuns()};
  task.arguments.insert(task.arguments.end(), extra.begin(), extra.end());
  std::optional<ToolData> out, error;
  runTask(&task, nullptr, &out, &error);
  if (!out || out->empty()) return nullptr;
  // Output that no parse could read stands as an empty document: the rows then carry
  // their names, unlike a run that gave nothing at all.
  std::shared_ptr<XMLDocument> document = parseExifToolXML(*out);
  return document ? document : std::make_shared<XMLDocument>();
}

}  // namespace

// ---- ODImageProperty ------------------------------------------------------------------

void ODImageProperty::setValue(const std::string& value) {
  if (value == value_ && addFlag) return;
  if (value == value_) return;
  // Reached only for a different value. The mark is set before the second notification, so an
  // observer of the change already sees the row as changed.
  willChangeValueForKey("value");
  value_ = value;
  addFlag = true;
  didChangeValueForKey("value");
}

void ODImageProperty::setSelectedPossibleValue(std::size_t index) {
  if (index == selected_) return;
  selected_ = index;
  // An index beyond the list is stored but changes no value; selectedPossibleValueDescription
  // checks the range again for that reason.
  if (hasPossibleValues_ && index < possibleValues_.size()) {
    // The empty choice marks the row too: its empty value removes the tag.
    const bool same = possibleValues_[index].value == value_;
    // setValue ignores an equal value and would leave the row unmarked, for instance when two
    // entries share a value. The comparison is made beforehand because afterwards the two are
    // equal in any case.
    setValue(possibleValues_[index].value);
    if (same) addFlag = true;
  }
}

// Writes the index directly instead of through setSelectedPossibleValue, which would mark the row.
// With the entries "", "1", "3" and "6", the value "6" selects index 3. Without a match the
// selection stays as it was.
bool ODImageProperty::selectPossibleValueMatching(const std::string& value) {
  for (std::size_t i = 0; i < possibleValues_.size(); ++i)
    if (possibleValues_[i].value == value) {
      selected_ = i;
      return true;
    }
  return false;
}

// Keeps the order of the possible values, so an index in the combo box is also an index into that
// list.
std::vector<std::string> ODImageProperty::possibleValueDescriptionList() const {
  std::vector<std::string> out;
  if (!hasPossibleValues_) return out;
  for (const ODPossibleValue& v : possibleValues_) out.push_back(v.description);
  return out;
}

std::string ODImageProperty::selectedPossibleValueDescription() const {
  return hasPossibleValues_ && selected_ < possibleValues_.size() ? possibleValues_[selected_].description
                                                                  : std::string();
}

// ---- ODEXIFEditorModel ----------------------------------------------------------------

bool isExcludedEXIFTagID(const std::string& id) {
  // The ids are compared as text, in the decimal form of the database's "id" attribute.
  static const char* const kExcluded[] = {"37500", "50341", "50740", "50828", "50831", "50833"};
  return std::find(std::begin(kExcluded), std::end(kExcluded), id) != std::end(kExcluded);
}

// Notifies even when the flag already had this value, so a repeated load refreshes the table too.
void ODEXIFEditorModel::setLoadCompleted(bool on) {
  willChangeValueForKey("loadCompleted");
  loadCompleted_ = on;
  didChangeValueForKey("loadCompleted");
}

std::vector<ODPossibleValue> ODEXIFEditorModel::fetchPossibleValuesForElement(const XMLElement& tag,
                                                                              const std::string& code) {
  // The empty choice is there from the start, so a size of 1 means the tag defines no values;
  // callers test for more than one.
  std::vector<ODPossibleValue> out{{"", ""}};
  if (tag.isNull()) return out;
  // A tag may have several "values" elements; their keys end up in one list, in document order and
  // without removing duplicates.
  for (const XMLElement& values : tag.children("values"))
    for (const XMLElement& key : values.children("key")) {
      if (!key.hasAttribute("id")) continue;
      std::string description = textForLanguage(key, "val", code);
      // English steps in only when the wanted language has no entry at all; an entry that is
      // present but empty is kept.
      if (description.empty() && !hasTextForLanguage(key, "val", code)) description = textForLanguage(key, "val", "en");
      out.push_back({key.attribute("id"), description});
    }
  return out;
}

void ODEXIFEditorModel::loadAttributeValueListFromXML(const XMLDocument* values, const XMLDocument* tagsDB,
                                                      const std::string& code) {
  std::map<std::string, XMLElement> byName;
  for (const DatabaseTag& t : mainTableTags(tagsDB)) byName[t.tag.attribute("name")] = t.tag;  // the last wins
  std::vector<ODImagePropertyRef> list;
  // The dictionary is emptied here, while the list is built aside and replaces the old one at the
  // end.
  propertyDict_.clear();
  XMLElement description;
  // Anything but an RDF root leaves the description null, and the file then contributes no rows.
  // Of several Description elements the first one is read.
  if (values && !values->root().isNull() && values->root().localName() == "RDF") {
    const std::vector<XMLElement> descriptions = values->root().children("Description");
    if (!descriptions.empty()) description = descriptions.front();
  }
  for (const XMLElement& element : description.childElements()) {
    auto row = std::make_shared<ODImageProperty>();
    row->tagName = element.localName();
    // The XML prefix carries the group: an element ExifIFD:ISO gives the group "ExifIFD" and the
    // name "ISO".
    row->tagGroup = element.prefix();
    const auto found = byName.find(row->tagName);
    const XMLElement tag = found == byName.end() ? XMLElement() : found->second;
    // A tag the database does not know counts as writable and shows its name as the description.
    row->writable = tag.isNull() || isTrue(tag.attribute("writable"));
    row->tagDescription = tag.isNull() ? row->tagName : describe(tag, code, row->tagName);
    row->setValue(element.text());
    // setValue has just marked the row as changed. Without this reset, values read from the file
    // would be sent back as edits.
    row->addFlag = false;
    std::vector<ODPossibleValue> possible = fetchPossibleValuesForElement(tag, code);
    if (possible.size() > 1) {
      row->setPossibleValues(std::move(possible));
      // Needs the possible values in place. A file value that none of them has leaves the empty
      // choice selected, while value() still holds what the file says.
      row->selectPossibleValueMatching(row->value());
      row->setHasPossibleValues(true);
    }
    list.push_back(row);
    // When a name occurs in two groups, the list keeps both rows and the dictionary the later one.
    propertyDict_[row->tagName] = row;
  }
  propertyList_ = std::move(list);
}

void ODEXIFEditorModel::loadWritableTagDescriptionListFrom(const XMLDocument* tagsDB, const std::string& code) {
  for (const DatabaseTag& t : mainTableTags(tagsDB)) {
    const XMLElement& tag = t.tag;
    if (!isTrue(tag.attribute("writable")) || isExcludedEXIFTagID(tag.attribute("id"))) continue;
    const std::string name = tag.attribute("name");
    // Skips what the file already has, and also a name added earlier in this loop.
    if (name.empty() || propertyDict_.count(name)) continue;
    auto row = std::make_shared<ODImageProperty>();
    row->tagName = name;
    row->tagDescription = describe(tag, code, name);
    // The group names where the tag is written: the tag's own family 0 or 1 group, else
    // its table's (IFD0, GPS). A family 2 group ("Author", "Time") only sorts tags: an
    // assignment in it writes nothing.
    row->tagGroup = tag.hasAttribute("g1")   ? tag.attribute("g1")
                    : tag.hasAttribute("g0") ? tag.attribute("g0")
                                             : t.tableGroup;
    // The new row keeps its empty value and stays unmarked, so a tag the user leaves alone is not
    // written.
    row->writable = true;
    std::vector<ODPossibleValue> possible = fetchPossibleValuesForElement(tag, code);
    if (possible.size() > 1) {
      row->setPossibleValues(std::move(possible));
      row->setHasPossibleValues(true);
    }
    // A database may list a name in both tables: one row per name.
    propertyDict_[name] = row;
    propertyList_.push_back(row);
  }
}

// Unmarked rows are passed over. A row whose text was cleared yields an assignment without a
// value: ISO in group ExifIFD, changed from "200" to "", gives that tag and group with the value
// unset, which removes the tag.
std::vector<ODExifToolProperty> ODEXIFEditorModel::propertiesToUpdate() const {
  std::vector<ODExifToolProperty> out;
  for (const ODImagePropertyRef& row : propertyList_) {
    if (!row->addFlag || !isPlainExifToolName(row->tagName)) continue;
    // An empty group is accepted and left unset; a group with other characters drops the whole
    // row, not just the group.
    if (!row->tagGroup.empty() && !isPlainExifToolName(row->tagGroup)) continue;
    ODExifToolProperty p;
    p.tag = row->tagName;
    if (!row->tagGroup.empty()) p.group = row->tagGroup;
    if (!row->value().empty()) p.value = row->value();
    out.push_back(std::move(p));
  }
  return out;
}

std::shared_ptr<XMLDocument> parseExifToolXML(const std::vector<std::uint8_t>& output) {
  auto document = std::make_shared<XMLDocument>();
  if (document->parse(output.data(), output.size())) return document;
  // The second attempt allows repairs and runs only after the strict one failed, so well-formed
  // output is taken as it is.
  if (document->parse(output.data(), output.size(), true)) return document;
  std::fprintf(stderr, "[OD] ExifTool's XML could not be read (%zu bytes)\n", output.size());
  return nullptr;
}

std::shared_ptr<XMLDocument> runExifToolTagsDB() { return runExifToolXML({"-listx", "-EXIF:All"}); }

std::shared_ptr<XMLDocument> runExifToolValues(const std::string& path) {
  // -n matters for the possible values: it prints numbers, which can equal the key ids of the
  // database, where printed names would match none. -X gives the RDF form the model expects.
  return runExifToolXML({"-exif:all", "-n", "-e", "-X", "-D", path});
}

std::string currentLanguageCode() {
  // "de_DE" gives "de"; the plain "C" locale gives "en".
  const std::string code = QLocale().name().section(QLatin1Char('_'), 0, 0).toStdString();
  return code.empty() || code == "C" ? "en" : code;
}

// ---- The dialog -----------------------------------------------------------------------

std::unique_ptr<ODEXIFEditorDialog> ODEXIFEditorDialog::exifEditorDialog() {
  return std::make_unique<ODEXIFEditorDialog>();
}

// Loading starts before a window exists. Rows that arrive early stay in the model until
// buildWindow fills the table from it.
std::unique_ptr<ODEXIFEditorDialog> ODEXIFEditorDialog::exifEditorDialogForFileAtURL(const std::string& path) {
  auto dialog = exifEditorDialog();
  dialog->loadAttributeValueListForFileAtURL(path);
  return dialog;
}

ODEXIFEditorDialog::ODEXIFEditorDialog(QObject* parent)
    : ODWindowController(QStringLiteral("ODEXIFEditorDialog"), parent), model_(std::make_shared<ODEXIFEditorModel>()) {
  // The observer is also called before the change, when the flag still has its old value; reacting
  // to didChange alone fills the table once, with the new state.
  model_->addObserver("loadCompleted", [this](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange) reloadTable();
  });
}

ODEXIFEditorDialog::~ODEXIFEditorDialog() = default;

void ODEXIFEditorDialog::resetTagsDBCacheForTesting() {
  std::lock_guard<std::mutex> hold(tagsDBCache().lock);
  tagsDBCache().document.reset();
}

void ODEXIFEditorDialog::fetchExiftoolTagsDBAsync(std::function<void(std::shared_ptr<XMLDocument>)> block) {
  {
    std::lock_guard<std::mutex> hold(tagsDBCache().lock);
    if (tagsDBCache().document) {
      block(tagsDBCache().document);
      return;
    }
  }
  // The worker does nothing but run the tool; the cache and the block are handled on the main
  // thread.
  std::thread([block = std::move(block)]() mutable {
    std::shared_ptr<XMLDocument> db = runExifToolTagsDB();
    performOnMainThread([block = std::move(block), db] {
      // A failed or unreadable result is still handed to the block but not cached, so a later call
      // runs ExifTool again.
      if (db && !db->root().isNull()) {
        std::lock_guard<std::mutex> hold(tagsDBCache().lock);
        tagsDBCache().document = db;
      }
      block(db);
    });
  }).detach();
}

void ODEXIFEditorDialog::fetchExiftoolTagValueListForFileAtURL(
    const std::string& path, std::function<void(std::shared_ptr<XMLDocument>)> block) {
  // The path is copied into the thread, since the caller's string may be gone by the time the
  // worker runs.
  std::thread([path, block = std::move(block)]() mutable {
    std::shared_ptr<XMLDocument> values = runExifToolValues(path);
    performOnMainThread([block = std::move(block), values] { block(values); });
  }).detach();
}

void ODEXIFEditorDialog::loadAttributeValueListForFileAtURL(const std::string& path) {
  // The model outlives a dialog closed while ExifTool still runs.
  std::weak_ptr<ODEXIFEditorModel> weak = model_;
  fetchExiftoolTagsDBAsync([weak, path](std::shared_ptr<XMLDocument> db) {
    // A database that could not be parsed is an empty document, not null, so the load goes on and
    // the rows show bare tag names.
    if (!db || weak.expired()) return;  // no database: the load stops, Cancel still works
    fetchExiftoolTagValueListForFileAtURL(path, [weak, db](std::shared_ptr<XMLDocument> values) {
      const std::shared_ptr<ODEXIFEditorModel> model = weak.lock();
      if (!model) return;
      const std::string code = currentLanguageCode();
      // The order matters: this call rebuilds the dictionary, the next one appends what is missing
      // from it, and the flag then makes the dialog show the finished list.
      model->loadAttributeValueListFromXML(values.get(), db.get(), code);
      model->loadWritableTagDescriptionListFrom(db.get(), code);
      model->setLoadCompleted(true);
    });
  });
}

bool ODEXIFEditorDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(exifText("Edit EXIF"));
  ODDialogLayout layout(window);
  loadProgress_ = new QProgressBar(window);
  loadProgress_->setObjectName(QStringLiteral("loadProgress"));
  // An empty range makes Qt show a busy indicator, as the length of the load is unknown.
  loadProgress_->setRange(0, 0);
  layout.column()->insertWidget(0, loadProgress_);
  table_ = new QTableWidget(window);
  table_->setObjectName(QStringLiteral("propertyList"));
  table_->setColumnCount(3);
  table_->setHorizontalHeaderLabels({exifText("Tag"), exifText("Description"), exifText("Value")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMinimumSize(640, 360);
  layout.column()->insertWidget(1, table_);
  // cellChanged also fires for items set by the program; filling_ filters those out so that
  // filling the table marks no rows. Column 2 is the value.
  connect(table_, &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (filling_ || column != 2) return;
    const auto& list = model_->propertyList();
    // The table row is used as the index into the model's list, so the table must keep the list's
    // order.
    if (row >= 0 && std::size_t(row) < list.size())
      list[std::size_t(row)]->setValue(table_->item(row, column)->text().toStdString());
  });
  auto* help = new QPushButton(exifText("Help"), window);
  help->setObjectName(QStringLiteral("showHelp"));
  connect(help, &QPushButton::clicked, this, [this] { showHelp(); });
  layout.column()->addWidget(help);
  layout.addButtons(this);
  // Covers a load that ended before the window was built; otherwise it shows an empty table with
  // the busy bar.
  reloadTable();
  return true;
}

void ODEXIFEditorDialog::reloadTable() {
  // The load can finish while no window exists; buildWindow then does the filling.
  if (!table_) return;
  filling_ = true;
  loadProgress_->setVisible(!model_->loadCompleted());
  const auto& list = model_->propertyList();
  table_->setRowCount(int(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ODImagePropertyRef& row = list[i];
    const int r = int(i);
    auto* name = new QTableWidgetItem(QString::fromStdString(row->tagName));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    auto* description = new QTableWidgetItem(QString::fromStdString(row->tagDescription));
    description->setFlags(description->flags() & ~Qt::ItemIsEditable);
    table_->setItem(r, 0, name);
    table_->setItem(r, 1, description);
    // Tags with defined values get a combo box, which writes to the row itself; the others get a
    // text cell handled by cellChanged.
    if (row->hasPossibleValues()) {
      auto* menu = new QComboBox(table_);
      for (const std::string& title : row->possibleValueDescriptionList()) menu->addItem(QString::fromStdString(title));
      // Set before the signal is connected, so showing the current choice does not count as an
      // edit.
      menu->setCurrentIndex(int(row->selectedPossibleValue()));
      validateWithReason(menu, row->writable, tr("This tag cannot be written"));
      // A weak pointer, because a reload replaces the model's rows and the menu must not keep an
      // old one alive.
      std::weak_ptr<ODImageProperty> weak = row;
      connect(menu, &QComboBox::currentIndexChanged, this, [weak](int index) {
        // Qt reports -1 when the box has no current entry; converted to size_t that would be a
        // huge index.
        if (auto p = weak.lock(); p && index >= 0) p->setSelectedPossibleValue(std::size_t(index));
      });
      table_->setCellWidget(r, 2, menu);
    } else {
      auto* value = new QTableWidgetItem(QString::fromStdString(row->value()));
      if (!row->writable) value->setFlags(value->flags() & ~Qt::ItemIsEditable);
      table_->setItem(r, 2, value);
    }
  }
  filling_ = false;
}

void ODEXIFEditorDialog::showHelp() {
  // Through the host, as every web address the program opens.
  hostServices().openURL("https://exiftool.org/TagNames/EXIF.html");
}

}  // namespace od
