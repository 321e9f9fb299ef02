#include "Backend/Formats/Minor/Handheld/PalmPaint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/TealPaint.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

bool readPalmPhotoDatabase(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, false, kPalmMaxRecords, &db)) return false;
  const bool foto = db.type == FOUR_CHAR_CODE("Foto") && db.creator == FOUR_CHAR_CODE("Foto");
  if (!foto && db.type != FOUR_CHAR_CODE(".jpg")) return false;
  if (kPalmHeaderBytes + 8 * SInt64(db.count) >= args.length) return false;
  // The records' JPEG data joined in list order; a record the file does not hold whole
  // makes the database unreadable.
  std::vector<UInt8> jpeg;
  for (SInt32 i = 0; i < db.count; ++i) {
    const SInt64 at = db.entries[std::size_t(i)].offset;
    if (at < 0 || at + 8 > args.length) return false;
    if (std::memcmp(args.bytes + at, "DBLK", 4) != 0) continue;
    const SInt64 size = minorBE32(args.bytes + at + 4);
    if (size > args.length - at - 8) return false;
    jpeg.insert(jpeg.end(), args.bytes + at + 8, args.bytes + at + 8 + size);
  }
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg.size() >= 0x7FFFFFFF) return false;
  if (!readJPEGImage(args.context, args.document, jpeg.data(), SInt32(jpeg.size()), nullptr, FOUR_CHAR_CODE("JPEG"), 0,
                     false, 0, SInt16(args.alertKind), 0, false, 0, 0))
    return false;
  codecSetFormat(args.document, "PDB (Palm)", FOUR_CHAR_CODE("Foto"));
  return true;
}

namespace {

constexpr UInt32 kStreamCompressed = 0x8000, kStreamColorTable = 0x4000, kStreamDirectColor = 0x0400;
enum : UInt8 { kStreamScanLine = 0, kStreamRLE = 1, kStreamPackBits = 2 };

/// Rows of a coded stream, each decoded into row bytes; bytes past the data read as 0,
/// and mark the data as run out.
struct PalmStreamRows {
  const UInt8* b;
  SInt64 at, end;
  bool ranOut = false;
  UInt8 next() {
    if (at < end) return b[at++];
    ranOut = true;
    return 0;
  }
  bool more() const { return at < end; }
};

// The colours of the system palette 8-bit pixels index when a bitmap holds no table.
constexpr int kPalmSystemColours = 232;

}  // namespace

