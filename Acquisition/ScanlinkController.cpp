/*
 * Turns a scanner plug-in's notifications into documents or files. The plug-in is loaded on first
 * use and handed a table of host callbacks; what it posts through them comes back to the observers
 * registered in the constructor. A page start allocates a white bitmap, progress blocks are copied
 * into it, and the page's end either completes an open document or adds an image to the waiting
 * pages. The end of the capture saves those pages as one file, asks what to do if that fails, and
 * then lets a held quit go on. The handlers share the current page's fields and the waiting pages,
 * so they rely on the order start, blocks, page end, capture end.
 */
#include "Acquisition/ScanlinkController.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "Acquisition/ScanCopy.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODRecoveryCopies.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageIO.h"

namespace od {

namespace {

// Built on the first call, so hooks can be installed whatever the order of static initialisation.
// Both functions start empty and are tested before each call.
ScanSaveHooks& saveHooks() {
  static ScanSaveHooks hooks;
  return hooks;
}

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// A value that is not found reads as 0. A page end without "failed" thus counts as a good page,
// while a page start without "imageWidth" is refused by the size check.
template <class T>
T infoNumber(const ODNotificationCenter::UserInfo& info, const char* key) {
  const std::int64_t* v = userInfoValue<std::int64_t>(info, key);
  return v ? T(*v) : T(0);
}

// The owner must be this process's effective user or root, and neither group nor others may have
// the write bit: mode 0755 passes, 0775 does not.
bool ownedSafely(const struct stat& st) {
  return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The most a page may take in memory: the machine's memory, less a margin for the
// program, and never more than the bitmap layer addresses.
std::uint64_t pageByteBudget() {
  // sysconf gives -1 for what it does not know; 4 GiB is then assumed, which makes the budget 2
  // GiB. A machine with 16 GiB allows a page 8 GiB, and from 64 GiB up the cap of 32 GiB holds.
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  const std::uint64_t physical = pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : (1ull << 32);
  return std::min<std::uint64_t>(physical / 2, 1ull << 35);
}

// The types must be given in lower case without a dot, since only the path's side is converted:
// "Scan.TIF" is compared as "tif".
bool hasExtension(const std::string& path, const std::vector<std::string>& types) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (ext.empty()) return false;
  ext.erase(0, 1);
  // tolower is undefined for negative values, which bytes of a UTF-8 name can be where char is
  // signed; hence the cast.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& t : types)
    if (t == ext) return true;
  return false;
}

}  // namespace

// Replaces both hooks at once. Without a folder hook names are checked in the current directory;
// without a run hook the end of a scan behaves as if the panel had been cancelled.
void installScanSaveHooks(ScanSaveHooks hooks) { saveHooks() = std::move(hooks); }

// A change of 0 just reads the count. It stops at 0, so one close too many does not cancel out a
// later open.
int saneSessionCount(int change) {
  static int sessions = 0;
  sessions = std::max(0, sessions + change);
  return sessions;
}

std::string builtInPlugInsFolder() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the length it returns.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string folder(exe, std::size_t(n));
  // Keeps everything up to and including the last slash: "/opt/app/bin/od" becomes
  // "/opt/app/bin/", to which the folder's name is added.
  folder.resize(folder.rfind('/') + 1);
  return folder + "PlugIns";
}

void* loadPlugInEntry(const std::string& path, const char* symbol, std::string* why) {
  // Every refusal goes through here, so a null result always comes with a reason when the caller
  // gave a place for one.
  auto fail = [&](const std::string& reason) -> void* {
    if (why) *why = reason;
    return nullptr;
  };
  // Native code runs with the user's rights: only a file nobody else may replace.
  struct stat file {
  }, folder{};
  const std::string parent = std::filesystem::path(path).parent_path().string();
  // lstat looks at the path itself, so a symbolic link is refused as not being a regular file.
  // Relative paths are refused too, which keeps the result independent of the current directory.
  if (path.empty() || path.front() != '/' || lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
    return fail(path + " was not found");
  // The folder counts as much as the file: whoever may write in it can put another file under the
  // same name, whatever the mode of the file itself.
  if (stat(parent.c_str(), &folder) != 0 || !ownedSafely(folder))
    return fail(parent + " may be written by others: its plug-in is not loaded");
  if (!ownedSafely(file)) return fail(path + " may be written by others: it is not loaded");
  // RTLD_NOW resolves all the module's functions here, so an unresolved one shows up as a load
  // failure with a message and not at some later call. RTLD_LOCAL keeps its symbols from being
  // used to resolve those of modules loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror forgets its message once read, so it is called once and the result kept.
    const char* message = dlerror();
    return fail(message ? message : path + " could not be loaded");
  }
  // The module stays mapped: the objects it makes (and Qt's records of its classes)
  // live as long as the process.
  void* entry = dlsym(handle, symbol);
  if (!entry) return fail(path + " has no " + symbol);
  return entry;
}

