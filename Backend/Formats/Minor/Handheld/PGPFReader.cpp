/*
 * Assembles a tiled picture from a resource database. The chosen information record gives the
 * size, depth and tile size, and names the tile list and palette by id; the tile list gives the id
 * of the first tile. These fields are checked before the world is created, while a tile that fails
 * its own checks later is skipped and leaves the fill colour showing. One buffer holds each tile
 * in turn: it is cleared, filled raw or through decodePGPFTile, converted at 16 bits and copied
 * into place.
 */
#include "Backend/Formats/Minor/Handheld/PGPFReader.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt16 kPGPFFirstInfoId = 1100;
constexpr SInt32 kPGPFMaxPictures = 127;
constexpr SInt64 kPGPFInfoBytes = 18;

/// The offset of the last resource of the type and id inside the file; 0 when none.
SInt64 pgpfResource(const PalmDatabase& db, OSType type, SInt16 id) {
  SInt64 found = 0;
  for (SInt32 i = 0; i < db.count; ++i) {
    const PalmRecordEntry& e = db.entries[std::size_t(i)];
    // A later match replaces an earlier one even when it lies outside the file, in which case the
    // result falls back to 0.
    if (e.type == type && e.id == id) found = db.inside(i) ? e.offset : 0;
  }
  return found;
}

}  // namespace

// The size of out is the limit and is never changed. At 8 bits the data 05 05 03 07 gives five
// bytes of 05 (the pair and three copies), then one 07.
void decodePGPFTile(const UInt8* data, SInt64 length, SInt64 bitsPerPixel, std::vector<UInt8>* out) {
  const SInt64 unit = bitsPerPixel >= 8 && bitsPerPixel <= 15 ? 1 : 2;
  const SInt64 size = SInt64(out->size());
  SInt64 at = 0, written = 0;
  UInt32 previous = 0;
  bool havePrevious = false;
  const auto put = [&](UInt32 v) {
    if (unit == 1) {
      if (written < size) (*out)[std::size_t(written)] = UInt8(v);
      ++written;
    } else {
      // Bytes beyond the buffer are dropped but still counted, so the loops end even when a
      // two-byte unit straddles the end of an odd-sized buffer.
      if (written < size) (*out)[std::size_t(written)] = UInt8(v >> 8);
      if (written + 1 < size) (*out)[std::size_t(written + 1)] = UInt8(v);
      written += 2;
    }
  };
  while (written < size && at + unit <= length) {
    const UInt32 v = unit == 1 ? data[at] : UInt32(data[at]) << 8 | data[at + 1];
    at += unit;
    put(v);
    if (havePrevious && v == previous) {
      // Data that ends right after a pair has no count byte; the pair stands as two plain units.
      if (at >= length) break;
      const UInt32 count = data[at++];
      for (UInt32 k = 0; k < count && written < size; ++k) put(v);
      havePrevious = false;  // the pairing starts afresh
    } else {
      previous = v;
      havePrevious = true;
    }
  }
}

