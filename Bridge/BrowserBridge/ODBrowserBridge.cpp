/*
 * Turns the browser's calls, which name files by path, into calls of the core, which mostly takes
 * an FSRef and the shared ODBContextManager. The usual road is to resolve the path, convert
 * options, dates or rectangles to the core's types, call one core function and turn its result
 * into a bool, an error code, a text or an optional. A path that names nothing ends the call
 * early, with a failure value or no action. Comparing files is the one part with state kept here:
 * beginFilesComparing, then copyImage for the files, then endFilesComparing.
 */
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <type_traits>

#include "Backend/BrowserCommands/BrowserFileActions.h"
#include "Backend/BrowserCommands/EXIFEditing.h"
#include "Backend/BrowserCommands/FileComments.h"
#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/BrowserCommands/IPTCFileReaders.h"
#include "Backend/BrowserCommands/IPTCKeywordChanges.h"
#include "Backend/BrowserCommands/IconSets.h"
#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/HostServices.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Backend/Formats/MetadataFiles/FileProbes.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Metadata/ExifTool/ExifToolRunner.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

// The gate for nearly every call by path: the reference may be used only when this returns true.
// An empty path is refused before the core is asked. The null last argument means that the caller
// does not learn whether the item is a folder, so a folder passes here too.
bool fileReferenceOfPath(const std::string& path, FSRef* ref) {
  return !path.empty() && FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), ref, nullptr) == noErr;
}

// Expects a path whose links are already followed; ratingAtPath and ratingAndXMPLabelAtPath do
// that first. An empty path, one longer than 2048 bytes or one that names nothing gives rating 0,
// the same answer as an unrated file, so a caller cannot tell these apart.
long ratingOfResolvedFile(const std::string& path, long* labelOut = nullptr) {
  // Cleared before the first return, so that the label is defined also when the file is not read.
  if (labelOut) *labelOut = 0;
  std::error_code ec;
  if (path.empty() || path.size() > 2048 || !std::filesystem::exists(path, ec)) return 0;
  SInt32 rating = 0, label = 0;
  readRatingAndLabelFromPath(path, &rating, &label);
  // Labels run from 0 to 7. Any other number, such as -1 or 8, is reported as 0, while the rating
  // is passed on as it was read.
  if (labelOut) *labelOut = label >= 0 && label <= 7 ? label : 0;
  return rating;
}

/// A group or tag name as ExifTool spells them: it can never be read as an option or
/// carry another argument.
bool isExifToolName(const std::string& name, bool group) {
  // The first character must be a letter or digit, which rules out a leading hyphen: "-Artist" as
  // a name would otherwise put a second hyphen into the argument.
  if (name.empty() || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
  // The equals sign is refused with other punctuation, so a name cannot bring its own value. A
  // colon is allowed in groups only: "EXIF:IFD0" is a group, but a tag "IFD0:Artist" is refused
  // and has to come with its group given apart. The characters are read as unsigned because
  // isalnum is undefined for negative values.
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '-' && !(group && c == ':')) return false;
  return true;
}

// The length 3 is given because the set holds a null character; built from the bare literal, the
// string would end before it and a null inside the text would go unnoticed.
bool holdsLineBreak(const std::string& text) { return text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos; }

/// The reference of the parent folder of a path whose item may not exist yet, and the
/// item's name.
bool nameAndParentOfPath(const std::string& path, std::string* name, FSRef* parent) {
  // Splits at the last slash: "/out/list.txt" gives the name "list.txt" and the folder "/out". A
  // path without a slash, or one that ends in a slash, has no usable name and fails.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return false;
  *name = path.substr(slash + 1);
  // For an item in the root folder the part before the slash is empty and would be refused, hence
  // the explicit "/". The name is already stored when the folder turns out to be missing, so only
  // the result tells whether both are valid.
  return fileReferenceOfPath(slash == 0 ? std::string("/") : path.substr(0, slash), parent);
}

/// Calls the operation with the file's reference and the shared context; nothing for a
/// path that names nothing.
template <class Operation>
void withFile(const std::string& path, Operation operation) {
  // Whatever the operation returns is dropped, and nothing tells the caller that it was not run.
  // Callers that report a result therefore capture a variable that starts with the answer for a
  // missing file.
  FSRef ref;
  if (fileReferenceOfPath(path, &ref)) operation(ODBContextManager::sharedInstance(), ref);
}

// Gives the extension without its dot, from the last dot of the file's name: "a.tar.gz" gives
// "gz". A name that only begins with a dot, like ".profile", has no extension, and neither has
// "name.", where nothing follows the dot.
std::string pathExtensionOf(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

/// A copy that never replaces what is at the destination: data and extended attributes;
/// a copy cut short is removed. 0 or the errno.
int copyFileWithoutReplacing(const std::string& source, const std::string& destination) {
  const int in = openUserFile(source, O_RDONLY);
  if (in < 0) return errno;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(in);
    return error ? error : EINVAL;
  }
  // O_EXCL makes the check and the creation one step: if the name appears after it was chosen,
  // open fails with EEXIST and the other file is left alone. Only the nine permission bits are
  // taken from the source, and the process's umask still applies to them.
  const int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    close(in);
    return error;
  }
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // A read broken off by a signal has lost nothing and is simply repeated.
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // write may take less than it is given. If 40000 of 65536 bytes are taken, the next turn
    // writes the remaining 25536 from that offset. An interrupted write leaves done as it is and
    // is tried again.
    for (ssize_t done = 0; done < got && !error;) {
      const ssize_t put = write(out, buffer + done, std::size_t(got - done));
      if (put < 0 && errno != EINTR) error = errno;
      if (put > 0) done += put;
    }
    if (error) break;
  }
  // The attributes follow only when the data is complete, and before the file is closed, as both
  // descriptors are needed. A failure to copy them does not count as a failed copy.
  if (!error) copyExtendedAttributes(in, out);
  // A full disk may show only when the data is really written, so fsync and close are both checked
  // before the copy counts as made. The first error is kept; a later one does not replace it.
  if (!error && fsync(out) != 0) error = errno;
  if (close(out) != 0 && !error) error = errno;
  close(in);
  // The destination may be removed here because O_EXCL guarantees that this call created it.
  if (error) unlink(destination.c_str());
  return error;
}

/// Tells the user on the main thread (the caller waits for the answer) why a copy failed.
void showCopyError(const std::string& source, const std::string& destination, int error) {
  // Names the source file and the destination's folder, not the new file: copying "/in/a.jpg" to
  // "/out/TV/A000001.jpg" reports a.jpg and TV. The text below comes from the error number.
  HostAlert alert;
  alert.message = "\u201C" + std::filesystem::path(source).filename().string() + "\u201D couldn\u2019t be copied to \u201C" +
                  std::filesystem::path(destination).parent_path().filename().string() + "\u201D.";
  alert.informative = std::strerror(error);
  alert.critical = true;
  auto show = [&alert] {
    // The host may have no alert installed; the error then goes unreported rather than calling an
    // empty function.
    if (hostServices().alert) hostServices().alert(alert);
  };
  // The closure refers to the alert on this stack, which holds only because runOnMain returns
  // after the closure has run. A host without that service gets the call on the current thread.
  if (hostServices().runOnMain) hostServices().runOnMain(show);
  else show();
}

