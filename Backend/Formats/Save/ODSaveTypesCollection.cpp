/*
 * Builds the table of writable formats by merging the rows of a bundled property list with the
 * user's preferences, answers lookups on it and carries edits back. load does the merge when a
 * table is made and keeps a pointer to the preferences for later writes. An edit goes round in
 * three steps: dictionaryRepresentation hands out a deep copy, the caller changes it, and
 * loadFromDictionaryRepresentation passes it to takeFrom, which updates the table and hands the
 * values to a store callback. Extensions are held in upper case, so a lookup raises its argument
 * first and then compares exactly.
 */
#include "Backend/Formats/Save/ODSaveTypesCollection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Gives an empty dictionary when the bytes do not parse or the top value is not a dictionary, so
// callers can dereference the result unchecked. The returned pointer keeps the table alive after
// the parsed value goes out of scope.
std::shared_ptr<ODOrderedDictionary> tableOf(const std::vector<std::uint8_t>& plist) {
  const auto value = propertyListFromData(plist);
  if (value && value->asDictionary()) return value->dictionaryObject();
  return ODOrderedDictionary::dictionary();
}

const std::string* stringIn(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  return v ? v->asString() : nullptr;
}

// Accepts a boolean or an integer, where any non-zero integer counts as true. A missing key or a
// value of another type, a string for instance, reads as false.
bool boolIn(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  if (!v) return false;
  if (const bool* b = v->asBool()) return *b;
  if (const std::int64_t* i = v->asInteger()) return *i != 0;
  return false;
}

std::vector<std::string> stringsIn(const ODOrderedDictionary& d, const char* key) {
  std::vector<std::string> out;
  const PropertyValue* v = d.objectForKey(key);
  if (const PropertyValue::Array* a = v ? v->asArray() : nullptr)
    for (const PropertyValue& e : *a)
      if (const std::string* s = e.asString()) out.push_back(*s);
  return out;
}

// Text without a leading number gives 0, which load rejects along with negative indices. That is
// why the lookups can return 0 for "no such format".
std::int32_t indexOfKey(const std::string& key) { return std::int32_t(std::atoi(key.c_str())); }

}  // namespace

std::vector<std::uint8_t> bundledResourceBytes(const char* name) {
  void* block = nullptr;
  UInt32 length = 0;
  std::vector<std::uint8_t> bytes;
  if (readResourcesFileIntoBlock(name, &block, &length) == noErr && block) {
    const auto* p = static_cast<const std::uint8_t*>(block);
    bytes.assign(p, p + length);
  }
  // Runs after a failed read as well as a good one, and must stay below the assign, which copies
  // out of the block.
  freeSizedBlock(&block);
  return bytes;
}