void* loadBuiltInPlugInEntry(const std::string& fileName, const std::string& overridePath,
                             const std::string& buildPath, const char* symbol, std::string* why) {
  std::vector<std::string> candidates;
  // An override stands alone: when it fails to load, neither the built-in folder nor the build's
  // copy is tried.
  if (!overridePath.empty())
    candidates.push_back(overridePath);
  else {
    candidates.push_back(builtInPlugInsFolder() + "/" + fileName);
    if (!buildPath.empty()) candidates.push_back(buildPath);
  }
  std::string told;
  for (const std::string& path : candidates) {
    std::string reason;
    if (void* entry = loadPlugInEntry(path, symbol, &reason)) return entry;
    // The first reason is kept unless a later candidate's file exists. If the built-in file is
    // missing but the build's copy lacks the symbol, the caller hears about the symbol and not
    // "was not found".
    if (told.empty() || access(path.c_str(), F_OK) == 0) told = reason;
  }
  if (why) *why = told;
  return nullptr;
}

scanlink::ScanlinkProtocol* loadScanlinkPlugin(const std::string& path, const scanlink::ScanlinkHost& host,
                                               std::string* why) {
  // When the entry is not found, loadPlugInEntry has already filled in the reason; the line about
  // no interface is for a factory that ran and returned null.
  auto factory = reinterpret_cast<scanlink::ScanlinkFactory>(loadPlugInEntry(path, scanlink::kScanlinkFactorySymbol, why));
  scanlink::ScanlinkProtocol* made = factory ? factory(&host) : nullptr;
  if (factory && !made && why) *why = path + " made no interface";
  return made;
}

void ScanlinkController::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The numbers start again at each launch unless the user keeps them going.
    const PropertyValue reset = defaults().objectForKey(kScanlinkShouldResetScanIndexKey);
    // A key that was never set counts as a wish to reset. The stored number is the last one used,
    // so 0 makes the next scan number 1.
    if (reset.isNull() || defaults().boolForKey(kScanlinkShouldResetScanIndexKey))
      defaults().setInteger(0, kScanlinkScanLastIndexKey);
  });
}

ScanlinkController::ScanlinkController() {
  initialize();
  // The plug-in's notifications pass through the default centre, where the observers registered
  // below pick them up.
  host_.post = [](const std::string& name, scanlink::Info info) {
    ODNotificationCenter::defaultCenter().postNotificationName(name, nullptr, std::move(info));
  };
  host_.readString = [](const std::string& key) { return defaults().stringForKey(key).value_or(std::string()); };
  // A null value removes the key instead of storing an empty text. The defaults are synchronised
  // after each change, not left for later.
  host_.writeString = [](const std::string& key, const std::string* value) {
    if (value)
      defaults().setObject(PropertyValue(*value), key);
    else
      defaults().removeObjectForKey(key);
    defaults().synchronize();
  };
  host_.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  // The count belongs to the process and not to this controller, so every host that hands on this
  // function sees the same number.
  host_.saneSessions = saneSessionCount;
  host_.alert = [](const std::string& message) {
    HostAlert alert;
    alert.message = localizedText(message);
    hostServices().alert(alert);
  };
  using S = ScanlinkController;
  registerTWAINObserver(&S::captureWillStartNotification, scanlink::kDataCaptureWillStart);
  registerTWAINObserver(&S::captureWillStartPageNotification, scanlink::kDataCaptureWillStartPage);
  registerTWAINObserver(&S::progressNotification, scanlink::kDataCaptureProgress);
  registerTWAINObserver(&S::captureDidFinishPageNotification, scanlink::kDataCaptureDidFinishPage);
  registerTWAINObserver(&S::captureDidFinishNotification, scanlink::kDataCaptureDidFinish);
  registerTWAINObserver(&S::captureDidSelectDataSourceNotification, scanlink::kDidSelectDataSource);
  registerTWAINObserver(&S::appTerminated, scanlink::kAppDidTerminate);
  // Uses twain_ directly and not twain(), so that quitting does not load the plug-in just to end a
  // session that never began.
  endSession_ = [this] { return twain_ && twain_->twainEndSession(); };
  if (auto* documents = ODDocumentController::sharedDocumentController()) {
    // The controller is remembered with its token because the token means something only to the
    // one that issued it; the destructor compares before removing.
    quitController_ = documents;
    quitToken_ = documents->addQuitHolder([this](std::function<void()> resume) { return mayQuit(std::move(resume)); });
  }
  // The pages waiting in the window are unsaved work: one TIFF of them all.
  recoveryToken_ = ODRecoveryCopies::shared().addHolder([this] {
    std::vector<ODRecoveryCopies::Work> work;
    // The writer reads pages_ when it is called, not when the work is listed. It captures this, so
    // the holder has to be removed before the controller goes.
    if (!pages_.empty())
      work.push_back({"Scanned Pages", "tiff", [this](const std::string& path) {
                        int reason = 0;
                        return writeTIFF(path, &reason);
                      }});
    return work;
  });
}

