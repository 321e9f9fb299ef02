#include "Backend/BrowserCommands/IconSets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/Formats/Codec/IconFamily.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/Raster/PC/IconWriter.h"
#include "Backend/Formats/Save/IconCreation.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

void showIconAlert(const std::string& message) {
  HostAlert alert;
  alert.message = message;
  alert.buttons = {"OK"};
  runOnMainThreadSync([&] { hostServices().alert(alert); });
}

/// The folder's entries (files, links, pipes; no folders) and those of its subfolders, in
/// name order (so that the order in which parts are found does not depend on the file
/// system).
std::vector<std::filesystem::path> listIconSetFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_directory(error)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

/// Whether the part may go into the icon: a regular file no larger than a whole family
/// whose picture reads whole through the one reader road. A part refused is named in
/// leftOut with its reason.
bool iconPartReadsWhole(ODBContextManager* context, const std::filesystem::path& file, LeftOutFiles* leftOut) {
  const std::string path = file.string();
  if (const std::string reason = entryKindReason(path); !reason.empty()) {
    leftOut->addWithReason(path, reason);
    return false;
  }
  std::error_code error;
  if (std::filesystem::file_size(file, error) > kLargestIconFamily) {
    leftOut->addWithReason(path, "is too large to be a part of an icon and was skipped.");
    return false;
  }
  const QuietAlertsOnThisThread quiet;
  return selectionPictureIsWhole(context, path, leftOut);
}

/// The name the icon file of the folder takes beside it: an earlier icon file, or a link,
/// at the plain name stays as it was.
std::string placeIconFile(const std::filesystem::path& folder, const std::string& name) {
  return MadeOutputNames().place(folder.parent_path().string(), name);
}

/// When the icon file was written under another name than the plain one, the notice
/// names the file written and why.
void notePlacedIconFile(const std::filesystem::path& folder, const std::string& name, const std::string& placed,
                        LeftOutFiles* notes) {
  if (placed == name) return;
  notes->add((folder.parent_path() / placed).string(),
             "The icon of the folder " + folder.filename().string() + " was written as " + placed + ": an item named " +
                 name + " is there already and was left as it was.");
}

/// The run's one notice, after its outcome: each part left out, named once.
void tellPartsLeftOut(const LeftOutFiles& leftOut) {
  if (!leftOut.empty()) showIconAlert(leftOut.notice());
}

std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

/// The slots filled from the folder's files (the last match of a part wins).
std::array<std::vector<UInt8>, 10> readIconSetParts(ODBContextManager* context, const std::filesystem::path& folder,
                                                    bool* any, LeftOutFiles* leftOut) {
  std::array<std::vector<UInt8>, 10> slots;
  *any = false;
  for (const std::filesystem::path& file : listIconSetFiles(folder)) {
    const std::string name = lowerCased(file.filename().string());
    bool judged = false, whole = false;
    for (std::size_t slot = 0; slot < kIconSetSlots.size(); ++slot) {
      const std::string part = kIconSetSlots[slot].fileNamePart;
      if (name.find(part) == std::string::npos) continue;
      // Only a part whose picture reads whole is packed; the rest are named once.
      if (!judged) {
        judged = true;
        whole = iconPartReadsWhole(context, file, leftOut);
      }
      if (!whole) continue;
      UserFileInput in(file, std::ios::binary);
      std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.bad() && !bytes.empty()) {
        slots[slot] = std::move(bytes);
        *any = true;
      }
    }
  }
  return slots;
}

bool writeFamily(ODBContextManager* context, const std::filesystem::path& folder, const std::string& name) {
  bool any = false;
  LeftOutFiles leftOut;
  const std::array<std::vector<UInt8>, 10> slots = readIconSetParts(context, folder, &any, &leftOut);
  if (!any) {
    std::string message =
        "The .icns file could not be created, because the folder contains no images with the parts 16x16.png, "
        "32x32.png, 128x128.png, 256x256.png or 512x512.png.";
    if (!leftOut.empty()) message += " " + leftOut.notice();
    showIconAlert(message);
    return false;
  }
  FSRef parent{};
  if (FSRefFromPOSIXPath(folder.parent_path().string(), &parent) != noErr) return false;
  const std::string placed = placeIconFile(folder, name);
  const bool written = writeIcnsFromImageSet(context, placed, slots, parent);
  if (written) notePlacedIconFile(folder, name, placed, &leftOut);
  tellPartsLeftOut(leftOut);
  return written;
}