/// The comparison run: the core's buffers are made once per run; a second run while one
/// is open would overwrite the first one's buffers under it.
struct ComparisonRun {
  // Held during the core's begin and end calls and not only while the flag is read, so that two
  // threads cannot both find the run closed and make the buffers twice.
  std::mutex lock;
  // True from a successful begin to the matching end. copyImage does not look at it, so keeping
  // the copies between the two calls is up to the caller.
  bool open = false;
};

ComparisonRun& comparisonRun() {
  // The static is set up once even if two threads arrive together, and as it is never deleted, no
  // destructor takes the mutex away from a thread still running at exit.
  static ComparisonRun* run = new ComparisonRun;  // kept for the process
  return *run;
}

/// A rectangle of the interface in whole pixels and back.
SInt64 wholePixels(double value) {
  // The condition is written as a negation so that NaN fails it as well as the infinities; they
  // all become 0. Within the bound llround cannot overflow, and the whole number converts back to
  // a double exactly. Halves go away from zero: 10.5 becomes 11 and -2.5 becomes -3.
  if (!(value > -1e15 && value < 1e15)) return 0;
  return SInt64(std::llround(value));
}

// Origin and size are rounded each on its own, so the far edge can differ by a pixel from the
// rounded edge: x 0.4 with width 10.4 gives 0 and 10, although the edge at 10.8 would round to 11.
PixelRect pixelRectOf(CGRect rect) {
  return PixelRect{wholePixels(rect.origin.x), wholePixels(rect.origin.y), wholePixels(rect.size.width),
                   wholePixels(rect.size.height)};
}

CGRect cgRectOf(const PixelRect& rect) {
  return CGRectMake(double(rect.x), double(rect.y), double(rect.width), double(rect.height));
}

/// The progress pair as the core's callback.
ProgressCallback progressCallbackOf(ODBridgeProgress progress) {
  // The cast changes only the type, so the bridge's callback and the core's must keep the same
  // parameters and result; the compiler does not check it. The context is not part of this value
  // and is passed beside it.
  return reinterpret_cast<ProgressCallback>(progress.callback);
}

/// A number of the removal or type options: a non-zero integer asks for the step.
template <class Map>
long optionValue(const Map& options, const std::string& key) {
  const auto found = options.find(key);
  if (found == options.end()) return 0;
  // Chosen at compile time, since the removal options hold numbers and the type options hold text.
  // Text is read as a decimal number: "1" asks for the step, while "true" and "yes" read as 0 and
  // do not.
  if constexpr (std::is_same_v<typename Map::mapped_type, long>) {
    return found->second;
  } else {
    return std::strtol(found->second.c_str(), nullptr, 10);
  }
}

/// Seconds since 1904 of a date, none when it does not fit the core's 32 bits.
std::optional<UInt32> secondsSince1904(Date date) {
  // The start of 1970 becomes 2082844800. The upper bound is reached early in 2040, and a date
  // past it, one before 1904 or a NaN gives no value instead of wrapping round. Fractions of a
  // second are cut off.
  const double s = secondsSince1970(date) + 2082844800.0;
  if (!(s >= 0) || s > 4294967295.0) return std::nullopt;
  return UInt32(s);
}

}  // namespace

// ---- Exports and copies -------------------------------------------------------------

std::string ODBrowserBridge::browserAppleTVWithItems(const std::vector<std::string>& selected,
                                                     const std::string& folder, ODBridgeProgress) {
  // Read once before the loop, so that the copies of one export are dated from the same moment
  // however long the copying takes.
  const Date now = currentDate();
  // Collects what the selection check and the picture check leave out. Its notice is the method's
  // result, also when a failed copy ends the run early.
  LeftOutFiles leftOut;
  const std::vector<std::string> items = distinctSelectionFiles(selected, &leftOut);
  // Lives outside the loop, so the search for a free name carries on from the last number instead
  // of starting over for each picture.
  std::size_t number = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The copy is of the bytes: a cut or damaged picture would go on as if whole.
    if (!selectionPictureIsWhole(ODBContextManager::sharedInstance(), items[i], &leftOut)) continue;
    const std::string extension = pathExtensionOf(items[i]);
    // The counter goes on past the names the folder already holds (an earlier export's).
    const std::string name = nextFreeNumberedName(folder, &number, [&extension](std::size_t n) {
      char digits[32];
      // Pads to at least six digits, so 7 with the extension jpg gives "A000007.jpg". Larger
      // numbers are written in full, and the buffer has room for the longest 64-bit count.
      std::snprintf(digits, sizeof digits, "A%.6zu", n);
      return std::string(digits) + (extension.empty() ? "" : "." + extension);
    });
    ++number;
    const std::string destination = folder + "/" + name;
    // The first failed copy ends the export, as the next ones would probably fail for the same
    // reason and show an alert each. Copies already made stay in the folder.
    if (const int error = copyFileWithoutReplacing(items[i], destination)) {
      showCopyError(items[i], destination, error);
      return leftOut.notice();
    }
    std::error_code ec;
    // The error is dropped on purpose of the signature with ec: it does not throw, and a copy
    // whose date could not be set still counts as made.
    std::filesystem::last_write_time(destination, std::filesystem::file_time_type::clock::now(), ec);
    // The EXIF date gets the picture's index in the list, not the number in its name. Skipped
    // pictures count too: if the second of three is left out, the copies get 0 and 2.
    FSRef ref;
    if (fileReferenceOfPath(destination, &ref))
      setEXIFDateWithCounter(ODBContextManager::sharedInstance(), long(i), now, 1, &ref);
  }
  return leftOut.notice();
}

std::string ODBrowserBridge::browserDCFWithItems(const std::vector<std::string>& items, const std::string& folder,
                                                 ODBridgeProgress progress) {
  return exportFilesAsDCFPictures(ODBContextManager::sharedInstance(), items, folder, progressCallbackOf(progress),
                           progress.context);
}

void ODBrowserBridge::browserJAlbumSubWithSrcVRefnum(SInt64 srcVRefnum, SInt64 srcDir, SInt64 dstVRefnum,
                                                     SInt64 dstDir) {
  FSRef source{}, destination{};
  // A folder that cannot be found leaves a null reference: the export then reads or
  // writes nothing.
  FSResolveNodeID(FSVolumeRefNum(srcVRefnum), UInt32(srcDir), &source);
  // The identifiers arrive as 64-bit numbers and are narrowed to the core's types, so they must be
  // ones that the core gave out. The results of both lookups are not needed, as the references
  // were cleared beforehand.
  FSResolveNodeID(FSVolumeRefNum(dstVRefnum), UInt32(dstDir), &destination);
  exportFolderAsWebAlbum(ODBContextManager::sharedInstance(), source, destination);
}

