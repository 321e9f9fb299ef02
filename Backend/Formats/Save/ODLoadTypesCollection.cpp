/*
 * Parses the property list of readable formats into a table of normalised rows and answers lookups
 * from it by index or by extension. collectionFromPropertyList does the filtering and defaulting
 * up front, so the lookups can take the shape of a row for granted. The shared table is built from
 * the bundled resource on first use, through the bundledResourceBytes helper that the save table
 * uses too. Index 0 is kept out of the table, which leaves it free to mean that nothing was found.
 */
#include "Backend/Formats/Save/ODLoadTypesCollection.h"

#include <algorithm>
#include <cstdlib>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

constexpr std::int32_t kHiddenIndices[] = {5, 10, 65, 137};

// Elements that are not strings are skipped, and a missing or non-array "Extensions" gives an
// empty list.
std::vector<std::string> extensionsOf(const ODOrderedDictionary& entry) {
  std::vector<std::string> out;
  const PropertyValue* v = entry.objectForKey("Extensions");
  if (const PropertyValue::Array* a = v ? v->asArray() : nullptr)
    for (const PropertyValue& e : *a)
      if (const std::string* s = e.asString()) out.push_back(*s);
  return out;
}

}  // namespace

const ODLoadTypesCollection& ODLoadTypesCollection::sharedCollection() {
  // Released from its unique_ptr and never deleted, so the reference stays valid until the process
  // ends.
  static const ODLoadTypesCollection* shared =
      collectionFromPropertyList(bundledResourceBytes("ODLoadedFileTypes.plist")).release();
  return *shared;
}

std::unique_ptr<ODLoadTypesCollection> ODLoadTypesCollection::collectionFromPropertyList(
    const std::vector<std::uint8_t>& plist) {
  auto c = std::make_unique<ODLoadTypesCollection>(Private{});
  const auto value = propertyListFromData(plist);
  const ODOrderedDictionary* table = value ? value->asDictionary() : nullptr;
  if (!table) return c;
  for (std::size_t i = 0; i < table->count(); ++i) {
    const std::string& key = *table->keyAtIndex(i);
    const ODOrderedDictionary* source = table->valueAtIndex(i)->asDictionary();
    // atoi yields 0 for text that does not start with a number, so such a key is dropped by the
    // index test below.
    const std::int32_t index = std::int32_t(std::atoi(key.c_str()));
    if (!source || index <= 0 ||
        std::find(std::begin(kHiddenIndices), std::end(kHiddenIndices), index) != std::end(kHiddenIndices))
      continue;
    auto entry = ODOrderedDictionary::dictionary();
    const PropertyValue* name = source->objectForKey("Name");
    entry->setObject(PropertyValue(getLocalizedString(name && name->asString() ? *name->asString() : std::string())),
                     "Name");
    PropertyValue::Array extensions;
    for (const std::string& e : extensionsOf(*source)) extensions.emplace_back(upperCasedExtension(e));
    entry->setObject(PropertyValue(std::move(extensions)), "Extensions");
    const PropertyValue* osType = source->objectForKey("OSType");
    entry->setObject(osType && osType->asString() ? *osType : PropertyValue("    "), "OSType");
    // Filed under the number written afresh, not under the source key: "013" becomes "13", the
    // spelling dictionaryForFormatType asks for.
    c->storage_.setObject(PropertyValue(entry), std::to_string(index));
  }
  return c;
}

const ODOrderedDictionary* ODLoadTypesCollection::dictionaryForFormatType(std::int32_t formatType) const {
  const PropertyValue* v = storage_.objectForKey(std::to_string(formatType));
  return v ? v->asDictionary() : nullptr;
}

std::int32_t ODLoadTypesCollection::formatTypeForFormatExtension(const std::string& extension) const {
  const std::string wanted = upperCasedExtension(extension);
  // Without this return, a row listing an empty extension would match a name that has none.
  if (wanted.empty()) return 0;
  for (std::size_t i = 0; i < storage_.count(); ++i) {
    // The dictionary pointer needs no check here, because collectionFromPropertyList stores
    // nothing but dictionaries.
    const auto extensions = extensionsOf(*storage_.valueAtIndex(i)->asDictionary());
    if (std::find(extensions.begin(), extensions.end(), wanted) != extensions.end())
      return std::int32_t(std::atoi(storage_.keyAtIndex(i)->c_str()));
  }
  return 0;
}

std::vector<std::string> ODLoadTypesCollection::formatExtensionsFromFormatType(std::int32_t formatType) const {
  const ODOrderedDictionary* entry = dictionaryForFormatType(formatType);
  return entry ? extensionsOf(*entry) : std::vector<std::string>{};
}

std::vector<std::int32_t> ODLoadTypesCollection::formatTypes() const {
  std::vector<std::int32_t> types;
  for (const std::string& key : storage_.allKeys()) types.push_back(std::int32_t(std::atoi(key.c_str())));
  return types;
}

}  // namespace od