bool readPalmStreamBitmap(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  // PALM is the name ImageMagick gives the same files.
  const std::string extension = minorExtension(args);
  if (!args.document || !b || args.length < 16 || (extension != "STREAM" && extension != "PALM")) return false;
  const SInt64 width = SInt16(minorBE16(b)), height = SInt16(minorBE16(b + 2)), rowBytes = minorBE16(b + 4);
  const UInt32 flags = minorBE16(b + 6);
  const SInt64 bits = b[8] == 0 ? 1 : b[8];
  const UInt8 version = b[9], compression = b[13];
  if (width < 1 || height < 1) return false;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
  if (rowBytes < (width * bits + 7) / 8) return false;
  // Versions 0 to 3 are the bitmap's; a coding other than scan line, run-length and
  // PackBits is none a decoder knows. Either is a damaged header, not a picture.
  if (version > 3) {
    refuseDamagedFile(args.context, args.fileName, "its header's version is unknown", args.alertKind);
    return false;
  }
  if ((flags & kStreamCompressed) && compression > kStreamPackBits) {
    refuseDamagedFile(args.context, args.fileName, "its header's compression type is unknown", args.alertKind);
    return false;
  }
  RGBColor palette[256]{};
  if (bits == 8)
    loadBundleColorTable(131, palette);
  else if (bits < 16)
    fillGrayPalette(palette, SInt32(bits), true);
  // Version 3's header names its own size (24 bytes from pnmtopalm) and its pixel
  // format, 565 direct colour in one byte order or the other.
  SInt64 at = 16;
  if (version == 3) {
    at = b[10];
    if (at < 24 || at > args.length) {
      refuseDamagedFile(args.context, args.fileName, "its version 3 header's size is wrong", args.alertKind);
      return false;
    }
    // Its pixel formats: indexed or 565, each in either byte order (0 to 3).
    if (b[11] > 3) {
      refuseDamagedFile(args.context, args.fileName, "its version 3 header's pixel format is unknown", args.alertKind);
      return false;
    }
    // Version 3 names its pixels' format: direct colour is 565's only. (Before version 3
    // ImageMagick sets the flag on 8-bit pixels of the system palette, and reads them so.)
    if ((flags & kStreamDirectColor) && b[11] != 1 && bits != 16) {
      refuseDamagedFile(args.context, args.fileName, "its header's direct-colour flag is set on colour-mapped pixels",
                        args.alertKind);
      return false;
    }
    if (bits == 16 && b[11] != 1) {
      refuseDamagedFile(args.context, args.fileName, "its 16-bit pixels are of a format Ordalith does not read",
                        args.alertKind);
      return false;
    }
  }
  // A picture of fewer than 8 bits whose flags announce a colour table may hold none
  // (ImageMagick's grey and few-colour pictures): its rows start right after the header.
  // A count of more colours than 256 tells; so does, for coded rows, a coded size right
  // after the header that counts to the end of the data, and for rows as they are, rows
  // that end exactly with the data where no table could stand (a count of none, or of
  // more than the depth's colours, or entries whose indices do not rise within it). A
  // table that could stand is one: data too short for it and the rows is cut.
  bool colourTable = (flags & kStreamColorTable) != 0;
  if (colourTable && bits < 8 && at + 4 <= args.length) {
    const SInt64 entries = minorBE16(b + at);
    bool none = entries > 256;
    if (!none && (flags & kStreamCompressed)) {
      const SInt64 sizeHere = version >= 3 ? SInt64(minorBE32(b + at)) : SInt64(minorBE16(b + at));
      none = sizeHere == args.length - at;
    } else if (!none && at + height * rowBytes == args.length) {
      bool table = entries >= 1 && entries <= (SInt64(1) << bits);
      for (SInt64 i = 0; table && i < entries && at + 2 + 4 * i < args.length; ++i)
        table = b[at + 2 + 4 * i] < (1 << bits) && (i == 0 || b[at + 2 + 4 * i] > b[at + 4 * i - 2]);
      none = !table;
    }
    if (none) colourTable = false;
  }
  // The indices the colour table defines (each entry names its own); under a table a
  // pixel of an index it does not define is damage, as palmtopnm finds it.
  // Without one, 8-bit pixels index the system palette, whose colours end at 231.
  bool defined[256] = {};
  const bool indicesChecked = bits <= 8 && (colourTable || bits == 8);
  if (!colourTable && bits == 8) std::fill(defined, defined + kPalmSystemColours, true);
  // Pixels of fewer than 8 bits lie in their row's bytes from the high bits on.
  const auto rowIndexUndefined = [&](const std::vector<UInt8>& r) {
    const unsigned mask = (1u << bits) - 1;
    for (SInt64 x = 0; x < width; ++x) {
      const SInt64 bit = x * bits;
      const unsigned v = unsigned(r[std::size_t(bit / 8)] >> (8 - bits - bit % 8)) & mask;
      if (!defined[v]) return true;
    }
    return false;
  };
  if (colourTable) {
    if (at + 2 > args.length) return false;
    const SInt64 entries = std::min<SInt64>(minorBE16(b + at), 256);
    at += 2;
    // A table cut short leaves its last entries as they were; the rows, which would
    // follow it, never arrived.
    for (SInt64 i = 0; i < entries; ++i, at += 4)
      if (at + 4 <= args.length) {
        assignRGBColor8(&palette[b[at]], b[at + 1], b[at + 2], b[at + 3]);
        defined[b[at]] = true;
      }
  }
  if (bits == 16 && (flags & kStreamDirectColor) && version < 3) {
    // Before version 3 the component sizes and the transparent colour follow the header;
    // the pixels are read as 5, 6 and 5 bits, so other sizes are read as nothing else.
    if (at + 8 > args.length) {
      refuseDamagedFile(args.context, args.fileName, "its header is cut short", args.alertKind);
      return false;
    }
    if (b[at] != 5 || b[at + 1] != 6 || b[at + 2] != 5) {
      refuseDamagedFile(args.context, args.fileName, "its direct colours are not of 5, 6 and 5 bits", args.alertKind);
      return false;
    }
    at += 8;
  }
  SInt64 end = args.length;
  if (flags & kStreamCompressed) {
    // The coded data's size, 16 bits before version 3 and 32 from it, counting itself.
    const SInt64 field = version >= 3 ? 4 : 2;
    if (at + field > args.length) {
      at = end;  // cut before its coded rows: none arrived
    } else {
      SInt64 size = field == 4 ? SInt64(minorBE32(b + at)) : SInt64(minorBE16(b + at));
      // A 16-bit size of coded data above 64 KB is kept modulo 65,536 (pnmtopalm's): the
      // data hold the whole multiples of 65,536 it lost.
      if (field == 2 && size >= field) size += (std::max<SInt64>(args.length - at - size, 0) >> 16) << 16;
      // A size that does not even count itself was never filled in (ImageMagick's 16-bit
      // pictures leave it 0): the coded rows run to the end of the data, as palmtopnm and
      // ImageMagick read them.
      end = size < field ? args.length : std::min(args.length, at + size);
      at += field;
    }
  }
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  std::memcpy(args.document->bildPtr()->Palette, palette, sizeof palette);
  PalmStreamRows in{b, at, end};
  std::vector<UInt8> row(static_cast<std::size_t>(rowBytes), 0), previous(static_cast<std::size_t>(rowBytes), 0);
  bool shortData = false, badIndex = false, runPastRow = false;
  const std::size_t copyBytes = std::size_t(std::min<SInt64>(rowBytes, world->rowBytes));
  for (SInt64 y = 0; y < height; ++y) {
    if (y > 0 && !in.more()) {
      // Once the data has ended every row left is the same: the row above under
      // scan-line coding, blank otherwise. Filling them at once keeps a small file
      // claiming 64 KB rows by 32,767 from costing a decode of every byte it does not hold.
      if (!((flags & kStreamCompressed) && compression == kStreamScanLine)) std::fill(previous.begin(), previous.end(), 0);
      for (; y < height; ++y) {
        UInt8* out = world->pixels + y * world->rowBytes;
        std::memcpy(out, previous.data(), copyBytes);
      }
      break;
    }
    if (!(flags & kStreamCompressed)) {
      for (SInt64 i = 0; i < rowBytes; ++i) row[std::size_t(i)] = in.next();
    } else if (compression == kStreamScanLine) {
      // Per 8 bytes a flag byte: a set bit takes a new byte, a clear one the byte above.
      for (SInt64 i = 0; i < rowBytes; i += 8) {
        const UInt8 mask = in.next();
        for (SInt64 k = 0; k < 8 && i + k < rowBytes; ++k)
          row[std::size_t(i + k)] = (mask & (0x80 >> k)) ? in.next() : previous[std::size_t(i + k)];
      }
    } else if (compression == kStreamRLE) {
      // Per row: pairs of a count and a byte, the row's runs ending with it.
      SInt64 i = 0;
      while (i < rowBytes && in.more()) {
        const SInt64 n = in.next();
        const UInt8 v = in.next();
        for (SInt64 k = 0; k < n; ++k, ++i)
          if (i < rowBytes) row[std::size_t(i)] = v;
      }
      if (i < rowBytes) in.ranOut = true;
      runPastRow = i > rowBytes;
      std::fill(row.begin() + std::min(i, rowBytes), row.end(), 0);
    } else if (compression == kStreamPackBits) {
      // Per row: n below 128 copies n + 1 bytes, from 129 on repeats one byte 257 − n times.
      SInt64 i = 0;
      while (i < rowBytes && in.more()) {
        const UInt8 n = in.next();
        if (n < 128) {
          for (SInt64 k = 0; k <= n; ++k, ++i) {
            const UInt8 v = in.next();
            if (i < rowBytes) row[std::size_t(i)] = v;
          }
        } else if (n > 128) {
          const UInt8 v = in.next();
          for (SInt64 k = 0; k < 257 - n; ++k, ++i)
            if (i < rowBytes) row[std::size_t(i)] = v;
        }
      }
      if (i < rowBytes) in.ranOut = true;
      // A run that goes on past the row's end holds bytes no row has room for: damage.
      runPastRow = i > rowBytes;
      std::fill(row.begin() + std::min(i, rowBytes), row.end(), 0);
    }
    if (runPastRow ||
        (indicesChecked && rowIndexUndefined(row))) {
      // The rows above are the picture; this one and those below are blank.
      badIndex = !runPastRow;
      for (; y < height; ++y) std::memset(world->pixels + y * world->rowBytes, 0, copyBytes);
      break;
    }
    // The data ended inside this row, or before the rows below it.
    if (in.ranOut || (!in.more() && y + 1 < height)) shortData = true;
    UInt8* out = world->pixels + y * world->rowBytes;
    std::memcpy(out, row.data(), copyBytes);
    previous.swap(row);
  }
  if (bits == 16)
    finishMinorWorld565(args, "Palm (PDB)", FOUR_CHAR_CODE(".str"));
  else
    finishMinorWorld(args, "Palm (PDB)", FOUR_CHAR_CODE(".str"));
  if (runPastRow)
    reportDamagedImageData(args.context, args.fileName, "a run of its coded rows goes on past its row's end",
                           args.alertKind);
  else if (badIndex)
    reportDamagedImageData(args.context, args.fileName,
                           colourTable ? "a pixel's colour index is not in its colour table"
                                       : "a pixel's colour index is not among the system palette's colours",
                           args.alertKind);
  else if (shortData)
    reportIncompleteImageData(args.fileName);
  return true;
}