/// The image and inverted-alpha contexts of the PNG when the slot is still empty and its
/// picture is size x size pixels (both retained); *found counts the parts kept.
void loadIconSetPart(ODBContextManager* context, const std::filesystem::path& png, IconSizeImage* slot, SInt64 size,
                     SInt64* found, LeftOutFiles* leftOut) {
  if (slot->image) return;
  // Through the one reader road: a part that does not read whole is named, never shown
  // in part.
  if (const std::string reason = entryKindReason(png.string()); !reason.empty()) {
    leftOut->addWithReason(png.string(), reason);
    return;
  }
  std::error_code error;
  if (std::filesystem::file_size(png, error) > kLargestIconFamily) {
    leftOut->addWithReason(png.string(), "is too large to be a part of an icon and was skipped.");
    return;
  }
  const std::shared_ptr<ODDocumentData> document = openSelectionPicture(context, png.string(), leftOut);
  if (!document) return;
  CGContextRef image = getCurrentImageContext(document.get());
  if (!image || SInt64(CGBitmapContextGetWidth(image)) != size || SInt64(CGBitmapContextGetHeight(image)) != size)
    return;
  slot->image = CGContextRetain(image);
  CGContextRef alpha = getCurrentAlphaContext(document.get());
  slot->mask = alpha ? CGContextRetain(alpha) : nullptr;
  ++*found;
}

bool writeWindowsIcon(ODBContextManager* context, const std::filesystem::path& folder) {
  IconSizeImage parts[6] = {};
  SInt64 found = 0;
  LeftOutFiles leftOut;
  for (const std::filesystem::path& file : listIconSetFiles(folder)) {
    const std::string name = lowerCased(file.filename().string());
    for (std::size_t k = 0; k < 6; ++k) {
      const std::string part = std::to_string(kMultiIconSizes[k]) + "x" + std::to_string(kMultiIconSizes[k]) + ".png";
      if (name.find(part) != std::string::npos)
        loadIconSetPart(context, file, &parts[k], kMultiIconSizes[k], &found, &leftOut);
    }
  }
  bool written = false;
  FSRef parent{};
  if (found == 0) {
    std::string message =
        "Windows .ICO creation failed. Because the folder contains no images with the parts: 16x16.png, 32x32.png, "
        "48x48.png, 64x64.png, 128x128.png or 256x256.png.";
    if (!leftOut.empty()) message += " " + leftOut.notice();
    showIconAlert(message);
    leftOut = LeftOutFiles();
  } else if (FSRefFromPOSIXPath(folder.parent_path().string(), &parent) == noErr) {
    const std::string name = folder.filename().string() + ".ico", placed = placeIconFile(folder, name);
    written = writeMultiImageICOFile(context, parts, found, placed, false, parent);
    if (written) notePlacedIconFile(folder, name, placed, &leftOut);
  }
  tellPartsLeftOut(leftOut);
  for (IconSizeImage& part : parts) {
    if (part.image) CGContextRelease(part.image);
    if (part.mask) CGContextRelease(part.mask);
  }
  return written;
}

/// The resources a new custom icon replaces.
constexpr std::pair<OSType, SInt16> kReplacedIconResources[] = {
    {FOUR_CHAR_CODE("STR "), -16396}, {FOUR_CHAR_CODE("vers"), 2},
    {FOUR_CHAR_CODE("ICN#"), kCustomIconResourceID}, {FOUR_CHAR_CODE("icl8"), kCustomIconResourceID},
    {FOUR_CHAR_CODE("icl4"), kCustomIconResourceID}, {FOUR_CHAR_CODE("ics#"), kCustomIconResourceID},
    {FOUR_CHAR_CODE("ics8"), kCustomIconResourceID}, {FOUR_CHAR_CODE("ics4"), kCustomIconResourceID},
    {FOUR_CHAR_CODE("icns"), kCustomIconResourceID}, {FOUR_CHAR_CODE("PICT"), kCustomIconResourceID},
    {FOUR_CHAR_CODE("pnot"), 0}};

bool hasCustomIconResource(const FSRef* file) {
  ResourceMapFile* map = nullptr;
  if (openResourceMapFile(file, fsRdPerm, &map) != noErr) return false;
  const bool has = findResourceInMapFile(map, FOUR_CHAR_CODE("icns"), kCustomIconResourceID) != nullptr;
  closeResourceMapFile(&map);
  return has;
}