bool ScanlinkController::mayQuit(std::function<void()> resume) {
  if (pages_.empty()) return true;
  // Stored before the session is ended: captureDidFinishNotification takes resumeQuit_, and if it
  // ran during the call below it would otherwise find nothing to resume.
  resumeQuit_ = std::move(resume);
  // Without a window to end, the scan's end is already under way and asks by itself.
  if (endSession_) endSession_();
  return false;
}

// Quit holder, recovery holder and observers all captured this, so each is withdrawn before the
// members they use are destroyed.
ScanlinkController::~ScanlinkController() {
  if (auto* documents = ODDocumentController::sharedDocumentController(); documents && documents == quitController_)
    documents->removeQuitHolder(quitToken_);
  ODRecoveryCopies::shared().removeHolder(recoveryToken_);
  for (ODNotificationCenter::Token t : tokens_) ODNotificationCenter::defaultCenter().removeObserver(t);
  // Released by hand because twain_ is declared before host_: left to the members' reverse order,
  // host_ would go first and the plug-in would still hold a pointer to it. With the observers
  // already gone, anything posted meanwhile reaches no handler here.
  twain_.reset();
}

// Binds a member function to a notification name and keeps the token, by which the destructor
// removes the observer again.
void ScanlinkController::registerTWAINObserver(
    void (ScanlinkController::*handler)(const ODNotificationCenter::Notification&), const char* name) {
  tokens_.push_back(ODNotificationCenter::defaultCenter().addObserver(
      name, ODNotificationCenter::InfoObserver(
                [this, handler](const ODNotificationCenter::Notification& n) { (this->*handler)(n); })));
}

scanlink::ScanlinkProtocol* ScanlinkController::twain() {
  // One attempt only: after a failure each later call returns null without trying again, so
  // setPluginPath has an effect only before the first call.
  if (twain_ || pluginTried_) return twain_.get();
  pluginTried_ = true;
#ifdef OD_SCANLINK_BUILD_PATH
  const std::string buildPath = OD_SCANLINK_BUILD_PATH;
#else
  const std::string buildPath;
#endif
  std::string why;
  auto factory = reinterpret_cast<scanlink::ScanlinkFactory>(loadBuiltInPlugInEntry(
      scanlink::kScanlinkFileName, pluginPath_, buildPath, scanlink::kScanlinkFactorySymbol, &why));
  if (factory) twain_.reset(factory(&host_));
  if (!twain_) std::fprintf(stderr, "[OD] The scanner plug-in could not be loaded (%s)\n", why.c_str());
  return twain_.get();
}

void ScanlinkController::acquire() {
  if (auto* t = twain()) t->twainAcquire(twainDataSource(), true);
}

bool ScanlinkController::findsAScanner() {
  auto* t = twain();
  return t && t->twainFindsAScanner(twainDataSource());
}

void ScanlinkController::selectDataSource() {
  if (auto* t = twain()) t->twainSelectDataSource();
}

