/*
 * Writes bitmaps as headerless pixel rows and recognises three kinds of such files on reading. The
 * writer collects its options into a layout and an optional header, opens the save file, sends the
 * image or each film frame through one shared row buffer, and lets codecFinishFile keep or drop
 * the result. The readers first check the extension, then find a size in a resource, in a short
 * header or from the file's length, and describe the pixels in RawImportParameters for the common
 * import. They become reachable by format detection through registerRawFileReaders.
 */
#include "Backend/Formats/Codec/RawFiles.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

// The last step of all three readers. The format name goes into the document's record only after
// the import has succeeded.
bool importAs(const CodecReadArgs& args, const RawImportParameters& p, const char* name) {
  if (!importRawPixelData(args.context, args.document, FOUR_CHAR_CODE("RAW "), args.bytes, args.length, p,
                          args.alertKind, args.progress))
    return false;
  getStr255(name, args.document->bildPtr()->Verfahren);
  return true;
}

// Channel bytes of the 32-bit pixel (0 alpha, 1 red, 2 green, 3 blue) each colour format
// writes, in order; -1 ends a three-channel format.
constexpr int kColourFormats[6][4] = {{1, 2, 3, -1}, {0, 1, 2, 3}, {1, 2, 3, 0},
                                      {3, 2, 1, -1}, {0, 3, 2, 1}, {3, 2, 1, 0}};

// The colour format is the option as stored and may be out of range; whoever indexes
// kColourFormats with it clamps it first. The interleaved flag matters for 32-bit images only.
struct RawLayout {
  SInt64 colourFormat = 0;
  bool interleaved = true;
};

// One image's rows into the fork; the row buffer holds one row.
bool writeRawRows(const CodecWriteArgs& args, CGContextRef image, FSIORefNum fork, const RawLayout& layout,
                  std::vector<UInt8>& row, bool reportRows) {
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  const SInt64 width = SInt64(CGBitmapContextGetWidth(image)), height = SInt64(CGBitmapContextGetHeight(image));
  const SInt64 bpp = SInt64(CGBitmapContextGetBitsPerPixel(image));
  if (!base || width <= 0 || height <= 0) return false;
  const CGImageAlphaInfo alphaInfo = CGBitmapContextGetAlphaInfo(image);
  // Without alpha the first byte of a pixel is padding of no defined value, so channel() writes
  // 255 in its place.
  const bool opaque = alphaInfo == kCGImageAlphaNoneSkipFirst || alphaInfo == kCGImageAlphaNone;
  const int* order = kColourFormats[std::clamp<SInt64>(layout.colourFormat, 0, 5)];
  const int channels = order[3] < 0 ? 3 : 4;
  // Sends the first count bytes of the row buffer, which each row fills again from the start.
  auto write = [&](SInt64 count) {
    return writeForkBytesReportingError(args.context, fork, UInt32(count), row.data(), args.alertKind);
  };
  auto channel = [&](const UInt8* pixel, int c) { return c == 0 && opaque ? UInt8(255) : pixel[c]; };
  // Planes are written by going over the whole image once per channel: a 7 × 5 image in format 0
  // takes three passes of 35 bytes each. Images of fewer bits have one pass whatever the option
  // says.
  const int passes = bpp == 32 && !layout.interleaved ? channels : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (SInt64 y = 0; y < height; ++y) {
      const UInt8* src = base + std::size_t(y) * rowBytes;
      SInt64 n = 0;
      if (bpp < 32) {
        // Only the bytes holding pixels are copied, not the bitmap's row padding: 10 pixels of 1
        // bit take (10 + 7) / 8 = 2 bytes.
        n = (width * bpp + 7) / 8;
        std::copy(src, src + n, row.begin());
      } else if (passes == 1) {
        for (SInt64 x = 0; x < width; ++x)
          for (int c = 0; c < channels; ++c) row[std::size_t(n++)] = channel(src + 4 * x, order[c]);
      } else {
        for (SInt64 x = 0; x < width; ++x) row[std::size_t(n++)] = channel(src + 4 * x, order[pass]);
      }
      if (!write(n)) return false;
      // Rows are reported for a single image only; for a film the caller reports by frame. A
      // cancel returns false like a failed write, so the file is dropped.
      if (reportRows && args.progress) {
        UInt8 cancel = 0;
        reportProgressStoreCancelByte(args.progress, SInt32((y + 1) * 100 / height), &cancel);
        if (cancel) return false;
      }
    }
  }
  return true;
}

