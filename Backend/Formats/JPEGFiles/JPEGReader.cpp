#include "Backend/Formats/JPEGFiles/JPEGReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "Backend/Formats/JPEGFiles/JPEGSegments.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/PreferenceHooks.h"

namespace od {

namespace {

// A stream whose data ends before its picture does: the decoder fills the missing rows
// with grey. The first scan is found by walking the segments (a thumbnail's marker
// inside APP1 does not count); entropy-coded data holds FF D9 only as that marker. A
// stream without it is decoded once more (at 1/8 size, rows thrown away) to tell a cut
// one from a complete one that lacks only the marker, which is whole.
bool jpegStreamEndsEarly(const UInt8* b, SInt64 n) {
  const std::size_t size = std::size_t(n);
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (b[at] != 0xFF) return true;
    const UInt8 marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    std::size_t payload = 0;
    if (!readJPEGSegmentBounds(b, size, at, &payload, &at)) return true;
    if (marker == 0xDA) {
      for (std::size_t i = at; i + 1 < size; ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xD9) return false;
      return jpegDataEndsBeforeImage(b, size);
    }
  }
  return true;
}

constexpr SInt32 kStartSearchWindow = 200;

bool beginsWithStartMarker(const UInt8* bytes, SInt64 length) {
  return length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

/// The offset of the first FF D8 FF within the first 200 bytes, or 0.
SInt32 findStartMarker(const UInt8* bytes, SInt32 length) {
  for (SInt32 j = 0; j < kStartSearchWindow && j + 4 < length; ++j)
    if (beginsWithStartMarker(bytes + j, length - j)) return j;
  return 0;
}

/// The scale the decoder may use for a preview of at least target × target size.
int previewScale(SInt64 width, SInt64 height, SInt32 targetWidth, SInt32 targetHeight) {
  for (int m : {8, 4, 2})
    if (width / m >= targetWidth && height / m >= targetHeight) return m;
  return 1;
}

/// A new context of the record's size and depth, of the layout createBitmapContextForDepth
/// gives, as the current layer's image context, filled with the clear colour. Made
/// directly: the opaque white fill of the general constructor would cost more than the
/// decoding of a large picture and be cleared again at once.
CGContextRef makeImageContext(ODDocumentData* document) {
  const T_BildRecS* rec = document->bildPtr();
  const bool grey = rec->BitsProPixel == 8;
  ODQBitmapKind kind{};
  if (rec->Breite <= 0 || rec->Hoehe <= 0 ||
      !ODQGetBitmapKindForColorModel(std::size_t(rec->BitsProPixel), grey ? kODQModelGray : kODQModelRGB, false, &kind))
    return nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateWithName(grey ? kCGColorSpaceGenericGray : kCGColorSpaceGenericRGB);
  const std::size_t width = std::size_t(rec->Breite);
  // A new bitmap's memory comes zero-filled: the clear colour.
  CGContextRef context = CGBitmapContextCreate(nullptr, width, std::size_t(rec->Hoehe), kind.bitsPerComponent,
                                               width * kind.bitsPerPixel / 8, space, kind.info);
  CGColorSpaceRelease(space);
  if (!context) return nullptr;
  adviseHugePages(CGBitmapContextGetData(context), CGBitmapContextGetBytesPerRow(context) * std::size_t(rec->Hoehe));
  setCurrentImageContext(document, context);
  CGContextRelease(context);
  return getCurrentImageContext(document);
}

/// makeImageContext for a size the data can plausibly fill and the memory can hold;
/// otherwise the size message and null, before anything of that size is allocated.
CGContextRef makeBudgetedImageContext(ODBContextManager* context, ODDocumentData* document, SInt64 dataLength,
                                      const std::string& name, SInt16 messageMode) {
  const T_BildRecS* rec = document->bildPtr();
  if (rec->Breite <= 0 || rec->Hoehe <= 0) return nullptr;
  CGContextRef image = nullptr;
  if (layerFitsDataBudget(rec->Breite, rec->Hoehe, rec->BitsProPixel, dataLength))
    image = makeImageContext(document);
  if (!image) reportPictureSizeRefused(context, name, rec->Breite, rec->Hoehe, messageMode);
  return image;
}

int decodeInto(CGContextRef context, const UInt8* bytes, SInt64 length, int scale, T_BildRecS* rec, int* quality) {
  int h = 0, v = 0;
  const int result = decodeJPEGStreamToRows(bytes, std::size_t(length), static_cast<UInt8*>(CGBitmapContextGetData(context)),
                                            CGBitmapContextGetBytesPerRow(context), CGBitmapContextGetHeight(context),
                                            scale, 0, &h, &v, 0, 1, quality);
  rec->h_rate = h;
  rec->v_rate = v;
  return result;
}

void setPascalText(Str255 target, const std::string& text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  target[0] = UInt8(n);
  std::memcpy(target + 1, text.data(), n);
}

/// "JPEG", or the quality text filled with "JPEG" and the quality; " (progressive)"
/// follows for progressive frames.
std::string formatDescription(int quality, bool progressive) {
  std::string text = "JPEG";
  if (quality >= 1) {
    const std::string pattern = localizedText("%@ (quality approx. %ld%%)");
    text.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern.compare(i, 2, "%@") == 0) {
        text += "JPEG";
        ++i;
      } else if (pattern.compare(i, 3, "%ld") == 0) {
        text += std::to_string(quality);
        i += 2;
      } else if (pattern.compare(i, 2, "%%") == 0) {
        text += '%';
        ++i;
      } else {
        text += pattern[i];
      }
    }
  }
  if (progressive) text += localizedText(" (progressive)");
  return text;
}

