/*
 * Recognises several container formats by signature, extension or both, finds the JPEG stream
 * inside and passes it to the common JPEG reader through readEmbeddedJPEG. Each reader then writes
 * its container's format and method into the record, which has to follow the decoding so that
 * these values are the ones that stay. ITHMB data without a JPEG are converted from YUV instead,
 * and the FlashPix entry only gives a notice. The request functions at the end check that there is
 * data and unpack the request. The DSCIM reader shifts the caller's buffer in place, so later
 * users of that buffer see changed bytes.
 */
#include "Backend/Formats/Further/EmbeddedJPEGFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/ImageIO/CGImageSource.h"

namespace od {

namespace {

constexpr UInt8 kJFIFStart[7] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J'};
constexpr UInt8 kJPEGAPP0Start[4] = {0xFF, 0xD8, 0xFF, 0xE0};

bool readEmbeddedJPEG(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                      SInt64 offset, int reportMode) {
  // The length limit protects the narrowing to SInt32 below; an offset under the length then fits
  // as well.
  if (offset < 0 || offset >= length || length > 0x7FFFFFFF) return false;
  return readJPEGImage(context, document, bytes, SInt32(length), nullptr, FOUR_CHAR_CODE("JPEG"), 0, true,
                       SInt32(offset), SInt16(reportMode), 0, false, 0, 0);
}

// Returns the first match lying wholly in [from, end), or -1. With end 10 and a 7-byte pattern,
// the starts tried are 0 to 3. A negative from is raised to 0, and a range too short for the
// pattern finds nothing.
SInt64 findPattern(const UInt8* bytes, SInt64 from, SInt64 end, const UInt8* pattern, std::size_t size) {
  for (SInt64 i = std::max<SInt64>(from, 0); i + SInt64(size) <= end; ++i)
    if (bytes[i] == pattern[0] && std::memcmp(bytes + i, pattern, size) == 0) return i;
  return -1;
}

// position is both the place to start and the result; on a miss it keeps its value.
bool findPatternFrom(const UInt8* bytes, SInt64 length, SInt64* position, const UInt8* pattern, std::size_t size) {
  const SInt64 at = findPattern(bytes, *position, length, pattern, size);
  if (at < 0) return false;
  *position = at;
  return true;
}

void setEmbeddedFormat(ODDocumentData* document, OSType format, const char* method) {
  T_BildRecS* rec = document->bildPtr();
  rec->Format = format;
  cToPascalString(method, rec->Verfahren);
}

// Each byte is widened to UInt32 before its shift, since a top byte of 0x80 or more shifted by 24
// would not fit a signed int.
UInt32 readLE32(const UInt8* p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }

}  // namespace

bool findJFIFStart(const UInt8* bytes, SInt64 length, SInt64* position) {
  return findPatternFrom(bytes, length, position, kJFIFStart, sizeof kJFIFStart);
}

bool findJPEGAPP0Start(const UInt8* bytes, SInt64 length, SInt64* position) {
  return findPatternFrom(bytes, length, position, kJPEGAPP0Start, sizeof kJPEGAPP0Start);
}

// The high nibble counts tens and the low one units: 0x23 gives 2 * 10 + 3 = 23. Nibbles above 9
// are not rejected.
int decodeBCDByte(UInt8 value) { return (value >> 4) * 10 + (value & 0x0F); }

// u and v are centred on 0.5, where all three channels equal y. The clamp is needed because sums
// leave the range: y = 1 and v = 1 give a red of 1.57, and converting a number too large for 16
// bits is undefined.
void convertYUVToRGB16(double y, double u, double v, std::uint16_t rgb[3]) {
  const double r = y + 1.14 * (v - 0.5), g = y - 0.394 * (u - 0.5) - 0.581 * (v - 0.5), b = y + 2.028 * (u - 0.5);
  rgb[0] = std::uint16_t(std::clamp(r, 0.0, 1.0) * 65535.0);
  rgb[1] = std::uint16_t(std::clamp(g, 0.0, 1.0) * 65535.0);
  rgb[2] = std::uint16_t(std::clamp(b, 0.0, 1.0) * 65535.0);
}

void convertITHMBFields(const UInt8* bytes, UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height) {
  // Each field holds 240 rows of 1,440 bytes, two bytes a pixel. The source stride is fixed, so
  // width and height must not exceed 720 and 480.
  constexpr SInt64 kFieldBytes = kITHMBFrameBytes / 2, kRowBytes = 1440;
  for (SInt64 r = 0; r < height; ++r) {
    // Even rows come from the first field and odd rows from the second. Row 5 starts at 345,600 +
    // 2 * 1,440 = 348,480.
    const UInt8* src = bytes + (r % 2) * kFieldBytes + (r / 2) * kRowBytes;
    UInt8* out = pixels + r * rowBytes;
    // Four bytes U, Y0, V, Y1 make two neighbouring pixels that share U and V. For an odd width
    // the last column would stay unwritten.
    for (SInt64 pair = 0; pair < width / 2; ++pair, src += 4) {
      const double u = src[0] / 255.0, v = src[2] / 255.0;
      for (int k = 0; k < 2; ++k) {
        std::uint16_t rgb[3];
        convertYUVToRGB16(src[1 + 2 * k] / 255.0, u, v, rgb);
        UInt8* p = out + (2 * pair + k) * 4;
        // The first byte of an XRGB pixel is the unused one; the colours keep the high byte of
        // their 16-bit values.
        p[0] = 255;
        p[1] = UInt8(rgb[0] >> 8);
        p[2] = UInt8(rgb[1] >> 8);
        p[3] = UInt8(rgb[2] >> 8);
      }
    }
  }
}

// The document is changed only once the copy exists, so every false return leaves the old picture
// and its dimensions in place.
bool replaceContextWithScaledCopy(ODDocumentData* document, SInt64 width, SInt64 height) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image || width <= 0 || height <= 0) return false;
  CGContextRef scaled = ODQCreateBitmapContextLike(image, std::size_t(width), std::size_t(height));
  if (!scaled) return false;
  ODQCopyContextRect(image, scaled, nullptr,
                     CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(image)), CGFloat(CGBitmapContextGetHeight(image))),
                     CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
  setCurrentImageContext(document, scaled);
  CGContextRelease(scaled);
  setImageDimensions(document, width, height);
  return true;
}

