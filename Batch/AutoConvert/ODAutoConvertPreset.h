// Watched-folder conversion presets and their store. A preset says which folder is
// watched, whether it takes part, where the converted files go, in which save format
// with which options, whether they are made ready for the web, which batch functions
// are applied on the way, and whether a processed source is deleted instead of being
// marked. The store is the process-wide list, read at first use (the user's archive,
// else the shipped predefined presets, else none) and written back on every change.
//
// The save-option dialogs know each format's initial and missing option values; they
// live above this layer and answer through ODAutoConvertFormatOptions, which the
// interface installs at start (without it a preset's options start empty).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

/// The save-option answers a preset needs.
struct ODAutoConvertFormatOptions {
  /// Replaces the options with the initial defaults of a new preset of the format.
  std::function<void(ODOrderedDictionary& options, int saveFormat)> setInitialDefaults;
  /// Adds the format's option keys the options lack, with the user's last values.
  std::function<void(ODOrderedDictionary& options, int saveFormat)> addDefaults;
};
void setAutoConvertFormatOptions(ODAutoConvertFormatOptions options);

inline constexpr std::int32_t kODAutoConvertJPEGFormat = 11;

class ODAutoConvertPreset : public ArchivableObject {
 public:
  /// A preset with the defaults of restoreToDefaults.
  ODAutoConvertPreset();
  /// A preset without any defaults (what decoding starts from).
  struct Empty {};
  explicit ODAutoConvertPreset(Empty) {}

  /// Name "AutoConvert", JPEG with its initial options, not for the web, no batch
  /// functions and not using them; the folders, the active and remove flags stay.
  void restoreToDefaults();
  /// A copy that shares no options dictionary and no batch function with this one.
  std::shared_ptr<ODAutoConvertPreset> copy() const;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  bool active() const { return active_; }
  void setActive(bool active) { active_ = active; }
  /// The watched folder's absolute path; empty when none.
  const std::string& srcFolderUrl() const { return srcFolder_; }
  void setSrcFolderUrl(std::string path) { srcFolder_ = std::move(path); }
  bool removeProcessed() const { return removeProcessed_; }
  void setRemoveProcessed(bool remove) { removeProcessed_ = remove; }
  const std::string& dstFolderUrl() const { return dstFolder_; }
  void setDstFolderUrl(std::string path) { dstFolder_ = std::move(path); }
  std::int32_t dstFormatType() const { return dstFormatType_; }
  /// A new format adds its missing option keys; those of the previous format stay.
  void setDstFormatType(std::int32_t formatType);
  ODOrderedDictionary& dstFormatOptions() { return dstFormatOptions_; }
  const ODOrderedDictionary& dstFormatOptions() const { return dstFormatOptions_; }
  void setDstFormatOptions(ODOrderedDictionary options) { dstFormatOptions_ = std::move(options); }
  bool wwwReady() const { return wwwReady_; }
  void setWwwReady(bool ready) { wwwReady_ = ready; }
  std::vector<ODOrderedDictionary>& batches() { return batches_; }
  const std::vector<ODOrderedDictionary>& batches() const { return batches_; }
  void setBatches(std::vector<ODOrderedDictionary> batches) { batches_ = std::move(batches); }
  bool useBatches() const { return useBatches_; }
  void setUseBatches(bool use) { useBatches_ = use; }

  /// "Destination Folder: <path>", a line break, "Format: <format name>" and, for the
  /// web, a line break and "WWW Ready".
  std::string description() const;

  std::vector<std::string> archiveClassNames() const override { return {"ODAutoConvertPreset", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  std::string name_;
  bool active_ = false;
  std::string srcFolder_;
  bool removeProcessed_ = false;
  std::string dstFolder_;
  std::int32_t dstFormatType_ = 0;
  ODOrderedDictionary dstFormatOptions_;
  bool wwwReady_ = false;
  std::vector<ODOrderedDictionary> batches_;
  bool useBatches_ = false;
};

using ODAutoConvertPresetList = std::vector<std::shared_ptr<ODAutoConvertPreset>>;

/// A copy of every preset of the list.
ODAutoConvertPresetList copyPresetList(const ODAutoConvertPresetList& list);
/// The name itself when no preset of the list has it, else "<name> 1", "<name> 2" and
/// so on, the first that is free (after 999 the search ends with 999).
std::string uniquePresetNameForName(const ODAutoConvertPresetList& list, const std::string& name);

class ODAutoConvertPresetsManager {
 public:
  /// The one store, its list read on first use.
  static ODAutoConvertPresetsManager& sharedManager();

  /// The user store's file, and the shipped presets' file.
  static std::string userStorePath();
  static std::string predefinedPresetsPath();
  /// The root list of a preset archive file; none (and a log line naming the path)
  /// when the file is missing or no preset archive.
  static std::optional<ODAutoConvertPresetList> unarchivePresetsAtPath(const std::string& path);
  static std::optional<ODAutoConvertPresetList> unarchiveUserPresets();
  static std::optional<ODAutoConvertPresetList> unarchivePredefinedPresets();
  /// The archive bytes of a list.
  static std::vector<std::uint8_t> archivedPresetList(const ODAutoConvertPresetList& list);

  /// A store over the two files (tests); sharedManager uses the standard ones.
  ODAutoConvertPresetsManager(std::string userPath, std::string predefinedPath);

  /// Writes the list to the user store: its folder made when missing, the archive
  /// written beside it and renamed over it. Answers the reason of a failure, or
  /// empty when the file was written. A store that could not be read was set aside at
  /// the start (named to the user): a file the user put back at its place since is read
  /// again rather than written over, and one that could not be set aside is never
  /// written over.
  std::string savePresets();

  /// After the user store was set aside: when a readable list is at its place again (the
  /// user restored it), it becomes the list, and true is answered.
  bool reloadIfRestored();

  ODAutoConvertPresetList presetList() const;
  void setPresetList(ODAutoConvertPresetList list);

 private:
  mutable std::mutex mutex_;
  std::string userPath_;
  std::string predefinedPath_;
  ODAutoConvertPresetList presetList_;
  /// The user store could not be read: it was set aside, or could not be (never written over).
  bool setAside_ = false;
  bool unwritable_ = false;
};

}  // namespace od