// The stored choice is read once and then kept; from there on only
// captureDidSelectDataSourceNotification changes it. The reference is to that kept string, so its
// text changes with a new selection.
const std::string& ScanlinkController::twainDataSource() {
  if (!twainDataSource_) twainDataSource_ = defaults().stringForKey(kScanlinkDataSourceKey).value_or(std::string());
  return *twainDataSource_;
}

// The number is stored as soon as it is given out, so a name that is asked for and then not used
// still leaves a gap.
std::int64_t ScanlinkController::nextDocumentIndex() {
  const std::int64_t next = defaults().integerForKey(kScanlinkScanLastIndexKey) + 1;
  defaults().setInteger(next, kScanlinkScanLastIndexKey);
  return next;
}

std::string ScanlinkController::nextDocumentDisplayName(const std::string& folder,
                                                        const std::vector<std::string>& extensions) {
  const std::string format = localizedText("Scan %d");
  auto nameOf = [&](std::int64_t index) {
    char text[128];
    // A translation that lost its "%d" would give every scan the same name and make the search
    // below pointless, so the plain format replaces it. snprintf cuts a longer text to fit the
    // buffer.
    std::snprintf(text, sizeof text, format.find("%d") != std::string::npos ? format.c_str() : "Scan %d", int(index));
    return std::string(text);
  };
  auto taken = [&](const std::string& name) {
    std::error_code ec;
    if (!folder.empty()) {
      // With an error code exists does not throw; a folder that cannot be examined makes the name
      // count as free.
      if (std::filesystem::exists(std::filesystem::path(folder) / name, ec)) return true;
      for (const std::string& e : extensions)
        if (std::filesystem::exists(std::filesystem::path(folder) / (name + "." + e), ec)) return true;
      return false;
    }
    // Pages that open as documents need names no open document has.
    if (auto* controller = ODDocumentController::sharedDocumentController())
      for (const ODDocumentPtr& d : controller->documents())
        if (d && d->displayName() == name) return true;
    return false;
  };
  std::string name = nameOf(nextDocumentIndex());
  // Each try uses up a number: with 4 as the last index and "Scan 5.tiff" in the folder, the
  // result is "Scan 6" and 6 is stored. The guard ends the search after 100000 further tries, and
  // the last name is then returned as it is.
  for (int guard = 0; taken(name) && guard < 100000; ++guard) name = nameOf(nextDocumentIndex());
  return name;
}

// A key that was never set means yes, which boolForKey alone could not tell from a stored no.
bool ScanlinkController::openAfterSaving() const {
  const PropertyValue v = defaults().objectForKey(kScanlinkMultipageOpenAfterSavingKey);
  return v.isNull() || defaults().boolForKey(kScanlinkMultipageOpenAfterSavingKey);
}

// Unset or out of range becomes 2, one document per page: a stored 7 is read as 2, so callers need
// handle only 0, 1 and 2.
std::int64_t ScanlinkController::scanKind() const {
  const PropertyValue v = defaults().objectForKey(kScanlinkScanTypeKey);
  const std::int64_t kind = v.isNull() ? 2 : defaults().integerForKey(kScanlinkScanTypeKey);
  return kind >= 0 && kind <= 2 ? kind : 2;
}

void ScanlinkController::captureWillStartNotification(const ODNotificationCenter::Notification&) {
  logDebugMessage("Starting capturing...");
}

