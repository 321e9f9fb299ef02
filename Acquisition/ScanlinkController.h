// The application's side of scanning: loads the scanlink plug-in on first use, asks it
// to acquire or to let the user choose a scanner, and turns its notifications into
// images: one new document per page ("ScanlinkScanType" 2), or, when the scan is over,
// one multi-page TIFF (0) or one PDF (1) written where the save panel says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "PlugIns/scanlink/ScanlinkProtocol.h"

namespace od {

class ODImageDocument;
class ODImageDocumentDataBridge;

inline constexpr const char* kScanlinkScanTypeKey = "ScanlinkScanType";
inline constexpr const char* kScanlinkMultipageOpenAfterSavingKey = "ScanlinkMultipageOpenAfterSaving";
inline constexpr const char* kScanlinkShouldResetScanIndexKey = "ScanlinkShouldResetScanIndex";
inline constexpr const char* kScanlinkScanLastIndexKey = "ScanlinkScanLastIndex";
inline constexpr const char* kScanlinkDataSourceKey = "ScanlinkDataSource";

/// The save panel at the end of a multi-page scan, asked of the interface.
struct ScanSaveRequest {
  std::string suggestedName;
  /// "tiff" and "tif", or "pdf": the first is added to a name without one of them.
  std::vector<std::string> fileTypes;
};
struct ScanSaveHooks {
  /// The folder the panel opens on (scan names are made unique there).
  std::function<std::string()> folder;
  /// The chosen path; none when cancelled. The panel's accessory edits
  /// "ScanlinkMultipageOpenAfterSaving".
  std::function<std::optional<std::string>(const ScanSaveRequest&)> run;
};
void installScanSaveHooks(ScanSaveHooks hooks);

/// The exported entry of the plug-in at path, or null with the reason: it must be a
/// regular file in a folder that only its owner (this user or the system) may write,
/// and so must the file be. The module stays loaded.
void* loadPlugInEntry(const std::string& path, const char* symbol, std::string* why);
/// The entry of the first of the candidates that loads (the null reason of the most
/// telling one otherwise): the override when given, else the file of that name in the
/// built-in plug-ins folder, then the build tree's copy when there is one.
void* loadBuiltInPlugInEntry(const std::string& fileName, const std::string& overridePath,
                             const std::string& buildPath, const char* symbol, std::string* why);
/// The plug-in at path, or null with the reason (loadPlugInEntry's rules).
scanlink::ScanlinkProtocol* loadScanlinkPlugin(const std::string& path, const scanlink::ScanlinkHost& host,
                                               std::string* why);
/// The process's count of open SANE sessions, changed by change; the count after it.
/// Both scanner plug-ins' hosts hand it on, so that neither ends SANE under the other.
int saneSessionCount(int change);
/// The plug-ins folder beside the executable ("PlugIns").
std::string builtInPlugInsFolder();

/// The text of the alert for a page the program cannot hold.
inline constexpr const char* kScanPageTooLargeMessage = scanlink::kPageTooLargeRefusal;

class ScanlinkController {
 public:
  /// Registers the observers of the plug-in's notifications.
  ScanlinkController();
  ~ScanlinkController();
  ScanlinkController(const ScanlinkController&) = delete;
  ScanlinkController& operator=(const ScanlinkController&) = delete;

  /// The registered defaults of the scan keys, and the index reset when asked; once
  /// per process (the first controller does it).
  static void initialize();

  void acquire();
  /// Whether acquire would find a scanner to scan with, told without a window (false
  /// without the plug-in too).
  bool findsAScanner();
  void selectDataSource();
  /// The plug-in's interface, loaded on first use; null when it cannot be loaded.
  scanlink::ScanlinkProtocol* twain();
  scanlink::ScanlinkProtocol* rawTwain() const { return twain_.get(); }
  /// Tests may hand in another plug-in path before the first use.
  void setPluginPath(std::string path) { pluginPath_ = std::move(path); }

  const std::string& twainDataSource();
  std::int64_t nextDocumentIndex();
  /// "Scan %d" with the next index, skipping names taken: in the folder given (as the
  /// bare name or with one of the extensions), else among the open documents.
  std::string nextDocumentDisplayName(const std::string& folder = {}, const std::vector<std::string>& extensions = {});
  bool openAfterSaving() const;
  std::int64_t scanKind() const;

  // The handlers of the plug-in's notifications.
  void captureWillStartNotification(const ODNotificationCenter::Notification& n);
  void captureWillStartPageNotification(const ODNotificationCenter::Notification& n);
  void progressNotification(const ODNotificationCenter::Notification& n);
  void captureDidFinishPageNotification(const ODNotificationCenter::Notification& n);
  void captureDidFinishNotification(const ODNotificationCenter::Notification& n);
  void captureDidSelectDataSourceNotification(const ODNotificationCenter::Notification& n);
  void appTerminated(const ODNotificationCenter::Notification& n);

  const std::shared_ptr<ODImageDocumentDataBridge>& documentData() const { return documentData_; }
  std::size_t collectedPages() const { return pages_.size(); }
  /// Asked when the program quits: true when no scanned page waits for the scan's end.
  /// Otherwise the scan is ended as its window's Done ends it, and false: the save panel
  /// of the pages comes once the window's wait is over, and resume runs after it.
  bool mayQuit(std::function<void()> resume);
  /// How mayQuit ends the scan (the plug-in's end of session unless tests hand in
  /// another); true when a scan was there to end.
  void setSessionEnder(std::function<bool()> ender) { endSession_ = std::move(ender); }

 private:
  // A page kept for the multi-page file, with its resolution.
  struct CollectedPage {
    CGPtr<CGImage> image;
    std::int64_t xDpi = 0, yDpi = 0;
    /// One bit a pixel at the scanner: stored as line art.
    bool lineart = false;
  };
  void registerTWAINObserver(void (ScanlinkController::*handler)(const ODNotificationCenter::Notification&),
                             const char* name);
  /// The collected pages as one file; false with the system's reason (0: none known).
  bool writeTIFF(const std::string& path, int* reason) const;
  /// Each collected page as a new picture, as the pages of kind 2 open.
  void openCollectedPages();
  bool writePDF(const std::string& path, int* reason) const;

  std::unique_ptr<scanlink::ScanlinkProtocol> twain_;
  scanlink::ScanlinkHost host_;
  std::string pluginPath_;
  bool pluginTried_ = false;
  std::optional<std::string> twainDataSource_;
  std::int64_t imageWidth_ = 0, imageHeight_ = 0, bitsPerPixel_ = 0;
  std::int64_t xResolution_ = 0, yResolution_ = 0;
  bool vanillaFlavor_ = false;
  bool lineart_ = false;
  double progress_ = 0;
  std::shared_ptr<ODImageDocument> imageDocument_;
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  std::vector<CollectedPage> pages_;
  std::vector<ODNotificationCenter::Token> tokens_;
  std::function<bool()> endSession_;
  std::function<void()> resumeQuit_;
  // The document controller asking mayQuit, and its token for it.
  void* quitController_ = nullptr;
  std::uint64_t quitToken_ = 0;
  std::uint64_t recoveryToken_ = 0;
};

/// The application's one controller, made on first use.
ScanlinkController& twainController();

}  // namespace od