bool ODBrowserBridge::browserDoCopy(FSRef source, const FSRef* destination, const HFSUniStr255* newName,
                                    bool useNewName, std::uint64_t creator, std::uint64_t type,
                                    const std::uint8_t* cancellation, std::uint64_t* bytesDone,
                                    std::uint64_t totalBytes, bool resourceCopy, bool moveIfPossible,
                                    ProgressReporter* progress, bool allowUsageOfSourceName) {
  // The copy goes into the placeholder's folder under the placeholder's name.
  FSRef folder{};
  // The destination is a file that already exists and is used for its place and its name. Without
  // it, or without a parent folder, there is nowhere to copy to and nothing is started.
  if (!destination || getParentFSRef(destination, &folder) != noErr || FSRefIsNull(&folder)) return false;
  const std::string targetName = getNameStringOfFSRef(destination);
  if (targetName.empty()) return false;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  FileCopyRequest request;
  request.destinationFolder = folder;
  request.targetName = targetName;
  request.source = source;
  // The new name is used only when the flag and the pointer are both there. Its length is capped
  // at 255, the room in an HFSUniStr255, so a larger count in the record cannot lead the
  // conversion past the array.
  if (useNewName && newName) request.newName = UTF8FromUniChars(newName->unicode, std::min<std::size_t>(newName->length, 255));
  request.creator = OSType(creator);
  request.type = OSType(type);
  // The copy reads the byte between blocks; it never writes it.
  request.cancel = const_cast<UInt8*>(cancellation);
  static_assert(sizeof(SInt64) == sizeof(std::uint64_t));
  // The core counts in the caller's own variable, which therefore has to outlive the copy. The
  // assertion makes sure that both types have the same size before the pointer is reinterpreted.
  request.byteCounter = reinterpret_cast<SInt64*>(bytesDone);
  // The core's total is signed: a value above INT64_MAX would turn negative in the cast, so it is
  // capped there.
  request.byteTotal = totalBytes > std::uint64_t(INT64_MAX) ? INT64_MAX : SInt64(totalBytes);
  request.copyResourceFork = resourceCopy;
  request.moveIfPossible = moveIfPossible;
  request.progress = progress;
  request.useSourceName = allowUsageOfSourceName;
  request.sidecars = false;
  request.alertKind = 0;
  request.savePrefs = context->savePrefsPtr();
  request.defaults = context->stdUserDefaults();
  return copyFileWithMetadata(context, request);
}

void ODBrowserBridge::uploadFile(const std::vector<std::string>& paths) {
  uploadFilesByFTP(ODBContextManager::sharedInstance(), paths);
}

CGImageRef ODBrowserBridge::newImageForBrowserPictureFrame(ODDocumentData* document, long width, long height,
                                                           bool crop) {
  return createPictureFrameImage(document, width, height, crop);
}

std::string ODBrowserBridge::browserPreparePictureFrameDeviceWithFile(const std::vector<std::string>& files,
                                                                      const std::string& destFolder,
                                                                      ODBridgeProgress progress) {
  return preparePictureFrameDevice(ODBContextManager::sharedInstance(), files, destFolder, progressCallbackOf(progress),
                            progress.context);
}

// ---- Crops ----------------------------------------------------------------------------

void ODBrowserBridge::browserGetCropRect(CGRect* cropRect, CGRect imageRect) {
  // The old content of cropRect is not read; it is only filled with the core's proposal for this
  // image. browserGetChangedCropRect, in contrast, starts from the rectangle it is given.
  if (!cropRect) return;
  PixelRect proposal;
  computeBrowserCropRect(ODBContextManager::sharedInstance(), &proposal, pixelRectOf(imageRect));
  *cropRect = cgRectOf(proposal);
}

void ODBrowserBridge::browserGetChangedCropRect(CGRect* cropRect, CGRect imageRect) {
  if (!cropRect) return;
  PixelRect turned = pixelRectOf(*cropRect);
  // Turns the crop from upright to lying or back while its origin stays. The turned shape may no
  // longer fit and is therefore fitted next: 300 by 200 in an image of 320 by 240 becomes 200 by
  // 300, which is too tall.
  std::swap(turned.width, turned.height);
  fitCropRectInImageRect(&turned, pixelRectOf(imageRect));
  *cropRect = cgRectOf(turned);
}

std::shared_ptr<ODImageDocumentDataBridge> ODBrowserBridge::documentDataForBrowserCropWithFile(const std::string& path,
                                                                                                CGRect,
                                                                                                CGRect* outCropRect,
                                                                                                CGContextRef* outContext) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return nullptr;
  PixelRect crop;
  std::shared_ptr<ODDocumentData> document;
  // On success this gives a bitmap context that has to be released or handed over, and the
  // document it belongs to.
  CGContextRef image = openImageForBrowserCrop(ODBContextManager::sharedInstance(), &crop, &document, ref);
  std::shared_ptr<ODImageDocumentDataBridge> data =
      image ? ODImageDocumentDataBridge::createWithDocumentData(document) : nullptr;
  if (!data) {
    // The image may have opened although the document could not be wrapped. The context is
    // released then, and the caller's out values stay untouched.
    if (image) CGContextRelease(image);
    return nullptr;
  }
  if (outCropRect) *outCropRect = cgRectOf(crop);
  // The caller who asks for the context takes it over and must release it; otherwise it is
  // released here, so it has exactly one owner either way.
  if (outContext) *outContext = image;
  else CGContextRelease(image);
  return data;
}

bool ODBrowserBridge::browserCropApplyForDocumetData(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                                     CGRect imageRect, CGRect cropRect, const std::string& srcPath,
                                                     const std::string& dstPath, bool onlyCopy, OutputNames* names) {
  std::string name;
  FSRef folder, source{};
  // Only a regular file that opens for reading is copied as it is: a pipe, a device, a
  // dangling link, an empty or unreadable file is refused, and the caller names it by its
  // kind; nothing is read of it.
  if (onlyCopy && !entryKindReason(srcPath).empty()) return false;
  if (!nameAndParentOfPath(dstPath, &name, &folder)) return false;
  // The result is not tested: without a source the reference stays null, since it was cleared
  // above. With onlyCopy a missing source has already been turned away by its kind.
  fileReferenceOfPath(srcPath, &source);
  // Only the size of the image rectangle is used and its origin is set to 0, so the crop rectangle
  // has to be measured from the image's own corner.
  const PixelRect image{0, 0, wholePixels(imageRect.size.width), wholePixels(imageRect.size.height)};
  // Without data the core gets a null document. The crop's own name and folder come from dstPath,
  // and names is handed through to the core.
  return applyBrowserCrop(ODBContextManager::sharedInstance(), data ? data->docData().get() : nullptr, name, onlyCopy,
                          image, pixelRectOf(cropRect), source, folder, names);
}