// Checks the announced page and makes the bitmap that progressNotification fills. A refused page
// leaves documentData_ null, and the blocks and page end that follow then do nothing with it.
void ScanlinkController::captureWillStartPageNotification(const ODNotificationCenter::Notification& n) {
  logDebugMessage("Starting page capturing...");
  const auto& info = n.userInfo;
  const auto samples = infoNumber<std::int64_t>(info, "samplesPerPixel");
  xResolution_ = infoNumber<std::int64_t>(info, "XResolution");
  yResolution_ = infoNumber<std::int64_t>(info, "YResolution");
  imageWidth_ = infoNumber<std::int64_t>(info, "imageWidth");
  imageHeight_ = infoNumber<std::int64_t>(info, "imageHeight");
  bitsPerPixel_ = infoNumber<std::int64_t>(info, "bitsPerPixel");
  // Taken from the announced depth, before bitsPerPixel_ is replaced below by the bitmap's: a
  // one-bit page is held as 8-bit grey, and this flag alone remembers what it was.
  lineart_ = samples == 1 && bitsPerPixel_ == 1;
  vanillaFlavor_ = infoNumber<std::int64_t>(info, "vanilla") != 0;
  progress_ = 0;
  // The previous page is dropped before any check, so that blocks of a refused page cannot be
  // drawn into it.
  documentData_.reset();
  imageDocument_.reset();

  // The announced page is the scanner's word only: its size and depth are checked
  // against what a page of this program can be before any memory is taken.
  const bool rgb = samples >= 3;
  // Guards the division against a missing sample count. Such a page is then refused, as is one of
  // two samples, because the depth test knows only one sample or three and more.
  const std::int64_t perSample = samples > 0 ? bitsPerPixel_ / samples : 0;
  const bool depthKnown = rgb ? (bitsPerPixel_ == 24 || bitsPerPixel_ == 48)
                              : (samples == 1 && (bitsPerPixel_ == 1 || bitsPerPixel_ == 8 || bitsPerPixel_ == 16));
  // Grey pages of 16-bit samples keep them; other grey pages are 8-bit.
  const std::int64_t depth = rgb ? bitsPerPixel_ : (bitsPerPixel_ == 16 ? 16 : 8);
  // Colour takes 4 bytes a pixel at 24 bits and 8 at 48; grey takes 1 or 2. A page of 2480 by 3508
  // pixels in 24-bit colour counts as 34,799,360 bytes.
  const std::uint64_t bytesPerPixel = rgb ? (depth > 32 ? 8 : 4) : std::uint64_t(depth / 8);
  // The sides are limited before they are multiplied: at most 2^20 each, times 8 bytes, is 2^43,
  // so the product cannot overflow 64 bits. The lower limit also keeps negative sizes from turning
  // into huge unsigned ones.
  const bool fits = imageWidth_ >= 1 && imageHeight_ >= 1 && imageWidth_ <= (1 << 20) && imageHeight_ <= (1 << 20) &&
                    std::uint64_t(imageWidth_) * std::uint64_t(imageHeight_) * bytesPerPixel <= pageByteBudget();
  if (!depthKnown || perSample > 16 || !fits) {
    HostAlert alert;
    alert.message = localizedText(kScanPageTooLargeMessage);
    hostServices().alert(alert);
    logDebugMessage("[Page size: %dx%d] : [BitsPerPixel: %d]", int(imageWidth_), int(imageHeight_), int(bitsPerPixel_));
    // Reset only after the log line has printed the refused size.
    imageWidth_ = imageHeight_ = 0;
    return;
  }
  // From here on the field holds the bitmap's depth, no longer the scanner's.
  bitsPerPixel_ = depth;
  CGContextRef context = createBitmapContextForDepth(std::size_t(imageWidth_), std::size_t(imageHeight_),
                                                     std::size_t(depth), rgb ? 0 : kDepthContextGray);
  if (context) {
    // Filled white: rows that never arrive show as paper.
    auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
    // Uses the context's own row length, since rows may be longer than their pixels need.
    if (base) std::memset(base, 0xFF, CGBitmapContextGetBytesPerRow(context) * std::size_t(imageHeight_));
    documentData_ = ODLoaderBridge::documentDataWithContext(context, static_cast<const RGBColor*>(nullptr),
                                                            xResolution_, yResolution_);
    CGContextRelease(context);
  }
  // Only kind 2 gets its document now, so that the rows show as they come in. For the other kinds
  // imageDocument_ stays null, which is how the later handlers know there is no window to refresh.
  if (documentData_ && scanKind() == 2) {
    if (auto* controller = ODDocumentController::sharedDocumentController()) {
      ODImageDocumentPtr document =
          controller->addNewImageDocument(documentData_, nextDocumentDisplayName(), ODNewDocumentOrigin::scannedPage);
      if (document) document->markAsScannedPage();
      imageDocument_ = document;
    }
  }
  logDebugMessage("[Page size: %dx%d] : [BitsPerPixel: %d]", int(imageWidth_), int(imageHeight_), int(bitsPerPixel_));
}

