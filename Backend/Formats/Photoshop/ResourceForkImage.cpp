/*
 * Reads a picture whose header and colour table are in the resource fork and whose pixels are
 * plain channel planes in the bytes handed over. The fork is read and closed first, and the mode
 * found there picks the depth and the palette. The record then gets its size, a pixel world is
 * made and filled row by row, and the result is committed to the document's current layer. The
 * request form unpacks its arguments and passes a stop by the user on to the caller.
 */
#include "Backend/Formats/Photoshop/ResourceForkImage.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Photoshop/PSDReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// The header and colour table of the resource fork.
struct ForkHeader {
  // The fields come from 16-bit values but are kept in 64 bits, so that products such as width ×
  // rows × plane number cannot overflow.
  SInt64 channels = 0, rows = 0, columns = 0, mode = 0;
  // 256 red values, then 256 green and 256 blue ones. It stays zero for modes other than 2.
  UInt8 table[768] = {};
};

// Once the map is open there is no early return: ok carries a failure down to the end, so that the
// handles and the map are released on each path.
bool readForkHeader(const FSRef* file, bool verbose, ForkHeader* h) {
  ResourceForkMap* map = nullptr;
  if (parseResourceForkMap(file, &map, verbose, true) != noErr || !map) return false;
  const OSType type = FOUR_CHAR_CODE("8BIM");
  Handle header = getResourceFromMap(map, type, 1000);
  // The fields are read up to byte 9, so a shorter resource is refused.
  bool ok = header && GetHandleSize(header) >= 10;
  if (ok) {
    const auto* p = reinterpret_cast<const UInt8*>(*header);
    h->channels = p[0] << 8 | p[1];
    h->rows = p[2] << 8 | p[3];
    h->columns = p[4] << 8 | p[5];
    h->mode = p[8] << 8 | p[9];
  }
  if (ok && h->mode == 2) {
    Handle table = getResourceFromMap(map, type, 1003);
    // An indexed picture cannot be shown without its colours, so a missing or short table refuses
    // the file.
    ok = table && GetHandleSize(table) >= 768;
    if (ok) std::memcpy(h->table, *table, 768);
    DisposeHandle(table);
  }
  // The resolution resource is read but never used: these files show at 72 dpi.
  DisposeHandle(getResourceFromMap(map, type, 1005));
  DisposeHandle(header);
  disposeResourceForkMap(&map);
  return ok;
}

}  // namespace

bool readPhotoshopResourceForkImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                                    SInt64 length, int reportMode, ProgressReporter* progress, const FSRef* file,
                                    UInt8* handled) {
  // bytes is not tested here, because the reads below are guarded by length. A null pointer must
  // therefore come with a length of 0.
  if (!document || !file) return false;
  const ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  ForkHeader h;
  if (!readForkHeader(file, defaults && defaults->boolForKey("ODUseVerboseConsole"), &h)) return false;
  // This check stands before the next one, so that values above 8 are refused silently and only 5
  // to 8 give the message.
  if (h.mode > 8) return false;
  if (h.mode >= 5) {
    if (context) reportNumberedMessage(*context, kPSDUnsupportedModeMessage, "", "", SInt16(reportMode));
    return false;
  }
  if (h.rows < 1 || h.columns < 1 || h.channels < 1) return false;

  T_BildRecS* rec = document->bildPtr();
  // These starting values serve modes 3 and 4, which need no palette.
  SInt64 bits = 32, width = h.columns;
  switch (h.mode) {
    case 0:
      bits = 1;
      // Rows of a bitmap fill whole 16-bit words: 20 columns become (20 + 15) / 16 × 16 = 32
      // pixels, or 4 bytes. The picture takes the padded width as well.
      width = (h.columns + 15) / 16 * 16;
      rec->Palette[0] = RGBColor{65535, 65535, 65535};
      rec->Palette[1] = RGBColor{0, 0, 0};
      break;
    case 1:
      bits = 8;
      fillGrayPalette(rec->Palette, 8, false);
      break;
    case 2:
      bits = 8;
      // Multiplying by 257 spreads 8 bits over 16, so 255 becomes exactly 65535.
      for (int i = 0; i < 256; ++i)
        rec->Palette[i] = RGBColor{UInt16(h.table[i] * 257), UInt16(h.table[256 + i] * 257),
                                   UInt16(h.table[512 + i] * 257)};
      break;
  }
  rec->Xdpi = rec->Ydpi = 72;
  rec->BitsProPixel = bits;
  setImageDimensions(document, width, h.rows);
  CodecReadArgs args;
  args.context = context;
  args.document = document;
  args.bytes = bytes;
  args.length = length;
  args.fileName = getNameStringOfFSRef(file);
  args.alertKind = reportMode;
  // Leaves before the timing starts, so there is nothing to stop on this path.
  if (!codecCreateWorld(args, width, h.rows, bits)) return false;
  startLoadTiming(document);
  ODGWorld* world = rec->BildODGWorldPtr;
  const SInt64 plane = width * h.rows;
  // A sample past the end of the data reads as 0, so a short data fork does not lead to a read
  // outside the buffer.
  const auto sample = [&](SInt64 at) -> UInt32 { return at >= 0 && at < length ? bytes[at] : 0; };
  bool cancelled = false;
  for (SInt64 y = 0; y < h.rows && !cancelled; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    // Bitmap, grey and indexed pictures take their first plane whatever the channel
    // count: the pixel table of three or four planes is for 32-bit pixels alone.
    if (h.channels <= 2 || bits != 32) {
      const SInt64 rowLength = width * bits / 8, from = y * rowLength;
      // The last row may be cut short, in which case only the bytes present are copied. Rows that
      // start past the end are not written at all.
      if (from < length) std::memcpy(row, bytes + from, std::size_t(std::min(rowLength, length - from)));
    } else if (h.channels <= 4) {
      for (SInt64 x = 0; x < width; ++x) {
        // A pixel has the same index in each plane. In a picture of 2 × 1 the first pixel's
        // samples are at 0, 2, 4 and 6.
        const SInt64 i = y * width + x;
        const UInt32 p0 = sample(i), p1 = sample(plane + i), p2 = sample(2 * plane + i);
        UInt8* px = row + 4 * x;
        // Each colour is scaled by the fourth plane: 200 with a fourth sample of 100 gives 200 ×
        // 100 / 255 = 78. A fourth sample of 0 makes the pixel black.
        if (h.channels == 4 && h.mode == 4) {
          const UInt32 p3 = sample(3 * plane + i);
          px[0] = 0;
          px[1] = UInt8(p0 * p3 / 255);
          px[2] = UInt8(p1 * p3 / 255);
          px[3] = UInt8(p2 * p3 / 255);
        } else {
          px[0] = h.channels == 4 ? UInt8(sample(3 * plane + i)) : 0;
          px[1] = UInt8(p0);
          px[2] = UInt8(p1);
          px[3] = UInt8(p2);
        }
      }
    }
    if (progress) {
      UInt8 cancel = 0;
      reportProgressStoreCancelByte(progress, SInt32((y + 1) * 100 / h.rows), &cancel);
      cancelled = cancel != 0;
    }
  }
  // This and the end of the timing also run after a stop, so the rows read until then are in the
  // layer although the function returns false.
  commitODGWorldToCurrentLayer(document, false, false);
  stopLoadTiming(document);
  if (cancelled) {
    // Lets the caller tell a stop by the user from a file that this reader does not accept, as
    // both return false.
    if (handled) *handled = 1;
    return false;
  }
  codecSetFormat(document, "8BIM (Photoshop)", FOUR_CHAR_CODE("8BIM"));
  return true;
}

bool readPhotoshopResourceForkImageRequest(DetectionRequest& r) {
  UInt8 handled = 0;
  const UInt8* bytes = r.data && *r.data && r.length ? *r.data : nullptr;
  // The length is 0 whenever there is no data pointer, which the reader relies on.
  const SInt64 length = bytes ? *r.length : 0;
  const bool read = readPhotoshopResourceForkImage(r.context, r.document, bytes, length, r.reportMode, r.progress,
                                                   r.file, &handled);
  // The stop flag is only ever set here and not cleared, so a value from before survives.
  if (handled && r.stopFlag) *r.stopFlag = 1;
  return read;
}

}  // namespace od