bool warnFlashPixImage(ODBContextManager* context, ODDocumentData*, const UInt8* bytes, SInt64 length,
                       const std::string& fileName, int reportMode) {
  static constexpr UInt8 kCompoundFile[6] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1};
  // The length is tested before the compare, which reads six bytes.
  if (!context || !bytes || length < 6 || getUpperCaseExtension(fileName) != "FPX" ||
      std::memcmp(bytes, kCompoundFile, 6) != 0)
    return false;
  // The name may be a whole path, so only the part behind the last slash is shown.
  const std::string shown = fileName.substr(fileName.rfind('/') == std::string::npos ? 0 : fileName.rfind('/') + 1);
  const std::string message = "The file " + shown +
                              " seems to be stored in the patent protected FlashPix format. So, Ordalith will try to "
                              "open the public JPEG content if available. We are not allowed to implement a decoder "
                              "for the FlashPix encoded data.";
  // Batch runs and previews must not stop at an alert: they log the notice.
  if (reportMode == 0 || reportMode == 5)
    reportMessageByMode(*context, message, SInt16(reportMode));
  else
    std::fprintf(stderr, "[OD] %s\n", message.c_str());
  // False even after the notice, so the file still counts as not handled.
  return false;
}

bool readPSFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string&, int reportMode, SubImageState* subImage) {
  // The search starts at byte 4 and a picture must start below length - 1024, so 1,029 bytes is
  // the shortest length that leaves a place for one.
  if (!document || !bytes || length <= 1028 || std::memcmp(bytes, "FSPA", 4) != 0) return false;
  std::vector<SInt64> starts;
  SInt64 from = 4;
  // Pictures start below length - 1,024.
  const SInt64 searched = length - 1024 + SInt64(sizeof kJFIFStart) - 1;
  while (starts.size() < 256) {
    SInt64 at = from;
    // The end passed here puts the last possible start at length - 1025: for 5,000 bytes, searched
    // is 3,982, and a 7-byte pattern can start at 3,975 at the latest.
    if (!findJFIFStart(bytes, searched, &at)) break;
    starts.push_back(at);
    // Another JFIF start within 1,024 bytes of the one just found is passed over and makes no page
    // of its own.
    from = at + 1024;
    if (from >= length - 1024) break;
  }
  if (starts.empty()) return false;
  const SInt32 count = SInt32(starts.size());
  // Pages count from 0. The clamp keeps the chosen index inside starts, which is indexed without a
  // check below.
  const SInt32 index = std::clamp(nextSubImageIndex(count, reportMode, subImage), 0, count - 1);
  if (!readEmbeddedJPEG(context, document, bytes, length, starts[std::size_t(index)], reportMode)) return false;
  T_BildRecS* rec = document->bildPtr();
  // A single picture leaves the page fields as they are.
  if (count > 1) {
    rec->Seiten = count;
    rec->AktSeite = index;
  }
  setEmbeddedFormat(document, FOUR_CHAR_CODE(".PWP"), "PSF");
  return true;
}

