#include "Backend/Formats/Minor/Handheld/PalmImageViewer.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt64 kPalmSmallHeaderBytes = 58;  // variants 0 to 2
constexpr SInt32 kPalmIncompleteMessage = 146;
constexpr SInt32 kPalmCompressionMessage = 269;

/// The bytes of the picture data: one span of the file, or the pieces in piece order.
/// Bytes beyond the spans read as 0.
struct PalmPieceStream {
  std::vector<std::pair<const UInt8*, SInt64>> spans;
  std::size_t span = 0;
  SInt64 at = 0;
  bool more() {
    while (span < spans.size() && at >= spans[span].second) ++span, at = 0;
    return span < spans.size();
  }
  UInt8 next() { return more() ? spans[span].first[at++] : 0; }
  /// Copies n bytes (zeros past the end); answers how many came from the data.
  SInt64 copy(UInt8* out, SInt64 n) {
    SInt64 k = 0;
    while (k < n && more()) {
      const SInt64 m = std::min(n - k, spans[span].second - at);
      std::memcpy(out + k, spans[span].first + at, std::size_t(m));
      k += m, at += m;
    }
    if (k < n) std::memset(out + k, 0, std::size_t(n - k));
    return k;
  }
};

/// The run-length code, decoded a row at a time: a run or copy may go on into the next
/// row; what passes the end of the picture is dropped.
struct PalmRunDecoder {
  PalmPieceStream* in;
  SInt64 pending = 0;
  bool repeat = false;
  UInt8 value = 0;
  SInt64 fill(UInt8* out, SInt64 n) {
    SInt64 k = 0;
    while (k < n) {
      if (pending > 0) {
        const SInt64 m = std::min(pending, n - k);
        if (repeat) {
          std::memset(out + k, value, std::size_t(m));
        } else {
          const SInt64 got = in->copy(out + k, m);
          if (got < m) return k + got;
        }
        k += m, pending -= m;
        continue;
      }
      if (!in->more()) break;
      const UInt8 c = in->next();
      pending = (c & 0x7F) + 1;
      repeat = (c & 0x80) != 0;
      if (repeat) {
        if (!in->more()) break;
        value = in->next();
      }
    }
    return k;
  }
};

SInt32 palmViewerDepth(SInt32 variant, UInt8 type) {
  switch (variant) {
    // Type 2 is 4 bits, as the viewers' own writers (and ImageMagick's) make them.
    case 0: return type == 0 ? 2 : type == 2 ? 4 : 1;
    case 1: return type <= 2 ? 1 << type : 0;
    case 2:
    case 3:
      if (type & 0x80) return 8;
      return type <= 2 ? 1 << type : 0;
    case 4: return 16;
    default: return 0;
  }
}

struct PalmPieceHeader {
  SInt64 offset = 0;
  UInt32 index = 0, count = 0;
  SInt64 dataSize = 0;
};
bool readPalmPieceHeader(const CodecReadArgs& args, SInt64 offset, PalmPieceHeader* h) {
  if (offset <= 0 || offset > args.length - kPalmPieceHeaderBytes) return false;
  const UInt8* p = args.bytes + offset;
  h->offset = offset;
  h->index = minorBE16(p + 42);
  h->count = minorBE16(p + 44);
  h->dataSize = minorBE32(p + 46);
  return true;
}

/// The 8-bit colour table: black but entry 0 white; a table whose first entry is index 0
/// is moved one slot up so that entry 0 stays white. Answers the bytes it took.
SInt64 readPalmColorTable(const UInt8* p, SInt64 available, RGBColor* palette) {
  for (int i = 0; i < 256; ++i) assignRGBColor8(&palette[i], 0, 0, 0);
  assignRGBColor8(&palette[0], 255, 255, 255);
  if (available < 2) return available;
  const SInt64 count = p[1];  // only the low byte of the count is used
  const SInt64 entries = std::min(count, (available - 2) / 4);
  bool shift = false, metZero = false;
  for (SInt64 n = 0; n < entries; ++n) {
    const UInt8* e = p + 2 + 4 * n;
    if (n == 0) shift = e[0] == 0;
    SInt64 slot = SInt64(e[0]) + (shift ? 1 : 0);
    if (e[0] == 0) {
      if (metZero) slot = n + 1;
      metZero = true;
    }
    if (slot <= 255) assignRGBColor8(&palette[slot], e[1], e[2], e[3]);
  }
  return 2 + 4 * count;
}

}  // namespace