bool readMonkeyDatabase(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, false, kPalmMaxRecords, &db)) return false;
  const bool logo = db.creator == FOUR_CHAR_CODE("MkLG");
  if (db.type != FOUR_CHAR_CODE("More") || (!logo && db.creator != FOUR_CHAR_CODE("MkCF"))) return false;
  const SInt64 width = 72, height = logo ? 14 : 28, rowBytes = 9;
  const SInt64 textAt = kPalmHeaderBytes + 10, textBytes = logo ? 32 : 130;
  ODGWorld* world = startMinorWorld(args, width, height, 1);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  assignRGBColor8(&rec->Palette[0], 255, 255, 255);
  assignRGBColor8(&rec->Palette[1], 0, 0, 0);
  // The text field: Latin-1 characters up to a 0x00 or 0xFF byte, within the file.
  std::string text;
  for (SInt64 i = textAt; i < std::min(textAt + textBytes, args.length) && args.bytes[i] != 0 && args.bytes[i] != 0xFF;
       ++i)
    appendLatin1(&text, args.bytes[i]);
  if (!text.empty()) appendBytesToComment(text.data(), SInt64(text.size()), true, &rec->KommentarPtr, false);
  bool shortData = false;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    std::memset(row, 0, std::size_t(world->rowBytes));
    const SInt64 at = textAt + textBytes + y * rowBytes;
    const SInt64 have = std::clamp<SInt64>(args.length - at, 0, rowBytes);
    if (have > 0) std::memcpy(row, args.bytes + at, std::size_t(have));
    if (have < rowBytes) shortData = true;
  }
  finishMinorWorld(args, "Monkey (Pam)", logo ? FOUR_CHAR_CODE("MkLG") : FOUR_CHAR_CODE("MkCF"));
  if (shortData) reportIncompleteImageData(args.fileName);
  return true;
}

