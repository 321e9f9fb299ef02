#include "Backend/Formats/JPEGFiles/JPEGWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/ReportedFileNames.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr OSType kJPEGFileType = FOUR_CHAR_CODE("JPEG");
constexpr SInt32 kNoteJPEGDepth = 1;
constexpr SInt32 kNoteLosslessJPEG = 27;
constexpr int kCodecBaseline = 0;
constexpr int kCodecLossless = 2;
constexpr SInt32 kCMYKColorMode = 5;

using ContextPtr = CGPtr<CGContext>;

/// A sized block freed when it goes.
struct Block {
  void* data = nullptr;
  std::size_t length = 0;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { freeSizedBlock(&data); }
  const UInt8* bytes() const { return static_cast<const UInt8*>(data); }
  void take(void* block) {
    freeSizedBlock(&data);
    data = block;
    length = std::size_t(getSizedBlockSize(block));
  }
};

bool isGreyContext(CGContextRef context) {
  return CGColorSpaceGetModel(CGBitmapContextGetColorSpace(context)) == kCGColorSpaceModelMonochrome;
}

/// The grey levels of an 8-bit grey bitmap, which the encoder reads through a palette.
const RGBColor* greyRamp() {
  static const auto ramp = [] {
    std::vector<RGBColor> r(256);
    for (int k = 0; k < 256; ++k) r[std::size_t(k)] = RGBColor{UInt16(k * 257), UInt16(k * 257), UInt16(k * 257)};
    return r;
  }();
  return ramp.data();
}

std::string fileNameOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void readProfileInto(const std::string& url, Block* out) {
  UInt32 length = 0;
  void* bytes = nullptr;
  // A profile that cannot be read is left out of the file.
  if (!url.empty() && ODQReadProfileDataFromURL(url, &length, &bytes)) out->take(bytes);
}

/// The document's comment text up to its end or the segment's limit.
void copyComment(const T_BildRecS* record, Block* out) {
  const auto* text = static_cast<const char*>(record->KommentarPtr);
  if (!text) return;
  // The whole comment: the encoder writes it in as many segments as it needs.
  const std::size_t limit = std::size_t(getSizedBlockSize(text));
  const std::size_t length = strnlen(text, limit);
  if (length == 0) return;
  void* block = newSizedBlock(length);
  if (!block) return;
  std::memcpy(block, text, length);
  out->take(block);
}

void copyXMP(const T_BildRecS* record, Block* out) {
  Handle xmp = record->XMPHdl;
  const Size size = xmp ? GetHandleSize(xmp) : 0;
  if (size <= 0 || !*xmp) return;
  HLock(xmp);
  void* block = newSizedBlock(std::uint64_t(size));
  if (block) std::memcpy(block, *xmp, std::size_t(size));
  HUnlock(xmp);
  if (block) out->take(block);
}

/// The pixels the encoder reads and how it reads them.
struct EncoderSource {
  const UInt8* pixels = nullptr;
  int components = 0;
  int bitsPerPixel = 0;
  std::size_t bytesPerRow = 0;
  int width = 0;
  int height = 0;
  const RGBColor* palette = nullptr;
};

/// The source over a context, never larger than the context holds.
EncoderSource sourceOfContext(CGContextRef context, SInt64 width, SInt64 height, int components) {
  EncoderSource s;
  if (!context) return s;
  s.pixels = static_cast<const UInt8*>(CGBitmapContextGetData(context));
  s.components = components;
  s.bitsPerPixel = int(CGBitmapContextGetBitsPerPixel(context));
  s.bytesPerRow = CGBitmapContextGetBytesPerRow(context);
  s.width = int(std::clamp<SInt64>(width, 0, SInt64(CGBitmapContextGetWidth(context))));
  s.height = int(std::clamp<SInt64>(height, 0, SInt64(CGBitmapContextGetHeight(context))));
  return s;
}

