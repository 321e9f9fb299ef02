#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/JPEGFiles/JPEGOrientationReset.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/WorkerPool.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

/// A JPEG file read whole for a turn stays below this size.
constexpr std::uint64_t kLargestTurnedFile = std::uint64_t(1) << 31;
/// The longest side of the thumbnail written after a turn.
constexpr int kThumbnailSide = 160;

std::string pathOf(const FSRef* ref) {
  const std::string path = POSIXPathOfFSRef(ref);
  return path.size() < 2048 ? path : std::string();
}

std::int64_t defaultInteger(ODUserDefaultsStore* defaults, const char* key) {
  return defaults ? defaults->integerForKey(key) : 0;
}

/// Where the pixel (u, v) of a picture width x height after the lossless transform of
/// the angle (rotateJPEGFileLossless's codes) was before it.
void sourceOfTurnedPixel(int angle, int width, int height, int u, int v, int* x, int* y) {
  switch (angle) {
    case 90: *x = v, *y = height - 1 - u; return;
    case 180: *x = width - 1 - u, *y = height - 1 - v; return;
    case 270: *x = width - 1 - v, *y = u; return;
    case -1: *x = width - 1 - u, *y = v; return;
    case -2: *x = u, *y = height - 1 - v; return;
    case -3: *x = width - 1 - v, *y = height - 1 - u; return;
    case -4: *x = v, *y = u; return;
    default: *x = u, *y = v; return;
  }
}

/// A small JPEG of the stream's picture as the transform of the angle leaves it, made to
/// become the EXIF thumbnail after a turn; empty when none could be made. It is taken
/// from the stream before the turn, so that it can be made while the turn runs. (The
/// EXIF thumbnail renderer of the JPEG writer takes this over when it is joined in.)
std::vector<UInt8> turnedThumbnailOfJPEGStreamStandIn(const UInt8* jpeg, std::size_t length, int angle) {
  int width = 0, height = 0, components = 0, reserved = 0;
  if (readJPEGStreamHeader(jpeg, length, &width, &height, &components, &reserved) != 1) return {};
  if (components != 1 && components != 3) return {};
  const int scaledWidth = (width + 7) / 8;
  const int scaledHeight = (height + 7) / 8;
  const std::size_t bytes = components == 1 ? 1 : 4;
  std::vector<UInt8> scaled(std::size_t(scaledWidth) * std::size_t(scaledHeight) * bytes);
  int hs = 0, vs = 0;
  if (decodeJPEGStreamToRows(jpeg, length, scaled.data(), std::size_t(scaledWidth) * bytes, std::size_t(scaledHeight),
                             8, components == 1 ? 1 : 3, &hs, &vs, 0, 0, nullptr) != 1)
    return {};
  const bool across = angle == 90 || angle == 270 || angle == -3 || angle == -4;
  const int turnedWidth = across ? scaledHeight : scaledWidth;
  const int turnedHeight = across ? scaledWidth : scaledHeight;
  const double factor = std::max(1.0, double(std::max(turnedWidth, turnedHeight)) / kThumbnailSide);
  const int w = std::max(1, int(turnedWidth / factor));
  const int h = std::max(1, int(turnedHeight / factor));
  std::vector<UInt8> thumb(std::size_t(w) * std::size_t(h) * bytes);
  for (int v = 0; v < h; ++v) {
    UInt8* out = thumb.data() + std::size_t(v) * w * bytes;
    const int turnedV = std::min(turnedHeight - 1, int(v * factor));
    for (int u = 0; u < w; ++u) {
      int x = 0, y = 0;
      sourceOfTurnedPixel(angle, scaledWidth, scaledHeight, std::min(turnedWidth - 1, int(u * factor)), turnedV, &x,
                          &y);
      std::memcpy(out + std::size_t(u) * bytes, scaled.data() + (std::size_t(y) * scaledWidth + x) * bytes, bytes);
    }
  }
  // Written through the private temporary folder (the encoder writes files only) and
  // read back: a few kilobytes.
  const std::optional<std::string> path = makeUniqueAppTempURL(false, "thumbnail", ".jpg");
  if (!path) return {};
  std::vector<UInt8> rowBuffer(std::size_t(w) * 3);
  std::vector<UInt8> encoded;
  if (compressPixelsToJPEGFile(path->c_str(), thumb.data(), components == 1 ? 1 : 3, components == 1 ? 8 : 32,
                               std::size_t(w) * bytes, w, h, 80, 0, rowBuffer.data(), nullptr, 72, 72, nullptr, 0,
                               nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0, 0) == 0 &&
      !readJPEGFileBytes(path->c_str(), &encoded))
    encoded.clear();
  std::remove(path->c_str());
  return encoded;
}

