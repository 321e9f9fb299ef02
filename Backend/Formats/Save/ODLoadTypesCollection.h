// The table of readable formats behind the open panel's format pop-up: read once from
// the resource "ODLoadedFileTypes.plist", keyed by load format index, each entry with
// its localised "Name", its upper-case "Extensions" ("*" takes every extension) and its
// four-character "OSType" ("****" takes every type). The indices 5, 10, 65 and 137 are
// left out: they never show in the pop-up. Never changes once read; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Utils/OrderedDictionary.h"

namespace od {

class ODLoadTypesCollection {
  struct Private {};

 public:
  static const ODLoadTypesCollection& sharedCollection();
  /// A table over an explicit resource text (tests); unreadable text gives an empty one.
  static std::unique_ptr<ODLoadTypesCollection> collectionFromPropertyList(const std::vector<std::uint8_t>& plist);
  explicit ODLoadTypesCollection(Private) {}

  /// The entry of the index; null when the table has none.
  const ODOrderedDictionary* dictionaryForFormatType(std::int32_t formatType) const;
  /// The first index (in the table's order) whose extensions hold the extension (any
  /// case); 0 for none.
  std::int32_t formatTypeForFormatExtension(const std::string& extension) const;
  /// The extensions of the index; empty when the table has none.
  std::vector<std::string> formatExtensionsFromFormatType(std::int32_t formatType) const;
  /// The indices, in the table's order.
  std::vector<std::int32_t> formatTypes() const;

 private:
  ODOrderedDictionary storage_;
};

}  // namespace od