// ---- Comparison -----------------------------------------------------------------------

bool ODBrowserBridge::beginFilesComparing() {
  ComparisonRun& run = comparisonRun();
  std::lock_guard guard(run.lock);
  // One run at a time: a second begin would remake the buffers the open run reads.
  if (run.open) return false;
  // The od:: is needed: without it the name would mean this method itself. The flag is set only
  // after the core has succeeded, so a failed begin can be tried again and leaves nothing to end.
  if (od::beginFilesComparing(ODBContextManager::sharedInstance()) != noErr) return false;
  run.open = true;
  return true;
}

void ODBrowserBridge::endFilesComparing() {
  ComparisonRun& run = comparisonRun();
  std::lock_guard guard(run.lock);
  // An end without an open run does nothing, which makes a second end harmless and keeps the core
  // from giving up its buffers twice.
  if (!run.open) return;
  od::endFilesComparing(ODBContextManager::sharedInstance());
  run.open = false;
}

bool ODBrowserBridge::copyImage(CGImageRef* image, std::vector<std::uint8_t>* data, const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return false;
  // Block and picture belong to the comparison run and may be overwritten by the next file. Both
  // are copied out before this method returns, and the caller keeps no pointer into them.
  const UInt8* block = nullptr;
  CGContextRef picture = nullptr;
  bool hasAlpha = false;
  const std::size_t count = getCompareDataOfFile(ODBContextManager::sharedInstance(), &block, &picture, &hasAlpha, ref);
  // A count of 0 means that the file gave nothing to compare; image and data are then left as they
  // were.
  if (count == 0) return false;
  if (data && block) data->assign(block, block + count);
  // A caller who wants only the bytes passes no image, and for that the call has succeeded at this
  // point.
  if (!image) return true;
  // The context is the run's own: the caller gets a copy of its pixels.
  *image = picture ? CGBitmapContextCreateImage(picture) : nullptr;
  // The caller owns the image and releases it. If it could not be made the result is false,
  // although data may have been filled already.
  return *image != nullptr;
}

// ---- EXIF -----------------------------------------------------------------------------

bool ODBrowserBridge::doChangeEXIFDate(const std::string& path, const std::vector<long>& timeChange, Date createDate,
                                       Date modDate) {
  // Both dates are converted before the file is touched. If either does not fit the core's 32
  // bits, nothing is changed, not even by the time differences.
  const std::optional<UInt32> creation = secondsSince1904(createDate), modification = secondsSince1904(modDate);
  FSRef ref;
  if (!creation || !modification || !fileReferenceOfPath(path, &ref)) return false;
  // Missing entries stay 0 and entries past the sixth are ignored: {0, 0, 1} becomes {0, 0, 1, 0,
  // 0, 0}. Each is cut to 16 bits, so the caller keeps them within that range.
  std::array<SInt16, 6> deltas{};
  for (std::size_t i = 0; i < deltas.size() && i < timeChange.size(); ++i) deltas[i] = SInt16(timeChange[i]);
  return changeEXIFDateOfFile(ODBContextManager::sharedInstance(), deltas, *creation, *modification, ref);
}

bool ODBrowserBridge::browserRotateImage(const std::string& path, int kind, long* displayNote,
                                         LeftOutFiles* leftOut) {
  // The flag goes in and comes out. Any non-zero value enters as 1, a null pointer counts as 0,
  // and the core's answer is written back below, so a caller rotating many files can pass the same
  // variable each time.
  int flag = displayNote ? int(*displayNote != 0) : 0;
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) {
    // A dangling link or a vanished entry is named, as every file left as it was.
    if (const std::string reason = entryKindReason(path); !reason.empty() && leftOut)
      leftOut->addWithReason(path, reason);
    return false;
  }
  const bool turned = rotateFileWithKind(ODBContextManager::sharedInstance(), kind, &flag, ref, leftOut);
  if (displayNote) *displayNote = flag;
  return turned;
}

void ODBrowserBridge::browserRotateJPEG(const std::string& path, LeftOutFiles* leftOut, bool* turned) {
  // Cleared first because withFile does not run the operation for a missing file, and the caller
  // would otherwise read an old value.
  if (turned) *turned = false;
  withFile(path, [leftOut, turned](ODBContextManager* c, FSRef ref) {
    rotateJPEGByEXIFOrientation(c, ref, leftOut, turned);
  });
}

void ODBrowserBridge::doRemoveDoubleTags(const std::string& path, LeftOutFiles* leftOut) {
  withFile(path, [leftOut](ODBContextManager* c, FSRef ref) { correctEXIFOrientationTags(c, ref, leftOut); });
}

long ODBrowserBridge::browserChangeEXIFOrientation(const std::string& path, int orientation) {
  // The answer when the path names nothing: withFile then never runs the closure that would
  // replace it. The other methods here that return a code from inside withFile use the same start
  // value.
  long err = fnfErr;
  withFile(path, [orientation, &err](ODBContextManager* c, FSRef ref) {
    err = changeEXIFOrientationOfFile(c, orientation, ref);
  });
  return err;
}

std::string ODBrowserBridge::doRecreateEXIFPreview(const std::string& path, bool keepNonStandard) {
  // Remains the reason only if the file is missing; otherwise the core's own text takes its place.
  std::string reason = "it could not be found";
  withFile(path, [keepNonStandard, &reason](ODBContextManager* c, FSRef ref) {
    reason = rebuildEXIFPreviewOfJPEG(c, keepNonStandard, ref);
  });
  return reason;
}

void ODBrowserBridge::doRemoveEXIFThumbnail(const std::string& path, bool* thumbnailRemoved, LeftOutFiles* leftOut) {
  // A local flag lets the caller pass null, and makes the answer false for a missing file too.
  bool removed = false;
  withFile(path, [&](ODBContextManager* c, FSRef ref) {
    const std::string reason = removeEXIFThumbnailOfFile(c, &removed, ref);
    // An empty reason means that there is nothing to report, so only a file left as it was enters
    // the list.
    if (!reason.empty() && leftOut) leftOut->addWithReason(path, reason);
  });
  if (thumbnailRemoved) *thumbnailRemoved = removed;
}

long ODBrowserBridge::browserEditAddEXIF(const std::string& path, const std::map<std::string, std::string>& data) {
  long err = fnfErr;
  withFile(path, [&data, &err](ODBContextManager* c, FSRef ref) { err = editAddEXIFOfFile(c, data, ref); });
  return err;
}

std::vector<std::string> ODBrowserBridge::browserEditAddEXIFData(const std::string& path) {
  FSRef ref;
  std::optional<EXIFCameraTexts> texts;
  if (fileReferenceOfPath(path, &ref)) texts = getEXIFCameraTexts(&ref);
  // Without a file or without EXIF texts the list still has four entries, so the caller can index
  // it without a check. The order is maker, model, software and date.
  if (!texts) return {"", "", "", ""};
  return {texts->maker, texts->model, texts->software, texts->dateText};
}

