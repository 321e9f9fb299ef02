// The stored tool settings: named presets of a tool's settings, one property-list file
// "<name>.toolsettings" each in the "ToolSettings" folder of the application's data
// folder. The list follows the folder's own order; a preset name becomes a plain file
// name (path separators and leading dots replaced), so nothing is written outside the
// folder, and only regular files inside it are read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODToolSettingsPresets {
 public:
  static constexpr const char* kExtension = "toolsettings";
  /// The presets of the folder at path.
  explicit ODToolSettingsPresets(std::string folder) : folder_(std::move(folder)) {}
  /// The user's presets folder; empty with the reason in *error when the data folder
  /// cannot be had.
  static std::string defaultFolder(std::string* error = nullptr);

  const std::string& folder() const { return folder_; }
  /// Creates the folder with its parents; false with the reason (naming the folder).
  bool ensureFolder(std::string* error) const;
  /// The names of the folder's regular "*.toolsettings" files, in the folder's order,
  /// without the extension; empty when the folder cannot be read.
  std::vector<std::string> toolSettingsArray() const;
  /// The file name a preset name is stored under (without the extension).
  static std::string fileNameForName(const std::string& name);
  bool exists(const std::string& name) const;
  /// "Portrait 2", "Portrait 3", …: the first name of the form "<name> <n>" (n from 2)
  /// that no preset has.
  std::string keepBothName(const std::string& name) const;
  /// Writes the record as an XML property list, replacing the file whole; false with
  /// the reason.
  bool write(const std::string& name, const ODOrderedDictionary& record, std::string* error) const;
  /// The preset's record; none with the reason for a file that is gone, too large, not
  /// a property list or not a dictionary.
  std::optional<ODOrderedDictionary> read(const std::string& name, std::string* error) const;
  /// The path of the preset's file.
  std::string pathForName(const std::string& name) const;

 private:
  std::string folder_;
};

}  // namespace od