bool readNokiaOTABitmap(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  // OTB is the name ImageMagick and others give the same files.
  const std::string extension = minorExtension(args);
  if (!args.document || !b || args.length < 4 || (extension != "OTA" && extension != "OTB")) return false;
  const bool wide = (b[0] & 0x10) != 0;
  const SInt64 header = wide ? 6 : 4;
  if (args.length < header) return false;
  const SInt64 width = wide ? minorBE16(b + 1) : b[1], height = wide ? minorBE16(b + 3) : b[2];
  const SInt64 whole = header + (width * height + 7) / 8;
  // Fewer bytes than the bits need are a cut file (the rows that arrived are shown); more
  // are no OTA bitmap.
  if (width < 1 || height < 1 || args.length > whole) return false;
  const SInt64 bits = (args.length - header) * 8;
  ODGWorld* world = startMinorWorld(args, width, height, 1);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  assignRGBColor8(&palette[0], 255, 255, 255);
  assignRGBColor8(&palette[1], 0, 0, 0);
  // One continuous bit stream: row y's pixels start at bit y × width.
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    std::memset(row, 0, std::size_t(world->rowBytes));
    for (SInt64 x = 0; x < width; ++x) {
      const SInt64 bit = y * width + x;
      if (bit >= bits) break;
      if ((b[header + bit / 8] >> (7 - bit % 8)) & 1) row[x >> 3] = UInt8(row[x >> 3] | 0x80 >> (x & 7));
    }
  }
  finishMinorWorld(args, "OTA", FOUR_CHAR_CODE(".OTA"));
  if (args.length < whole) reportIncompleteImageData(args.fileName);
  return true;
}