std::string upperCasedExtension(std::string extension) {
  // The cast matters where char is signed: toupper is undefined for negative values other than
  // EOF, and bytes above 127 would be negative.
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

// load reads the same key that loadFromDictionaryRepresentation writes, for example
// "ODSaveFormatExtension_3" for index 3. Changing the prefix would orphan the choices users have
// already stored.
std::string ODSaveTypesCollection::keyForExtension(std::int32_t formatType) {
  return "ODSaveFormatExtension_" + std::to_string(formatType);
}

std::string ODSaveTypesCollection::keyForActive(std::int32_t formatType) {
  return "ODSaveFormatActive_" + std::to_string(formatType);
}

ODKeyValueObservable& ODSaveTypesCollection::savePreferencesNotices() {
  // One object serves the whole class, so an observer hears of changes made through any
  // collection, not just the shared one. It is never deleted, so an observer has to remove itself
  // before the things it captures go away.
  static ODKeyValueObservable* notices = new ODKeyValueObservable();
  return *notices;
}

ODSaveTypesCollection& ODSaveTypesCollection::sharedCollection() {
  // The lambda makes loading part of the static's initialisation, so no caller gets the table
  // before it is filled.
  static ODSaveTypesCollection* shared = [] {
    auto* c = new ODSaveTypesCollection(Private{});
    c->load(*tableOf(bundledResourceBytes("ODSavedFileTypes.plist")), UserDefaults::standardUserDefaults());
    return c;
  }();
  return *shared;
}

std::unique_ptr<ODSaveTypesCollection> ODSaveTypesCollection::collectionFromPropertyList(
    const std::vector<std::uint8_t>& plist, UserDefaults& preferences) {
  auto c = std::make_unique<ODSaveTypesCollection>(Private{});
  c->load(*tableOf(plist), preferences);
  return c;
}

void ODSaveTypesCollection::load(const ODOrderedDictionary& bundleTable, UserDefaults& preferences) {
  // Kept as a plain pointer without ownership: the preferences must outlive this table, since a
  // later loadFromDictionaryRepresentation writes through it.
  preferences_ = &preferences;
  for (std::size_t i = 0; i < bundleTable.count(); ++i) {
    const std::string& key = *bundleTable.keyAtIndex(i);
    const ODOrderedDictionary* source = bundleTable.valueAtIndex(i)->asDictionary();
    const std::int32_t index = indexOfKey(key);
    // The null test has to come before boolIn, which dereferences the row. Rows dropped here are
    // unknown to the lookups and to takeFrom as well, so their preferences are neither read nor
    // written.
    if (!source || index <= 0 || boolIn(*source, "IsDisabled") || index == 24 || index == 74) continue;
    auto entry = ODOrderedDictionary::dictionary();
    const std::string* name = stringIn(*source, "Name");
    entry->setObject(PropertyValue(getLocalizedString(name ? *name : std::string())), "Name");
    const std::string* osType = stringIn(*source, "OSType");
    entry->setObject(PropertyValue(osType ? *osType : std::string()), "OSType");
    // The preference holds the extension the user chose (the registered one until then).
    std::string extension;
    // An empty stored extension counts as no choice and falls through to the registered one. With
    // neither present the extension stays empty, and formatExtensionForFormatType then turns to
    // the further extensions.
    if (auto chosen = preferences.stringForKey(keyForExtension(index)); chosen && !chosen->empty())
      extension = *chosen;
    else if (const std::string* d = stringIn(*source, "DefaultExtension"))
      extension = *d;
    entry->setObject(PropertyValue(upperCasedExtension(extension)), "DefaultExtension");
    // What the table ships with, for the preferences' factory values.
    const std::string* shipped = stringIn(*source, "DefaultExtension");
    // Taken from the resource alone, so it stays the same whatever the preference says; takeFrom
    // does not touch it either.
    entry->setObject(PropertyValue(upperCasedExtension(shipped ? *shipped : std::string())), "OriginalDefaultExtension");
    PropertyValue::Array further;
    for (const std::string& e : stringsIn(*source, "Extensions")) further.emplace_back(upperCasedExtension(e));
    // The table's own extension stays known beside the preferred one: a name typed as
    // "scan.fits" or "plot.plt" still names FITS or HPGL when ".fit" or ".hpl" is preferred.
    if (const std::string* d = stringIn(*source, "DefaultExtension"); d && !d->empty()) {
      // With "JPG" registered, "jpeg" preferred and JPEG and JPE listed, own is "JPG". It equals
      // neither the preferred "JPEG" nor a listed one, so it is appended and the list becomes
      // JPEG, JPE, JPG. With no preference, own equals the default and nothing is added.
      const std::string own = upperCasedExtension(*d);
      bool known = own == upperCasedExtension(extension);
      for (const PropertyValue& e : further) known = known || (e.asString() && *e.asString() == own);
      if (!known) further.emplace_back(own);
    }
    entry->setObject(PropertyValue(std::move(further)), "Extensions");
    entry->setObject(PropertyValue(preferences.boolForKey(keyForActive(index))), "IsActive");
    storage_.setObject(PropertyValue(entry), std::to_string(index));
  }
}

const ODOrderedDictionary* ODSaveTypesCollection::dictionaryForFormatType(std::int32_t formatType) const {
  const PropertyValue* v = storage_.objectForKey(std::to_string(formatType));
  return v ? v->asDictionary() : nullptr;
}

std::int32_t ODSaveTypesCollection::formatTypeForFormatOSType(const std::string& osType) const {
  for (std::size_t i = 0; i < storage_.count(); ++i) {
    // The comparison is exact, so case and padding count: a type registered as ".h  " is found
    // only with its two trailing spaces.
    const std::string* t = stringIn(*storage_.valueAtIndex(i)->asDictionary(), "OSType");
    if (t && *t == osType) return indexOfKey(*storage_.keyAtIndex(i));
  }
  return 0;
}

std::int32_t ODSaveTypesCollection::formatTypeForFormatExtension(const std::string& extension) const {
  const std::string wanted = upperCasedExtension(extension);
  // A row may hold an empty default extension, and without this return a name with no extension
  // would be taken for that format.
  if (wanted.empty()) return 0;
  for (std::size_t i = 0; i < storage_.count(); ++i) {
    const ODOrderedDictionary& entry = *storage_.valueAtIndex(i)->asDictionary();
    const std::string* d = stringIn(entry, "DefaultExtension");
    const auto further = stringsIn(entry, "Extensions");
    if ((d && *d == wanted) || std::find(further.begin(), further.end(), wanted) != further.end())
      return indexOfKey(*storage_.keyAtIndex(i));
  }
  return 0;
}

std::optional<std::string> ODSaveTypesCollection::formatExtensionForFormatType(std::int32_t formatType) const {
  const ODOrderedDictionary* entry = dictionaryForFormatType(formatType);
  if (!entry) return std::nullopt;
  // A row with an empty default and the single further extension H answers "H"; nullopt is left
  // for an unknown index or a row with no extension at all.
  if (const std::string* d = stringIn(*entry, "DefaultExtension"); d && !d->empty()) return *d;
  const auto further = stringsIn(*entry, "Extensions");
  if (!further.empty()) return further.front();
  return std::nullopt;
}

std::vector<std::string> ODSaveTypesCollection::formatExtensionsForFormatType(std::int32_t formatType) const {
  const ODOrderedDictionary* entry = dictionaryForFormatType(formatType);
  return entry ? stringsIn(*entry, "Extensions") : std::vector<std::string>{};
}

std::string ODSaveTypesCollection::formatNameForFormatType(std::int32_t formatType) const {
  const ODOrderedDictionary* entry = dictionaryForFormatType(formatType);
  const std::string* name = entry ? stringIn(*entry, "Name") : nullptr;
  return name ? *name : std::string();
}

bool ODSaveTypesCollection::isSaveFileTypeActive(std::int32_t formatType) const {
  const ODOrderedDictionary* entry = dictionaryForFormatType(formatType);
  return entry && boolIn(*entry, "IsActive");
}

std::vector<std::int32_t> ODSaveTypesCollection::formatTypes() const {
  std::vector<std::int32_t> types;
  for (const std::string& key : storage_.allKeys()) types.push_back(indexOfKey(key));
  return types;
}

std::shared_ptr<ODOrderedDictionary> ODSaveTypesCollection::dictionaryRepresentation() const {
  auto copy = ODOrderedDictionary::dictionary();
  // The deep copy lets a caller edit nested entries freely; nothing reaches the table until the
  // copy is loaded back.
  for (std::size_t i = 0; i < storage_.count(); ++i)
    copy->setObject(deepCopy(*storage_.valueAtIndex(i)), *storage_.keyAtIndex(i));
  return copy;
}

// Walks this table's rows, not the given ones, so indices the table does not hold are ignored and
// rows absent from the representation stay as they are. The store callback runs once for each row
// found, whether or not its values differ from the current ones.
void ODSaveTypesCollection::takeFrom(
    const ODOrderedDictionary& representation,
    const std::function<void(std::int32_t, const PropertyValue&, const PropertyValue&)>& store) {
  for (std::size_t i = 0; i < storage_.count(); ++i) {
    const std::string& key = *storage_.keyAtIndex(i);
    const PropertyValue* given = representation.objectForKey(key);
    const ODOrderedDictionary* source = given ? given->asDictionary() : nullptr;
    if (!source) continue;
    const PropertyValue* extension = source->objectForKey("DefaultExtension");
    const PropertyValue* active = source->objectForKey("IsActive");
    ODOrderedDictionary* entry = storage_.valueAtIndex(i)->asDictionary();
    // The table takes the upper-case form while the callback below gets the caller's spelling:
    // "tiff" becomes "TIFF" here but is stored as "tiff". load raises the case again when it reads
    // the preference.
    if (extension && extension->asString())
      entry->setObject(PropertyValue(upperCasedExtension(*extension->asString())), "DefaultExtension");
    if (active) entry->setObject(PropertyValue(boolIn(*source, "IsActive")), "IsActive");
    // A null PropertyValue tells the callback that the key was absent, so it leaves that
    // preference alone. The flag is passed on as a real boolean even if it was given as an
    // integer.
    store(indexOfKey(key), extension ? *extension : PropertyValue(),
          active ? PropertyValue(boolIn(*source, "IsActive")) : PropertyValue());
  }
}

void ODSaveTypesCollection::loadFromDictionaryRepresentation(const ODOrderedDictionary& representation) {
  // The two notices must enclose the whole of takeFrom: an observer of the second one may read the
  // table or the preferences and has to find the new values in both.
  savePreferencesNotices().willChangeValueForKey("SaveFormats");
  takeFrom(representation, [this](std::int32_t index, const PropertyValue& extension, const PropertyValue& active) {
    // The pointer is null until load has run. Both factory functions call load before handing a
    // table out.
    if (!preferences_) return;
    if (const std::string* e = extension.asString()) preferences_->setObject(PropertyValue(*e), keyForExtension(index));
    if (!active.isNull()) preferences_->setObject(active, keyForActive(index));
  });
  savePreferencesNotices().didChangeValueForKey("SaveFormats");
}

// Sends no "SaveFormats" notice and leaves the table's own preferences untouched, but takeFrom
// still changes the table itself, so lookups answer with the new values at once.
void ODSaveTypesCollection::loadFromDictionaryRepresentation(const ODOrderedDictionary& representation,
                                                             ODUserDefaultsStore& temporaryDefaults) {
  takeFrom(representation, [&](std::int32_t index, const PropertyValue& extension, const PropertyValue& active) {
    if (const std::string* e = extension.asString())
      temporaryDefaults.setObject(PropertyValue(*e), keyForExtension(index));
    if (!active.isNull()) temporaryDefaults.setObject(active, keyForActive(index));
  });
}

}  // namespace od