bool readITHMBImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    const std::string& fileName, int reportMode) {
  if (!document || !bytes || getUpperCaseExtension(fileName) != "ITHMB" || length < kITHMBFrameBytes) return false;
  // A file of exactly one frame is not searched, so pixel bytes that happen to look like a JPEG
  // start cannot mislead the reader.
  if (length > kITHMBFrameBytes) {
    SInt64 at = 0;
    if (findJPEGAPP0Start(bytes, length - 1024 + SInt64(sizeof kJPEGAPP0Start) - 1, &at)) {
      // Once a start is found the JPEG decides: if it cannot be read, the raw frame is not tried.
      const bool read = readEmbeddedJPEG(context, document, bytes, length, at, reportMode);
      if (read) setEmbeddedFormat(document, FOUR_CHAR_CODE("ithm"), "ithmb");
      return read;
    }
  }
  startLoadTiming(document);
  CGContextRef frame = ODQCreateXRGBBitmapContext(720, 480);
  if (!frame) {
    stopLoadTiming(document);
    return false;
  }
  // Only the first 691,200 bytes are converted, whatever follows them.
  convertITHMBFields(bytes, static_cast<UInt8*>(CGBitmapContextGetData(frame)),
                     SInt64(CGBitmapContextGetBytesPerRow(frame)), 720, 480);
  T_BildRecS* rec = document->bildPtr();
  rec->BitsProPixel = 32;
  setCurrentContextsFromBitmap(document, frame, false, false);
  CGContextRelease(frame);
  setImageDimensions(document, 720, 480);
  setEmbeddedFormat(document, FOUR_CHAR_CODE("ithm"), "ithmb");
  stopLoadTiming(document);
  return true;
}

bool readHeaderedJPEGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                           const std::string& fileName, int reportMode, const std::string& extension) {
  static constexpr UInt8 kStart[3] = {0xFF, 0xD8, 0xFF};
  if (!document || !bytes || length < 4 || std::memcmp(bytes, kStart, 3) == 0) return false;
  SInt64 at = -1;
  // Position 0 was ruled out above. The second bound keeps the three-byte compare inside the data.
  for (SInt64 i = 1; i < 2048 && i + 4 < length; ++i)
    if (std::memcmp(bytes + i, kStart, 3) == 0) {
      at = i;
      break;
    }
  // The extension is compared with an upper-case one, so the argument must be given in capitals.
  if (at < 0 || fileName.empty() || getUpperCaseExtension(fileName) != extension) return false;
  const bool read = readEmbeddedJPEG(context, document, bytes, length, at, reportMode);
  setEmbeddedFormat(document, FOUR_CHAR_CODE("SNX "), "SNX");
  return read;
}