// Copies one block of rows into the page's bitmap and refreshes an open document about every 5
// percent. Blocks without a prepared page are ignored.
void ScanlinkController::progressNotification(const ODNotificationCenter::Notification& n) {
  if (!documentData_ || imageHeight_ <= 0) return;
  CGContextRef context = documentData_->newImageContext();
  const auto& info = n.userInfo;
  const auto* data = userInfoValue<std::vector<std::uint8_t>>(info, "data");
  const auto rows = infoNumber<std::int64_t>(info, "rows");
  const auto columns = infoNumber<std::int64_t>(info, "columns");
  const auto yOffset = infoNumber<std::int64_t>(info, "yOffset");
  const auto bytesPerRow = infoNumber<std::int64_t>(info, "bytesPerRow");
  // This sum is what has come in since the last refresh, while the logged figure is the position
  // on the page.
  progress_ += double(rows) * 100.0 / double(imageHeight_);
  logDebugMessage("Progress: %.2f%%", double(yOffset + rows) * 100.0 / double(imageHeight_));
  // The numbers are tested while still signed: a negative one cast to size_t below would become
  // enormous.
  if (context && data && rows > 0 && columns > 0 && yOffset >= 0 && bytesPerRow > 0) {
    // The page's measures come from the bitmap itself, not from the announced values, so the copy
    // works with what was really allocated.
    ScanPage page;
    page.base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
    page.bytesPerRow = CGBitmapContextGetBytesPerRow(context);
    page.width = CGBitmapContextGetWidth(context);
    page.height = CGBitmapContextGetHeight(context);
    page.bitsPerComponent = CGBitmapContextGetBitsPerComponent(context);
    page.bitsPerPixel = CGBitmapContextGetBitsPerPixel(context);
    ScanBlock block;
    block.data = data->data();
    block.length = data->size();
    block.rows = std::size_t(rows);
    block.columns = std::size_t(columns);
    block.yOffset = std::size_t(yOffset);
    block.bytesPerRow = std::size_t(bytesPerRow);
    copyScanBlock(page, block, vanillaFlavor_);
  }
  // Subtracting 5 and not clearing carries the rest over. On a page of 3508 rows a block of 64 is
  // 1.82 percent, so the third block reaches 5.47, refreshes, and leaves 0.47.
  if (progress_ >= 5 && imageDocument_) {
    progress_ -= 5;
    documentData_->updateImageContext();
  }
  if (context) CGContextRelease(context);
}

void ScanlinkController::captureDidFinishPageNotification(const ODNotificationCenter::Notification& n) {
  progress_ = 0;
  imageWidth_ = imageHeight_ = 0;
  vanillaFlavor_ = false;
  // Taken out of the member first, so a block that arrives after the page's end finds no page to
  // draw into, whichever way this handler returns.
  auto data = std::move(documentData_);
  documentData_.reset();
  const std::int64_t kind = scanKind();
  const bool failed = infoNumber<std::int64_t>(n.userInfo, "failed") != 0;
  if (failed || infoNumber<std::int64_t>(n.userInfo, "cancelled") != 0) {
    // A page the user cancelled or the device failed on is no page: not collected, its
    // window (rows of it only) goes; the scanner's window says which.
    if (imageDocument_) imageDocument_->close();
    imageDocument_.reset();
    logDebugMessage(failed ? "Page capturing failed" : "Page capturing was cancelled");
    return;
  }
  // Resolution and the line art flag are still those of this page's start; they are stored with
  // the image because the next page overwrites them.
  if (data && kind != 2) {
    CGImageRef image = data->copyCGImage();
    if (image) pages_.push_back(CollectedPage{CGPtr<CGImage>(image), xResolution_, yResolution_, lineart_});
  } else if (data && imageDocument_) {
    // Progress refreshes come in steps, so the last rows may not be showing yet; this brings them
    // in.
    data->updateImageContext();
    // The rows drawn in are the scan, not the user's change.
    imageDocument_->markAsScannedPage();
  }
  imageDocument_.reset();
  logDebugMessage("Page capturing is finished");
}