OSType fourCharCodeOf(const std::string& text) {
  UInt8 c[4] = {' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) c[i] = UInt8(text[i]);
  return OSType(c[0]) << 24 | OSType(c[1]) << 16 | OSType(c[2]) << 8 | c[3];
}

/// The Finder type and creator of a lossless crop by the user's creator choice.
void applyCropFinderInfo(ODBContextManager* context, const FSRef* file) {
  const FileServices& services = fileServices();
  const int kind = services.saveCreatorKind ? services.saveCreatorKind(context) : 0;
  if (kind < 2 || kind > 4) return;
  FileInfo info{};
  getFSRefFinderInfo(file, &info);
  info.fileType = kind == 4 ? 0 : FOUR_CHAR_CODE("JPEG");
  if (kind == 2) {
    std::string creator = services.saveCreatorString ? services.saveCreatorString(context) : std::string();
    // A Pascal string: its length byte first.
    if (!creator.empty() && std::size_t(UInt8(creator[0])) + 1 == creator.size()) creator.erase(0, 1);
    info.fileCreator = fourCharCodeOf(creator);
  } else {
    info.fileCreator = kind == 3 ? FOUR_CHAR_CODE("    ") : 0;
  }
  setFSRefFinderInfo(file, &info);
}

}  // namespace

OSErr rotateJPEGFileLossless(ODBContextManager* context, const FSRef* file, int angle, bool onlyPerfect) {
  // The file is read, turned and written back whole: under its edit lock throughout.
  const FileEditLock lock(pathOf(file));
  if (lock.busy()) return fBsyErr;
  UInt32 creation = 0, modification = 0;
  getFSRefDatesInSeconds(file, &creation, &modification);
  std::vector<UInt8> turned, thumbnail;
  {
    std::vector<UInt8> input;
    if (const OSErr err = readWholeFileData(file, &input, kLargestTurnedFile)) return err;
    if (onlyPerfect && !jpegTransformIsPerfect(input.data(), input.size(), angle)) return kLosslessTurnWouldTrim;
    // A thumbnail the file held is made again of the turned picture; a file that held
    // none gets none.
    EXIFStructRec* held = nullptr;
    readEXIFFromJPEGStream(input.data(), SInt64(input.size()), &held);
    const bool heldThumbnail = exifHoldsThumbnail(held);
    freeEXIFStruct(&held);
    // The thumbnail of the turned picture is made on the pool while the turn runs.
    int transformed = -1;
    forPoolTasks(heldThumbnail ? 2 : 1, [&](std::size_t task) {
      if (task == 0) {
        transformed = transformJPEGStreamLossless(input.data(), input.size(), angle, &turned);
        return;
      }
      try {
        thumbnail = turnedThumbnailOfJPEGStreamStandIn(input.data(), input.size(), angle);
      } catch (const std::bad_alloc&) {
        thumbnail.clear();  // the turn goes on without a new thumbnail
      }
    });
    if (transformed != 0) return -1;
  }
  // The orientation set upright and the new thumbnail, in the stream before it is
  // written: the file is replaced once. A stream whose EXIF cannot be rewritten is still
  // turned, as asked.
  resetJPEGStreamOrientation(&turned, thumbnail.data(), thumbnail.size());
  // The turned stream replaces the file through a temporary: a failed write leaves the
  // old picture, never a cut one.
  const OSErr err = replaceFileDataKeepingForks(file, turned.data(), turned.size());
  setFSRefDatesFromSeconds(file, creation, modification, keepsFileDateAfterMetadataChange(context));
  return err;
}

std::string losslessTurnFailureReason(OSErr err) {
  switch (err) {
    case noErr: return {};
    case kLosslessTurnWouldTrim:
      return "its sides are no multiple of its JPEG blocks, so the lossless turn would cut its edge rows; it was left "
             "as it was";
    case -1: return "its JPEG stream could not be turned; it was left as it was";
    case fBsyErr: return "it is in use by another program; it was left as it was";
    default: return "the turned picture could not be written (error " + std::to_string(err) + ")";
  }
}