bool readDSCIMImage(ODBContextManager* context, ODDocumentData* document, UInt8* bytes, SInt64 length, int reportMode,
                    ProgressReporter*) {
  if (!document || !bytes || length < 8 || bytes[0] != 0x80 || std::memcmp(bytes + 2, "DSCIM", 5) != 0) return false;
  SInt64 offset = 0, at = 0;
  bool ended = false;
  std::string dateText;
  // The data are a chain of records: a tag byte, a size byte, then size bytes of payload. The
  // signature checked above is the start of the first record's payload, so the walk begins at 0.
  while (at + 2 <= length) {
    const UInt8 tag = bytes[at], size = bytes[at + 1];
    const UInt8* payload = bytes + at + 2;
    if (tag == 0xFF) {
      ended = true;
      break;
    }
    // A record reaching past the data ends the walk without the end tag, and the file is then
    // refused.
    if (at + 2 + size > length) break;
    // The payload holds BCD bytes: zone first, then from index 2 on year, month, day, hour, minute
    // and second; index 1 is not used.
    if (tag == 0x81 && size >= 8) {
      const int zone = decodeBCDByte(payload[0]);
      const int year = decodeBCDByte(payload[2]);
      std::tm t{};
      // Two-digit years below 51 belong to the 2000s: 7 becomes 2007 and is stored as 107, while
      // 98 becomes 1998 and is stored as 98.
      t.tm_year = (year < 51 ? 2000 + year : 1900 + year) - 1900;
      t.tm_mon = decodeBCDByte(payload[3]) - 1;
      t.tm_mday = decodeBCDByte(payload[4]);
      t.tm_hour = decodeBCDByte(payload[5]);
      t.tm_min = decodeBCDByte(payload[6]);
      t.tm_sec = decodeBCDByte(payload[7]);
      char date[64] = {}, time[32] = {};
      std::strftime(date, sizeof date, "%B %d, %Y", &t);
      std::strftime(time, sizeof time, "%H:%M:%S", &t);
      dateText = std::string(date) + " " + time + " GMT+" + std::to_string(zone);
    } else if (tag == 0x80 && size >= 58) {
      // Big-endian, in payload bytes 54 to 57, hence the minimum size of 58. Built as unsigned,
      // the offset cannot turn negative; if several such records occur, the last one counts.
      offset = SInt64(UInt32(payload[54]) << 24 | UInt32(payload[55]) << 16 | UInt32(payload[56]) << 8 | payload[57]);
    }
    at += 2 + size;
  }
  // An offset of 0 means that no record gave one. The buffer is still untouched here, so a file
  // refused up to this point keeps its bytes.
  if (!ended || offset <= 0 || offset >= length) return false;
  // memmove, because source and target overlap whenever the offset is smaller than the stream.
  std::memmove(bytes, bytes + offset, std::size_t(length - offset));
  if (!readEmbeddedJPEG(context, document, bytes, length - offset, 0, reportMode)) return false;
  setEmbeddedFormat(document, FOUR_CHAR_CODE("j6i "), "j6i");
  T_BildRecS* rec = document->bildPtr();
  // The shorter side grows by a fifth: 640 x 400 becomes 640 x 480, and 400 x 640 becomes 480 x
  // 640. Equal sides widen the picture.
  SInt64 width = rec->Breite, height = rec->Hoehe;
  // Its pixels are not square.
  if (height < width)
    height = height * 12 / 10;
  else
    width = width * 12 / 10;
  // The result is not tested: if scaling fails, the picture stays unscaled and the file still
  // counts as read.
  replaceContextWithScaledCopy(document, width, height);
  if (!dateText.empty()) appendStringToComment(dateText, true, &rec->KommentarPtr, false);
  return true;
}

