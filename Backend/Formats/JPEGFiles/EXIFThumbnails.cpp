#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/Quartz/ImageReduction.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

constexpr UInt16 kTagImageWidth = 256;
constexpr UInt16 kTagImageLength = 257;
constexpr UInt16 kTagOrientation = 274;
constexpr UInt16 kTagXResolution = 282;
constexpr UInt16 kTagYResolution = 283;
constexpr UInt16 kTagResolutionUnit = 296;
constexpr UInt16 kTagPixelXDimension = 40962;
constexpr UInt16 kTagPixelYDimension = 40963;

// Tags that describe the layout of a TIFF file, which the saved JPEG does not have.
constexpr UInt16 kTIFFStructureTags[] = {258, 259, 262, 273, 278, 279, 277, 284, 330, 254, 37398};

/// A JPEG file to decode for a thumbnail is read whole; larger files are refused.
constexpr std::streamoff kMaxThumbnailSourceBytes = INT_MAX;

using ContextPtr = CGPtr<CGContext>;

/// The resolution as hundredths; a value that rounds to 0 is left as it is.
void setResolution(EXIFStructRec* record, UInt16 tag, double dpi) {
  const double hundredths = std::round(dpi * 100.0);
  if (!(hundredths >= 1.0 && hundredths <= double(INT32_MAX))) return;
  for (UInt16 section : {kEXIFSectionMain, kEXIFSectionExif})
    setEXIFEntryRationalData(record, section, tag, kEXIFTypeRational, SInt64(hundredths), 100);
}

void updateImageFields(EXIFStructRec* record, const T_BildRecS* picture) {
  const UInt64 width = UInt64(std::max<SInt64>(picture->Breite, 0));
  const UInt64 height = UInt64(std::max<SInt64>(picture->Hoehe, 0));
  setEXIFEntryInlineValue(record, kEXIFSectionMain, kTagImageWidth, kEXIFTypeLong, width);
  setEXIFEntryInlineValue(record, kEXIFSectionMain, kTagImageLength, kEXIFTypeLong, height);
  setEXIFEntryInlineValue(record, kEXIFSectionMain, kTagOrientation, kEXIFTypeShort, 1);
  // A resolution of no unit (an aspect ratio) stays as the file held it.
  UInt64 unit = 0;
  if (getEXIFEntryValue(record, kEXIFSectionMain, kTagResolutionUnit, &unit) && unit == 1) return;
  setEXIFEntryInlineValue(record, kEXIFSectionMain, kTagResolutionUnit, kEXIFTypeShort, 2);
  setResolution(record, kTagXResolution, picture->Xdpi);
  setResolution(record, kTagYResolution, picture->Ydpi);
}

/// The picture's rectangle for fitting: QuickDraw rectangles hold 16-bit sides, so a
/// side beyond that range is brought into it with the aspect ratio kept (the box the
/// rectangle is fitted into is far smaller).
Rect pictureRectForFitting(SInt64 width, SInt64 height) {
  constexpr SInt64 kLargest = 32000;
  const SInt64 longer = std::max(width, height);
  if (longer > kLargest) {
    width = std::max<SInt64>(1, width * kLargest / longer);
    height = std::max<SInt64>(1, height * kLargest / longer);
  }
  return Rect{0, 0, SInt16(height), SInt16(width)};
}

/// The thumbnail the user wants: the DCF frame or not, and whether one is embedded at all.
struct ThumbnailChoice {
  bool dcf;
  bool embed;
};
ThumbnailChoice thumbnailChoice(const ODUserDefaultsStore* defaults) {
  return {defaults && defaults->integerForKey("ODSaveOptionJPEGDCFPreview") != 0,
          defaults && defaults->integerForKey("ODSaveOptionJPEGEmbed_EXIF_Preview") != 0};
}

}  // namespace

bool exifHoldsThumbnail(const EXIFStructRec* record) {
  // IFD1's JPEGInterchangeFormat, StripOffsets or Compression.
  return record && (hasEXIFEntry(record, kEXIFSectionThumbnail, 513) || hasEXIFEntry(record, kEXIFSectionThumbnail, 273) ||
                    hasEXIFEntry(record, kEXIFSectionThumbnail, 259));
}

void* ODQEncodeContextAsJPEG(CGContextRef context, SInt64* outLength) {
  if (outLength) *outLength = 0;
  CGImageRef image = context ? CGBitmapContextCreateImage(context) : nullptr;
  if (!image) return nullptr;
  std::vector<std::uint8_t> bytes;
  CGImageDestinationRef destination = CGImageDestinationCreateWithData(&bytes, kUTTypeJPEG, 1);
  bool ok = destination != nullptr;
  if (ok) {
    CGImageDestinationAddImage(destination, image, nullptr);
    ok = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
  }
  CGImageRelease(image);
  if (!ok || bytes.empty()) return nullptr;
  void* block = newSizedBlock(bytes.size());
  if (!block) return nullptr;
  std::memcpy(block, bytes.data(), bytes.size());
  if (outLength) *outLength = SInt64(bytes.size());
  return block;
}