// Appends one header field of 4 or 2 bytes. Width 7 as a 16-bit field becomes 0, 7, or 7, 0 with
// little set.
void putField(std::vector<UInt8>& header, UInt32 v, bool word32, bool little) {
  const int bytes = word32 ? 4 : 2;
  for (int i = 0; i < bytes; ++i) header.push_back(UInt8(v >> (8 * (little ? i : bytes - 1 - i))));
}

// These wrappers give the readers the signature that registerProbeReader takes.
bool readRawWithResourceRequest(DetectionRequest& r) { return readRawImageWithSizeResource(codecReadArgsFrom(r)); }
bool readRGB16Request(DetectionRequest& r) { return readRGB16Image(codecReadArgsFrom(r)); }
bool readCPBitmapRequest(DetectionRequest& r) { return readCPBitmapImage(codecReadArgsFrom(r)); }

}  // namespace

bool writeRawImage(const CodecWriteArgs& args) {
  if (!args.image) return false;
  const SInt64 width = SInt64(CGBitmapContextGetWidth(args.image));
  const SInt64 bpp = SInt64(CGBitmapContextGetBitsPerPixel(args.image));
  RawLayout layout;
  layout.colourFormat = codecOptionInteger(args, "ODSaveOptionRAWColorFormat", 0);
  layout.interleaved = codecOptionInteger(args, "ODSaveOptionRAWExportInterlace", 1) != 0;
  std::vector<UInt8> header;
  const bool little = codecOptionInteger(args, "ODSaveOptionRAWFormatWord", 0) != 0;
  const SInt64 colour = std::clamp<SInt64>(layout.colourFormat, 0, 5);
  // Formats 0 and 3 write three channels, so a 32-bit image is declared as 24 bits. The test must
  // agree with the rows of kColourFormats that end in -1.
  const UInt32 depth = bpp == 32 && (colour == 0 || colour == 3) ? 24 : UInt32(bpp);
  // The fields are independent, but their order is fixed: width, height, depth. For a film they
  // describe args.image, not the single frames.
  if (codecOptionInteger(args, "ODSaveOptionRAWWidth", 0) == 1)
    putField(header, UInt32(width), codecOptionInteger(args, "ODSaveOptionRAWWidthWord", 0) != 0, little);
  if (codecOptionInteger(args, "ODSaveOptionRAWHeight", 0) == 1)
    putField(header, UInt32(CGBitmapContextGetHeight(args.image)),
             codecOptionInteger(args, "ODSaveOptionRAWHeightWord", 0) != 0, little);
  if (codecOptionInteger(args, "ODSaveOptionRAWDepth", 0) == 1)
    putField(header, depth, codecOptionInteger(args, "ODSaveOptionRAWDepthWord", 0) != 0, little);

  // Four bytes a pixel is the most any layout needs for a row, and the minimum of 1 keeps the
  // buffer from being empty.
  std::vector<UInt8> row(std::size_t(std::max<SInt64>(4 * width, 1)));
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, FOUR_CHAR_CODE("RAW "), &fork, false,
                             &args.folder, args.alertKind, args.written))
    return false;
  // From here on the fork is open: a failure only clears ok instead of returning, so that
  // codecFinishFile is reached on every path.
  bool ok = header.empty() ||
            writeForkBytesReportingError(args.context, fork, UInt32(header.size()), header.data(), args.alertKind);
  const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
  // A film type of four spaces marks a document without a film; it counts as 0 frames and
  // args.image is written.
  const SInt64 frames = rec && rec->FilmTyp != FOUR_CHAR_CODE("    ") ? SInt64(getDocFilmFrameCount(args.document)) : 0;
  if (ok && frames <= 0) {
    ok = writeRawRows(args, args.image, fork, layout, row, true);
  } else {
    for (SInt64 k = 0; ok && k < frames; ++k) {
      CGContextRef frame = getFilmFrameContext(args.document, k);
      // The row buffer was sized for args.image. With a width of 100 it holds 400 bytes, so a
      // frame of 101 pixels, needing 404, fails the save instead of writing past the end.
      ok = frame && CGBitmapContextGetWidth(frame) * 4 <= row.size() &&
           writeRawRows(args, frame, fork, layout, row, false);
      if (ok && args.progress) {
        UInt8 cancel = 0;
        reportProgressStoreCancelByte(args.progress, SInt32((k + 1) * 100 / frames), &cancel);
        ok = !cancel;
      }
    }
  }
  // A failed or cancelled save keeps the old file: the new bytes are dropped.
  return codecFinishFile(args, fork, ok);
}