/// Writes a trial file into the temporary folder and answers its length; false when it
/// could not be written. The trial file is deleted again.
bool trialFileLength(ODBContextManager* context, ODDocumentData* document, CGContextRef picture, SInt64 width,
                     SInt64 height, const T_SavePrefsRecS& prefs, ODUserDefaultsStore* defaults, SInt64* length) {
  FSRef folder;
  std::string name;
  if (prepareTempFile("jpg", &folder, &name) != noErr) return false;
  FSRef written;
  if (!writeJPEGFromContext(context, document, picture, width, height, name, folder, kJPEGFileType, false,
                            kReportToBatch, nullptr, &prefs, &written, defaults))
    return false;
  const std::string path = POSIXPathOfFSRef(&written);
  struct stat info {};
  const bool measured = ::stat(path.c_str(), &info) == 0;
  ::unlink(path.c_str());
  if (!measured) return false;
  *length = SInt64(info.st_size);
  return true;
}

/// The picture to save after the size search: a smaller copy whose file stays under the
/// target, or null when the search found none (the caller's picture stays). The target
/// is a ceiling: of the sizes tried, the largest whose file fits is saved; only when no
/// trial fits is the last one tried taken.
ContextPtr searchPictureSize(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                             SInt64 height, const T_SavePrefsRecS& prefs, ODUserDefaultsStore* defaults, SInt64 target,
                             SInt64* outWidth, SInt64* outHeight) {
  const double fullWidth = double(width), fullHeight = double(height);
  double w = fullWidth, h = fullHeight, stepW = fullWidth / 2, stepH = fullHeight / 2;
  ContextPtr best;
  SInt64 bestWidth = 0, bestHeight = 0;
  for (;;) {
    const SInt64 trialWidth = std::llround(w), trialHeight = std::llround(h);
    ContextPtr trial;
    CGContextRef picture = image;
    if (trialWidth != width || trialHeight != height) {
      trial = ContextPtr(
          createContextLikeDocument(document, std::size_t(trialWidth), std::size_t(trialHeight), false));
      // Without a trial picture there is nothing to measure: the search ends.
      if (!trial) return {};
      ODQCopyContextRect(image, trial.get(), nullptr, CGRectMake(0, 0, CGFloat(width), CGFloat(height)),
                         CGRectMake(0, 0, CGFloat(trialWidth), CGFloat(trialHeight)));
      picture = trial.get();
    }
    SInt64 length = 0;
    if (!trialFileLength(context, document, picture, trialWidth, trialHeight, prefs, defaults, &length))
      return {};
    const bool fits = length <= target;
    if (fits && !trial) {
      // The full size fits: the caller's picture is saved as it is.
      *outWidth = width;
      *outHeight = height;
      return {};
    }
    if (fits && trialWidth * trialHeight > bestWidth * bestHeight) {
      bestWidth = trialWidth;
      bestHeight = trialHeight;
      best = std::move(trial);
    }
    if (length > target) {
      w -= stepW;
      h -= stepH;
    } else if (w < fullWidth && length < target) {
      w += stepW;
      h += stepH;
      length = target;
    }
    if (w < 5 || h < 5) {
      if (!best) return {};
      break;
    }
    stepW /= 2;
    stepH /= 2;
    if (stepH <= 1 || stepW <= 1 || length < target) {
      if (!best) {
        *outWidth = trialWidth;
        *outHeight = trialHeight;
        return trial;
      }
      break;
    }
  }
  *outWidth = bestWidth;
  *outHeight = bestHeight;
  return best;
}