bool cropJPEGFileLossless(ODBContextManager* context, ODDocumentData* document, const std::string& fileName,
                          FSRef* outFile, ODUserDefaultsStore* defaults, int messageMode, FSRef source, FSRef folder,
                          int x, int y, int width, int height, bool fromBottom) {
  if (document) {
    const CGRect bounds = getSelectionBounds(document);
    width = int(bounds.size.width);
    height = int(bounds.size.height);
    x = int(bounds.origin.x);
    y = int(bounds.origin.y);
    if (fromBottom) y = int(document->bildPtr()->Hoehe) - height - y;
  }
  const std::string sourcePath = pathOf(&source);
  const std::string folderPath = pathOf(&folder);
  if (sourcePath.empty() || folderPath.empty()) return false;
  const std::string outputPath = folderPath + (folderPath.back() == '/' ? "" : "/") + fileName;
  FSRef existing{};
  const bool ontoSource = FSRefFromPOSIXPath(outputPath, &existing) == noErr && isSameFSRef(&existing, &source);
  FileInfo sourceInfo{};
  getFSRefFinderInfo(&source, &sourceInfo);
  // The crop writes a temporary beside the output and renames it over the output only
  // when complete, so a crop onto the source itself needs no name of its own and a
  // failed crop leaves the source as it was.
  if (cropJPEGFileToFile(sourcePath.c_str(), outputPath.c_str(), width, height, x, y) != 0) return false;
  FSRef output{};
  if (FSRefFromPOSIXPath(outputPath, &output) != noErr) return false;
  if (ontoSource) setFSRefFinderInfo(&output, &sourceInfo);
  if (document && defaultInteger(defaults, "ODSaveOptionJPEGLossLessCropCopyMetadata"))
    restoreMetadataAfterLosslessCrop(context, document, getSelectionContext(document), messageMode, &output, defaults);
  applyCropFinderInfo(context, &output);
  if (ontoSource && document) document->bildPtr()->LossLessSaveMoeglich = 0;
  if (outFile) *outFile = output;
  return true;
}

bool cropJPEGFileLosslessWithDefaults(ODBContextManager* context, ODDocumentData* document,
                                      const std::string& fileName, FSRef* outFile, int messageMode, FSRef source,
                                      FSRef folder, int x, int y, int width, int height, bool fromBottom) {
  return cropJPEGFileLossless(context, document, fileName, outFile, context ? context->stdUserDefaults() : nullptr,
                              messageMode, source, folder, x, y, width, height, fromBottom);
}

OSErr restoreMetadataAfterLosslessCrop(ODBContextManager* context, ODDocumentData* document, CGContextRef,
                                       int messageMode, const FSRef* file, ODUserDefaultsStore* defaults) {
  const std::string path = pathOf(file);
  // The crop copied the source's segments: they go first, the file rewritten in place
  // through a temporary.
  int status = rewriteJPEGWithoutSegments(path.c_str(), path.c_str(), true, true, true, true, false, false, true,
                                          false, false, false);
  T_BildRecS* r = document->bildPtr();
  std::vector<UInt8> icc;
  if (!status && r->ProfileValid && !r->QuellDatenSindLab && !r->QuellDatenSindCMYK &&
      defaultInteger(defaults, "ODSaveOptionJPEGEmbed_ICC")) {
    const std::string name(reinterpret_cast<const char*>(r->usedProfileStr + 1), r->usedProfileStr[0]);
    const bool skipSRGB = name == "sRGB.icc" && defaultInteger(defaults, "ODSaveOptionJPEGDontExportsRGB");
    if (!skipSRGB) {
      if (r->ProfilPtr && r->ProfilLen > 0 && std::uint64_t(r->ProfilLen) <= getSizedBlockSize(r->ProfilPtr))
        icc.assign(static_cast<const UInt8*>(r->ProfilPtr), static_cast<const UInt8*>(r->ProfilPtr) + r->ProfilLen);
      else
        status = -1;
    }
  }
  UInt8* exif = nullptr;
  SInt64 exifLength = 0;
  if (!status && defaultInteger(defaults, "ODSaveOptionJPEGEmbed_EXIF") && r->EXIFDataPtr)
    exif = buildEXIFBlock(r->EXIFDataPtr, &exifLength, nullptr, 0, 0, 0,
                          defaultInteger(defaults, "ODSaveOptionJPEGEXIF_SaveMakerNote") != 0,
                          defaultInteger(defaults, "ODSaveOptionJPEGEXIF_SaveUserComment") != 0,
                          defaultInteger(defaults, "ODSaveOptionJPEGStoreExifDataBehindDirectory") != 0);
  if (exifBlockOutgrows(exif, exifLength)) status = kEXIFTooLargeErr;
  const Handle xmp = defaultInteger(defaults, "ODSaveOptionJPEGEmbed_XMP") ? r->XMPHdl : nullptr;
  if (!status)
    status = insertMetadataIntoJPEGFile(context, r->KommentarPtr, defaultInteger(defaults, "ODSaveOptionJPEGEmbed_Comment"),
                                        r->IPTCPtr, defaultInteger(defaults, "ODSaveOptionJPEGEmbed_IPTC"),
                                        icc.empty() ? nullptr : icc.data(), file, icc.size(), !icc.empty(), exif,
                                        std::size_t(exifLength), xmp, xmp != nullptr, FOUR_CHAR_CODE("JPEG"));
  freeSizedBlock(&exif);
  if (status) reportFileError(context, OSErr(status), getNameStringOfFSRef(file), messageMode);
  return OSErr(status);
}