bool readRawImageWithSizeResource(const CodecReadArgs& args) {
  if (!args.document || !args.file || getUpperCaseExtension(args.fileName) != "RAW") return false;
  ResourceForkMap* map = nullptr;
  if (parseResourceForkMap(args.file, &map, false, false) != noErr || !map) return false;
  Handle h = getResourceFromMap(map, FOUR_CHAR_CODE("8BIM"), 1029);
  // The handle is used after its map is gone and belongs to this function, which disposes of it
  // below.
  disposeResourceForkMap(&map);
  if (!h) return false;
  const Size size = GetHandleSize(h);
  const auto* p = reinterpret_cast<const UInt8*>(*h);
  // Reads n bytes, highest first, without a bounds check of its own; the size test below must come
  // before any call. The furthest read, be(18, 2), ends at byte 20.
  auto be = [&](int at, int n) {
    UInt32 v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[at + i];
    return v;
  };
  // A 16-bit field, width and height (32-bit), 2 + 6 bytes, the bits per channel.
  RawImportParameters params;
  bool fits = size >= 20;
  if (fits) {
    params.width = SInt64(be(2, 4));
    params.height = SInt64(be(6, 4));
    fits = be(18, 2) == 8 && params.width >= 1 && params.height >= 1 && params.width <= 16384 &&
           params.height <= 16384;
  }
  // Disposed of before the result is looked at, so that a declined file releases it too; p must
  // not be used after this.
  DisposeHandle(h);
  if (!fits) return false;
  params.colorMode = kRawColorDirect;
  params.mode = kRawDirectBytes;
  params.subMode = kRawRGB;
  params.byteOrder = kRawByteOrderBigEndian;
  return importAs(args, params, "RAW");
}

bool readRGB16Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= 8 || getUpperCaseExtension(args.fileName) != "RGB") return false;
  const SInt64 width = args.bytes[4] | args.bytes[5] << 8, height = args.bytes[6] | args.bytes[7] << 8;
  // The file has no signature that is checked here, so the length must match exactly: 2 × 1 pixels
  // need 2 × 1 × 2 + 8 = 12 bytes, and a 13th makes the reader decline.
  if (width < 1 || height < 1 || args.length != width * height * 2 + 8) return false;
  RawImportParameters p;
  p.width = width, p.height = height;
  p.colorMode = kRawColorDirect, p.mode = kRawDirect16Bit, p.subMode = 0, p.direct16BitMode = 0;
  p.byteOrder = kRawByteOrderLittleEndian, p.offset = 8;
  return importAs(args, p, "RGB ");
}

bool readCPBitmapImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || getUpperCaseExtension(args.fileName) != "CPBITMAP") return false;
  const SInt64 n = args.length;
  // Each threshold is width × height × 4 bytes, such as 640 × 960 × 4 = 2457600. The order must
  // stay descending, since the first threshold reached decides: listed first, 614400 would claim
  // every larger file as 320 × 480. A file of 3000000 bytes is read as 640 × 960.
  static constexpr struct {
    SInt64 from, width, height;
  } kSizes[] = {{16777216, 2048, 2048}, {4194304, 1024, 1024}, {3145728, 768, 1024}, {2457600, 640, 960},
                {614400, 320, 480}};
  for (const auto& s : kSizes) {
    if (n < s.from) continue;
    RawImportParameters p;
    p.width = s.width, p.height = s.height;
    p.colorMode = kRawColorDirect, p.mode = kRawDirectBytes, p.subMode = kRawBGRA;
    p.byteOrder = kRawByteOrderBigEndian;
    // The first size that fits is final; a failed import does not try a smaller one.
    return importAs(args, p, "cpbitmap");
  }
  return false;
}

// The strings are names of probe rows, not of the functions here, and differ from them:
// "readRaw16RGBImage" leads to readRGB16Image.
void registerRawFileReaders() {
  registerProbeReader(probeRowForReader("readRawWithResourceImage"), readRawWithResourceRequest);
  registerProbeReader(probeRowForReader("readRaw16RGBImage"), readRGB16Request);
  registerProbeReader(probeRowForReader("readCPBitmapImage"), readCPBitmapRequest);
}

}  // namespace od