bool readPGPFImage(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, true, kPalmMaxResources, &db)) return false;
  if (db.type != FOUR_CHAR_CODE("IMVS") || db.creator != FOUR_CHAR_CODE("IMVS")) return false;
  std::vector<SInt32> pictures;
  for (SInt32 i = 0; i < db.count && SInt32(pictures.size()) < kPGPFMaxPictures; ++i)
    if (db.entries[std::size_t(i)].type == FOUR_CHAR_CODE("iINF") && db.entries[std::size_t(i)].id >= kPGPFFirstInfoId)
      pictures.push_back(i);
  const SInt32 count = SInt32(pictures.size());
  const SInt32 chosen = chooseSubImage(args, count);
  // When no information resource qualifies, the database's first resource is tried in its place
  // and must pass the same checks.
  const SInt32 infoRecord = count > 0 ? pictures[std::size_t(chosen)] : 0;
  if (!db.inside(infoRecord)) return false;
  const SInt64 infoAt = db.entries[std::size_t(infoRecord)].offset;
  if (infoAt > args.length - kPGPFInfoBytes) return false;
  const UInt8* info = args.bytes + infoAt;
  const SInt64 width = SInt16(minorBE16(info)), height = SInt16(minorBE16(info + 2));
  const SInt64 bits = SInt16(minorBE16(info + 6)), tileSize = SInt16(minorBE16(info + 10));
  const SInt64 compression = SInt16(minorBE16(info + 12));
  const SInt16 listId = SInt16(minorBE16(info + 14)), paletteId = SInt16(minorBE16(info + 16));
  if (width < 2 || height < 2 || tileSize < 1) return false;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
  // Whole bytes of one tile row: 160 pixels at 4 bits make 80. A tile of 4 pixels at 1 bit gives 0
  // and is refused below.
  const SInt64 tileRow = tileSize * bits / 8;
  const SInt64 listAt = pgpfResource(db, FOUR_CHAR_CODE("iFRI"), listId);
  // Eight bytes must remain because the first tile's id is read from bytes 6 and 7 of the list.
  if (tileRow < 1 || listAt <= 0 || listAt > args.length - 8) return false;
  // A tile is held whole while it is decoded: no larger than what the data may buy.
  const SInt64 tileBytes = tileRow * tileSize;
  // The tile size comes straight from the file: 32767 at 16 bits would ask for about 2 GB.
  if (tileBytes > decodeBudgetForData(args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  const SInt16 firstTile = SInt16(minorBE16(args.bytes + listAt + 6));

  RGBColor palette[256]{};
  loadPalmColorTable(palette);
  if (paletteId != 0) {
    // A picture that names a palette starts from black, so entries its resource lacks do not show
    // the default colours.
    for (RGBColor& c : palette) c = RGBColor{0, 0, 0};
    if (const SInt64 at = pgpfResource(db, FOUR_CHAR_CODE("iPLT"), paletteId); at > 0 && at <= args.length - 2) {
      // The stated count is held to the table's 256 entries and to the whole 4-byte entries left
      // in the file.
      const SInt64 entries = std::min<SInt64>({minorBE16(args.bytes + at), 256, (args.length - at - 2) / 4});
      for (SInt64 i = 0; i < entries; ++i) {
        const UInt8* e = args.bytes + at + 2 + 4 * i;
        assignRGBColor8(&palette[i], e[1], e[2], e[3]);
      }
    }
  }
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  std::memcpy(rec->Palette, palette, sizeof palette);

  // Tiles the file does not hold show white (the palette's lightest entry at 1 to 8 bits).
  UInt8 fill = 0xFF;
  if (bits == 16) {
    for (SInt64 y = 0; y < height; ++y) {
      UInt8* row = world->pixels + y * world->rowBytes;
      // White as x-5-5-5 is 0x7FFF, stored high byte first.
      for (SInt64 x = 0; x < width; ++x) row[2 * x] = 0x7F, row[2 * x + 1] = 0xFF;
    }
  } else {
    SInt64 lightest = 0, best = -1;
    // Only entries the depth can address are compared, 4 of them at 2 bits; among equals the first
    // wins.
    for (SInt64 i = 0; i < (SInt64(1) << bits); ++i) {
      const SInt64 sum = SInt64(palette[i].red) + palette[i].green + palette[i].blue;
      if (sum > best) best = sum, lightest = i;
    }
    fill = 0;
    // Repeats the index across the byte: at 2 bits index 3 grows through 0x03, 0x0F and 0x3F to
    // 0xFF.
    for (SInt64 k = 0; k < 8; k += bits) fill = UInt8(fill << bits | lightest);
    std::memset(world->pixels, fill, std::size_t(world->rowBytes * height));
  }

  // The tiles the file holds, in list order (a later one of the same id counts).
  const SInt64 across = (width + tileSize - 1) / tileSize, down = (height + tileSize - 1) / tileSize;
  const SInt64 usedRow = (width * bits + 7) / 8;
  std::vector<UInt8> tile(static_cast<std::size_t>(tileBytes));
  for (SInt32 i = 0; i < db.count; ++i) {
    const PalmRecordEntry& e = db.entries[std::size_t(i)];
    if (e.type != FOUR_CHAR_CODE("iTIL") || !db.inside(i)) continue;
    // The difference is taken modulo 65536, so ids may run on past 32767: with first tile 32767,
    // id -32768 is tile 1. An id just below the first becomes a number near 65535, which the grid
    // test drops unless the grid is that large.
    const SInt64 n = UInt16(e.id - firstTile);
    if (n >= across * down || pgpfResource(db, FOUR_CHAR_CODE("iTIL"), e.id) != e.offset) continue;
    if (e.offset > args.length - 2) continue;
    const SInt64 stored = std::min<SInt64>(minorBE16(args.bytes + e.offset), args.length - e.offset - 2);
    const UInt8* data = args.bytes + e.offset + 2;
    // Without clearing, a tile whose data ends early would show the rest of the one before it.
    std::fill(tile.begin(), tile.end(), 0);
    if (compression == 255) {
      if (stored > 0) std::memcpy(tile.data(), data, std::size_t(std::min(stored, tileBytes)));
    } else if (stored > 0) {
      decodePGPFTile(data, stored, bits, &tile);
    }
    // The conversion works on the buffer, after decoding, since the run-length code compares the
    // units as stored.
    if (bits == 16)
      for (SInt64 k = 0; k + 1 < tileBytes; k += 2) convertRGB565ToRGB555(tile.data() + k);
    const SInt64 column = n % across, row = n / across;
    const SInt64 x = column * tileSize * bits / 8, top = row * tileSize;
    // Cuts the rightmost tiles at the picture's edge: at width 200, tile size 160 and 8 bits,
    // column 1 starts at byte 160 and copies 40 bytes.
    const SInt64 bytes = std::min(tileRow, usedRow - x);
    for (SInt64 r = 0; r < tileSize && top + r < height && bytes > 0; ++r)
      std::memcpy(world->pixels + (top + r) * world->rowBytes + x, tile.data() + r * tileRow, std::size_t(bytes));
  }
  finishMinorWorld(args, "PGPF", FOUR_CHAR_CODE("IMVS"), bits == 16);
  if (const SInt64 at = pgpfResource(db, FOUR_CHAR_CODE("tSTR"), 1000); at > 0) {
    // The text runs to its first zero byte, or to the end of the file when there is none.
    SInt64 end = at;
    while (end < args.length && args.bytes[end] != 0) ++end;
    if (end > at)
      appendBytesToComment(args.bytes + at, end - at, false, &rec->KommentarPtr, false);
  }
  return true;
}

}  // namespace od
