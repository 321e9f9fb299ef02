// The save formats the save panel offers: every save-format index of the save-format
// table (ODSaveTypesCollection) whose writer this build has, with its name and file
// extensions (lower case, the preferred one first), in the table's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace od {

/// The native layered package: its document type and save-format index.
inline constexpr const char* kODNativeDocumentType = "com.quenbright.ordalith9.format.odimgd";
inline constexpr int kODNativeSaveFormatIndex = 91;

struct ODSaveFormat {
  int index = 0;
  std::string name;
  /// The first is the one a new file gets.
  std::vector<std::string> extensions;
};

/// The formats with a built writer and a known extension.
std::vector<ODSaveFormat> availableSaveFormats();
/// Any format with a known extension, built or not; none for other indexes.
std::optional<ODSaveFormat> saveFormatForIndex(int index);
/// The built format whose extensions hold the file name's (any case); none otherwise.
std::optional<ODSaveFormat> saveFormatForFileName(const std::string& fileName);

}  // namespace od