namespace {

/// Row bytes the paint databases store: the packed row rounded up to an even length.
SInt64 evenPackedRowBytes(SInt64 depth, SInt64 width) { return (computePackedRowBytes(depth, width) + 1) / 2 * 2; }

/// Sets the 256 handheld system colours (0xRRGGBB values) as the record's palette.
void setPalmSystemPalette(RGBColor* palette) {
  std::uint32_t system[256];
  buildPalmPalette(system);
  for (int i = 0; i < 256; ++i) assignRGBColor8(&palette[i], UInt8(system[i] >> 16), UInt8(system[i] >> 8), UInt8(system[i]));
}

void setWhiteAndBlack(RGBColor* palette) {
  assignRGBColor8(&palette[0], 255, 255, 255);
  assignRGBColor8(&palette[1], 0, 0, 0);
}

/// The bytes that fill rows of rowBytes, one after another, into the world's rows; the
/// world's own padding is never written.
struct PackedRowWriter {
  ODGWorld* world;
  SInt64 rowBytes, rows;
  SInt64 at = 0;
  bool full() const { return at >= rowBytes * rows; }
  void put(UInt8 v) {
    if (full()) return;
    const SInt64 y = at / rowBytes, x = at % rowBytes;
    if (x < world->rowBytes) world->pixels[y * world->rowBytes + x] = v;
    ++at;
  }
};

// A picture of the TealPaint decoder into a 32-bit world (0, R, G, B).
bool readDecodedTealPaint(const CodecReadArgs& args, const std::string& path, SInt32 count, SInt32* chosen) {
  const SInt32 index = *chosen = chooseSubImage(args, count);
  std::uint16_t w = 0, h = 0;
  std::uint8_t* rgb = nullptr;
  readTealPaintImage(path, index, &w, &h, &rgb);
  if (w == 0 || h == 0 || !rgb) {
    std::free(rgb);
    return false;
  }
  ODGWorld* world = startMinorWorld(args, w, h, 32);
  if (!world) {
    std::free(rgb);
    return false;
  }
  for (SInt64 y = 0; y < h; ++y) {
    const std::uint8_t* in = rgb + std::size_t(y) * w * 3;
    UInt8* out = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < w; ++x, in += 3, out += 4) out[0] = 0, out[1] = in[0], out[2] = in[1], out[3] = in[2];
  }
  std::free(rgb);
  finishMinorWorld(args, "TealPaint PDB", FOUR_CHAR_CODE("TlPt"));
  return true;
}

}  // namespace

bool readTealPaintDatabase(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, false, kPalmMaxRecords, &db)) return false;
  if (db.creator != FOUR_CHAR_CODE("TlPt")) return false;
  // The decoder reads the file by its path: tiled and layered pictures come out whole.
  SInt32 chosen = -1;
  if (args.file) {
    const std::string path = POSIXPathOfFSRef(args.file);
    const int pictures = path.empty() ? 0 : countTealPaintImages(path);
    if (pictures > 0 && readDecodedTealPaint(args, path, pictures, &chosen)) return true;
  }
  // Otherwise each record is a picture of its own header; a page already asked for is not
  // asked again (the chooser's state moves on with each question).
  SInt32 index = 0;
  if (chosen < 0) {
    index = chooseSubImage(args, db.count);
  } else {
    index = std::min(chosen, db.count - 1);
    T_BildRecS* rec = args.document->bildPtr();
    rec->Seiten = db.count >= 2 ? db.count : 0;
    rec->AktSeite = db.count >= 2 ? index : 0;
  }
  if (!db.inside(index)) return false;
  const SInt64 o = db.entries[std::size_t(index)].offset;
  if (o > args.length - 26) return false;
  const UInt8* r = args.bytes + o;
  const SInt64 headerSize = minorBE32(r), dataOffset = minorBE32(r + 8), dataSize = minorBE32(r + 12);
  const bool compressed = r[21] != 0;
  const SInt64 width = minorBE16(r + 22), height = minorBE16(r + 24);
  const SInt64 depth = headerSize >= 28 && o + 28 <= args.length ? minorBE16(r + 26) : 1;
  if (width < 2 || height < 2 || (depth != 1 && depth != 2 && depth != 4 && depth != 8)) return false;
  ODGWorld* world = startMinorWorld(args, width, height, depth);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  if (depth == 1)
    setWhiteAndBlack(palette);
  else
    setPalmSystemPalette(palette);
  // The data: from the record's data offset, as long as its size says and the file holds.
  const SInt64 start = o + dataOffset;
  const SInt64 end = start >= 0 && start < args.length ? start + std::min(dataSize, args.length - start) : start;
  PackedRowWriter out{world, evenPackedRowBytes(depth, width), height};
  if (compressed) {
    TealPaintRun run;
    startTealPaintRun(&run, args.bytes, end, start);
    while (!out.full() && run.at < end) out.put(readTealPaintByte(&run));
    // A run that had begun when the data ended still ends.
    while (!out.full() && run.remaining > 0 && run.repeat) out.put(readTealPaintByte(&run));
  } else {
    for (SInt64 at = start; at < end && !out.full(); ++at) out.put(args.bytes[at]);
  }
  finishMinorWorld(args, "TealPaint PDB", FOUR_CHAR_CODE("TlPt"));
  if (!out.full()) reportIncompleteImageData(args.fileName);
  return true;
}