void takeEXIFResolution(ODBContextManager* context, T_BildRecS* rec) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  if (!bridge || !bridge->integerForKey("EXIFResolutionOverwriteJPEGResolution") || !rec->EXIFDataPtr) return;
  SInt64 numerator = 0, denominator = 0;
  if (getEXIFEntryRational(rec->EXIFDataPtr, 0, 282, &numerator, &denominator) && numerator > 0 && denominator > 0)
    rec->Xdpi = double(numerator) / double(denominator);
  if (getEXIFEntryRational(rec->EXIFDataPtr, 0, 283, &numerator, &denominator) && numerator > 0 && denominator > 0)
    rec->Ydpi = double(numerator) / double(denominator);
}

}  // namespace

bool readJPEGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                   const FSRef* fileRef, OSType fileType, SInt32 /*reserved1*/, bool takeTextBlocks, SInt32 startOffset,
                   SInt16 messageMode, SInt32 /*reserved2*/, bool reducedDecoding, SInt32 targetWidth,
                   SInt32 targetHeight) {
  if (!document || !bytes || length <= 0 || startOffset < 0 || startOffset >= length) return false;
  const std::string name = fileRef ? getNameStringOfFSRef(fileRef) : std::string();
  const std::string extension = getUpperCaseExtension(name);

  // Start repair and search. The caller's bytes may be a read-only mapping: a swapped
  // start marker is repaired in a copy.
  const UInt8* data = bytes;
  std::vector<UInt8> repaired;
  SInt32 offset = startOffset;
  if (startOffset == 0) {
    if (length >= 2 && bytes[0] == 0xD8 && bytes[1] == 0xFF) {
      repaired.assign(bytes, bytes + length);
      repaired[0] = 0xFF;
      repaired[1] = 0xD8;
      data = repaired.data();
    }
    if (fileRef && !beginsWithStartMarker(data, length)) {
      const SInt32 found = findStartMarker(data, length);
      if (found > 0 && extension == "JPG") offset = found;
    }
  }
  if (extension == "SKP") return false;

  T_BildRecS* rec = document->bildPtr();
  const UInt8* stream = data + offset;
  const SInt64 streamLength = SInt64(length) - offset;
  SInt64 components = 0, width = 0, height = 0;
  UInt8 progressive = 0, cmyk = 0;
  if (!parseJPEGMetadataSegments(context, document, stream, SInt32(streamLength), name, &components, &progressive,
                                 &cmyk, document, takeTextBlocks, true, true, messageMode, 0, &width, &height,
                                 fileType))
    return false;
  if (progressive) rec->JPEGWarProgressive = 1;
  if (cmyk) rec->QuellDatenSindCMYK = 1;
  setImageDimensions(document, width, height);

  int scale = 1;
  if (reducedDecoding && targetWidth != 0 && targetHeight != 0)
    scale = previewScale(width, height, targetWidth, targetHeight);
  if (scale > 1) {
    rec->VolleBreite = SInt32(width);
    rec->VolleHoehe = SInt32(height);
    setImageDimensions(document, (width + scale - 1) / scale, (height + scale - 1) / scale);
  }
  if (components == 1) {
    rec->BitsProPixel = 8;
    fillGrayPalette(rec->Palette, 8, true);
  } else {
    rec->BitsProPixel = 32;
  }

  CGContextRef image = makeBudgetedImageContext(context, document, streamLength, name, messageMode);
  if (!image) return false;
  startLoadTiming(document);
  int quality = 0;
  int result = decodeInto(image, stream, streamLength, scale, rec, &quality);
  if (result == kJPEGLosslessNotScalable) {
    // The stream cannot be decoded at a reduced size: the full size it is.
    setImageDimensions(document, rec->VolleBreite, rec->VolleHoehe);
    image = makeBudgetedImageContext(context, document, streamLength, name, messageMode);
    result = image ? decodeInto(image, stream, streamLength, 1, rec, &quality) : 0;
  }
  rec->LossLessSaveMoeglich = 1;
  const bool decoded = result > 0;
  if (!decoded) setCurrentImageContext(document, nullptr);

  rec->Format = FOUR_CHAR_CODE("JPEG");
  if (quality >= 1) rec->JPEGSourceQuality = quality;
  setPascalText(rec->Verfahren, formatDescription(quality, rec->JPEGWarProgressive != 0));
  stopLoadTiming(document);

  if (decoded) takeEXIFResolution(context, rec);
  if (decoded && extension == "JPS") rec->_is3D = 1;
  // Only a stream the decoder warned about is walked.
  if (decoded && result == 2 && jpegStreamEndsEarly(stream, streamLength)) reportIncompleteImageData(name);
  return decoded;
}

bool readJPEGImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length < 4 || *r.length > 0x7FFFFFFF) return false;
  const UInt8* bytes = *r.data;
  const SInt32 length = SInt32(*r.length);
  const bool looksLikeJPEG = beginsWithStartMarker(bytes, length) || (bytes[0] == 0xD8 && bytes[1] == 0xFF) ||
                             findStartMarker(bytes, length) > 0;
  if (!looksLikeJPEG) return false;
  const OSType fileType = r.fileType ? r.fileType : FOUR_CHAR_CODE("JPEG");
  return readJPEGImage(r.context, r.document, bytes, length, r.file, fileType, 0, true, 0, SInt16(r.reportMode), 0,
                       r.preview, r.previewWidth, r.previewHeight);
}

void resetEXIFOrientationOfDocument(ODDocumentData* document) {
  if (document) resetEXIFOrientationOfRecord(document->bildPtr());
}

}  // namespace od
