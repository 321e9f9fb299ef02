// The store of the user's custom fill patterns. Each pattern is a TIFF file in the
// "CustomImages" folder of the application's support folder; the ordered list of
// patterns is archived in "CustomResources.dat" there at quit and restored at launch.
// Fill code addresses pattern i of the list by the number 1,000 + i.
//
// Observers hear "customPatterns" before and after the list changes (will and did)
// and the notification "ODCustomePatternsUpdated" after every addition and restore.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr const char* kCustomResourcesFileName = "CustomResources.dat";
inline constexpr const char* kCustomPatternsUpdatedNotification = "ODCustomePatternsUpdated";
inline constexpr const char* kCustomPatternsKey = "customPatterns";
/// The support-folder kinds of the application's folder and of "CustomImages".
inline constexpr int kSupportFolderApplication = 1;
inline constexpr int kSupportFolderCustomImages = 23;
/// The number of the first custom pattern.
inline constexpr std::int64_t kFirstCustomPatternNumber = 1000;

/// One custom pattern: its file in "CustomImages", and the image and image mask
/// loaded from it on first use (none while the file cannot be read, tried again at the
/// next use).
class ODCustomPatternImage : public ArchivableObject {
 public:
  explicit ODCustomPatternImage(std::string fileName) : fileName_(std::move(fileName)) {}
  const std::string& fileName() const { return fileName_; }
  /// The pattern file's path; empty when the folder cannot be had.
  std::string fileURL() const;
  CGImageRef image();
  CGImageRef maskImage();

  /// A plain file name: not empty, no "/", not "." or "..", no NUL.
  static bool isSafeFileName(const std::string& name);

  std::vector<std::string> archiveClassNames() const override { return {"ODCustomPatternImage", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;

 private:
  std::string fileName_;
  CGPtr<CGImage> image_;
  CGPtr<CGImage> maskImage_;
};

class ODBCustomResourcesManager : public ArchivableObject {
 public:
  enum class Event { willChange, didChange, posted };
  /// Told of every change: the key "customPatterns" (will, did) or the notification.
  using Observer = std::function<void(Event event, const std::string& name)>;

  /// The one store, made on first use; it serves the fill code's pattern lookup.
  static ODBCustomResourcesManager& sharedInstance();
  ODBCustomResourcesManager() = default;

  std::vector<std::shared_ptr<ODCustomPatternImage>>& customPatterns() { return customPatterns_; }
  /// Appends a pattern of that file name; its index.
  std::uint64_t addCustomPatternWithName(const std::string& fileName);
  /// Writes the bytes as a new pattern file and adds it; false (the list unchanged)
  /// for no data or a failed write.
  bool addCustomPatternWithTIFFData(const std::vector<std::uint8_t>* data, std::uint64_t* resultIndex);
  /// The document's selection (without one its current layer) as a new pattern.
  bool addCustomPatternWithBildPtr(ODBContextManager* context, ODDocumentData* document,
                                   std::uint64_t* resultIndex);
  /// Replaces the list by the archived one, keeping the patterns whose files are
  /// readable; false (the list unchanged) when the archive cannot be read.
  bool restore();
  /// restore from the archive's bytes.
  bool restoreFromData(const std::vector<std::uint8_t>& data);
  /// Archives the list into "CustomResources.dat".
  bool save();

  void setObserver(Observer observer) { observer_ = std::move(observer); }

  std::vector<std::string> archiveClassNames() const override { return {"ODBCustomResourcesManager", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// Makes the keyed unarchiver know the store and its patterns (once).
  static void registerArchiveClasses();

 private:
  void notify(Event event, const std::string& name) const;
  /// A new unique "pattern_XXXXXXXXXXXXX.tiff" in "CustomImages" (created empty);
  /// empty on failure.
  static std::string makePatternFilePath();

  std::vector<std::shared_ptr<ODCustomPatternImage>> customPatterns_;
  Observer observer_;
};

}  // namespace od