/// The quality whose file stays under the target: halving steps from 100, then single
/// steps. The target is a ceiling: the highest quality tried whose file fits is saved,
/// or, when none fits, the last one tried. The caller's quality when no trial could be
/// written.
SInt64 searchQuality(ODBContextManager* context, ODDocumentData* document, CGContextRef picture, SInt64 width,
                     SInt64 height, T_SavePrefsRecS prefs, ODUserDefaultsStore* defaults, SInt64 target) {
  SInt64 quality = 100, step = 50, tries = 3;
  SInt64 lastTried = prefs.JPEGQualitaet;
  SInt64 bestFit = 0;
  for (;;) {
    prefs.JPEGQualitaet = quality;
    SInt64 length = 0;
    if (!trialFileLength(context, document, picture, width, height, prefs, defaults, &length)) break;
    lastTried = quality;
    if (length <= target) bestFit = std::max(bestFit, quality);
    const SInt64 roundStep = step;
    if (step != 0) {
      if (length > target)
        quality -= step;
      else if (length < target)
        quality += step;
    } else {
      if (length > target) quality -= 1;
      tries -= 1;
    }
    if (quality > 100) break;
    if (roundStep >= -1 && roundStep <= 1 && tries <= 0) break;
    step /= 2;
  }
  return bestFit > 0 ? bestFit : lastTried;
}

/// A size target in bytes: the key's value times the unit (a stored value out of range
/// is held to what the product can hold).
SInt64 sizeTarget(const ODUserDefaultsStore* defaults, const char* key) {
  constexpr SInt64 kLargest = INT64_MAX / kJPEGSizeTargetUnit;
  return std::clamp<SInt64>(defaults->integerForKey(key), 0, kLargest) * kJPEGSizeTargetUnit;
}

}  // namespace