void makeEXIFThumbnail(CGContextRef imageContext, void** outData, SInt64* outLength, SInt64* outWidth,
                       SInt64* outHeight, ODDocumentData* documentData, bool updateFields, bool dcfPreview,
                       bool embedPreview) {
  if (outData) *outData = nullptr;
  if (outLength) *outLength = 0;
  if (outWidth) *outWidth = 0;
  if (outHeight) *outHeight = 0;
  if (updateFields) {
    T_BildRecS* picture = documentData ? documentData->bildPtr() : nullptr;
    if (!picture || !picture->EXIFDataPtr) return;
    updateImageFields(picture->EXIFDataPtr, picture);
  }
  if (!embedPreview || !imageContext) return;

  const SInt64 width = SInt64(CGBitmapContextGetWidth(imageContext));
  const SInt64 height = SInt64(CGBitmapContextGetHeight(imageContext));
  if (width < 1 || height < 1) return;
  const Rect box = dcfPreview ? Rect{0, 0, SInt16(kDCFThumbnailHeight), SInt16(kDCFThumbnailWidth)}
                              : Rect{0, 0, SInt16(kEXIFThumbnailBox), SInt16(kEXIFThumbnailBox)};
  Rect fitted = pictureRectForFitting(width, height);
  fitRectCentered(&fitted, box);
  const SInt64 fittedWidth = std::max<SInt64>(1, getQuickDrawRectWidth(fitted));
  const SInt64 fittedHeight = std::max<SInt64>(1, getQuickDrawRectHeight(fitted));

  // The DCF frame keeps its whole box, the picture centred between black margins.
  const SInt64 thumbWidth = dcfPreview ? kDCFThumbnailWidth : fittedWidth;
  const SInt64 thumbHeight = dcfPreview ? kDCFThumbnailHeight : fittedHeight;
  ContextPtr thumb(ODQCreateRGBBitmapContext(std::size_t(thumbWidth), std::size_t(thumbHeight), 8,
                                             kCGImageAlphaNoneSkipFirst));
  if (!thumb) return;
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(thumb.get()));
  if (pixels) std::memset(pixels, 0, CGBitmapContextGetBytesPerRow(thumb.get()) * std::size_t(thumbHeight));
  // Quartz counts rows from the bottom: the top margin becomes the distance from the top.
  const CGRect destination =
      dcfPreview ? CGRectMake(fitted.left, CGFloat(thumbHeight - fitted.bottom), fittedWidth, fittedHeight)
                 : CGRectMake(0, 0, thumbWidth, thumbHeight);
  // A camera picture many times the thumbnail is reduced in steps (createReducedImage):
  // the one drawing would weigh a hundred pixels and more for each of the thumbnail's.
  // The thumbnail keeps its context's filter, the tent.
  CGPtr<CGImage> reduced;
  if (reducesInSteps(std::size_t(width), std::size_t(height), std::size_t(fittedWidth), std::size_t(fittedHeight))) {
    const CGPtr<CGImage> whole(ODQCreateSharedImageOfContext(imageContext));
    if (whole)
      reduced = CGPtr<CGImage>(createReducedImage(whole.get(), std::size_t(fittedWidth), std::size_t(fittedHeight),
                                       CGBitmapContextGetColorSpace(thumb.get()), kCGInterpolationDefault));
  }
  if (reduced)
    CGContextDrawImage(thumb.get(), destination, reduced.get());
  else
    ODQCopyContextRect(imageContext, thumb.get(), nullptr, CGRectMake(0, 0, width, height), destination);

  SInt64 length = 0;
  void* jpeg = ODQEncodeContextAsJPEG(thumb.get(), &length);
  if (!jpeg) return;
  if (outData) *outData = jpeg;
  else freeSizedBlock(&jpeg);
  if (outLength) *outLength = length;
  if (outWidth) *outWidth = thumbWidth;
  if (outHeight) *outHeight = thumbHeight;
}