long ODBrowserBridge::browserSetEXIFData(const EXIFFieldDictionary& data, const std::string& path) {
  FSRef ref;
  // The reference serves only to report a missing file as fnfErr; the core works from the path.
  if (!fileReferenceOfPath(path, &ref)) return fnfErr;
  return setEXIFDataOfFile(ODBContextManager::sharedInstance(), path, data);
}

std::optional<EXIFFieldDictionary> ODBrowserBridge::browserEXIFData(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return getEXIFDataOfItem(&ref);
}

bool ODBrowserBridge::browserDelHostSoftwareQuestion() { return askRemoveHostSoftware(); }

long ODBrowserBridge::doBrowserDelSoftwareHost(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return fnfErr;
  return removeHostSoftwareEXIF(ODBContextManager::sharedInstance(), ref);
}

bool ODBrowserBridge::browserExportEXIFPrepare(const std::string& path, long* exifIndex, long* exifRefNum,
                                               std::string* placed) {
  std::string name;
  FSRef folder;
  if (!nameAndParentOfPath(path, &name, &folder)) return false;
  // First step of an export: the path gives the folder and the wished name, and the file itself
  // need not exist yet. The core may settle on another name.
  SInt64 index = 0;
  FSIORefNum fork = 0;
  std::string placedName;
  if (!prepareEXIFExportFile(ODBContextManager::sharedInstance(), name, &index, &fork, &folder, &placedName))
    return false;
  // Joins the folder that was asked for with the name the core settled on. If "/out/list.txt" was
  // placed as "list 1.txt", the caller gets "/out/list 1.txt" and has to go on with that path.
  if (placed) *placed = (std::filesystem::path(path).parent_path() / placedName).string();
  if (exifIndex) *exifIndex = long(index);
  if (exifRefNum) *exifRefNum = long(fork);
  return true;
}

bool ODBrowserBridge::browserExportEXIFFields(const std::string& path, EXIFExportTable* table) {
  FSRef ref;
  // Works on a table that the caller owns and later gives to browserExportEXIFWrite, so one export
  // has to use the same table throughout.
  if (!table || !fileReferenceOfPath(path, &ref)) return false;
  return exportEXIFFieldsOfFile(table, ref);
}

bool ODBrowserBridge::browserExportEXIFWrite(const std::string& exportPath, const EXIFExportTable& table) {
  return writeEXIFExport(exportPath, table);
}

long ODBrowserBridge::doBrowserDeleteEXIFTags(const std::string& path, const std::string& excludeTags) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return fnfErr;
  return deleteEXIFTagsOfFile(ODBContextManager::sharedInstance(), excludeTags, ref);
}

long ODBrowserBridge::doBrowserDeleteEXIFMaker(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return fnfErr;
  return deleteEXIFMakerNotes(ODBContextManager::sharedInstance(), ref);
}

void ODBrowserBridge::doBrowserCopyEXIFtoXMP(const std::string& path) {
  withFile(path, [](ODBContextManager* c, FSRef ref) { copyEXIFToXMPOfFile(c, ref); });
}

// ---- IPTC and XMP copies inside a file ------------------------------------------------

void ODBrowserBridge::doSetAllIPTCToXMP(const std::string& path) { withFile(path, copyAllIPTCToXMPOfFile); }
void ODBrowserBridge::doCopyJPEGCOMToIPTCCaption(const std::string& path) {
  // Core functions that take just the context and the reference are handed to withFile as they
  // are. Those with a further argument, or without the context, are wrapped in a closure, as in
  // the methods below.
  withFile(path, copyJPEGCommentToIPTCCaption);
}
void ODBrowserBridge::doCopyJPEGIPTCCaptionToCOM(const std::string& path) {
  withFile(path, copyIPTCCaptionToJPEGComment);
}
void ODBrowserBridge::doCopyHeadlineToTitle(const std::string& path) { withFile(path, copyIPTCHeadlineToTitle); }
void ODBrowserBridge::doCopyTitleToCaption(const std::string& path) { withFile(path, copyIPTCTitleToCaption); }
void ODBrowserBridge::doCopyFileNameToIPTCObjectName(const std::string& path, long kind) {
  withFile(path, [kind](ODBContextManager* c, FSRef ref) { copyFileNameToIPTCField(c, int(kind), ref); });
}
void ODBrowserBridge::doCopyIPTCObjectNameToFileName(const std::string& path, long kind) {
  withFile(path, [kind](ODBContextManager* c, FSRef ref) { copyIPTCFieldToFileName(c, int(kind), ref); });
}
void ODBrowserBridge::doCopyEXIFDateToIPTCDate(const std::string& path) { withFile(path, copyEXIFDateToIPTCDate); }
void ODBrowserBridge::doCopyIPTCDateToEXIFDate(const std::string& path) { withFile(path, copyIPTCDateToEXIFDate); }
void ODBrowserBridge::doCopyXMPCreateDateToEXIFDate(const std::string& path) {
  withFile(path, copyXMPCreateDateToEXIFDate);
}
void ODBrowserBridge::doCopyMicrosoftTags(const std::string& path) { withFile(path, copyMicrosoftTagsToIPTC); }
void ODBrowserBridge::doCopySpotlightCommentToIPTCCaption(const std::string& path) {
  withFile(path, copySpotlightCommentToIPTCCaption);
}
void ODBrowserBridge::doCopySpotlightCommentToIPTCKeyword(const std::string& path) {
  withFile(path, copySpotlightCommentToIPTCKeywords);
}

long ODBrowserBridge::makeXMPSidecarFileForNewFile(const std::string& path, MadeOutputNames* names,
                                                   LeftOutFiles* notes) {
  // The sidecar methods differ in what they report: this one and the one for RAW files return a
  // code, with fnfErr for a missing file, while the one for JPEG, TIFF and PNG returns whether it
  // wrote.
  long err = fnfErr;
  withFile(path, [&](ODBContextManager* c, FSRef ref) { err = writeXMPSidecarFile(c, ref, names, notes); });
  return err;
}

long ODBrowserBridge::makeCopyXMPSidecarFileIntoRAW(const std::string& path) {
  long err = fnfErr;
  withFile(path, [&err](ODBContextManager*, FSRef ref) { err = copyXMPSidecarIntoRAWFile(ref); });
  return err;
}

bool ODBrowserBridge::makeCopyXMPSidecarFileIntoJPGTIFPNG(const std::string& path) {
  bool written = false;
  withFile(path, [&written](ODBContextManager* c, FSRef ref) { written = copyXMPSidecarIntoImageFile(c, ref); });
  return written;
}

