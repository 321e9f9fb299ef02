// The table of save formats that every format menu, the save panel, the preferences and
// the batches share: read once from the resource "ODSavedFileTypes.plist" and adjusted by
// the per-format preferences (the extension a format writes and whether it is offered in
// the short lists). Keyed by save format index; the formats whose entry is disabled and
// the indices 24 and 74 are left out. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Backend/Utils/OrderedDictionary.h"

namespace od {

class UserDefaults;

class ODSaveTypesCollection {
  struct Private {};

 public:
  /// The one table, read on first use over the standard user defaults.
  static ODSaveTypesCollection& sharedCollection();
  /// A table over an explicit resource text and preferences store (tests, tools);
  /// an unreadable text gives an empty table.
  static std::unique_ptr<ODSaveTypesCollection> collectionFromPropertyList(const std::vector<std::uint8_t>& plist,
                                                                           UserDefaults& preferences);
  explicit ODSaveTypesCollection(Private) {}

  /// The preference keys of one format's extension and active flag.
  static std::string keyForExtension(std::int32_t formatType);
  static std::string keyForActive(std::int32_t formatType);
  /// The notices of a change of the table: "SaveFormats", around each load.
  static ODKeyValueObservable& savePreferencesNotices();

  /// The entry of the index ("Name", "OSType", "DefaultExtension", "Extensions",
  /// "IsActive"); null when the table has none.
  const ODOrderedDictionary* dictionaryForFormatType(std::int32_t formatType) const;
  /// The first index (in the table's order) whose file type is osType; 0 for none.
  std::int32_t formatTypeForFormatOSType(const std::string& osType) const;
  /// The first index whose default extension or further extensions hold the extension
  /// (any case); 0 for none.
  std::int32_t formatTypeForFormatExtension(const std::string& extension) const;
  /// The default extension when not empty, else the first further one; none without.
  std::optional<std::string> formatExtensionForFormatType(std::int32_t formatType) const;
  /// The further extensions of the index (upper case).
  std::vector<std::string> formatExtensionsForFormatType(std::int32_t formatType) const;
  /// The localised name of the index; empty when the table has none.
  std::string formatNameForFormatType(std::int32_t formatType) const;
  bool isSaveFileTypeActive(std::int32_t formatType) const;
  /// The indices of the table, in its order.
  std::vector<std::int32_t> formatTypes() const;

  /// A copy of the table.
  std::shared_ptr<ODOrderedDictionary> dictionaryRepresentation() const;
  /// Takes "DefaultExtension" and "IsActive" of every index from the given table into
  /// this one and into the preferences, inside one "SaveFormats" change notice.
  void loadFromDictionaryRepresentation(const ODOrderedDictionary& representation);
  /// The same into a temporary store of preferences (the preferences dialog's own).
  void loadFromDictionaryRepresentation(const ODOrderedDictionary& representation,
                                        ODUserDefaultsStore& temporaryDefaults);

 private:
  void load(const ODOrderedDictionary& bundleTable, UserDefaults& preferences);
  void takeFrom(const ODOrderedDictionary& representation,
                const std::function<void(std::int32_t, const PropertyValue&, const PropertyValue&)>& store);

  ODOrderedDictionary storage_;
  UserDefaults* preferences_ = nullptr;
};

/// The text an upper-cased extension is compared with.
std::string upperCasedExtension(std::string extension);
/// The bytes of a file of the program's Resources folder; empty when it cannot be read.
std::vector<std::uint8_t> bundledResourceBytes(const char* name);

}  // namespace od
