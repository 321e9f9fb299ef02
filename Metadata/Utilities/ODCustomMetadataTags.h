// The fixed catalogue of the metadata items a user can list (the browser's summary
// section, slide-show captions, printed catalogues, the text-insertion batch function):
// each item is an integer code with its display name. Item lists store the codes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace od {

class ODCustomMetadataTags {
 public:
  struct Item {
    long code;
    std::string name;
  };
  /// The 128 items in the order the chooser offers them, each named by the localised
  /// text of its English name. Built once, on the first call from any thread.
  static const std::vector<Item>& sharedAvaliableItems();
  /// The display name of a code; none for a code the catalogue lacks.
  static const std::string* nameForCode(long code);
};

}  // namespace od