void ODBrowserBridge::makeCopyPanasonicTagsToIPTC(const std::string& path) {
  withFile(path, [](ODBContextManager*, FSRef ref) { copyPanasonicTagsToIPTC(ref); });
}
void ODBrowserBridge::copyEXIFTagsToCaption(const std::string& path, const std::string& caption) {
  // The od:: picks the core's function, as this method has the same name and hides it.
  withFile(path, [&caption](ODBContextManager* c, FSRef ref) { od::copyEXIFTagsToCaption(c, caption, ref); });
}
void ODBrowserBridge::doInsertDESCRIPTIONIntoCaption(const std::string& path) {
  withFile(path, [](ODBContextManager* c, FSRef ref) { insertDescriptionFileIntoCaptions(c, ref); });
}
void ODBrowserBridge::doRebuildMetadata(const std::string& path) { withFile(path, rebuildFileMetadata); }

std::string ODBrowserBridge::doFixJPEGFileLength(const std::string& path) {
  std::string reason = "could not be found; no repaired copy was made.";
  withFile(path, [&reason](ODBContextManager* c, FSRef ref) {
    // The preset reason speaks of a missing file. It is cleared once the file is found, so that
    // what remains afterwards comes from the repair alone.
    reason.clear();
    fixJPEGFileLength(c, ref, nullptr, &reason);
  });
  return reason;
}

// ---- IPTC records ---------------------------------------------------------------------

void ODBrowserBridge::doBrowserEditIPTC(const std::string& path, T_IPTCRecS* newIPTCPtr) {
  if (!newIPTCPtr) return;
  withFile(path, [newIPTCPtr](ODBContextManager* c, FSRef ref) { writeEditedIPTCToFile(c, newIPTCPtr, ref); });
}

bool ODBrowserBridge::browserEditFileInfoCheckSelected(long selected) {
  // Only the answer 1 lets the edit go on; any other value counts as no.
  return confirmFileInfoEditForSelection(ODBContextManager::sharedInstance(), selected) == 1;
}

ODIPTCDictionary ODBrowserBridge::iptcDictionaryRepresentationFromHandle(const T_IPTCRecS* record) {
  if (!record) return {};
  return createDictionaryFromIPTCRecord(record);
}

T_IPTCRecS* ODBrowserBridge::createIPTCPtrFromDictionary(const ODIPTCDictionary& dictionary) {
  // The core makes the record and the caller holds it until disposeIPTCPtr, which takes the
  // address of the caller's pointer.
  return createIPTCRecordFromDictionary(ODBContextManager::sharedInstance(), dictionary);
}

void ODBrowserBridge::disposeIPTCPtr(T_IPTCRecS** record) { disposeIPTCRecord(record); }

long ODBrowserBridge::browserFindAndReplaceIPTCForFile(const std::string& path,
                                                       const std::map<std::string, std::string>& context) {
  const auto find = context.find("ODIPTCFind"), replace = context.find("ODIPTCReplace");
  // Both keys must be there, even for a file that does not exist. An empty replacement is a
  // present key and passes, so found text can be replaced by nothing.
  if (find == context.end() || replace == context.end()) return paramErr;
  // The core wants a place for its count of replacements; the number goes no further than this
  // method.
  int count = 0;
  long err = fnfErr;
  withFile(path, [&](ODBContextManager* c, FSRef ref) {
    err = findReplaceIPTCOfFile(c, find->second, replace->second, &count, ref);
  });
  return err;
}

bool ODBrowserBridge::itemAtURLHasUnappliedChanges(const std::string& fileURLPath) {
  FSRef ref;
  if (!fileReferenceOfPath(fileURLPath, &ref)) return false;
  long unapplied = 0;
  // Asks for the one value and passes null for the others, which getIptcInfoAtPath then leaves
  // out.
  getIptcInfoAtPath(fileURLPath, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &unapplied, nullptr, nullptr);
  return unapplied != 0;
}

// ---- Clipboard forms ------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> ODBrowserBridge::browserCreateDataFromIPTC(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return createIPTCDataOfFile(ODBContextManager::sharedInstance(), ref);
}

std::optional<std::vector<std::uint8_t>> ODBrowserBridge::browserCreateDataFromEXIF(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return createEXIFDataOfFile(ref);
}

std::optional<std::vector<std::uint8_t>> ODBrowserBridge::browserCreateDataFromEXIFGPS(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return createEXIFGPSDataOfFile(ref);
}

void ODBrowserBridge::doBrowserPasteIPTC(const std::string& path, const std::vector<std::uint8_t>& data) {
  withFile(path, [&data](ODBContextManager* c, FSRef ref) { pasteIPTCIntoFile(c, data, ref); });
}

void ODBrowserBridge::doBrowserPasteEXIF(const std::string& path, const std::optional<std::vector<std::uint8_t>>& exifData,
                                         const std::optional<std::vector<std::uint8_t>>& gpsData,
                                         std::uint8_t* overwrite) {
  withFile(path, [&](ODBContextManager* c, FSRef ref) {
    // An absent block reaches the core as an empty one, so from here on the two cases are the
    // same.
    pasteEXIFIntoFile(c, exifData.value_or(MetadataData()), gpsData.value_or(MetadataData()), overwrite, ref);
  });
}

bool ODBrowserBridge::browserUpdateFileXMP(const std::string& path, const std::vector<std::uint8_t>& data) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return false;
  // Built from both ends of the data and not from a pointer, so that null bytes inside the packet
  // do not cut it short.
  return updateFileXMPFromData(ODBContextManager::sharedInstance(), ref, std::string(data.begin(), data.end())) ==
         noErr;
}

// ---- Labels ---------------------------------------------------------------------------

OSErr ODBrowserBridge::setLabelForPath(long label, const std::string& path) {
  const std::string resolved = path.empty() ? std::string() : resolvedPath(path);
  FSRef ref;
  if (!fileReferenceOfPath(resolved, &ref)) return fnfErr;
  // Sets the Finder label by the path as it was given, while the metadata below is written to the
  // file the path resolves to. The existence check comes first, so a missing file gets neither.
  od::setLabelForPath(label, path);
  // Files whose type keeps no label in metadata keep the Finder label alone.
  const OSErr written = setLabelInFileMetadata(ODBContextManager::sharedInstance(), ref, SInt32(label));
  // The core's -1 stands for a type that keeps no label and is turned into success, because the
  // Finder label has been set. Other errors are returned, although that label is already in place
  // then.
  return written == -1 ? OSErr(noErr) : written;
}

bool ODBrowserBridge::labelsAreStoredInXMP() {
  const T_ParameterRec* parameters = ODBContextManager::sharedInstance()->paramPtr();
  // Missing parameters count as off, and so does any setting other than 1.
  return parameters && parameters->browserWritesLabelsInXMP == 1;
}

// ---- File attributes, icons and further commands --------------------------------------