bool writeJPEGFromContext(ODBContextManager* context, ODDocumentData* documentData, CGContextRef imageContext,
                          SInt64 width, SInt64 height, const std::string& fileName, FSRef folderRef, OSType fileType,
                          bool interactive, int messageMode, ProgressReporter* progress,
                          const T_SavePrefsRecS* savePrefs, FSRef* outFileRef, ODUserDefaultsStore* defaults) {
  T_BildRecS* record = documentData ? documentData->bildPtr() : nullptr;
  if (!record || !imageContext || !savePrefs) return false;
  const T_SavePrefsRecS& prefs = *savePrefs;

  // A side JPEG cannot hold is refused before anything of the picture's size is made,
  // in libjpeg's own words: the encoder's bare parameter error told the user nothing.
  if (width > kJPEGMaximumSide || height > kJPEGMaximumSide) {
    if (interactive)
      fileServices().reportMessage(context,
                                   "The file " + withReportedFileNames(fileName) + " can't be saved as JPEG (" +
                                       std::to_string(width) + " x " + std::to_string(height) +
                                       " pixels): " + jpegSideLimitMessage() + ".",
                                   messageMode);
    return false;
  }
  // Pixels matched from the file's profile only to show them go back into it.
  const PixelsToSave saved = pixelsToSave(context, documentData, imageContext, prefs.JPEGEmbed_ICC != 0,
                                            FOUR_CHAR_CODE("JPEG"));
  imageContext = saved.image;
  Block icc;
  if (saved.profileValid && !record->QuellDatenSindLab && !record->QuellDatenSindCMYK && prefs.JPEGEmbed_ICC &&
      !(prefs.JPEGDontExportsRGB && fileNameOfPath(documentData->profileURL()) == "sRGB.icc"))
    readProfileInto(documentData->profileURL(), &icc);

  const std::size_t rowBytes = std::size_t(std::max<SInt64>(width, 0)) * 4 + 256;
  std::unique_ptr<UInt8[]> rowBuffer(new (std::nothrow) UInt8[rowBytes]);
  if (!rowBuffer) return false;

  const std::string path = POSIXPathOfFSRef(&folderRef) + "/" + fileName;
  const int components = isGreyContext(imageContext) ? 1 : 3;

  Block comment, photoshop, exif, xmp;
  if (prefs.JPEGEmbed_Comment) copyComment(record, &comment);
  if (prefs.JPEGEmbed_IPTC) photoshop.take(buildPhotoshopResourceBlock(context, record->IPTCPtr, documentData));
  if (prefs.JPEGEmbed_EXIF) {
    if (prefs.StoreJPEGWithOrgEXIF && record->orgEXIFPtr) {
      exif.take(duplicateSizedBlock(record->orgEXIFPtr));
    } else if (record->EXIFDataPtr) {
      SInt64 length = 0;
      const bool behind = defaults && defaults->integerForKey("ODSaveOptionJPEGStoreExifDataBehindDirectory") != 0;
      UInt8* block = buildEXIFBlockForSaving(documentData, imageContext, width, height,
                                             !prefs.JPEGEXIF_DonTUpdateWidthHeight, prefs.JPEGEXIF_SaveMakerNote != 0,
                                             prefs.JPEGEXIF_SaveUserComment != 0, behind, &length, path, defaults);
      if (exifBlockOutgrows(block, length)) {
        reportFileError(context, kEXIFTooLargeErr, fileName, messageMode);
        return false;
      }
      exif.take(block);
      exif.length = block ? std::size_t(std::max<SInt64>(length, 0)) : 0;
    }
  }
  if (prefs.JPEGEmbed_XMP) copyXMP(record, &xmp);
  if (prefs.JPEGCodec == kCodecLossless && messageMode == 0 && context)
    showNumberedNote(*context, kNoteLosslessJPEG, "", SInt16(messageMode));

  EncoderSource source = sourceOfContext(imageContext, width, height, components);
  if (components == 1 && source.bitsPerPixel == 8) source.palette = greyRamp();
  else source.palette = record->Palette;
  const T_ParameterRec* parameters = context ? context->paramPtr() : nullptr;
  int result = 0;
  ContextPtr scaledCMYK;
  if (record->FarbModus == kCMYKColorMode && !(parameters && parameters->mergeProfileIntoImage)) {
    // The document's own CMYK pixels with the CMYK profile, not the RGB rendering.
    buildDocumentCMYKContext(context, documentData);
    CGContextRef cmyk = record->CMYKContext;
    // The CMYK pixels have the document's size; a picture scaled for a size target gets
    // them scaled alike (not cut out of the full-size pixels).
    const std::size_t pictureWidth = CGBitmapContextGetWidth(imageContext);
    const std::size_t pictureHeight = CGBitmapContextGetHeight(imageContext);
    if (cmyk && (CGBitmapContextGetWidth(cmyk) != pictureWidth || CGBitmapContextGetHeight(cmyk) != pictureHeight)) {
      scaledCMYK = ContextPtr(ODQCreateBitmapContextLike(cmyk, pictureWidth, pictureHeight));
      if (scaledCMYK)
        ODQCopyContextRect(cmyk, scaledCMYK.get(), nullptr,
                           CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(cmyk)),
                                      CGFloat(CGBitmapContextGetHeight(cmyk))),
                           CGRectMake(0, 0, CGFloat(pictureWidth), CGFloat(pictureHeight)));
      cmyk = scaledCMYK.get();
    }
    if (!cmyk) {
      result = memFullErr;
    } else {
      source = sourceOfContext(cmyk, width, height, 4);
      icc.take(nullptr);
      readProfileInto(documentData->cmykProfileURL(), &icc);
    }
  }
  // A picture read from a JPEG whose density had no unit (an aspect ratio, not dots per
  // inch) keeps that density as it stood.
  int xDensity = int(std::lround(record->Xdpi)), yDensity = int(std::lround(record->Ydpi)), densityUnit = 1;
  if (isFSRefValid(&record->originalRef) &&
      readJFIFAspectOfFile(POSIXPathOfFSRef(&record->originalRef).c_str(), &xDensity, &yDensity))
    densityUnit = 0;
  if (result == 0) {
    result = compressPixelsToJPEGFile(
        path.c_str(), source.pixels, source.components, source.bitsPerPixel, source.bytesPerRow, source.width,
        source.height, int(std::clamp<SInt64>(prefs.JPEGQualitaet, 1, 100)), int(prefs.JPEGCodec), rowBuffer.get(),
        source.palette, xDensity, yDensity, comment.bytes(),
        comment.length, photoshop.bytes(), photoshop.length, exif.bytes(), exif.length, icc.bytes(), icc.length,
        static_cast<const char*>(xmp.data), xmp.length, interactive ? 1 : 0, progress, int(prefs.JPEGSubsampling),
        int(prefs.JPEGWriteJFIF), densityUnit);
  }
  if (result != 0 && result != 2) {
    // The encoder replaces the target only with a complete file, so a failure leaves
    // whatever was there before untouched (nothing is deleted here).
    if (interactive && result != 1) reportFileError(context, OSErr(result), fileName, messageMode);
    return false;
  }
  FSRef written;
  if (FSRefFromPOSIXPath(path, &written) != noErr) return false;
  FileInfo finderInfo{};
  finderInfo.fileType = fileType;
  finderInfo.fileCreator = chosenSaveCreator(context, kApplicationCreator);
  setFSRefFinderInfo(&written, &finderInfo);
  if (outFileRef) *outFileRef = written;
  return true;
}