OSErr stripJPEGMetadata(const std::string& fileName, SInt64, bool removeEXIF, bool removeIPTC, bool removeICC,
                        bool removeComment, FSRef sourceIn, FSRef folder, bool removeAfterEOI, bool verifyIPTC,
                        bool removeXMP, bool removeAPP14, bool removeJFIF, bool removeOtherApp,
                        bool* unchanged) {
  if (unchanged) *unchanged = false;
  FSRef source = sourceIn;
  SInt64 isFolder = 0;
  resolveAliasOrSymlink(&sourceIn, &source, &isFolder, 1);
  const std::string sourcePath = pathOf(&source);
  const std::string folderPath = pathOf(&folder);
  if (sourcePath.empty() || folderPath.empty()) return OSErr(kJPEGRewriteCannotOpen);
  const std::string outputPath = folderPath + (folderPath.back() == '/' ? "" : "/") + fileName;
  FSRef existing{};
  const bool same = FSRefFromPOSIXPath(outputPath, &existing) == noErr && isSameFSRef(&existing, &source);
  const int result = rewriteJPEGWithoutSegments(sourcePath.c_str(), outputPath.c_str(), removeEXIF, removeIPTC,
                                                removeICC, removeComment, removeAfterEOI, verifyIPTC, removeXMP,
                                                removeAPP14, removeJFIF, removeOtherApp,
                                                same ? unchanged : nullptr);
  if (result || same) return OSErr(result);
  FSRef output{};
  if (FSRefFromPOSIXPath(outputPath, &output) != noErr) return noErr;
  FileInfo info{};
  if (getFSRefFinderInfo(&source, &info) == noErr) setFSRefFinderInfo(&output, &info);
  // The output takes the source's own name unless that name is taken in its folder.
  const std::string sourceName = getNameStringOfFSRef(&source);
  FSRef taken{};
  if (sourceName != fileName && makeFSRefForNamedChild(&folder, sourceName, &taken) != noErr) {
    FSRef renamed{};
    renameFileWithName(&output, sourceName, &renamed);
  }
  return noErr;
}

std::string thumbnailFileNameFor(const std::string& sourceName) {
  const std::size_t dot = sourceName.rfind('.');
  if (dot == std::string::npos || dot == 0) return sourceName + ".jpg";
  return sourceName.substr(0, dot + 1) + "jpg";
}

void extractEXIFThumbnailToFile(ODBContextManager*, const FSRef* file, const FSRef* destinationFolder) {
  // The thumbnail takes the source's name with the extension "jpg": written into the
  // source's own folder it could take the place of the source itself, so that request
  // is refused, and no other file is ever replaced.
  FSRef sourceFolder{};
  if (getParentFSRef(file, &sourceFolder) != noErr || isSameFSRef(&sourceFolder, destinationFolder)) return;
  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(file, &exif);
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(exif, kEXIFSectionThumbnail, 513, &length, &data, &type);
  if (data && length > 0 && length <= UINT32_MAX) {
    const std::string name = thumbnailFileNameFor(getNameStringOfFSRef(file));
    FSRef taken{};
    if (makeFSRefForNamedChild(destinationFolder, name, &taken) != noErr) {
      FSRef created{};
      if (createFileWithTypeAndCreator(destinationFolder, name, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("JPEG"),
                                       &created) == noErr) {
        FSIORefNum fork = 0;
        UInt32 count = UInt32(length);
        OSErr err = openDataFork(&created, 2, &fork);
        if (!err) {
          err = writeToForkAtMark(fork, &count, data);
          closeFork(fork);
        }
        if (err || count != length) {
          deleteFSRef(&created);
        } else {
          UInt32 creation = 0, modification = 0;
          getFSRefDatesInSeconds(file, &creation, &modification);
          setFSRefDatesFromSeconds(&created, creation, modification, true);
        }
      }
    }
  }
  freeEXIFStruct(&exif);
}

bool readJPEGFileHeaderInfo(const FSRef* file, int* width, int* height, int* components, int* reserved) {
  *width = *height = *components = *reserved = 0;
  const std::string path = pathOf(file);
  return !path.empty() && readJPEGFileHeader(path.c_str(), width, height, components, reserved) == 1;
}

}  // namespace od