bool readGrayPaintDatabase(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, false, kPalmMaxRecords, &db)) return false;
  if (db.creator != FOUR_CHAR_CODE("GrP?")) return false;
  const SInt32 index = chooseSubImage(args, db.count);
  const SInt64 size = db.recordLength(index);
  if (size < 2) return false;
  const UInt8* r = args.bytes + db.entries[std::size_t(index)].offset;
  const SInt64 width = 2 * SInt64(r[0]), height = r[1];
  if (width < 2 || height < 2) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 4);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 4, true);
  // From byte 32 on, column by column: a byte column (two pixels) from the top down.
  SInt64 at = 32;
  for (SInt64 column = 0; column < width / 2 && at < size; ++column)
    for (SInt64 y = 0; y < height && at < size; ++y) world->pixels[y * world->rowBytes + column] = r[at++];
  finishMinorWorld(args, "GrayPaint PDB", FOUR_CHAR_CODE("GrP?"));
  if (at < 32 + width / 2 * height) reportIncompleteImageData(args.fileName);
  return true;
}

namespace {

/// Size of record index of the DrawIt companion database beside the file, or -1 without
/// one. Only its header and record list are read.
SInt64 drawItCompanionRecordSize(const CodecReadArgs& args, SInt32 index) {
  if (!args.file) return -1;
  const std::string path = POSIXPathOfFSRef(args.file);
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return -1;
  for (const char* name : {"DrawItDBT.PDB", "DrawItDBT.pdb"}) {
    UserFileInput in(path.substr(0, slash + 1) + name, std::ios::binary);
    if (!in) continue;
    in.seekg(0, std::ios::end);
    const SInt64 fileLength = SInt64(in.tellg());
    in.seekg(0);
    std::vector<UInt8> head(std::size_t(std::clamp<SInt64>(fileLength, 0, kPalmHeaderBytes + 8 * kPalmMaxResources)));
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    if (!in) return -1;
    PalmDatabase db;
    if (!readPalmDatabase(head.data(), SInt64(head.size()), false, kPalmMaxResources, &db)) return -1;
    db.fileLength = fileLength;
    return db.recordLength(index);
  }
  return -1;
}

}  // namespace