// Leaves pages_ untouched, so the same pages can be written again after a failure or as a recovery
// copy.
bool ScanlinkController::writeTIFF(const std::string& path, int* reason) const {
  *reason = 0;
  CGImageDestinationRef d = CGImageDestinationCreateWithURL(path, kUTTypeTIFF, pages_.size());
  if (!d) {
    *reason = EISDIR;
    return false;
  }
  for (const CollectedPage& page : pages_) {
    CGImageDestinationProperties properties;
    // A resolution of 0 means none was announced, and the property is then left unset.
    if (page.xDpi > 0) properties.dpiWidth = double(page.xDpi);
    if (page.yDpi > 0) properties.dpiHeight = double(page.yDpi);
    // Line art as one bit a pixel (CCITT Group 4); grey pages stay 8-bit grey.
    if (page.lineart) properties.tiffCompression = 4;
    CGImageDestinationAddImage(d, page.image.get(), &properties);
  }
  const bool ok = CGImageDestinationFinalize(d);
  // Read straight after the failure, as releasing the destination could change errno.
  if (!ok) *reason = errno;
  CGImageDestinationRelease(d);
  return ok;
}

// Writes to a temporary file that commitReplacement then puts in place, so a PDF that fails
// halfway is not left under the chosen name. Like writeTIFF it leaves pages_ as they are.
bool ScanlinkController::writePDF(const std::string& path, int* reason) const {
  *reason = 0;
  ReplacementFile file;
  if ((*reason = openReplacement(path, &file)) != 0) return false;
  bool ok = false;
  {
    // The inner scope ends the PDF context before the temporary file is committed.
    CGPtr<CGContext> pdf(CGPDFContextCreateWithPath(file.temporary.c_str()));
    ok = pdf.get() != nullptr;
    for (const CollectedPage& page : pages_) {
      if (!ok) break;
      // The page is the paper the scanner saw: pixels at their resolution, in points.
      const double w = double(CGImageGetWidth(page.image.get())), h = double(CGImageGetHeight(page.image.get()));
      // 2480 pixels at 300 to the inch make 595.2 points. Without a resolution one pixel becomes
      // one point. The two directions are worked out apart, as a scanner may differ between them.
      const double pw = page.xDpi > 0 ? w * 72.0 / double(page.xDpi) : w;
      const double ph = page.yDpi > 0 ? h * 72.0 / double(page.yDpi) : h;
      CGPDFContextBeginPage(pdf.get(), CGRectMake(0, 0, pw, ph));
      CGContextDrawImage(pdf.get(), CGRectMake(0, 0, pw, ph), page.image.get());
      CGPDFContextEndPage(pdf.get());
    }
    // Cleared so that an old error is not reported as the reason; if it is still 0 afterwards, the
    // caller shows its general text.
    errno = 0;
    // The page count is compared as well, so a file that closes without error but lacks a page
    // counts as failed.
    ok = ok && CGPDFContextClose(pdf.get()) && CGPDFContextGetPageCount(pdf.get()) == pages_.size();
    if (!ok) *reason = errno;
  }
  // Called after a failure too, with the flag telling it so. Its own error is reported only if
  // none was found earlier.
  const int committed = commitReplacement(&file, !ok);
  if (*reason == 0) *reason = committed;
  return committed == 0 && ok;
}