/// The old icon resources out of the file's fork (a damaged fork replaced by a fresh
/// one); a file or folder the user may not write gives kNoAccessPrivileges.
OSErr clearOldIconResources(const FSRef* file) {
  FSRef folder{};
  getParentFSRef(file, &folder);
  // The resource fork lives in the folder's "._" companion: the folder must take it,
  // and a locked file takes no new icon.
  if (checkFSRefWritable(file) != noErr || access(POSIXPathOfFSRef(&folder).c_str(), W_OK) != 0)
    return kNoAccessPrivileges;
  ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
  ResourceMapFile* map = nullptr;
  OSErr error = openResourceMapFile(file, fsRdWrPerm, &map);
  // Only a damaged map is replaced: a fork that could not be read for want of memory is
  // sound, and its resources are the user's.
  if (error == mapReadErr && recreateFileWithResourceFork(file) == noErr)
    error = openResourceMapFile(file, fsRdWrPerm, &map);
  if (error == noErr) {
    for (const auto& [type, id] : kReplacedIconResources) removeResourceFromMapFile(map, type, id);
    error = closeResourceMapFile(&map);
    clearCustomIconFlag(true, file);
    return error;
  }
  FileInfo info{};
  getFSRefFinderInfo(file, &info);
  return addResourceForkToFile(file, info.fileCreator, info.fileType);
}

}  // namespace