bool readDrawItDatabase(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, false, kPalmMaxRecords, &db)) return false;
  if (db.creator != FOUR_CHAR_CODE("DRaw")) return false;
  const SInt32 index = chooseSubImage(args, db.count);
  if (!db.inside(index)) return false;
  const SInt64 companion = drawItCompanionRecordSize(args, index);
  const bool grey = companion >= 0 && companion < 434;
  const SInt64 depth = grey ? 4 : 8, limit = grey ? 128000 : 256000, side = 160;
  ODGWorld* world = startMinorWorld(args, side, side, depth);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  if (grey)
    fillGrayPalette(palette, 4, true);
  else
    loadBundleColorTable(131, palette);
  const SInt64 start = db.entries[std::size_t(index)].offset, size = db.recordLength(index);
  PackedRowWriter out{world, evenPackedRowBytes(depth, side), side};
  if (size < limit && size >= 2 && args.bytes[start] == 0xFE && args.bytes[start + 1] == 0xFD) {
    // Pairs of a count and a value, up to the end of the file.
    for (SInt64 at = start + 2; at + 1 < args.length && !out.full(); at += 2)
      for (UInt32 n = args.bytes[at]; n > 0 && !out.full(); --n) out.put(args.bytes[at + 1]);
  } else {
    for (SInt64 at = start; at < args.length && !out.full(); ++at) out.put(args.bytes[at]);
  }
  finishMinorWorld(args, "DrawIt PDB", FOUR_CHAR_CODE("DRaw"));
  if (!out.full()) reportIncompleteImageData(args.fileName);
  return true;
}

bool readScreenShotHackDatabase(const CodecReadArgs& args) {
  PalmDatabase db;
  if (!args.document || !readPalmDatabase(args.bytes, args.length, false, kPalmMaxRecords, &db)) return false;
  if (db.type != FOUR_CHAR_CODE("DATA") || db.creator != FOUR_CHAR_CODE("Sshk")) return false;
  const auto marked = [&](SInt64 at) {
    if (at <= 0 || at > args.length - 10) return false;
    const UInt32 marker = minorBE32(args.bytes + at);
    return marker == 0xFEFEDEDE || marker == 0xFEDECEBE;
  };
  // The pictures: a marked record with a record count and the attribute's bit 0 takes
  // that many records, any other one record.
  std::vector<SInt32> firsts;
  for (SInt32 i = 0; i < db.count;) {
    firsts.push_back(i);
    const PalmRecordEntry& e = db.entries[std::size_t(i)];
    const SInt64 records = marked(e.offset) ? args.bytes[e.offset + 9] : 0;
    i += records != 0 && (e.attributes & 1) ? SInt32(records) : 1;
  }
  const SInt32 pictures = SInt32(firsts.size());
  const SInt32 index = chooseSubImage(args, pictures, true);
  const SInt32 record = firsts[std::size_t(index)];
  if (!db.inside(record)) return false;
  const SInt64 at = db.entries[std::size_t(record)].offset;
  SInt64 width = 160, height = 160, depth = 0, data = at;
  if (marked(at)) {
    width = minorBE16(args.bytes + at + 4), height = minorBE16(args.bytes + at + 6), depth = args.bytes[at + 8];
    data = at + 10;
  } else {
    // A screen without a header: its depth from its size, up to the next picture.
    const SInt64 next = index + 1 < pictures ? db.entries[std::size_t(firsts[std::size_t(index + 1)])].offset : args.length;
    const SInt64 size = std::min(next, args.length) - at;
    depth = size >= 28800 && size < 51200 ? 8 : std::max<SInt64>(size / 3200, 1);
  }
  if (width < 1 || height < 1 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)) return false;
  ODGWorld* world = startMinorWorld(args, width, height, depth);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  if (depth == 8) {
    // 256 entries of (unused, red, green, blue) after the pixels.
    const SInt64 table = data + width * height;
    for (SInt64 i = 0; i < 256 && table + 4 * i + 4 <= args.length; ++i) {
      const UInt8* p = args.bytes + table + 4 * i;
      assignRGBColor8(&palette[i], p[1], p[2], p[3]);
    }
  } else if (depth < 8) {
    fillGrayPalette(palette, SInt32(depth), true);
  }
  const SInt64 rowBytes = evenPackedRowBytes(depth, width);
  const SInt64 copy = std::min<SInt64>(rowBytes, world->rowBytes);
  bool shortData = false;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* out = world->pixels + y * world->rowBytes;
    const SInt64 from = data + y * rowBytes;
    const SInt64 have = std::clamp<SInt64>(args.length - from, 0, copy);
    if (have > 0) std::memcpy(out, args.bytes + from, std::size_t(have));
    if (have < copy) shortData = true;
  }
  if (depth == 16)
    finishMinorWorld565(args, "ScreenShot Hack PDB", FOUR_CHAR_CODE("Sshk"));
  else
    finishMinorWorld(args, "ScreenShot Hack PDB", FOUR_CHAR_CODE("Sshk"));
  if (shortData) reportIncompleteImageData(args.fileName);
  return true;
}

}  // namespace od