UInt8* buildEXIFBlockForSaving(ODDocumentData* documentData, CGContextRef imageContext, SInt64 width, SInt64 height,
                               bool updatePixelDimensions, bool saveMakerNote, bool saveUserComment,
                               bool storeBehindDirectory, SInt64* outLength, const std::string& path,
                               ODUserDefaultsStore* defaults, SInt64 maxLength, std::string_view comment) {
  if (outLength) *outLength = 0;
  T_BildRecS* picture = documentData ? documentData->bildPtr() : nullptr;
  EXIFStructRec* record = picture ? picture->EXIFDataPtr : nullptr;
  if (!record) return nullptr;
  // A thumbnail the EXIF held is made again from the saved picture; EXIF without one
  // gets none: a save adds no picture the file did not hold.
  const bool heldThumbnail = exifHoldsThumbnail(record);

  removeDuplicateEXIFEntries(record, path.c_str());
  if (updatePixelDimensions) {
    for (UInt16 section : {kEXIFSectionMain, kEXIFSectionExif}) {
      setEXIFEntryValue(record, section, kTagPixelXDimension, UInt64(std::max<SInt64>(width, 0)));
      setEXIFEntryValue(record, section, kTagPixelYDimension, UInt64(std::max<SInt64>(height, 0)));
    }
  }
  for (UInt16 tag : kTIFFStructureTags) {
    SInt64 index = 0;
    UInt16 section = 0;
    if (findNextEXIFEntryWithTag(&index, tag, &section, record)) removeEXIFEntryAt(index, record);
  }

  const ThumbnailChoice choice = thumbnailChoice(defaults);
  void* thumbnail = nullptr;
  SInt64 thumbnailLength = 0, thumbnailWidth = 0, thumbnailHeight = 0;
  makeEXIFThumbnail(imageContext, &thumbnail, &thumbnailLength, &thumbnailWidth, &thumbnailHeight, documentData, true,
                    choice.dcf, choice.embed && heldThumbnail);
  UInt8* block = saveMakerNote && saveUserComment && !comment.empty()
                    ? buildEXIFBlockWithComment(record, comment, outLength, thumbnail, thumbnailLength, thumbnailWidth,
                                                thumbnailHeight, storeBehindDirectory, maxLength)
                    : buildEXIFBlock(record, outLength, thumbnail, thumbnailLength, thumbnailWidth, thumbnailHeight,
                                     saveMakerNote, saveUserComment, storeBehindDirectory, maxLength);
  freeSizedBlock(&thumbnail);
  return block;
}

OSErr writeEXIFThumbnailFileForJPEG(ODBContextManager* context, FSRef* outFileRef, FSRef fileRef) {
  ODUserDefaultsBridge* parameters = context ? context->userDefaults() : nullptr;
  constexpr const char* kRotateKey = "EXIFRotatesDependingOnOrientation";
  const std::int64_t savedRotate = parameters ? parameters->integerForKey(kRotateKey) : 0;
  // The thumbnail shows the pixels as stored; the orientation tag turns it on display.
  if (parameters) parameters->setValueForKey(PropertyValue(std::int64_t(0)), kRotateKey);

  std::vector<UInt8> bytes;
  {
    UserFileInput in(POSIXPathOfFSRef(&fileRef), std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
    if (size > 0 && size <= kMaxThumbnailSourceBytes) {
      bytes.resize(std::size_t(size));
      in.seekg(0);
      if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
    }
  }
  auto document = ODDocumentData::create(context);
  const bool opened = document && !bytes.empty() &&
                      readJPEGImage(context, document.get(), bytes.data(), SInt32(bytes.size()), &fileRef,
                                    FOUR_CHAR_CODE("JPEG"), 0, false, 0, kReportToBatch, 0, true,
                                    SInt32(kEXIFThumbnailBox), SInt32(kEXIFThumbnailBox));
  OSErr result = -1;
  if (opened) {
    const ThumbnailChoice choice = thumbnailChoice(context ? context->stdUserDefaults() : nullptr);
    void* thumbnail = nullptr;
    SInt64 length = 0, width = 0, height = 0;
    makeEXIFThumbnail(getCurrentImageContext(document.get()), &thumbnail, &length, &width, &height, document.get(),
                      false, choice.dcf, choice.embed);
    FSRef folder;
    std::string name;
    FSIORefNum fork = 0;
    if (!thumbnail) {
      result = -1;  // nothing to hand on: an empty file is no thumbnail
    } else if ((result = prepareTempFile("jpg", &folder, &name)) == noErr) {
      // A file that could not be created is a failure, never the preparation's success.
      result = ioErr;
      if (createAndOpenSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE("JPEG"), &fork, false, &folder, 0,
                                outFileRef)) {
        UInt32 written = 0;
        result = FSWriteFork(fork, fsFromStart, 0, UInt32(length), thumbnail, &written);
        // A thumbnail that did not reach the file leaves no file behind.
        if (result == noErr)
          result = FSCloseFork(fork);
        else
          FSAbandonFork(fork);
      }
    }
    freeSizedBlock(&thumbnail);
  }
  if (parameters) parameters->setValueForKey(PropertyValue(savedRotate), kRotateKey);
  return result;
}

}  // namespace od
