// The values of the browser's Change Type and Creator dialog without a toolkit: the two
// switches with their four-character codes, kept in the preferences, and the type and
// creator of a reference file shown beside them.
#pragma once

#include <cstdint>
#include <string>

namespace od {

/// A four-character code as its four characters, the most significant first; empty for
/// 0. A byte that is no printable character shows as a dot.
std::string fourCharacterCodeText(std::int64_t code);

struct ODTypeCreatorChoice {
  long changeType = 0, changeCreator = 0;
  std::string changeTypeStr, changeCreatorStr;
  /// The reference file's codes; "????" until a file is read.
  std::string fileTypeStr = "????", fileCreatorStr = "????";

  bool enabledType() const { return changeType != 0; }
  bool enabledCreator() const { return changeCreator != 0; }
  /// "TYPE / CREATOR" when at least one of the two is known, else empty.
  std::string typeCreatorStr() const;

  /// The switches and codes from "browserChangeType", "browserChangeCreator",
  /// "browserChangeTypeNSString" and "browserChangeCreatorNSString"; the reference
  /// codes back to "????".
  void load();
  /// The four back into the preferences (after OK only).
  void store() const;
  /// The type and creator of the file (aliases resolved); both empty when it has none
  /// or cannot be read.
  void readReferenceFile(const std::string& path);
  /// The reference file's codes become the codes to set.
  void useValueFirstFile();
};

}  // namespace od