bool readPalmImageViewer(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, false, kPalmMaxRecords, &db)) return false;
  if (db.type != FOUR_CHAR_CODE("vIMG") || !db.inside(0)) return false;
  const SInt64 first = db.entries[0].offset;
  if (first > args.length - 34) return false;
  const UInt8* head = args.bytes + first;
  const SInt32 variant = head[32] >> 3, compression = head[32] & 7;
  if (variant > 4 || compression > 2) return false;
  const bool pieces = variant >= 3;
  const SInt64 headerBytes = pieces ? kPalmPieceHeaderBytes : kPalmSmallHeaderBytes;
  if (first > args.length - headerBytes) return false;
  const SInt32 depth = palmViewerDepth(variant, head[33]);
  const SInt64 width = minorBE16(head + headerBytes - 4), height = minorBE16(head + headerBytes - 2);
  if (depth == 0) return false;  // a type byte the variant does not define

  RGBColor palette[256]{};
  SInt64 cursor = first + headerBytes;
  if (depth <= 8) fillGrayPalette(palette, depth, true);
  if (depth == 8 && (head[33] & 0x80)) cursor += readPalmColorTable(args.bytes + cursor, args.length - cursor, palette);
  if (compression == 2) {
    if (args.context)
      reportNumberedMessage(*args.context, kPalmCompressionMessage, "", "", SInt16(args.alertKind));
    return false;
  }
  if (width < 2 || height < 2) return false;

  // The picture data: the rest of the record, or the pieces gathered in piece order.
  PalmPieceStream stream;
  bool incomplete = false;
  if (!pieces) {
    if (cursor < args.length) stream.spans.emplace_back(args.bytes + cursor, args.length - cursor);
  } else {
    PalmPieceHeader current;
    readPalmPieceHeader(args, first, &current);
    SInt32 currentRecord = 0;
    SInt64 total = 0;
    for (;;) {
      const SInt64 start = current.offset + kPalmPieceHeaderBytes;
      SInt64 piece = current.dataSize;
      if (compression == 1) {
        const SInt64 end = currentRecord + 1 < db.count ? db.entries[std::size_t(currentRecord + 1)].offset : args.length;
        piece = end - start;
      }
      // Pieces that together claim the whole file and more are not all there.
      if (total + piece >= args.length) {
        incomplete = true;
        break;
      }
      if (piece > 0) {
        stream.spans.emplace_back(args.bytes + start, std::min(piece, args.length - start));
        total += piece;
      }
      if (current.index + 1 >= current.count) break;
      bool found = false;
      for (SInt32 r = 0; r < db.count && !found; ++r) {
        PalmPieceHeader h;
        if (db.inside(r) && readPalmPieceHeader(args, db.entries[std::size_t(r)].offset, &h) && h.index == current.index + 1) {
          current = h;
          currentRecord = r;
          found = true;
        }
      }
      if (!found) {
        incomplete = true;
        break;
      }
    }
  }

  const SInt64 rowLength = (computePackedRowBytes(depth, width) + 1) / 2 * 2;
  ODGWorld* world = startMinorWorld(args, width, height, depth);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  std::memcpy(rec->Palette, palette, sizeof palette);
  PalmRunDecoder runs{&stream};
  bool shortData = false;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    SInt64 got = 0;
    if (compression == 0) {
      got = stream.copy(row, rowLength);
    } else {
      got = runs.fill(row, rowLength);
      if (got < rowLength) std::memset(row + got, 0, std::size_t(rowLength - got));
    }
    if (got < rowLength) shortData = true;
    std::memset(row + rowLength, 0, std::size_t(world->rowBytes - rowLength));
  }
  // A run or copy that goes on past the picture's last byte: the code and the picture's
  // size disagree, and which of them is damaged cannot be told (pdbimgtopam refuses it).
  const bool runPastEnd = compression != 0 && runs.pending > 0;
  const OSType type = db.creator == FOUR_CHAR_CODE("KSic") ? FOUR_CHAR_CODE("KSic") : FOUR_CHAR_CODE("PDB ");
  if (depth == 16)
    finishMinorWorld565(args, "PDB (Palm)", type);
  else
    finishMinorWorld(args, "PDB (Palm)", type);
  if (incomplete) {
    // The parts that are missing stay black; the user is told, and a batch sees a
    // partial picture.
    if (args.context)
      reportNumberedMessage(*args.context, kPalmIncompleteMessage, db.name, "", SInt16(args.alertKind));
    reportDamagedImageData(args.context, args.fileName, "pieces of the picture are missing", -1);
  } else if (runPastEnd) {
    reportDamagedImageData(args.context, args.fileName, "a run of its code goes on past the picture's end",
                           args.alertKind);
  } else if (shortData) {
    reportIncompleteImageData(args.fileName);
  }
  return true;
}

}  // namespace od
