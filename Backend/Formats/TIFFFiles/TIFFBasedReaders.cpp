/*
 * Unwraps TIFF pages from two container formats for readTIFFImage and merges three 16-bit grey
 * images into one RGB image. The extension picks the path: IXV data is scanned for page starts and
 * the chosen page is read from its offset, while other data must show a TIFF byte-order mark at
 * offset 24 and is shifted to the front of its own buffer. The request form passes a
 * DetectionRequest through the same reader and then brings the request's length in line with that
 * shift. The merge works on images already held by three documents and leaves its result in the
 * first.
 */
#include "Backend/Formats/TIFFFiles/TIFFBasedReaders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

namespace od {

// A hit leaves the cursor on the start itself, so the caller must move it on before searching
// again or it gets the same page. Without a hit the cursor keeps its value. Data of 512 bytes or
// fewer yields nothing, and the same bound keeps the six-byte compare inside the data.
bool findNextIXVPageHeader(const UInt8* data, SInt64* cursor, SInt64 length) {
  static constexpr UInt8 kPageStart[6] = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00};
  if (!data || !cursor) return false;
  for (SInt64 i = std::max<SInt64>(*cursor, 0); i < length - 512; ++i) {
    if (std::memcmp(data + i, kPageStart, sizeof kPageStart) == 0) {
      *cursor = i;
      return true;
    }
  }
  return false;
}

bool readIXVOrAFPFile(ODBContextManager* context, ODDocumentData* document, UInt8* data, SInt64 length,
                      const FSRef* file, const std::string& fileName, SInt16 reportMode, ProgressReporter* progress,
                      bool preview, SInt32 previewWidth, SInt32 previewHeight, SubImageState* subImage,
                      UInt8* messageShown) {
  if (!document || !data || length <= 0) return false;
  const std::string ext = upperCaseExtension(fileName);
  T_BildRecS* rec = document->bildPtr();
  if (ext == "IXV") {
    std::vector<SInt64> pages;
    SInt64 cursor = 0;
    while (SInt32(pages.size()) < kMaxIXVPages && cursor < length - 512 &&
           findNextIXVPageHeader(data, &cursor, length)) {
      pages.push_back(cursor);
      // After a hit at 2000 the search resumes at 2512, so a start at 2300 is never listed.
      cursor += 512;
    }
    if (pages.empty()) return false;
    const SInt32 count = SInt32(pages.size());
    SInt32 index = count >= 2 ? nextSubImageIndex(count, reportMode, subImage) : 0;
    index = std::clamp(index, 0, count - 1);
    const SInt64 start = pages[std::size_t(index)];
    // Offsets inside a page count from its own header, so the reader gets the page start as its
    // data, with everything up to the end of the file.
    const bool read = readTIFFImage(context, document, data + start, length - start, file, fileName, reportMode,
                                    progress, preview, previewWidth, previewHeight, subImage, messageShown);
    if (count >= 2 && read) {
      rec->Seiten = count;
      rec->AktSeite = index;
    }
    setFormatNameText(rec->Verfahren, "IXOS Fax");
    return read;
  }
  // 32 is the prefix plus the 8-byte TIFF header; testing it first keeps the reads at 24 and 25
  // inside the data.
  if (length < 32 || !((data[24] == 'I' && data[25] == 'I') || (data[24] == 'M' && data[25] == 'M'))) return false;
  // Source and destination overlap, hence memmove. The caller's buffer is changed, and its last 24
  // bytes are left over.
  std::memmove(data, data + 24, std::size_t(length - 24));
  const bool read = readTIFFImage(context, document, data, length - 24, file, fileName, reportMode, progress, preview,
                                  previewWidth, previewHeight, subImage, messageShown);
  setFormatNameText(rec->Verfahren, "AFP");
  rec->Format = FOUR_CHAR_CODE("AFP ");
  return read;
}

bool readIXVOrAFPRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  UInt8 shown = 0;
  const SInt64 length = *r.length;
  const UInt8* d = *r.data;
  // Must be worked out before the read, which shifts the bytes tested here, and must match the
  // reader's own condition.
  const bool moves = upperCaseExtension(r.name) != "IXV" && length >= 32 &&
                     ((d[24] == 'I' && d[25] == 'I') || (d[24] == 'M' && d[25] == 'M'));
  const bool read = readIXVOrAFPFile(r.context, r.document, *r.data, length, r.file, r.name, SInt16(r.reportMode),
                                     r.progress, r.preview, r.previewWidth, r.previewHeight,
                                     static_cast<SubImageState*>(r.subImageState), &shown);
  // The AFP form moved the TIFF to the front of the block, which now holds it alone.
  if (moves) *r.length = length - 24;
  if (shown && r.stopFlag) *r.stopFlag = 1;
  return read;
}

void mergeIntensityMappingPages(ODDocumentData* red, ODDocumentData* green, ODDocumentData* blue) {
  if (!red || !green || !blue) return;
  CGContextRef planes[3] = {getCurrentImageContext(red), getCurrentImageContext(green), getCurrentImageContext(blue)};
  // A plane without an image, or not 16 bits per pixel, ends the merge with the first document
  // untouched.
  for (CGContextRef c : planes)
    if (!c || CGBitmapContextGetBitsPerPixel(c) != 16) return;
  const std::size_t w = CGBitmapContextGetWidth(planes[0]), h = CGBitmapContextGetHeight(planes[0]);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef merged = CGBitmapContextCreate(nullptr, w, h, 16, 0, rgb,
                                              kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little);
  CGColorSpaceRelease(rgb);
  if (!merged) return;
  auto* out = static_cast<UInt8*>(CGBitmapContextGetData(merged));
  const std::size_t outRowBytes = CGBitmapContextGetBytesPerRow(merged);
  for (int c = 0; c < 3; ++c) {
    // Pages smaller than the first leave their part of the image black.
    const std::size_t pw = std::min(w, CGBitmapContextGetWidth(planes[c]));
    const std::size_t ph = std::min(h, CGBitmapContextGetHeight(planes[c]));
    const auto* in = static_cast<const UInt8*>(CGBitmapContextGetData(planes[c]));
    const std::size_t inRowBytes = CGBitmapContextGetBytesPerRow(planes[c]);
    // Without the little-endian flag the samples are taken high byte first.
    const bool inLittle = (CGBitmapContextGetBitmapInfo(planes[c]) & kCGBitmapByteOrderMask) ==
                          kCGBitmapByteOrder16Little;
    for (std::size_t y = 0; y < ph; ++y) {
      const UInt8* src = in + y * inRowBytes;
      UInt8* dst = out + y * outRowBytes;
      for (std::size_t x = 0; x < pw; ++x) {
        const UInt16 grey = inLittle ? UInt16(src[2 * x] | src[2 * x + 1] << 8) : UInt16(src[2 * x] << 8 | src[2 * x + 1]);
        // Stretches 12 bits to the top of 16: 0x0123 becomes 0x1230 and 0x0FFF becomes 0xFFF0.
        const UInt16 v = UInt16(grey << 4);
        // Four 16-bit components make 8 bytes per pixel: blue (c = 2) of pixel 1 lands in bytes 12
        // and 13, low byte first as the merged context is declared.
        dst[8 * x + 2 * c] = UInt8(v);
        dst[8 * x + 2 * c + 1] = UInt8(v >> 8);
      }
    }
  }
  T_BildRecS* rec = red->bildPtr();
  rec->Seiten = 0;
  rec->AktSeite = 0;
  rec->BitsProPixel = 64;
  setCurrentImageContext(red, merged);
  CGContextRelease(merged);
}

}  // namespace od