void ODBrowserBridge::getImageWidthHeight(const std::string& path, long* width, long* height) {
  // A file that is missing or gives no size comes back as 0 by 0; there is no separate error, so
  // callers have to test for zero.
  SInt64 w = 0, h = 0;
  withFile(path, [&](ODBContextManager* c, FSRef ref) { getImageSizeAndResolutionOfFile(c, &w, &h, ref); });
  if (width) *width = long(w);
  if (height) *height = long(h);
}

void ODBrowserBridge::doBrowserChangeJPEGResolution(double resolution, const std::string& path) {
  withFile(path, [resolution](ODBContextManager* c, FSRef ref) { changeJPEGResolutionOfFile(c, &ref, resolution); });
}

bool ODBrowserBridge::doDcrawExtractJPEGFromRAW(const std::string& path, FSRef* newFileRef, bool inplace,
                                                MadeOutputNames* names) {
  FSRef ref, made{};
  if (!fileReferenceOfPath(path, &ref)) return false;
  const bool extracted = extractJPEGFromRAWFile(&made, inplace, ref, names);
  // Written whether or not the extraction worked, so after a failure it holds whatever reference
  // the core left, null at the start. For a missing file the method has returned before this and
  // the caller's reference is unchanged.
  if (newFileRef) *newFileRef = made;
  return extracted;
}

bool ODBrowserBridge::doDcrawExtractJPEGFromRAW2(const FSRef* raw, FSRef* newFileRef) {
  if (!raw) return false;
  FSRef made{};
  // The form for callers that already hold a reference: it never works in place and keeps no list
  // of the names made.
  const bool extracted = extractJPEGFromRAWFile(&made, false, *raw);
  if (newFileRef) *newFileRef = made;
  return extracted;
}

short ODBrowserBridge::doBrowserRemoveJPEGMetadata(const std::string& path, const std::map<std::string, long>& options,
                                                   bool useTool, LeftOutFiles* leftOut) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return fnfErr;
  // A key that is absent reads as 0, so a step runs only when it was asked for: {"removeXMP": 1}
  // sets removeXMP and leaves the other nine off. The keys are matched by spelling, and a misspelt
  // one is silently ignored.
  JPEGMetadataRemoval removal;
  removal.removeEXIF = optionValue(options, "removeEXIF") != 0;
  removal.removeIPTC = optionValue(options, "removeIPTC") != 0;
  removal.removeICC = optionValue(options, "removeICC") != 0;
  removal.removeComment = optionValue(options, "removeComment") != 0;
  removal.removeXMP = optionValue(options, "removeXMP") != 0;
  removal.removeEOI = optionValue(options, "removeEOI") != 0;
  removal.verifyIPTC = optionValue(options, "verifyIPTC") != 0;
  removal.removeAPP14 = optionValue(options, "removeAPP14") != 0;
  removal.removeJFIFHeader = optionValue(options, "removeJFIFHeader") != 0;
  removal.removeOtherApp = optionValue(options, "removeOtherApp") != 0;
  // A file another program holds is refused at once, before the turn's question.
  if (FileEditLock::heldElsewhere(path)) return fBsyErr;
  // The removal turns the pixels by the orientation first; a turn cancelled or refused
  // leaves the file as it was.
  return removeJPEGMetadataOfFile(ODBContextManager::sharedInstance(), removal, useTool, ref, leftOut);
}

bool ODBrowserBridge::doHusker(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return false;
  return stripResourceForkOfFile(ODBContextManager::sharedInstance(), ref);
}

void ODBrowserBridge::doChangeFileTypeCreator(const std::string& path, const std::map<std::string, std::string>& options) {
  TypeCreatorChange change;
  change.changeType = optionValue(options, "changeType") != 0;
  change.changeCreator = optionValue(options, "changeCreator") != 0;
  // The texts are optional beside the flags: a missing key leaves the field as TypeCreatorChange
  // starts it, and the flags above decide what is to be changed.
  if (const auto found = options.find("changeTypeString"); found != options.end()) change.type = found->second;
  if (const auto found = options.find("changeCreatorString"); found != options.end()) change.creator = found->second;
  withFile(path, [&change](ODBContextManager* c, FSRef ref) { changeFileTypeAndCreator(c, change, ref); });
}

std::optional<std::string> ODBrowserBridge::getCommentForFile(const std::string& path, std::uint64_t* type) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  OSType container = 0;
  std::optional<std::string> comment = getCommentOfFile(ODBContextManager::sharedInstance(), &container, ref);
  // Set even when there is no comment. The value has the form that browserChangeComment expects as
  // its type, so a caller can read a comment and write it back with it.
  if (type) *type = container;
  return comment;
}

bool ODBrowserBridge::browserChangeComment(const std::string& path, std::uint64_t type, const std::string& value) {
  bool written = false;
  withFile(path, [&](ODBContextManager* c, FSRef ref) { written = changeCommentOfFile(c, OSType(type), value, ref); });
  return written;
}

std::optional<std::vector<std::uint8_t>> ODBrowserBridge::browserTagProfile(const std::string& path,
                                                                            long* numberOfBytes) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  std::vector<UInt8> bytes = readProfileFileData(&ref);
  // A profile file that cannot be read and one that is empty give the same answer, and
  // numberOfBytes is then not written.
  if (bytes.empty()) return std::nullopt;
  if (numberOfBytes) *numberOfBytes = long(bytes.size());
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool ODBrowserBridge::doBrowserTagProfile(const std::string& path, const std::uint8_t* data, long bytes) {
  FSRef ref;
  // A negative count is refused along with 0, because data + bytes would then lie before the start
  // of the range.
  if (!data || bytes <= 0 || !fileReferenceOfPath(path, &ref)) return false;
  return embedProfileInFile(ODBContextManager::sharedInstance(), std::vector<UInt8>(data, data + bytes), ref);
}

void ODBrowserBridge::browserSetFolderIcon(const std::string& path, LeftOutFiles* leftOut) {
  std::error_code ec;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  // The kind is tested before the picture is read, so a folder or a pipe is passed over without
  // being opened and without an entry in leftOut. The error code keeps the test from throwing on
  // an unreadable path.
  if (std::filesystem::is_regular_file(path, ec) && selectionPictureIsWhole(context, path, leftOut))
    setFolderIconFromImage(context, path);
}

bool ODBrowserBridge::browserBildIconCreate(const std::string& path, bool status, long mode, bool showAlerts,
                                            long angle, LeftOutFiles* leftOut) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return false;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  // A picture that does not read whole gets no icon or preview; the check enters it in leftOut,
  // and the caller sees false.
  if (!selectionPictureIsWhole(context, path, leftOut)) return false;
  return createFileIconAndPreview(context, ref, status ? 1 : 0, int(mode), showAlerts, context->savePrefsPtr(),
                                  int(angle));
}

long ODBrowserBridge::doBrowserMarkPossibleHDR(const std::vector<std::string>& paths) {
  return markPossibleHDRSources(paths);
}