bool createFileIconAndPreview(ODBContextManager* context, FSRef file, int /*status*/, int reportMode,
                              bool showAlerts, const T_SavePrefsRecS* savePrefs, int angle) {
  std::string extension = getNameStringOfFSRef(&file);
  extension = extension.rfind('.') == std::string::npos ? std::string() : extension.substr(extension.rfind('.') + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  if (context) context->abortValue = false;
  const T_ParameterRec* parameters = context ? context->paramPtr() : nullptr;
  if (parameters && parameters->convertAndModifyCreateIconPreviewOnlyIfNotExists && (reportMode == 1 || reportMode == 4)) {
    bool has = extension == "ICNS";
    // An icon made here is the file's current freedesktop thumbnails; one a Mac left
    // in the file's resource fork counts too.
    if (!has) has = hasCurrentFreedesktopThumbnails(POSIXPathOfFSRef(&file));
    if (!has) {
      ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
      has = hasCustomIconResource(&file);
    }
    if (has) return true;
  }
  // Icons and previews come from a preview of the image, never from the full picture.
  constexpr SInt32 kPreviewSide = 1024;
  std::shared_ptr<ODDocumentData> document;
  clearIncompleteImageData();
  if (!openDocumentFromFile(context, 1, &document, true, false, file, reportMode, nullptr, true, kPreviewSide,
                            kPreviewSide, nullptr, nullptr, 0) ||
      !document)
    return false;  // nothing was made: refused, cancelled or unreadable
  // A picture its reader read only in part (cut or damaged) gets no icon or preview: it
  // would stand for the file as if the file were whole.
  if (incompleteImageDataReported()) return false;
  if (angle == 270) turnDocumentByKind(context, document.get(), kRotateCounterclockwise);
  if (angle == 90) turnDocumentByKind(context, document.get(), kRotateClockwise);
  T_BildRecS* record = document->bildPtr();
  record->displayXFak = record->displayYFak = 1.0;

  ODFileStateRecS state{};
  captureFileState(&file, &state);
  // The modification time to the nanosecond: the dates put back in seconds would move it.
  const std::string path = POSIXPathOfFSRef(&file);
  struct stat times {};
  const bool timesRead = stat(path.c_str(), &times) == 0;
  FileInfo info{};
  OSErr error = getFSRefFinderInfo(&file, &info);
  if (!error) error = clearOldIconResources(&file);
  if (!error) {
    T_SavePrefsRecS settings{};
    if (savePrefs) settings = *savePrefs;
    else if (context) context->copySavePrefsTo(&settings);
    settings.ResourceAnfuegen = 1;
    settings.PreviewWithIcon = 1;
    writeIconResourcesForDocument(context, document.get(), false, reportMode, &file, &settings);
    // The writer keeps a file it cannot extend as it was: the thumbnails' presence tells
    // (a file of their own, not a link or a pipe planted at the name).
    std::error_code failed;
    if (!std::filesystem::is_regular_file(
            std::filesystem::symlink_status(freedesktopThumbnailPath(POSIXPathOfFSRef(&file), "large"), failed)))
      error = ioErr;
  }
  if (!error) {
    if (standardUserDefaultFlag(context, "ODShouldChangeImageFileCreatorWhileOpening")) {
      const OSType type = extension == "EPS" || extension == "EPSF" ? FOUR_CHAR_CODE("EPSF") : record->Format;
      changeFileTypeAndCreator(&file, kApplicationCreator, type);
    }
    if (state.flag0010Clear) clearFinderFlagBit4(&file);
    else setFinderFlagBit4(&file);
    if (state.datesValid) setFSRefDatesFromSeconds(&file, state.creationDate, state.modificationDate, true);
    if (timesRead) {
      const timespec kept[2] = {{0, UTIME_OMIT}, times.st_mtim};
      utimensat(AT_FDCWD, path.c_str(), kept, 0);
    }
    // The desktop's file managers show the same preview as the file's thumbnail; they
    // check it against the modification date just put back. The answer is whether they
    // were written.
    CGContextRef image = getCurrentImageContext(document.get());
    CGPtr<CGImage> picture(image ? CGBitmapContextCreateImage(image) : nullptr);
    if (picture && writeFreedesktopThumbnails(picture.get(), POSIXPathOfFSRef(&file))) return true;
    error = ioErr;
  }
  // A failure is never reported as no error: the user learns that the preview was not made.
  if (!error) error = ioErr;
  if (showAlerts && context) {
    const std::string name = getNameStringOfFSRef(&file);
    if (error == kNoAccessPrivileges && reportMode != 3 && !context->permissionErrorDisplayed) {
      context->permissionErrorDisplayed = true;
      showIconAlert(kLockedFilesAlert);
    } else if (error == kNoAccessPrivileges) {
      reportNumberedMessage(*context, kPreviewNotPermittedMessage, name, {}, SInt16(reportMode));
    } else {
      reportFileError(context, error, name, reportMode);
    }
  }
  return false;
}

bool setFolderIconFromImage(ODBContextManager* context, const std::string& urlPath) {
  std::string path = urlPath;
  if (path.rfind("file://", 0) == 0) path = ArchivedURL::pathFromFileURLString(path);
  FSRef file{};
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) return false;
  constexpr SInt32 kIconSide = 1024;
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentFromFile(context, 1, &document, true, false, file, 4, nullptr, true, kIconSide, kIconSide, nullptr,
                            nullptr, 0) ||
      !document)
    return false;
  CGContextRef image = getCurrentImageContext(document.get());
  if (!image) return false;
  CGPtr<CGContext> icon(ODQCreateARGBBitmapContext(kIconSide, kIconSide));
  if (!icon) return false;
  CGContextClearRect(icon.get(), ODQGetBitmapContextBounds(icon.get()));
  // Fitted and centred, never enlarged: Rect is top-down, the context bottom-up.
  Rect placed{0, 0, SInt16(CGBitmapContextGetHeight(image)), SInt16(CGBitmapContextGetWidth(image))};
  fitRectCentered(&placed, Rect{0, 0, SInt16(kIconSide), SInt16(kIconSide)});
  ODQCopyContextRect(image, icon.get(), nullptr, ODQGetBitmapContextBounds(image),
                     CGRectMake(placed.left, kIconSide - placed.bottom, placed.right - placed.left,
                                placed.bottom - placed.top));
  CGPtr<CGImage> picture(CGBitmapContextCreateImage(icon.get()));
  const std::string folder = path.substr(0, path.rfind('/'));
  // Option 2: leave out the elements of the old icon format (nothing to leave out here).
  return picture && setWorkspaceIconForFile(picture.get(), folder.empty() ? "/" : folder, 2);
}

bool createIconSetFromFolder(ODBContextManager* context, const std::string& folderPath, int kind) {
  std::filesystem::path folder(folderPath);
  if (folder.has_filename() == false) folder = folder.parent_path();
  switch (kind) {
    case 0:
      return writeFamily(context, folder, folder.filename().string() + ".icns");
    case 1:
      return writeWindowsIcon(context, folder);
    case 2: {
      if (lowerCased(folder.extension().string()) != ".iconset") {
        showIconAlert("Apple .icns creation failed. Because the folder doesn't have the .iconset extension.");
        return false;
      }
      // The parts of the set make the family: the same writer as kind 0.
      return writeFamily(context, folder, folder.stem().string() + ".icns");
    }
    default:
      return false;
  }
}

}  // namespace od