bool readHPIImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode) {
  if (!document || !bytes || length < 28 || bytes[0] != 0x89 || std::memcmp(bytes + 1, "HPI", 3) != 0 ||
      getUpperCaseExtension(fileName) != "HPI")
    return false;
  // The unsigned 32-bit fields are held in 64 bits, so the checks below cannot wrap. With 1,000
  // bytes of data, a part at 900 may be at most 100 long. A PNG length of 0 means no mask, though
  // its offset must still lie inside the data.
  const SInt64 jpegOffset = readLE32(bytes + 12), jpegLength = readLE32(bytes + 16);
  const SInt64 pngOffset = readLE32(bytes + 20), pngLength = readLE32(bytes + 24);
  // Both parts must lie inside the data.
  if (jpegLength <= 0 || jpegOffset >= length || jpegLength > length - jpegOffset || pngOffset >= length ||
      pngLength > length - pngOffset)
    return false;
  CGImageRef mask = pngLength > 0 ? ODCreateImageFromPNGData(bytes + pngOffset, std::size_t(pngLength)) : nullptr;
  // The mask is owned here from its creation, so the failing path has to release it too.
  if (!readEmbeddedJPEG(context, document, bytes + jpegOffset, jpegLength, 0, reportMode)) {
    if (mask) CGImageRelease(mask);
    return false;
  }
  T_BildRecS* rec = document->bildPtr();
  if (mask) {
    // The mask's light parts keep the picture: the alpha context holds the inverse of
    // its grey values (255 transparent).
    const std::size_t w = std::size_t(rec->Breite), h = std::size_t(rec->Hoehe);
    // The context has the picture's size, not the mask's, so drawing scales a mask of other
    // dimensions to fit. If no context can be made, the picture is kept without alpha.
    CGContextRef grey = ODQCreateGrayBitmapContextWithInfo(w, h, 8, kCGImageAlphaNone);
    if (grey) {
      CGContextDrawImage(grey, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), mask);
      auto* p = static_cast<UInt8*>(CGBitmapContextGetData(grey));
      const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(grey);
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) p[y * rowBytes + x] = UInt8(255 - p[y * rowBytes + x]);
      setCurrentAlphaContext(document, grey);
      CGContextRelease(grey);
    }
    CGImageRelease(mask);
  }
  rec->BitsProPixel = 32;
  setEmbeddedFormat(document, FOUR_CHAR_CODE("HPI "), "HPI");
  return true;
}

// ---- Detection entries -----------------------------------------------------------------------

namespace {
// Data and length are reached through pointers, so both are tested before being followed; the
// entries below rely on && to stop before they dereference them.
bool embeddedHasData(const DetectionRequest& r) { return r.data && *r.data && r.length && *r.length > 0; }
// The path stands in for a missing name, which is enough for the extension checks.
std::string embeddedName(const DetectionRequest& r) {
  if (!r.name.empty()) return r.name;
  return r.file ? POSIXPathOfFSRef(r.file) : std::string();
}
}  // namespace

bool warnFlashPixImageRequest(DetectionRequest& r) {
  return embeddedHasData(r) && warnFlashPixImage(r.context, r.document, *r.data, *r.length, embeddedName(r), r.reportMode);
}
bool readPSFImageRequest(DetectionRequest& r) {
  return embeddedHasData(r) && readPSFImage(r.context, r.document, *r.data, *r.length, embeddedName(r), r.reportMode,
                                            static_cast<SubImageState*>(r.subImageState));
}
bool readITHMBImageRequest(DetectionRequest& r) {
  return embeddedHasData(r) && readITHMBImage(r.context, r.document, *r.data, *r.length, embeddedName(r), r.reportMode);
}
bool readHeaderedJPEGImageRequest(DetectionRequest& r) {
  return embeddedHasData(r) &&
         readHeaderedJPEGImage(r.context, r.document, *r.data, *r.length, embeddedName(r), r.reportMode, "SNX");
}
// No name is passed on: the signature and the records alone decide.
bool readDSCIMImageRequest(DetectionRequest& r) {
  return embeddedHasData(r) && readDSCIMImage(r.context, r.document, *r.data, *r.length, r.reportMode, r.progress);
}
bool readHPIImageRequest(DetectionRequest& r) {
  return embeddedHasData(r) && readHPIImage(r.context, r.document, *r.data, *r.length, embeddedName(r), r.reportMode);
}

}  // namespace od