// Ends the scan in one of three ways for the waiting pages: written to a file, opened as pictures,
// or discarded. Kind 2 has no pages to settle here and goes straight to the held quit.
void ScanlinkController::captureDidFinishNotification(const ODNotificationCenter::Notification&) {
  const std::int64_t kind = scanKind();
  std::vector<CollectedPage> pages = std::move(pages_);
  pages_.clear();
  if (kind != 2 && !pages.empty()) {
    // Put back while the questions are open: the writers, openCollectedPages and the recovery
    // holder all read pages_.
    pages_ = std::move(pages);
    ScanSaveRequest request;
    request.fileTypes = kind == 1 ? std::vector<std::string>{"pdf"} : std::vector<std::string>{"tiff", "tif"};
    const std::string folder = saveHooks().folder ? saveHooks().folder() : std::string();
    // The folder is never passed empty, since an empty one would make the name be checked against
    // open documents and not against files.
    request.suggestedName = nextDocumentDisplayName(folder.empty() ? std::string(".") : folder, request.fileTypes);
    std::optional<std::string> path;
    bool written = false, answered = false;
    // A failed write keeps the pages: the user tries another place, opens them as
    // pictures, or throws them away, knowing why the file could not be written.
    while (!written && !answered) {
      path = saveHooks().run ? saveHooks().run(request) : std::nullopt;
      if (!path || path->empty()) break;
      // "Report" becomes "Report.pdf", and "Report.v2" becomes "Report.v2.pdf", because "v2" is
      // not among the types.
      if (!hasExtension(*path, request.fileTypes)) *path += "." + request.fileTypes.front();
      int reason = 0;
      written = kind == 1 ? writePDF(*path, &reason) : writeTIFF(*path, &reason);
      if (written) break;
      HostAlert alert;
      alert.message = localizedText("The scanned pages could not be saved.");
      alert.informative = "\u201C" + *path + "\u201D: " +
                          (reason != 0 ? std::generic_category().message(reason) : localizedText("The file could not be written.")) +
                          "\n\n" + localizedText("\u201CDon't Discard\u201D opens them as pictures.");
      // Escape answers the last button: the pages are kept.
      alert.buttons = {localizedText("Try Again"), localizedText("Discard"), localizedText("Don't Discard")};
      alert.critical = true;
      // The answer is the button's place in the list above, so the cases must change with its
      // order.
      switch (hostServices().alert(alert)) {
        case 0:
          // The panel opens again with the name just tried, without its extension: "Scan 5.tiff"
          // gives "Scan 5".
          request.suggestedName = std::filesystem::path(*path).stem().string();
          break;
        case 1:
          answered = true;
          break;
        default:
          openCollectedPages();
          answered = true;
      }
    }
    // Reached when the panel gave no path, be it at once or after a failed write and Try Again.
    // Both other answers to the failure have set answered, so the user is not asked twice.
    if (!written && !answered) {
      // Cancel in the panel would lose the session's pages: the user says whether.
      HostAlert ask;
      ask.message = localizedText(pages_.size() == 1 ? "Discard the scanned page?" : "Discard the scanned pages?");
      ask.informative = localizedText("\u201CDon't Discard\u201D opens them as pictures.");
      // Cancel (and Escape or the close button, which answer it) keeps them too and
      // stops a quit that waited for this question.
      ask.buttons = {localizedText("Don't Discard"), localizedText("Discard"), localizedText("Cancel")};
      const int answer = hostServices().alert(ask);
      // The order differs from the alert above: here 1 alone discards, while 0 and 2 both open the
      // pages.
      if (answer != 1) openCollectedPages();
      // With the resume function dropped, the quit that mayQuit refused is not taken up again.
      if (answer == 2) resumeQuit_ = nullptr;
    }
    // Emptied before the quit resumes, since mayQuit lets the program go only when no page is
    // waiting.
    pages_.clear();
    // Only a file this scan wrote is opened: after Cancel or a failed write the path
    // may name something else.
    if (written && openAfterSaving())
      if (auto* controller = ODDocumentController::sharedDocumentController()) {
        ODError error;
        (void)controller->openDocumentWithContentsOfURL(*path, true, &error);
      }
  }
  logDebugMessage("Capturing is finished");
  // A quit that waited for the pages' question goes on.
  if (std::function<void()> resume = std::exchange(resumeQuit_, nullptr)) resume();
}

// Does not empty pages_; the caller does that. Without a document controller nothing is opened.
void ScanlinkController::openCollectedPages() {
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return;
  for (const CollectedPage& page : pages_) {
    // Asked for inside the loop, so each name is checked against the documents just added for the
    // pages before it.
    const std::string name = nextDocumentDisplayName();
    ODImageDocumentPtr document =
        controller->addNewImageDocument(ODLoaderBridge::documentDataWithImage(page.image.get(), name, page.xDpi, page.yDpi),
                                        name, ODNewDocumentOrigin::collectedScans);
    if (document) document->markAsScannedPage();
  }
}

void ScanlinkController::captureDidSelectDataSourceNotification(const ODNotificationCenter::Notification& n) {
  const std::string* source = userInfoValue<std::string>(n.userInfo, "dataSource");
  // A notification without a source empties the choice for this run but leaves the stored one,
  // which the next launch reads again.
  twainDataSource_ = source ? *source : std::string();
  if (source) {
    defaults().setObject(PropertyValue(*source), kScanlinkDataSourceKey);
    logDebugMessage("New data source: %s", source->c_str());
  }
}

void ScanlinkController::appTerminated(const ODNotificationCenter::Notification&) {
  logDebugMessage("Service terminated...");
}

// The static lives until the process exits, when the shared document controller may already be
// gone; the destructor allows for that.
ScanlinkController& twainController() {
  static ScanlinkController controller;
  return controller;
}

}  // namespace od
