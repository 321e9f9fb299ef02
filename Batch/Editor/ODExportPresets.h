// The export presets of the adjustments export: where the exported files go, in which
// format with which save options, whether they are made ready for the web, and the batch
// functions run on each file (the first a scale function). A preset is a keyed archive;
// the None preset and the list of custom presets are kept in the user's folder
// "ExportPresets". The rules of the export dialog's preset menu (its index scheme) and of
// the presets manager (unique names, adding a copy of a template) live here too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODAdjustmentsExportPreset : public ArchivableObject {
 public:
  static constexpr const char* kFolderName = "ExportPresets";
  static constexpr const char* kDefaultPresetFile = "Default.ExportPreset";
  static constexpr const char* kCustomPresetsFile = "CustomPresets.ExportPresetList";

  /// How a format's save options are seeded: a new preset's initial defaults, and the
  /// missing options of a format added from the global options. The option dialogs'
  /// layer installs them; without them a preset's options start empty.
  struct FormatOptionHooks {
    std::function<void(ODOrderedDictionary&, int)> setInitialDefaults;
    std::function<void(ODOrderedDictionary&, int)> addDefaults;
    /// The catalogue name of a save format ("" when it has none).
    std::function<std::string(int)> formatName;
    /// The plain text of a batch function's description ("" when it has none).
    std::function<std::string(const ODOrderedDictionary&)> batchDescription;
  };
  static void setFormatOptionHooks(FormatOptionHooks hooks);

  /// The defaults (restoreToDefaults).
  ODAdjustmentsExportPreset();
  struct Blank {};
  /// Every field empty or zero, as decoding starts.
  explicit ODAdjustmentsExportPreset(Blank) {}

  std::string name;
  /// 0 the source folder, 1 dstFolderUrl, anything else a folder chosen at export time.
  std::uint64_t dstFolderType = 0;
  /// The destination folder's path for type 1; empty for none.
  std::string dstFolderUrl;
  std::int32_t dstFormatType = 0;
  ODOrderedDictionary dstFormatOptions;
  bool wwwReady = false;
  /// The batch list: one property dictionary per function; element 0 the scale function.
  std::vector<ODOrderedDictionary> batches;

  /// "New Export Preset", folder chosen later, JPEG with its initial defaults, not web
  /// ready, one active scale function with its defaults.
  void restoreToDefaults();
  bool dstFolderUrlIsEnabled() const { return dstFolderType == 1; }
  /// A new type adds its missing default options; the present ones stay.
  void setDstFormatType(std::int32_t type);
  /// A new preset with the same settings; the options and batch list are deep copies.
  std::shared_ptr<ODAdjustmentsExportPreset> copy() const;
  /// The summary lines: destination, format, web ready, scale.
  std::string description() const;

  // Keyed coding under "name", "dstFolderType", "dstFolderUrl" (a bookmark),
  // "dstFormatType", "dstFormatOptions", "wwwReady" and "batches".
  std::vector<std::string> archiveClassNames() const override { return {"ODAdjustmentsExportPreset", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
  static void registerArchiveClass();

  /// The archive of one preset and of a list; a list's preset that cannot be read is
  /// dropped (logged), the others kept. None when the bytes are no such archive.
  static std::vector<std::uint8_t> archivedData(const ODAdjustmentsExportPreset& preset);
  static std::shared_ptr<ODAdjustmentsExportPreset> presetWithData(const std::vector<std::uint8_t>& data);
  static std::vector<std::uint8_t> archivedListData(const std::vector<std::shared_ptr<ODAdjustmentsExportPreset>>& list);
  static std::optional<std::vector<std::shared_ptr<ODAdjustmentsExportPreset>>> presetListWithData(
      const std::vector<std::uint8_t>& data);

  /// Writes the preset into the presets folder under the file name (created when
  /// missing), replacing the old file only once the new one is complete. False with a
  /// message naming the file in *error.
  bool storeWithName(const std::string& fileName, std::string* error = nullptr) const;
  /// The preset of that file; none when it is missing or cannot be read (logged).
  static std::shared_ptr<ODAdjustmentsExportPreset> loadPresetNamed(const std::string& fileName);
  static bool storeCustomPresets(const std::vector<std::shared_ptr<ODAdjustmentsExportPreset>>& list,
                                 std::string* error = nullptr);
  /// The stored custom presets; empty without a readable file.
  static std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> loadCustomPresets();
};

/// The export dialog's preset index: 1 the None preset, 2 to count + 1 the custom presets.
struct ODExportPresetIndex {
  static constexpr std::int64_t kNone = 1;
  /// A stored index when it lies from 1 to count + 1, else None.
  static std::int64_t validStoredIndex(std::int64_t stored, std::size_t customCount);
  /// After the manager sheet: its selection + 2, None without presets or selection; a
  /// selection beyond the list is brought back to its last preset.
  static std::int64_t indexAfterManaging(std::optional<std::size_t> selection, std::size_t customCount);
  /// The custom preset's place in the list; none for None or an index outside it.
  static std::optional<std::size_t> customPosition(std::int64_t index, std::size_t customCount);
};

class ODExportPresetsList {
 public:
  std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> presets;
  std::shared_ptr<ODAdjustmentsExportPreset> templatePreset;

  /// The first preset of exactly that name.
  std::shared_ptr<ODAdjustmentsExportPreset> presetNamed(const std::string& name) const;
  /// The name itself when no preset has it, else the name followed by a blank and the
  /// first number from 1 on that no preset has.
  std::string uniquePresetNameForName(const std::string& name) const;
  /// The unique name for "New Export Preset".
  std::string nextPresetName() const;
  /// Appends a copy of the template (a fresh preset without one) named nextPresetName.
  std::shared_ptr<ODAdjustmentsExportPreset> addNewPreset();
};

}  // namespace od