bool writeJPEGImage(ODBContextManager* context, ODDocumentData* documentData, CGContextRef imageContext, SInt64 width,
                    SInt64 height, const std::string& fileName, FSRef folderRef, bool showDepthNote, bool interactive,
                    int messageMode, ProgressReporter* progress, const std::string& displayName,
                    const T_SavePrefsRecS* savePrefs, FSRef* outFileRef, ODUserDefaultsStore* defaults,
                    bool optimize) {
  T_BildRecS* record = documentData ? documentData->bildPtr() : nullptr;
  if (!record || !imageContext || !savePrefs) return false;
  const bool resizeToSize = defaults && defaults->boolForKey("ODJPEGSaveResizeToReachFileSize");
  const bool qualityToSize = defaults && defaults->boolForKey("ODJPEGSaveQualityToReachFileSize");

  if ((resizeToSize || qualityToSize) && messageMode == 0 &&
      defaults->boolForKey("ODJPEGUncheckSpecialFileSizeAfterSaving")) {
    const SInt16 answer = showStandardAlert(
        "You enabled the special filesize option for JPEG saving. This may result in a loss of picture "
        "quality/data. Do you want to save?",
        std::string(), "Save", "Cancel", std::string());
    if (answer != kAlertDefaultReturn) return false;
  }

  T_SavePrefsRecS prefs = *savePrefs;
  CGContextRef picture = imageContext;
  ContextPtr scaled;
  if (resizeToSize) {
    const SInt64 target = sizeTarget(defaults, "ODJPEGSaveResizeToReachFileSizeMB");
    record->JPEGProgressive = 0;
    prefs.JPEGCodec = kCodecBaseline;
    SInt64 foundWidth = width, foundHeight = height;
    scaled = searchPictureSize(context, documentData, imageContext, width, height, prefs, defaults, target,
                               &foundWidth, &foundHeight);
    if (scaled) {
      picture = scaled.get();
      width = foundWidth;
      height = foundHeight;
    }
  }
  if (qualityToSize) {
    const SInt64 target = sizeTarget(defaults, "ODJPEGSaveQualityToReachFileSizeMB");
    record->JPEGProgressive = 0;
    prefs.JPEGCodec = kCodecBaseline;
    prefs.JPEGQualitaet = searchQuality(context, documentData, picture, width, height, prefs, defaults, target);
  }

  if (showDepthNote && !isGreyContext(picture) && record->BitsProPixel != 32 && context)
    showNumberedNote(*context, kNoteJPEGDepth, displayName, SInt16(messageMode));

  const bool written = writeJPEGFromContext(context, documentData, picture, width, height, fileName, folderRef,
                                            kJPEGFileType, interactive, messageMode, progress, &prefs, outFileRef,
                                            defaults);
  if (written && optimize) optimiseSavedFile(&folderRef, fileName);
  return written;
}

}  // namespace od