void ODBrowserBridge::createIconSet(const std::string& folder, long kind) {
  createIconSetFromFolder(ODBContextManager::sharedInstance(), folder, int(kind));
}

bool ODBrowserBridge::browserChangeEXIF(const std::string& path, const std::vector<ODExifToolProperty>& propertyList) {
  ExifToolRun run;
  // The values are ExifTool's numeric ones (as the EXIF editor reads them with -n): a
  // printed-value conversion would refuse "6" for Orientation and write nothing.
  run.arguments.push_back("-n");
  for (const ODExifToolProperty& p : propertyList) {
    // An empty group is treated like no group at all, so the argument does not begin with a lone
    // colon.
    const bool grouped = p.group && !p.group->empty();
    // One refused name or value ends the call before ExifTool starts, so the properties are
    // written together or not at all.
    if (!isExifToolName(p.tag, false) || (grouped && !isExifToolName(*p.group, true)) ||
        (p.value && holdsLineBreak(*p.value)))
      return false;
    // Builds arguments such as "-EXIF:Orientation=6". A property without a value, or with an empty
    // one, ends at the equals sign, which tells ExifTool to delete the tag.
    run.arguments.push_back("-" + (grouped ? *p.group + ":" : std::string()) + p.tag + "=" + p.value.value_or(""));
  }
  ODBContextManager* context = ODBContextManager::sharedInstance();
  run.verbose = standardUserDefaultFlag(context, "ODUseVerboseConsole");
  run.keepModificationDate = fileServices().keepsFileDateAfterChangeOfMetadata(context);
  // A run that wrote no change is no success, although ExifTool ends normally then.
  run.judging = ExifToolJudging::changedFile;
  return runExifToolOnCopyAtPath(path, run) == kExifToolSuccess;
}

bool ODBrowserBridge::extensionIndicatesAdcrawFile(const std::string& extension, bool checkMedia) {
  return isRAWFileExtension(extension, checkMedia);
}

long ODBrowserBridge::ratingAtPath(const std::string& path) {
  if (path.empty()) return 0;
  return ratingOfResolvedFile(resolvedPath(path));
}

long ODBrowserBridge::ratingAndXMPLabelAtPath(const std::string& path, long* label) {
  if (label) *label = 0;
  if (path.empty()) return 0;
  // The label was cleared above for the empty path and is cleared again by the helper, so it is
  // defined on either road.
  return ratingOfResolvedFile(resolvedPath(path), label);
}

long ODBrowserBridge::setRatingForPath(long rating, const std::string& path) {
  // The link is followed once, and both the metadata and the attribute are then written to the
  // file it leads to.
  const std::string resolved = path.empty() ? std::string() : resolvedPath(path);
  FSRef ref;
  if (!fileReferenceOfPath(resolved, &ref)) return fnfErr;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  const OSErr result = setRatingInFileMetadata(context, ref, SInt32(rating));
  if (result != noErr) return result;
  // Written only after the metadata has taken the rating, so a failed change does not leave the
  // desktop showing stars that the file does not have. The attribute's own result does not affect
  // the return value.
  if (standardUserDefaultFlag(context, "ODBrowserWriteRatingToXattr")) writeDesktopRatingAttribute(resolved, SInt32(rating));
  return noErr;
}

// Uses the path as given, without following links first as ratingAtPath does.
long ODBrowserBridge::ratingAtURL(const std::string& fileURLPath) { return ratingOfResolvedFile(fileURLPath); }

std::optional<std::string> ODBrowserBridge::iptcKeywordsAtPath(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return getIPTCKeywordsOfFile(ODBContextManager::sharedInstance(), &ref);
}

void ODBrowserBridge::getIptcInfoAtPath(const std::string& path, long* rating, std::string* caption,
                                        std::string* keywords, std::string* title, std::string* country,
                                        std::string* city, long* unappliedChanges, double* longitude,
                                        double* latitude) {
  // Filled by the core in the order caption, keywords, title, country, city. The array outs below
  // must keep this order, as the two are paired by index.
  std::optional<std::string> texts[5];
  SInt32 stars = 0, unapplied = 0;
  FSRef ref;
  if (fileReferenceOfPath(path, &ref)) {
    double lon = 0, lat = 0;
    getIPTCInfoOfFile(ODBContextManager::sharedInstance(), &ref, &stars, &texts[0], &texts[1], &texts[2], &texts[3],
                      &texts[4], &unapplied, &lon, &lat);
    // The position is written only when the file was found. For a missing file the caller's
    // longitude and latitude keep their values, while rating, changes and texts are set to 0 or
    // empty.
    if (longitude) *longitude = lon;
    if (latitude) *latitude = lat;
  }
  if (rating) *rating = stars;
  if (unappliedChanges) *unappliedChanges = unapplied;
  std::string* outs[5] = {caption, keywords, title, country, city};
  for (int i = 0; i < 5; ++i)
    if (outs[i]) *outs[i] = texts[i].value_or(std::string());
}

std::optional<std::vector<std::uint8_t>> ODBrowserBridge::browserCreateDataFromXMP(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return createXMPDataOfFile(ODBContextManager::sharedInstance(), &ref);
}

std::optional<std::string> ODBrowserBridge::iptcCopyrightURLAtPath(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return getIPTCCopyrightURLOfFile(ODBContextManager::sharedInstance(), &ref);
}

bool ODBrowserBridge::addRemoveIPTCKeywordsAtPath(const std::string& path, const std::string& keyword,
                                                  bool isAddOperation) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return false;
  // The keyword goes on as a C string and so ends at its first null character. Only noErr counts
  // as done; the caller does not learn which error occurred.
  return addOrRemoveIPTCKeyword(ODBContextManager::sharedInstance(), keyword.c_str(), isAddOperation ? 1 : 0, &ref) ==
         noErr;
}

bool ODBrowserBridge::addIPTCCopyrightAtPath(const std::string& path, const std::string& copyright) {
  return addIPTCCopyrightToFile(ODBContextManager::sharedInstance(), path, copyright.c_str()) == noErr;
}

bool ODBrowserBridge::changeIPTCKeywordsAtPath(const std::string& path, const std::vector<std::string>& removeKeywords,
                                               const std::vector<std::string>& addKeywords) {
  // This method and addIPTCCopyrightAtPath hand the path itself to the core without resolving it
  // here, so a missing file shows only as an error from the core, returned as false.
  return changeIPTCKeywordsOfFile(ODBContextManager::sharedInstance(), path, removeKeywords, addKeywords) == noErr;
}

bool ODBrowserBridge::replaceIPTCKeywordsAtPath(const std::string& path, const std::string& oldKeyword,
                                                const std::string& newKeyword) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return false;
  return replaceIPTCKeywordOfFile(ODBContextManager::sharedInstance(), &ref, oldKeyword.c_str(), newKeyword.c_str()) ==
         noErr;
}

}  // namespace od
