#include "Backend/Formats/TIFFFiles/TIFFStrips.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/TIFF/CCITTCodec.h"
#include "Backend/Formats/TIFF/DeflateRows.h"
#include "Backend/Formats/TIFF/TIFFSamples.h"
#include "Backend/Formats/TIFFFiles/JBIGReader.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MappedFileGuard.h"
#include "Backend/Utils/MappedSizedBlock.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

constexpr std::array<UInt8, 256> makeBitReversalTable() {
  std::array<UInt8, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t[std::size_t(i)] = UInt8(r);
  }
  return t;
}
constexpr std::array<UInt8, 256> kBitReversal = makeBitReversalTable();

void reverseBits(UInt8* bytes, SInt64 count) {
  for (SInt64 i = 0; i < count; ++i) bytes[i] = kBitReversal[bytes[i]];
}

void reportStrip(TIFFDecodeJob& job, SInt32 number) {
  if (job.context) reportNumberedMessage(*job.context, number, job.fileName, std::string_view(), job.reportMode);
}

/// What a strip or tile that did not decode says of the file's data.
std::string_view compressedDataDamage(SInt32 compression) {
  switch (compression) {
    case 5: return "its LZW data does not decode";
    case 8:
    case 32946: return "its Deflate data does not decode";
    case 32773: return "its PackBits data does not decode";
    case 2:
    case 3:
    case 4: return "its fax-coded data does not decode";
    default: return "its compressed data does not decode";
  }
}

/// A strip or tile whose data does not decode: the picture keeps what was decoded and the
/// load is damaged (a conversion or a batch does not write it). A numbered message, when
/// the decoder has one, is the window's notice; without one the damage is said itself.
void reportStripDamage(TIFFDecodeJob& job, SInt32 number) {
  if (number != 0) reportStrip(job, number);
  reportDamagedImageData(job.context, job.fileName, compressedDataDamage(job.dir->compression),
                         number != 0 ? -1 : job.reportMode);
}

/// A zeroed scratch buffer; a memory failure is reported and gives null.
std::unique_ptr<UInt8[]> scratch(TIFFDecodeJob& job, SInt64 bytes) {
  std::unique_ptr<UInt8[]> p;
  if (bytes >= 0 && bytes <= kODGWorldMaxByteCount) p.reset(new (std::nothrow) UInt8[std::size_t(bytes) + 16]());
  if (!p) reportFileError(job.context, memFullErr, job.fileName, job.reportMode);
  return p;
}

bool isPlanar(const T_TIFFDirRecS& dir) { return !dir.chunky && dir.samplesPerPixel > 1; }

SInt32 planeCount(const T_TIFFDirRecS& dir) {
  return std::clamp<SInt32>(std::min(dir.samplesPerPixel, dir.bitsPerSampleCount), 1, 4);
}

SInt64 planeRowBytes(const T_TIFFDirRecS& dir, SInt32 plane) {
  return (SInt64(dir.imageWidth) * std::max<SInt32>(dir.bitsPerSample[plane], 1) + 7) / 8;
}

void reportStripProgress(TIFFDecodeJob& job, SInt64 done, SInt64 total) {
  if (job.progress) reportProgressStoreCancelByte(job.progress, SInt32(done * 100 / std::max<SInt64>(total, 1)), &job.cancel);
}

UInt8* worldRow(ODGWorld* world, SInt64 row) { return world->pixels + row * world->rowBytes; }
UInt8* fifthRow(TIFFDecodeJob& job, SInt64 row) {
  return job.fifthChannel ? job.fifthChannel->pixels + row * job.fifthChannel->rowBytes : nullptr;
}

/// The file's bytes of a span that the decoding is done with go back to the system (when
/// the data is a mapped file): the picture and the whole file are not held together.
void releaseSpan(const TIFFDecodeJob& job, const TIFFStripSpan& span) {
  if (span.bytes > 0) releaseMappedFileBytes(job.data + span.offset, std::uint64_t(span.bytes));
}

/// The planes decoded: the four colour planes, and a CMYK image's fifth (its alpha) when
/// there is a bitmap for it.
SInt32 planesDecoded(const TIFFDecodeJob& job) {
  const T_TIFFDirRecS& dir = *job.dir;
  return planeCount(dir) + (job.fifthChannel && planeCount(dir) == 4 && dir.samplesPerPixel >= 5 &&
                                    dir.bitsPerSampleCount >= 5 && dir.bitsPerSample[4] == 8
                                ? 1
                                : 0);
}

/// Rows of a CMYK image's fifth plane into the fifth-channel bitmap, inverted as alpha
/// contexts hold it.
void putFifthPlaneRows(TIFFDecodeJob& job, const UInt8* rows, SInt64 rowBytes, SInt64 rowCount, SInt64 firstRow,
                       SInt64 firstColumn, SInt64 columns) {
  ODGWorld* fifth = job.fifthChannel;
  if (!fifth || firstColumn >= fifth->width) return;
  const SInt64 n = std::min({columns, rowBytes, fifth->width - firstColumn});
  for (SInt64 r = 0; r < rowCount && firstRow + r < fifth->height; ++r) {
    const UInt8* src = rows + r * rowBytes;
    UInt8* out = fifthRow(job, firstRow + r) + firstColumn;
    for (SInt64 x = 0; x < n; ++x) out[x] = UInt8(255 - src[x]);
  }
}

/// Strip bytes as the decoder must see them: with FillOrder 2 a bit-reversed copy.
const UInt8* orderedStripBytes(const TIFFDecodeJob& job, const TIFFStripSpan& span, std::vector<UInt8>& copy) {
  const UInt8* p = job.data + span.offset;
  if (job.dir->fillOrder != 2) return p;
  copy.assign(p, p + span.bytes);
  reverseBits(copy.data(), SInt64(copy.size()));
  return copy.data();
}

/// Decompresses one strip into out (capacity bytes, zeroed); false on a data error.
using StripDecoder = bool (*)(const TIFFDecodeJob& job, const TIFFStripSpan& span, UInt8* out, SInt64 capacity);

/// A strip or tile whose stream ends (its end code, its data) before its rows are full is
/// as damaged as one whose codes are wrong: the rows beyond it never came.
bool lzwStrip(const TIFFDecodeJob& job, const TIFFStripSpan& span, UInt8* out, SInt64 capacity) {
  SInt64 produced = 0;
  return decodeTIFFLZW(job.data + span.offset, span.bytes, out, capacity, job.dir->fillOrder, &produced) &&
         produced >= capacity;
}

bool packBitsStrip(const TIFFDecodeJob& job, const TIFFStripSpan& span, UInt8* out, SInt64 capacity) {
  std::vector<UInt8> copy;
  const UInt8* src = orderedStripBytes(job, span, copy);
  SInt64 from = 0, to = 0;
  unpackBitsSpan(src, out, capacity, &from, &to, span.bytes);
  // Too few bytes, or a run or copy reaching past the strip's rows: either way the
  // strip's bytes are not the rows it claims.
  if (to != capacity) return false;
  // The strip's rows are full; a run whose header claims more bytes than the strip has
  // left beyond them is damage all the same (its bytes were lost, or the header is).
  for (SInt64 at = 0; at < from;) {
    const UInt8 n = src[at];
    const SInt64 next = at + (n == 128 ? 1 : n > 128 ? 2 : SInt64(n) + 2);
    if (next > span.bytes) return false;
    at = next;
  }
  return true;
}

bool deflateRawStrip(const TIFFDecodeJob& job, const TIFFStripSpan& span, UInt8* out, SInt64 capacity) {
  // The rows as they are (one byte per "pixel"): the samples stay in the file's form.
  std::vector<UInt8> copy;
  const UInt8* src = orderedStripBytes(job, span, copy);
  // One "row" of the whole capacity: rows of a fixed size would leave the bytes beyond
  // their last whole multiple undecoded.
  if (capacity <= 0 || capacity > 0x7FFFFFFF) return capacity <= 0;
  bool damaged = false;
  return inflateSampleRows(src, out, span.bytes, 8, SInt32(capacity), 1, capacity, 8, false, 1, job.littleEndian, 1,
                           1, true, &damaged) &&
         !damaged;
}

/// One strip of a chunky image: its index, first row, row count and bytes.
struct StripRows {
  SInt64 index;
  SInt64 firstRow;
  SInt64 rows;
  TIFFStripSpan span;
};

/// Visits the strips in order, rowsPerStrip rows each (a single strip holds the whole
/// image, the last the rows left), with progress after each; visit answers false to stop.
/// False when the progress callback cancelled.
template <class Visit>
bool forEachStrip(TIFFDecodeJob& job, SInt64 rowsPerStrip, Visit visit) {
  const SInt64 height = std::min<SInt64>(job.dir->imageLength, job.world->height);
  const SInt64 strips = std::max<SInt32>(job.dir->stripCount, 1);
  if (strips == 1 || rowsPerStrip <= 0) rowsPerStrip = height;
  for (SInt64 s = 0; s < strips; ++s) {
    const SInt64 firstRow = s * rowsPerStrip;
    if (firstRow >= height) break;
    const bool more = visit(StripRows{s, firstRow, std::min(rowsPerStrip, height - firstRow), tiffStripSpan(job, s)});
    reportStripProgress(job, s + 1, strips);
    if (job.cancel) return false;
    if (!more) break;
  }
  return true;
}

/// The strips a round decodes side by side: at least two per band and a sixteenth of
/// the strips, so that the rounds (and their wake-ups of the pool) stay few however many
/// strips there are; no more than 16 MiB of strip buffers or file bytes (bytes each; 0
/// for no cap).
SInt64 stripRoundSlots(SInt64 strips, SInt64 bytes) {
  const SInt64 bands = SInt64(rowBandThreads());
  if (bands <= 1) return 1;
  const SInt64 wanted = std::max(bands * 2, (strips + 15) / 16);
  if (bytes <= 0) return wanted;
  return std::clamp<SInt64>((SInt64(16) << 20) / bytes, 1, wanted);
}

/// The strips of forEachStrip in rounds of up to slots strips: decode(strip, slot)
/// runs for every strip of a round side by side and answers false for a data error;
/// then place(strip, slot) puts the strips up to the first that failed into the world,
/// side by side (each strip owns its rows). A failed strip reports errorMessage (when
/// not 0) and ends the decoding with the rows so far. The strips' spans are read and
/// progress is reported on this thread. False when the progress callback cancelled.
template <class Decode, class Place>
bool forStripRounds(TIFFDecodeJob& job, SInt64 rowsPerStrip, SInt64 slots, Decode decode, Place place,
                    SInt32 errorMessage) {
  const SInt64 height = std::min<SInt64>(job.dir->imageLength, job.world->height);
  const SInt64 strips = std::max<SInt32>(job.dir->stripCount, 1);
  if (strips == 1 || rowsPerStrip <= 0) rowsPerStrip = height;
  const SInt64 total = std::min(strips, (height + rowsPerStrip - 1) / rowsPerStrip);
  std::vector<StripRows> round;
  std::vector<char> decoded;
  for (SInt64 first = 0; first < total; first += slots) {
    round.clear();
    for (SInt64 s = first; s < std::min(total, first + slots); ++s) {
      const SInt64 firstRow = s * rowsPerStrip;
      round.push_back(StripRows{s, firstRow, std::min(rowsPerStrip, height - firstRow), tiffStripSpan(job, s)});
    }
    decoded.assign(round.size(), 1);
    forIndexRuns(round.size(), [&](std::size_t i) { decoded[i] = decode(round[i], i) ? 1 : 0; });
    std::size_t placed = round.size();
    for (std::size_t i = 0; i < round.size(); ++i)
      if (!decoded[i]) {
        placed = i + 1;
        break;
      }
    forIndexRuns(placed, [&](std::size_t i) { place(round[i], i); });
    for (std::size_t i = 0; i < placed; ++i) releaseSpan(job, round[i].span);
    if (placed < round.size() || !decoded[placed - 1]) {
      reportStripDamage(job, errorMessage);
      reportStripProgress(job, round[placed - 1].index + 1, strips);
      return !job.cancel;
    }
    reportStripProgress(job, round.back().index + 1, strips);
    if (job.cancel) return false;
  }
  return true;
}

/// Whether the strip decoder leaves the 8-bit predictor to the world pass (deeper
/// samples and the two-sample rows of an 8-bit world are undone while converting).
bool predictorInWorld(const T_TIFFDirRecS& dir, const ODGWorld* world) {
  return dir.predictor == 2 && dir.bitsPerSample[0] <= 8 &&
         !(world->bitsPerPixel == 8 && dir.bitsPerSample[0] == 8 && dir.bitsPerSampleCount == 2 &&
           dir.samplesPerPixel == 2);
}

/// Integer samples deeper than 8 bits: their rows reach the sample converter as the file
/// holds them, whatever the compression.
bool deepIntegerSamples(const T_TIFFDirRecS& dir) {
  return (dir.bitsPerSample[0] == 12 || dir.bitsPerSample[0] == 16) && dir.sampleFormat != 3;
}

/// The source bytes of one piece of a large uncompressed strip.
constexpr SInt64 kStripPieceBytes = SInt64(8) << 20;

/// The strips of a chunky or planar image through a strip decoder (null: uncompressed,
/// the rows are converted straight from the data). Answers false only when cancelled or
/// when memory is short; a strip that fails to decode reports errorMessage once and ends
/// the decoding with the rows so far.
bool decodeStripsThrough(TIFFDecodeJob& job, StripDecoder decoder, SInt32 errorMessage) {
  const T_TIFFDirRecS& dir = *job.dir;
  ODGWorld* world = job.world;
  const SInt64 height = std::min<SInt64>(dir.imageLength, world->height);
  const SInt64 strips = std::max<SInt32>(dir.stripCount, 1);
  SInt64 rps = tiffRowsPerStrip(dir);
  const bool planar = isPlanar(dir) && strips >= planeCount(dir);
  if (!planar) {
    const SInt64 rowBytes = tiffDecodedRowBytes(dir, world->bitsPerPixel);
    if (rowBytes <= 0) return false;
    if (!decoder && strips > 1) {
      // A strip count too small for the rows per strip: the first strip's size tells.
      const SInt64 first = tiffStripSpan(job, 0).bytes;
      if (first > 0 && strips < height / rps && first / rowBytes > 0) rps = first / rowBytes;
    }
    if (strips == 1) rps = height;
    const SInt64 stripBytes = rowBytes * std::min(rps, height);
    // Each strip of a round decodes into its own part of one buffer.
    const SInt64 used = std::min(strips, (height + std::min(rps, height) - 1) / std::max<SInt64>(std::min(rps, height), 1));
    // Uncompressed strips are converted where they lie, and their file bytes go back
    // only once the round is placed: a round holds as much of the file as it would of
    // buffers, else a few wide rounds hold the whole file beside the picture.
    const SInt64 slots = std::max<SInt64>(1, std::min(stripRoundSlots(used, stripBytes), used));
    std::unique_ptr<UInt8[]> buffers;
    if (decoder) {
      if (stripBytes > 0 && slots <= kODGWorldMaxByteCount / stripBytes)
        buffers.reset(new (std::nothrow) UInt8[std::size_t(slots * stripBytes + 16)]);
      if (!buffers) {
        reportFileError(job.context, memFullErr, job.fileName, job.reportMode);
        return false;
      }
    }
    return forStripRounds(
        job, rps, slots,
        [&](const StripRows& strip, std::size_t slot) {
          if (!decoder || strip.span.bytes <= 0) return true;
          UInt8* buffer = buffers.get() + SInt64(slot) * stripBytes;
          std::memset(buffer, 0, std::size_t(rowBytes * strip.rows));
          return decoder(job, strip.span, buffer, rowBytes * strip.rows);
        },
        [&](const StripRows& strip, std::size_t slot) {
          if (strip.span.bytes <= 0) return;
          UInt8* source = decoder ? buffers.get() + SInt64(slot) * stripBytes : job.data + strip.span.offset;
          // A large strip read where it lies goes in pieces, each piece's file bytes given
          // back once converted. Only worlds whose rows each read their own source row
          // are cut so.
          const SInt64 piece = !decoder && world->bitsPerPixel >= 24
                                   ? std::max<SInt64>(1, kStripPieceBytes / rowBytes)
                                   : strip.rows;
          for (SInt64 first = 0; first < strip.rows; first += piece) {
            const SInt64 left = decoder ? 0 : strip.span.bytes - first * rowBytes;
            if (!decoder && left <= 0) break;
            const SInt64 rows = std::min(piece, strip.rows - first);
            UInt8* fifth = fifthRow(job, strip.firstRow + first);
            convertTIFFRowsToWorld(source + first * rowBytes, rowBytes, rows, world->bitsPerPixel,
                                   worldRow(world, strip.firstRow + first), world->rowBytes, dir.samplesPerPixel,
                                   world->width, dir, left, true, 0, job.littleEndian, fifth,
                                   job.fifthChannel ? job.fifthChannel->rowBytes : 0);
            if (!decoder && rows < strip.rows) releaseSpan(job, TIFFStripSpan{strip.span.offset + first * rowBytes,
                                                                              std::min(left, rows * rowBytes)});
          }
        },
        errorMessage);
  }
  const SInt32 planes = planesDecoded(job);
  const SInt64 perPlane = strips / std::max<SInt32>(dir.samplesPerPixel, 1);
  if (perPlane <= 0) return true;
  const SInt64 planeRows = perPlane == 1 ? height : std::min(rps, height);
  SInt64 widest = 0;
  for (SInt32 p = 0; p < planes; ++p) widest = std::max(widest, planeRowBytes(dir, p));
  std::unique_ptr<UInt8[]> buffer = scratch(job, widest * planeRows);
  if (!buffer) return false;
  for (SInt32 p = 0; p < planes; ++p) {
    const SInt64 rowBytes = planeRowBytes(dir, p);
    for (SInt64 j = 0; j < perPlane; ++j) {
      const SInt64 firstRow = j * planeRows;
      if (firstRow >= height) break;
      SInt64 rows = std::min(planeRows, height - firstRow);
      const TIFFStripSpan span = tiffStripSpan(job, p * perPlane + j);
      if (span.bytes <= 0) continue;
      std::memset(buffer.get(), 0, std::size_t(rowBytes * rows));
      bool ok = true;
      if (decoder) ok = decoder(job, span, buffer.get(), rowBytes * rows);
      else std::memcpy(buffer.get(), job.data + span.offset, std::size_t(std::min(span.bytes, rowBytes * rows)));
      if (p == 4) putFifthPlaneRows(job, buffer.get(), rowBytes, rows, firstRow, 0, world->width);
      else mergeTIFFPlaneRows(buffer.get(), rowBytes, rows, world->bitsPerPixel, worldRow(world, firstRow),
                              world->rowBytes, world->width, p, dir, job.littleEndian);
      releaseSpan(job, span);
      if (!ok) {
        reportStripDamage(job, errorMessage);
        return true;
      }
      reportStripProgress(job, p * perPlane + j + 1, perPlane * planes);
      if (job.cancel) return false;
    }
  }
  return true;
}

/// The fax coding of a strip or tile: the kind of its code trees.
SInt16 faxTreesKind(const T_TIFFDirRecS& dir) {
  if (dir.compression == 2) return kFaxTreesModifiedHuffman;
  if (dir.compression == 3) return dir.t4OneDimensional ? kFaxTreesOneDimensional : kFaxTreesTwoDimensional;
  return kFaxTreesG4;
}

/// Decodes the fax-coded rows of one strip or tile (limit bits at src) of the kind's
/// coding into rows rowBytes apart, of 1 bit a pixel (or 8, for Group 4 only): the one
/// row decoder of strips and tiles. Progress goes to progress as rows firstRow on of
/// height (Group 4 only when reportProgress). False when the data does not decode.
bool decodeFaxRows(const FaxCodeTreeSet& trees, SInt16 kind, const UInt8* src, SInt64 limit, UInt8* out, SInt32 rows,
                   SInt32 width, SInt64 rowBytes, SInt16 bitsPerPixel, SInt16 bitOrder, bool reportProgress,
                   ProgressReporter* progress, SInt32 firstRow, SInt32 height, UInt8* cancel) {
  SInt32 longest = 0, decoded = 0;
  switch (kind) {
    case kFaxTreesModifiedHuffman:
      return decodeModifiedHuffmanRows(trees.white, trees.black, src, limit, out, rows, width, rowBytes, bitOrder,
                                       progress, firstRow, height, cancel);
    case kFaxTreesOneDimensional:
      return decodeG3OneDimensionalRows(trees.white, trees.black, src, limit, out, rows, width, rowBytes * 8, bitOrder,
                                        progress, firstRow, height, cancel, &longest, &decoded, true);
    case kFaxTreesTwoDimensional:
      return decodeG3TwoDimensionalRows(trees.white, trees.black, trees.mode, src, limit, out, rows, width,
                                        rowBytes * 8, bitOrder, progress, firstRow, height, cancel, &longest, &decoded,
                                        true);
    default:
      return decodeG4Rows(trees.white, trees.black, trees.mode, trees.uncompressed, src, limit, out, rows, width,
                          rowBytes, bitsPerPixel, bitOrder, reportProgress, progress, firstRow, height, cancel);
  }
}

/// The CCITT decoders share everything but the row decoder.
bool decodeCCITTStrips(TIFFDecodeJob& job, SInt16 kind) {
  const T_TIFFDirRecS& dir = *job.dir;
  ODGWorld* world = job.world;
  FaxCodeTreeSet trees;
  if (!trees.build(kind)) {
    reportFileError(job.context, memFullErr, job.fileName, job.reportMode);
    return false;
  }
  const SInt16 bitOrder = dir.fillOrder == 2 ? 2 : 1;
  const SInt32 height = SInt32(std::min<SInt64>(dir.imageLength, world->height));
  const SInt32 width = SInt32(std::min<SInt64>(dir.imageWidth, world->width));
  bool failed = false;
  const bool finished = forEachStrip(job, tiffRowsPerStrip(dir), [&](const StripRows& strip) {
    if (strip.span.bytes <= 0) return true;
    const SInt32 rows = SInt32(strip.rows), firstRow = SInt32(strip.firstRow);
    const bool ok = decodeFaxRows(trees, kind, job.data + strip.span.offset, strip.span.bytes * 8,
                                  worldRow(world, firstRow), rows, width, world->rowBytes,
                                  SInt16(world->bitsPerPixel == 8 ? 8 : 1), bitOrder, true, job.progress, firstRow, height,
                                  &job.cancel);
    failed = !ok;
    return ok && !job.cancel;
  });
  if (!finished || job.cancel) return false;
  if (failed) reportStripDamage(job, kTIFFCCITTErrorMessage);
  job.dir->fillOrder = 1;
  return true;
}

// ---- LZW ---------------------------------------------------------------------------

constexpr int kLZWClear = 256;
constexpr int kLZWEnd = 257;
constexpr int kLZWFirstFree = 258;
constexpr int kLZWTableSize = 4096;

struct LZWEntry {
  UInt16 prefix;
  UInt16 length;
  UInt8 suffix;
  UInt8 first;
};

// ---- JPEG --------------------------------------------------------------------------

SInt32 jpegComponents(const T_TIFFDirRecS& dir, const ODGWorld* world) {
  if (dir.imageKind == 5) return 4;
  return world->bitsPerPixel <= 8 ? 1 : 3;
}

/// The stream of one strip or tile ready for the JPEG decoder: as it is, behind the
/// JPEGTables (without their end and the strip's start marker), or behind the
/// interchange stream. Empty when the bytes cannot be a JPEG stream.
std::vector<UInt8> assembleJPEGStream(const TIFFDecodeJob& job, const UInt8* strip, SInt64 bytes,
                                      bool allowInterchange) {
  const T_TIFFDirRecS& dir = *job.dir;
  std::vector<UInt8> out;
  const bool startsWithMarker = bytes >= 2 && strip[0] == 0xFF;
  const SInt64 ifOffset = dir.jpegInterchangeFormat, ifLength = dir.jpegInterchangeFormatLength;
  const bool interchange = allowInterchange && ifOffset > 0 && ifLength > 0 && ifOffset < job.length &&
                           ifLength <= job.length - ifOffset;
  if (interchange && !(startsWithMarker && dir.compression == 7)) {
    out.assign(job.data + ifOffset, job.data + ifOffset + ifLength);
    if (strip != job.data + ifOffset) out.insert(out.end(), strip, strip + bytes);
    return out;
  }
  if (!startsWithMarker) return out;
  const SInt64 tOffset = dir.jpegTablesOffset, tCount = dir.jpegTablesCount;
  if (tCount > 4 && tOffset > 0 && tOffset < job.length && tCount <= job.length - tOffset) {
    out.assign(job.data + tOffset, job.data + tOffset + tCount - 2);
    out.insert(out.end(), strip + 2, strip + bytes);
  } else {
    out.assign(strip, strip + bytes);
  }
  return out;
}

// ---- Strips and tiles in the data -------------------------------------------------------

/// One strip or tile as its offset and byte count place it in the data.
struct TIFFPiece {
  TIFFStripSpan span;       // the bytes that may be read (none for a sparse piece)
  bool cut = false;         // it reaches beyond the data: the file was cut
  std::string_view damage;  // what its entries got wrong, or empty
};

/// The one rule for strips and tiles alike. rawBytes: the bytes its rows take when the
/// data is uncompressed, else 0. A piece of neither offset nor bytes is a sparse one
/// whose rows stay empty; bytes at offset 0 would be the header's, no bytes at an offset
/// are rows that never came, and so are the rows beyond uncompressed bytes that end
/// before they do. Values above 2^31 arrive negative: beyond any data read here.
TIFFPiece judgeTIFFPiece(SInt64 length, SInt64 offset, SInt64 count, SInt64 rawBytes) {
  TIFFPiece piece;
  if (offset == 0 && count == 0) return piece;
  if (offset < 0 || count < 0) {
    piece.cut = true;
    return piece;
  }
  if (offset == 0) {
    piece.damage = "a strip or tile lies at offset 0, in the file's header";
    return piece;
  }
  if (count == 0) {
    piece.damage = "a strip's or tile's byte count is 0";
    return piece;
  }
  if (offset >= length || count > length - offset) piece.cut = true;
  if (offset >= length) return piece;
  piece.span = TIFFStripSpan{offset, std::min(count, length - offset)};
  if (rawBytes > 0 && count < rawBytes) piece.damage = "an uncompressed strip or tile holds fewer bytes than its rows";
  return piece;
}

/// A piece's fault, on the thread that loads the file (the marks are that thread's).
void reportTIFFPiece(const TIFFDecodeJob& job, const TIFFPiece& piece) {
  if (!piece.damage.empty()) reportDamagedImageData(job.context, job.fileName, piece.damage, job.reportMode);
  if (piece.cut) reportIncompleteImageData(job.fileName);
}

// ---- Tiles -------------------------------------------------------------------------

SInt64 tileElement(const TIFFDecodeJob& job, SInt16 type, SInt32 value, SInt32 count, SInt64 index) {
  if (count <= 1) return index == 0 ? value : 0;
  return readTIFFArrayElement(job.data, job.littleEndian, type, value, index + 1, job.length);
}

/// Float grey samples of a tile row into big-endian 16-bit values through the sample range.
void placeFloatRow(const UInt8* src, SInt64 count, bool littleEndian, double minValue, double maxValue, UInt8* out) {
  const double scale = maxValue > minValue ? 65535.0 / (maxValue - minValue) : 0.0;
  for (SInt64 x = 0; x < count; ++x) {
    const UInt8* p = src + 4 * x;
    const UInt32 bits = littleEndian ? UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24
                                     : UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
    float f;
    std::memcpy(&f, &bits, 4);
    UInt16 v;
    if (std::isnan(f) || f <= minValue) v = 0;
    else if (f >= maxValue) v = 65535;
    else v = UInt16(std::clamp(scale * (double(f) - minValue), 0.0, 65535.0));
    out[2 * x] = UInt8(v >> 8);
    out[2 * x + 1] = UInt8(v);
  }
}

}  // namespace

// ---- Geometry --------------------------------------------------------------------------

namespace {

/// The bytes the rows of strip index take uncompressed (0 for compressed data, for
/// YCbCr's subsampled units and for a strip of no rows): the file's sample sizes,
/// counted low, so that only a strip short of the fewest its rows can take is judged.
SInt64 uncompressedStripBytes(const T_TIFFDirRecS& dir, SInt64 index) {
  if (dir.compression != 1 || dir.photometric == 6 || dir.imageWidth <= 0 || dir.imageLength <= 0) return 0;
  const SInt64 height = dir.imageLength, strips = std::max<SInt32>(dir.stripCount, 1);
  const SInt64 samples = std::clamp<SInt64>(std::min(dir.samplesPerPixel, dir.bitsPerSampleCount), 1, 128);
  SInt64 bits = 0, rowsPerStrip = strips == 1 ? height : tiffRowsPerStrip(dir), strip = index;
  if (isPlanar(dir) && strips >= planeCount(dir)) {
    const SInt64 perPlane = strips / std::max<SInt32>(dir.samplesPerPixel, 1);
    if (perPlane <= 0) return 0;
    const SInt64 plane = index / perPlane;
    if (plane >= samples) return 0;
    bits = std::max(dir.bitsPerSample[plane], 0);
    strip = index % perPlane;
    if (perPlane == 1) rowsPerStrip = height;
  } else {
    for (SInt64 i = 0; i < samples; ++i) bits += std::max(dir.bitsPerSample[i], 0);
  }
  const SInt64 rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
  return rows <= 0 ? 0 : (SInt64(dir.imageWidth) * bits + 7) / 8 * rows;
}

}  // namespace

TIFFStripSpan tiffStripSpan(const TIFFDecodeJob& job, SInt64 index) {
  const T_TIFFDirRecS& dir = *job.dir;
  SInt64 offset, count;
  if (dir.stripCount <= 1) {
    if (index != 0) return {};
    offset = dir.stripOffsetsValue;
    count = dir.stripByteCountsPresent ? SInt64(dir.stripByteCountsValue) : job.length - offset;
  } else {
    if (index < 0 || index >= dir.stripCount) return {};
    offset = readTIFFArrayElement(job.data, job.littleEndian, dir.stripOffsetsType, dir.stripOffsetsValue, index + 1,
                                  job.length);
    if (!dir.stripByteCountsPresent) count = job.length - offset;
    else if (dir.stripByteCountsCount > 1)
      count = readTIFFArrayElement(job.data, job.littleEndian, dir.stripByteCountsType, dir.stripByteCountsValue,
                                   index + 1, job.length);
    else count = index == 0 ? SInt64(dir.stripByteCountsValue) : job.length - offset;
  }
  const SInt64 rawBytes = uncompressedStripBytes(dir, index);
  // Without byte counts a strip reaches to the end of the data: one whose rows reach
  // further was cut.
  const bool countsGiven = dir.stripByteCountsPresent && (dir.stripCount <= 1 || dir.stripByteCountsCount > 1 || index == 0);
  if (!countsGiven && offset > 0) count = std::max(count, rawBytes);
  const TIFFPiece piece = judgeTIFFPiece(job.length, offset, count, rawBytes);
  reportTIFFPiece(job, piece);
  return piece.span;
}

SInt64 tiffRowsPerStrip(const T_TIFFDirRecS& dir) {
  const SInt64 length = std::max<SInt32>(dir.imageLength, 1);
  if (!dir.rowsPerStripPresent || dir.rowsPerStrip <= 0 || dir.rowsPerStrip > length) return length;
  return dir.rowsPerStrip;
}

SInt64 tiffDecodedRowBytes(const T_TIFFDirRecS& dir, SInt64 worldBits) {
  const SInt32 count = std::clamp<SInt32>(dir.bitsPerSampleCount, 0, 128);
  if (worldBits == 8 && count >= 2 && dir.bitsPerSample[0] == 8 && dir.bitsPerSample[1] == 8) {
    SInt64 sum = 0;
    for (SInt32 i = 0; i < count; ++i) sum += std::max<SInt32>(dir.bitsPerSample[i], 0);
    return (SInt64(dir.imageWidth) * sum + 7) / 8;
  }
  return computeTIFFRowBytes(worldBits, dir.imageWidth, dir.bitsPerSample, count);
}

// ---- LZW ---------------------------------------------------------------------------

bool looksLikeTIFFLZW(UInt8 first, UInt8 second, SInt32 fillOrder) {
  if (fillOrder == 2) first = kBitReversal[first], second = kBitReversal[second];
  return (first == 0 && (second & 1)) || (first == 0x80 && !(second & 0x80));
}

bool decodeTIFFLZW(const UInt8* source, SInt64 sourceLength, UInt8* destination, SInt64 destinationLength,
                   SInt32 fillOrder, SInt64* produced) {
  if (produced) *produced = 0;
  if (!source || !destination || sourceLength <= 0 || destinationLength <= 0) return sourceLength <= 0;
  const bool oldStyle = sourceLength >= 2 && source[0] == 0 && (source[1] & 1);
  const bool reverse = !oldStyle && fillOrder == 2;
  std::unique_ptr<LZWEntry[]> table(new (std::nothrow) LZWEntry[kLZWTableSize]);
  if (!table) return false;
  for (int i = 0; i < 256; ++i) table[i] = LZWEntry{0, 1, UInt8(i), UInt8(i)};
  for (int i = 256; i < kLZWTableSize; ++i) table[i] = LZWEntry{0, 0, 0, 0};

  UInt64 accumulator = 0;
  int bitsHeld = 0;
  SInt64 in = 0, out = 0;
  int width = 9, next = kLZWFirstFree, previous = -1;
  // Widening points: new-style data widens one entry early.
  const int early = oldStyle ? 0 : 1;
  bool ok = true;
  while (out < destinationLength) {
    while (bitsHeld < width && in < sourceLength) {
      const UInt8 byte = reverse ? kBitReversal[source[in]] : source[in];
      ++in;
      if (oldStyle) accumulator |= UInt64(byte) << bitsHeld;
      else accumulator = accumulator << 8 | byte;
      bitsHeld += 8;
    }
    if (bitsHeld < width) break;
    int code;
    if (oldStyle) {
      code = int(accumulator & ((1u << width) - 1));
      accumulator >>= width;
    } else {
      code = int((accumulator >> (bitsHeld - width)) & ((1u << width) - 1));
    }
    bitsHeld -= width;
    if (code == kLZWClear) {
      width = 9;
      next = kLZWFirstFree;
      previous = -1;
      continue;
    }
    if (code == kLZWEnd) break;
    if (previous < 0) {
      if (code >= 256) {
        ok = false;
        break;
      }
      destination[out++] = UInt8(code);
      previous = code;
      continue;
    }
    if (code > next || (code == next && next >= kLZWTableSize) || (code >= 256 && code < kLZWFirstFree)) {
      ok = false;
      break;
    }
    // The new entry: the previous string plus the first byte of this one (for the code
    // not yet in the table, the previous string's own first byte).
    const UInt8 firstByte = code == next ? table[previous].first : table[code].first;
    if (next < kLZWTableSize) {
      table[next] = LZWEntry{UInt16(previous), UInt16(table[previous].length + 1), firstByte, table[previous].first};
    }
    const int stringCode = code;
    const SInt64 length = table[stringCode].length;
    // Written back to front along the prefix chain; a string reaching past the end is cut.
    SInt64 end = out + length;
    int c = stringCode;
    SInt64 pos = end - 1;
    while (pos >= destinationLength) {
      c = table[c].prefix;
      --pos;
    }
    for (; pos >= out; --pos) {
      destination[pos] = table[c].suffix;
      c = table[c].prefix;
    }
    out = std::min(end, destinationLength);
    previous = code;
    if (next < kLZWTableSize) ++next;
    if (next + early >= (1 << width) && width < 12) ++width;
  }
  if (produced) *produced = out;
  return ok;
}

// ---- Predictor and bit order ---------------------------------------------------------

void undoTIFFPredictorInWorld(const T_TIFFDirRecS& dir, ODGWorld* world, ODGWorld* fifthChannel) {
  if (!world || !world->pixels) return;
  if (dir.bitsPerSample[0] != 16) {
    const bool alphaToo = dir.samplesPerPixel > 3 || dir.samplesPerPixel == 2;
    for (SInt64 y = 0; y < world->height; ++y) {
      UInt8* row = worldRow(world, y);
      if (world->bitsPerPixel == 8) {
        for (SInt64 x = 1; x < world->width; ++x) row[x] = UInt8(row[x] + row[x - 1]);
      } else if (world->bitsPerPixel == 32) {
        for (SInt64 x = 1; x < world->width; ++x) {
          UInt8* p = row + 4 * x;
          if (alphaToo) p[0] = UInt8(p[0] + p[-4]);
          p[1] = UInt8(p[1] + p[-3]);
          p[2] = UInt8(p[2] + p[-2]);
          p[3] = UInt8(p[3] + p[-1]);
        }
      }
    }
  }
  if (fifthChannel && fifthChannel->pixels) {
    for (SInt64 y = 0; y < fifthChannel->height; ++y) {
      UInt8* row = worldRow(fifthChannel, y);
      UInt8 sum = 0;
      for (SInt64 x = 0; x < fifthChannel->width; ++x) {
        sum = UInt8(sum + UInt8(255 - row[x]));
        row[x] = UInt8(255 - sum);
      }
    }
  }
}

void undoTIFFPredictorInTile(UInt8* rows, SInt64 rowBytes, SInt64 rowCount, SInt32 bitsPerSample,
                             SInt32 samplesPerPixel, bool littleEndian) {
  if (!rows || rowBytes <= 0 || rowCount <= 0) return;
  const SInt64 spp = std::max<SInt32>(samplesPerPixel, 1);
  for (SInt64 y = 0; y < rowCount; ++y) {
    UInt8* row = rows + y * rowBytes;
    if (bitsPerSample == 8) {
      for (SInt64 i = spp; i < rowBytes; ++i) row[i] = UInt8(row[i] + row[i - spp]);
    } else if (bitsPerSample == 16) {
      const auto get = [&](SInt64 i) {
        return littleEndian ? UInt16(row[2 * i] | row[2 * i + 1] << 8) : UInt16(row[2 * i] << 8 | row[2 * i + 1]);
      };
      for (SInt64 i = spp; 2 * i + 2 <= rowBytes; ++i) {
        const UInt16 v = UInt16(get(i) + get(i - spp));
        if (littleEndian) row[2 * i] = UInt8(v), row[2 * i + 1] = UInt8(v >> 8);
        else row[2 * i] = UInt8(v >> 8), row[2 * i + 1] = UInt8(v);
      }
    } else if (bitsPerSample == 32) {
      const auto get = [&](SInt64 i) {
        const UInt8* p = row + 4 * i;
        return littleEndian ? UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24
                            : UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
      };
      for (SInt64 i = spp; 4 * i + 4 <= rowBytes; ++i) {
        const UInt32 v = get(i) + get(i - spp);
        UInt8* p = row + 4 * i;
        if (littleEndian) p[0] = UInt8(v), p[1] = UInt8(v >> 8), p[2] = UInt8(v >> 16), p[3] = UInt8(v >> 24);
        else p[0] = UInt8(v >> 24), p[1] = UInt8(v >> 16), p[2] = UInt8(v >> 8), p[3] = UInt8(v);
      }
    }
  }
}

void reverseBitsInWorldRows(ODGWorld* world, SInt64 rowCount, bool reportProgress, UInt8* cancel,
                            ProgressReporter* progress) {
  if (!world || !world->pixels) return;
  rowCount = std::min(rowCount, world->height);
  for (SInt64 y = 0; y < rowCount; ++y) {
    reverseBits(worldRow(world, y), world->rowBytes);
    if (reportProgress && progress) {
      reportProgressStoreCancelByte(progress, SInt32((y + 1) * 100 / rowCount), cancel);
      if (cancel && *cancel) return;
    }
  }
}

int decodeJPEGBytesIntoBuffer(const UInt8* bytes, SInt64 length, UInt8* destination, SInt64 destinationRowBytes,
                              SInt64 destinationRows, SInt32 scale, SInt32 components) {
  if (!bytes || length <= 0 || !destination || destinationRowBytes <= 0 || destinationRows <= 0) return 2;
  int h = 0, v = 0;
  const int result = decodeJPEGToRowBuffer(bytes, std::size_t(length), destination, std::size_t(destinationRowBytes),
                                           std::size_t(destinationRows), scale, components, &h, &v, 0, 0, nullptr);
  return result == 1 ? 1 : 2;
}

// ---- Decoders --------------------------------------------------------------------------

bool decodeTIFFUncompressed(TIFFDecodeJob& job) {
  T_TIFFDirRecS& dir = *job.dir;
  ODGWorld* world = job.world;
  if (dir.imageKind != 6) return decodeStripsThrough(job, nullptr, 0);
  // YCbCr in data units of H × V luma samples followed by Cb and Cr.
  const SInt64 h = dir.yCbCrSubsamplingH, v = dir.yCbCrSubsamplingV;
  if (h <= 0 || v <= 0 || h > 4 || v > 4 || world->bitsPerPixel != 32) return false;
  const double lr = dir.lumaRed, lg = dir.lumaGreen > 0 ? dir.lumaGreen : 0.587, lb = dir.lumaBlue;
  const SInt64 height = std::min<SInt64>(dir.imageLength, world->height), width = world->width;
  const SInt64 unitsAcross = (width + h - 1) / h;
  const SInt64 unitBytes = h * v + 2;
  return forEachStrip(job, tiffRowsPerStrip(dir), [&](const StripRows& strip) {
    const TIFFStripSpan& span = strip.span;
    const SInt64 firstRow = strip.firstRow, rows = strip.rows;
    const UInt8* src = job.data + span.offset;
    for (SInt64 uy = 0; uy * v < rows; ++uy) {
      for (SInt64 ux = 0; ux < unitsAcross; ++ux) {
        const SInt64 at = (uy * unitsAcross + ux) * unitBytes;
        if (at + unitBytes > span.bytes) break;
        const double cb = double(src[at + h * v]) - 128.0, cr = double(src[at + h * v + 1]) - 128.0;
        for (SInt64 j = 0; j < v; ++j) {
          const SInt64 y = firstRow + uy * v + j;
          if (y >= height || uy * v + j >= rows) break;
          for (SInt64 i = 0; i < h; ++i) {
            const SInt64 x = ux * h + i;
            if (x >= width) break;
            const double luma = src[at + j * h + i];
            const double r = luma + std::round((2 - 2 * lr) * cr), b = luma + std::round((2 - 2 * lb) * cb);
            const double g = std::round((luma - lb * b - lr * r) / lg);
            UInt8* p = worldRow(world, y) + 4 * x;
            p[0] = 0;
            p[1] = UInt8(std::clamp(r, 0.0, 255.0));
            p[2] = UInt8(std::clamp(g, 0.0, 255.0));
            p[3] = UInt8(std::clamp(b, 0.0, 255.0));
          }
        }
      }
    }
    return true;
  });
}

bool decodeTIFFModifiedHuffman(TIFFDecodeJob& job) { return decodeCCITTStrips(job, kFaxTreesModifiedHuffman); }
bool decodeTIFFGroup3OneDimensional(TIFFDecodeJob& job) { return decodeCCITTStrips(job, kFaxTreesOneDimensional); }
bool decodeTIFFGroup3TwoDimensional(TIFFDecodeJob& job) { return decodeCCITTStrips(job, kFaxTreesTwoDimensional); }
bool decodeTIFFGroup4(TIFFDecodeJob& job) { return decodeCCITTStrips(job, kFaxTreesG4); }

bool decodeTIFFLZWStrips(TIFFDecodeJob& job) {
  T_TIFFDirRecS& dir = *job.dir;
  // One strip whose offset does not reach LZW data may have its offset stored behind
  // the entry, as if it were an array of one.
  if (dir.stripCount <= 1) {
    const TIFFStripSpan span = tiffStripSpan(job, 0);
    const bool here = span.bytes >= 2 &&
                      looksLikeTIFFLZW(job.data[span.offset], job.data[span.offset + 1], dir.fillOrder);
    if (!here) {
      const SInt64 moved = readTIFFArrayElement(job.data, job.littleEndian, kTIFFTypeLong, dir.stripOffsetsValue, 1,
                                                job.length);
      if (moved >= 8 && moved + 2 <= job.length &&
          looksLikeTIFFLZW(job.data[moved], job.data[moved + 1], dir.fillOrder)) {
        dir.stripOffsetsValue = SInt32(moved);
        if (dir.stripByteCountsPresent && dir.stripByteCountsValue > job.length - moved)
          dir.stripByteCountsValue = SInt32(job.length - moved);
      } else {
        reportStrip(job, kTIFFLZWErrorMessage);
        return false;
      }
    }
  }
  const bool result = decodeStripsThrough(job, lzwStrip, kTIFFLZWErrorMessage);
  if (!result || job.cancel) return false;
  if (predictorInWorld(dir, job.world)) undoTIFFPredictorInWorld(dir, job.world, job.fifthChannel);
  return true;
}

bool decodeTIFFPackBits(TIFFDecodeJob& job) { return decodeStripsThrough(job, packBitsStrip, 0); }

bool decodeTIFFDeflate(TIFFDecodeJob& job) {
  T_TIFFDirRecS& dir = *job.dir;
  ODGWorld* world = job.world;
  const SInt64 strips = std::max<SInt32>(dir.stripCount, 1);
  if (strips > 1 && !dir.stripByteCountsPresent) return false;
  if ((isPlanar(dir) && strips >= planeCount(dir)) || deepIntegerSamples(dir) || job.fifthChannel) {
    if (!decodeStripsThrough(job, deflateRawStrip, 0)) return false;
  } else {
    SInt32 bits = 0;
    for (SInt32 i = 0; i < std::min<SInt32>(dir.bitsPerSampleCount, 4); ++i) bits += dir.bitsPerSample[i];
    const bool finished = forStripRounds(
        job, tiffRowsPerStrip(dir), stripRoundSlots(strips, 0),
        [&](const StripRows& strip, std::size_t) {
          if (strip.span.bytes <= 0) return true;
          std::vector<UInt8> copy;
          const UInt8* src = orderedStripBytes(job, strip.span, copy);
          bool damaged = false;
          inflateSampleRows(src, worldRow(world, strip.firstRow), strip.span.bytes, bits, SInt32(world->width),
                            SInt32(strip.rows), world->rowBytes, SInt32(world->bitsPerPixel), dir.imageKind == 4,
                            dir.predictor, job.littleEndian, dir.samplesPerPixel, dir.sampleFormat, true, &damaged);
          return !damaged;
        },
        [](const StripRows&, std::size_t) {}, 0);
    if (!finished) return false;
  }
  if (predictorInWorld(dir, world)) undoTIFFPredictorInWorld(dir, world, job.fifthChannel);
  return true;
}

namespace {

/// The rows a JPEG stream's frame header gives; -1 when no frame header comes before its
/// first scan (0 when its rows follow the scan, in a DNL marker).
SInt64 jpegFrameRows(const std::vector<UInt8>& b) {
  const std::size_t at = findJPEGMarkerBeforeScan(b.data(), b.size(), isJPEGFrameMarker);
  return at + 7 <= b.size() ? SInt64(b[at + 5]) << 8 | b[at + 6] : -1;
}

/// Whether a stream's frame holds other pixels than the directory says its strips hold:
/// a count of components other than its samples, or (under a photometric other than YCbCr,
/// whose components are all whole) a component sampled at less than every pixel.
bool jpegFrameDisagrees(const std::vector<UInt8>& b, SInt32 samples, bool ycbcr) {
  const std::size_t at = findJPEGMarkerBeforeScan(b.data(), b.size(), isJPEGFrameMarker);
  if (at + 10 > b.size()) return false;
  const std::size_t count = b[at + 9];
  if (SInt32(count) != samples) return true;
  if (ycbcr) return false;
  for (std::size_t c = 0; c < count && at + 12 + 3 * c <= b.size(); ++c)
    if (b[at + 11 + 3 * c] != 0x11) return true;
  return false;
}

/// One strip of an image in separate planes: a one-component JPEG stream whose 8-bit
/// rows are the plane's samples.
bool jpegPlaneStrip(const TIFFDecodeJob& job, const TIFFStripSpan& span, UInt8* out, SInt64 capacity) {
  const SInt64 rowBytes = SInt64(job.dir->imageWidth);
  if (rowBytes <= 0 || capacity < rowBytes) return false;
  std::vector<UInt8> copy;
  const UInt8* src = orderedStripBytes(job, span, copy);
  const std::vector<UInt8> stream = assembleJPEGStream(job, src, span.bytes, true);
  return !stream.empty() &&
         decodeJPEGBytesIntoBuffer(stream.data(), SInt64(stream.size()), out, rowBytes, capacity / rowBytes, 1, 1) != 2;
}

}  // namespace

bool decodeTIFFJPEG(TIFFDecodeJob& job) {
  T_TIFFDirRecS& dir = *job.dir;
  ODGWorld* world = job.world;
  const SInt32 components = jpegComponents(dir, world);
  const SInt64 height = std::min<SInt64>(dir.imageLength, world->height);
  const SInt64 strips = std::max<SInt32>(dir.stripCount, 1);
  bool damaged = false;
  const SInt64 ifOffset = dir.jpegInterchangeFormat, ifLength = dir.jpegInterchangeFormatLength;
  // Separate planes (the only way JPEG holds CMYK with alpha): each plane's strips are
  // streams of their own, merged like the planes of the other compressions.
  if (dir.compression == 7 && isPlanar(dir) && strips >= planeCount(dir) && dir.bitsPerSample[0] == 8) {
    if (strips > 1 && !dir.stripByteCountsPresent) return false;
    return decodeStripsThrough(job, jpegPlaneStrip, kTIFFJPEGErrorMessage);
  }
  if (dir.compression == 6 && ifLength > 0 && strips > 1 && dir.stripByteCountsPresent && ifOffset > 0 &&
      ifOffset < job.length && ifLength <= job.length - ifOffset) {
    // Old-style JPEG: the interchange stream and every strip after it, decoded once.
    std::vector<UInt8> block(job.data + ifOffset, job.data + ifOffset + ifLength);
    // The strips of a sound file share no bytes, so together they are never longer than
    // the file (the interchange stream may hold them too): strips that name the same
    // bytes again and again are cut off there.
    SInt64 stripBytes = 0;
    for (SInt64 s = 0; s < strips; ++s) {
      const TIFFStripSpan span = tiffStripSpan(job, s);
      stripBytes += span.bytes;
      if (stripBytes > job.length) {
        damaged = true;
        break;
      }
      block.insert(block.end(), job.data + span.offset, job.data + span.offset + span.bytes);
    }
    damaged = decodeJPEGBytesIntoBuffer(block.data(), SInt64(block.size()), world->pixels, world->rowBytes, height,
                                        1, components) == 2 ||
              damaged;
  } else {
    if (strips > 1 && !dir.stripByteCountsPresent) return false;
    std::atomic<bool> damagedStrip{false};
    const bool finished = forStripRounds(
        job, tiffRowsPerStrip(dir), stripRoundSlots(strips, 0),
        [&](const StripRows& strip, std::size_t) {
          const SInt64 firstRow = strip.firstRow, rows = strip.rows;
          const TIFFStripSpan& span = strip.span;
          std::memset(worldRow(world, firstRow), 0, std::size_t(rows * world->rowBytes));
          std::vector<UInt8> copy;
          const UInt8* src = span.bytes > 0 ? orderedStripBytes(job, span, copy) : job.data;
          const std::vector<UInt8> stream = assembleJPEGStream(job, src, span.bytes, true);
          // A strip of data that is no JPEG stream is damaged as one that does not decode,
          // and so is one whose frame holds fewer rows than the strip claims (the rows past
          // its frame are in no stream).
          const SInt64 frameRows = stream.empty() ? -1 : jpegFrameRows(stream);
          if ((stream.empty() && span.bytes > 0) || (frameRows > 0 && frameRows < rows) ||
              (dir.compression == 7 && !stream.empty() &&
               jpegFrameDisagrees(stream, dir.samplesPerPixel, dir.photometric == 6)) ||
              (!stream.empty() &&
               decodeJPEGBytesIntoBuffer(stream.data(), SInt64(stream.size()), worldRow(world, firstRow),
                                         world->rowBytes, rows, 1, components) == 2))
            damagedStrip = true;
          return true;
        },
        [](const StripRows&, std::size_t) {}, 0);
    damaged = damagedStrip;
    if (!finished) return false;
  }
  if (damaged) reportStripDamage(job, kTIFFJPEGErrorMessage);
  return true;
}

bool decodeTIFFTiles(TIFFDecodeJob& job) {
  T_TIFFDirRecS& dir = *job.dir;
  ODGWorld* world = job.world;
  const SInt64 tw = dir.tileWidth, tl = dir.tileLength;
  const SInt64 width = std::min<SInt64>(dir.imageWidth, world->width);
  const SInt64 height = std::min<SInt64>(dir.imageLength, world->height);
  if (tw <= 0 || tl <= 0 || width <= 0 || height <= 0) return false;
  // A tile may reach beyond the image, but no tile buys more than the image's own rows
  // plus one tile's slack in each direction.
  if (tw > width + 65536 || tl > height + 65536) return false;
  const bool planar = isPlanar(dir);
  const SInt32 planes = planar ? planesDecoded(job) : 1;
  const bool floatGrey = world->bitsPerPixel == 16 && dir.bitsPerSample[0] == 32;
  const bool jpeg = dir.compression == 6 || dir.compression == 7;
  // JPEG tiles in separate planes hold one component each, merged like other planes.
  const SInt32 components = jpeg && planar ? 1 : jpegComponents(dir, world);
  const SInt64 across = (width + tw - 1) / tw, down = (height + tl - 1) / tl;
  const SInt64 perPlane = across * down;
  const SInt64 tileCount = std::min<SInt64>(std::max<SInt32>(dir.tileCount, 0), perPlane * planes);
  SInt64 sampleBits = 0;
  for (SInt32 i = 0; i < std::clamp<SInt32>(dir.bitsPerSampleCount, 1, 128); ++i) sampleBits += std::max(dir.bitsPerSample[i], 0);
  if (sampleBits <= 0) sampleBits = world->bitsPerPixel;
  // Raw rows of a tile: the samples as the file holds them; JPEG rows as the decoder
  // gives them.
  SInt64 rawRowBytes = 0;
  for (SInt32 p = 0; p < planes; ++p) {
    const SInt64 bits = planar ? std::max(dir.bitsPerSample[p], 1) : sampleBits;
    rawRowBytes = std::max(rawRowBytes, (tw * bits + 7) / 8);
  }
  if (jpeg) rawRowBytes = tw * (components == 3 ? 4 : components);
  if (rawRowBytes <= 0 || rawRowBytes > kODGWorldMaxByteCount / tl) return false;
  const SInt64 tileBytes = rawRowBytes * tl;
  const SInt64 worldBytes = world->rowBytes * world->height;
  if (tileBytes > std::max<SInt64>(worldBytes, 1 << 20) * 4 + (1 << 20)) return false;
  FaxCodeTreeSet trees;
  const bool fax = dir.compression == 2 || dir.compression == 3 || dir.compression == 4;
  if (fax && !trees.build(faxTreesKind(dir))) return false;
  const bool knownPredictor = dir.predictor == 1 || dir.predictor == 2;

  // The tiles of one row of tiles, every plane: they write only that row's world rows,
  // so rows of tiles decode side by side and give the same pixels in any order.
  struct TileRowResult {
    bool outOfMemory = false;
    bool unknownPredictor = false;
    bool damaged = false;  // a tile's data did not decode
    bool cut = false;      // a tile reaches beyond the data
    std::string_view damage;  // what a tile's entries got wrong, or empty
  };
  // The file bytes from the first to the end of the last tile of a row of tiles, given
  // back once the row is decoded, when those tiles lie together (not spread among the
  // other rows' tiles).
  struct ReleaseTileRowBytes {
    const TIFFDecodeJob& job;
    SInt64 first = INT64_MAX, end = 0, sum = 0;
    void add(SInt64 offset, SInt64 bytes) {
      first = std::min(first, offset), end = std::max(end, offset + bytes), sum += bytes;
    }
    ~ReleaseTileRowBytes() {
      if (end > first && end - first <= 2 * sum) releaseSpan(job, TIFFStripSpan{first, end - first});
    }
  };
  auto decodeTileRow = [&](SInt64 tileRow, std::unique_ptr<UInt8[]>& tile) {
    TileRowResult result;
    std::vector<UInt8> copy;
    UInt8 cancel = 0;
    ReleaseTileRowBytes read{job};
    for (SInt32 plane = 0; plane < planes; ++plane) {
      for (SInt64 column = 0; column < across; ++column) {
        const SInt64 t = plane * perPlane + tileRow * across + column;
        if (t >= tileCount) return result;
        const SInt64 tx = column * tw, ty = tileRow * tl;
        const SInt64 offset = tileElement(job, dir.tileOffsetsType, dir.tileOffsetsValue, dir.tileCount, t);
        SInt64 bytes = tileElement(job, dir.tileByteCountsType, dir.tileByteCountsValue,
                                   std::max(dir.tileByteCountsCount, dir.tileCount), t);
        const SInt64 planeBits = planar ? std::max(dir.bitsPerSample[plane], 1) : sampleBits;
        const SInt64 rowBytes = jpeg ? rawRowBytes : (tw * planeBits + 7) / 8;
        const TIFFPiece piece = judgeTIFFPiece(job.length, offset, bytes, dir.compression == 1 ? rowBytes * tl : 0);
        if (!piece.damage.empty() && result.damage.empty()) result.damage = piece.damage;
        result.cut = result.cut || piece.cut;
        if (piece.span.bytes <= 0) continue;
        bytes = piece.span.bytes;
        const TIFFStripSpan span = piece.span;
        read.add(offset, bytes);
        const SInt32 samples = planar ? 1 : std::max<SInt32>(dir.samplesPerPixel, 1);
        const bool raw = dir.compression == 1 || dir.compression == 32771;
        // An uncompressed tile whose rows all lie in the data is read where it lies.
        const UInt8* rows = nullptr;
        if (raw && dir.fillOrder != 2 && bytes >= tileBytes) rows = job.data + offset;
        if (!rows) {
          if (!tile) tile.reset(new (std::nothrow) UInt8[std::size_t(tileBytes + 2048)]);
          if (!tile) {
            result.outOfMemory = true;
            return result;
          }
          std::memset(tile.get(), 0, std::size_t(tileBytes));
          rows = tile.get();
        }
        bool filled = true;
        switch (dir.compression) {
          case 1:
          case 32771:
            if (rows == tile.get()) {
              const UInt8* src = orderedStripBytes(job, span, copy);
              std::memcpy(tile.get(), src, std::size_t(std::min(bytes, tileBytes)));
            }
            break;
          case 2:
          case 3:
          case 4:
            if (!decodeFaxRows(trees, faxTreesKind(dir), job.data + offset, bytes * 8, tile.get(), SInt32(tl),
                               SInt32(tw), rowBytes, 1, dir.fillOrder == 2 ? 2 : 1, false, nullptr, 0, 0, &cancel))
              result.damaged = true;
            break;
          case 5:
          case 8:
            if (!knownPredictor) {
              result.unknownPredictor = true;
              filled = false;
              break;
            }
            if (!(dir.compression == 5 ? lzwStrip(job, span, tile.get(), tileBytes)
                                       : deflateRawStrip(job, span, tile.get(), tileBytes)))
              result.damaged = true;
            if (dir.predictor == 2) {
              // Rows of 16-bit samples are undone by the sample converter.
              const SInt32 b = planar ? dir.bitsPerSample[plane] : dir.bitsPerSample[0];
              if (b == 8 || b == 32)
                undoTIFFPredictorInTile(tile.get(), rowBytes, tl, b, samples, job.littleEndian);
            }
            break;
          case 6:
          case 7: {
            const UInt8* src = orderedStripBytes(job, span, copy);
            std::vector<UInt8> stream = assembleJPEGStream(job, src, bytes, dir.tileCount == 1);
            if (stream.empty()) filled = false, result.damaged = true;  // a tile that is no JPEG stream
            else if (decodeJPEGBytesIntoBuffer(stream.data(), SInt64(stream.size()), tile.get(), rawRowBytes, tl, 1,
                                               components) == 2)
              result.damaged = true;  // a tile whose stream ends or breaks before its rows do
            break;
          }
          case 32773:
            if (!packBitsStrip(job, span, tile.get(), tileBytes)) result.damaged = true;
            break;
          default:
            filled = false;
            break;
        }
        if (!filled) continue;
        const SInt64 rowCount = std::min(tl, height - ty);
        const SInt64 cols = std::min(tw, width - tx);
        const SInt64 at = tx * world->bitsPerPixel;
        if (at % 8 != 0) continue;
        const SInt64 outBytes = world->rowBytes - at / 8;
        for (SInt64 r = 0; r < rowCount; ++r) {
          // The converters only read their source rows.
          UInt8* src = const_cast<UInt8*>(rows) + r * rowBytes;
          UInt8* out = worldRow(world, ty + r) + at / 8;
          if (floatGrey) {
            placeFloatRow(src, cols, job.littleEndian, dir.sMinSampleValue, dir.sMaxSampleValue, out);
          } else if (jpeg && !planar) {
            const SInt64 px = components == 3 ? 4 : components;
            std::memcpy(out, src, std::size_t(std::min(cols * px, outBytes)));
          } else if (planar && plane == 4) {
            putFifthPlaneRows(job, src, rowBytes, 1, ty + r, tx, cols);
          } else if (planar) {
            mergeTIFFPlaneRows(src, rowBytes, 1, world->bitsPerPixel, out, outBytes, cols, plane, dir,
                               job.littleEndian);
          } else {
            SInt64 outRowBytes = std::min(outBytes, (cols * world->bitsPerPixel + 7) / 8);
            // Partial bytes of low-depth rows keep the neighbouring tile's pixels.
            if (world->bitsPerPixel < 8 && (cols * world->bitsPerPixel) % 8) {
              const SInt64 full = cols * world->bitsPerPixel / 8;
              const int rest = int((cols * world->bitsPerPixel) % 8);
              const UInt8 mask = UInt8(0xFF << (8 - rest));
              std::memcpy(out, src, std::size_t(full));
              out[full] = UInt8((out[full] & ~mask) | (src[full] & mask));
              continue;
            }
            UInt8* fifth = job.fifthChannel ? fifthRow(job, ty + r) + tx : nullptr;
            convertTIFFRowsToWorld(src, rowBytes, 1, world->bitsPerPixel, out, outRowBytes,
                                   dir.samplesPerPixel, cols, dir, 0, true, 0, job.littleEndian, fifth, 0);
          }
        }
      }
    }
    return result;
  };

  // The rows of tiles in rounds of a few per band; progress and cancelling between rounds.
  const SInt64 rowsWithTiles = tileCount >= perPlane ? down : tileCount > 0 ? (tileCount - 1) / across + 1 : 0;
  const SInt64 bands = SInt64(rowBandThreads());
  // At least four rows of tiles per band and a sixteenth of them: few rounds however
  // many rows there are.
  const SInt64 round = std::max<SInt64>({1, bands * 4, (rowsWithTiles + 15) / 16});
  bool damageReported = false;
  for (SInt64 first = 0; first < rowsWithTiles; first += round) {
    const SInt64 count = std::min(round, rowsWithTiles - first);
    std::vector<TileRowResult> results(static_cast<std::size_t>(count));
    forIndexRuns(std::size_t(count), [&](std::size_t i) {
      std::unique_ptr<UInt8[]> tile;  // made when a tile needs it
      results[i] = decodeTileRow(first + SInt64(i), tile);
    });
    for (const TileRowResult& r : results) {
      // A tile whose predictor is not undone here has no pixels: the picture is not read.
      if (r.unknownPredictor) {
        reportStrip(job, kTIFFPredictorMessage);
        return false;
      }
      if (r.outOfMemory) {
        reportFileError(job.context, memFullErr, job.fileName, job.reportMode);
        return false;
      }
      if (r.damaged && !damageReported) {
        reportStripDamage(job, dir.compression == 5   ? kTIFFLZWErrorMessage
                               : dir.compression == 4 ? kTIFFCCITTErrorMessage
                               : jpeg                 ? kTIFFJPEGErrorMessage
                                                      : 0);
        damageReported = true;
      }
      // A tile missing or short: after the decoder's own word on the row, which names
      // what went wrong where a tile's data did not decode.
      if (!r.damage.empty() || r.cut) reportTIFFPiece(job, TIFFPiece{{}, r.cut, r.damage});
    }
    const SInt64 done = std::min(tileCount, (first + count) * across * planes);
    reportStripProgress(job, done, tileCount);
    if (job.cancel) return false;
  }
  return true;
}

bool decodeTIFFJBIG(TIFFDecodeJob& job) {
  const TIFFStripSpan span = tiffStripSpan(job, 0);
  if (span.bytes <= 0) return false;
  // TIFF keeps JBIG data least significant bit first under FillOrder 1: the decoder
  // gets the stream in its own bit order.
  std::vector<UInt8> stream(job.data + span.offset, job.data + span.offset + span.bytes);
  if (job.dir->fillOrder != 2) reverseBits(stream.data(), SInt64(stream.size()));
  return decodeJBIGWithExternalTool(job.context, job.document, job.reportMode, job.messageShown, job.file,
                                    job.fileName, stream.data(), SInt64(stream.size()), job.dir->photometric == 1);
}

// ---- Rows in order ------------------------------------------------------------------------

namespace {

/// Uncompressed 8-bit RGB strips or tiles read from the file's pages a few rows at a
/// time into the layer's xRGB rows (the unused byte 255, as the decoders and the
/// hand-over give them), for a picture that flows through steps without ever being
/// held whole. The pages read go back to the system a few MiB at a time.
struct TIFFRGBRowsInOrder {
  const UInt8* file = nullptr;
  std::size_t fileBytes = 0;
  SInt64 width = 0, height = 0;
  bool tiled = false;
  SInt64 bandRows = 0, tileWidth = 0;  // rows per strip or tile; a tile's width
  std::vector<SInt64> offsets;         // of each strip, or of each tile row by row
  std::size_t made = 0;
  SInt64 unreadFirst = 0, unreadEnd = 0;  // file bytes read and not yet given back

  ODBContextManager* context = nullptr;  // the load's, for a damage found in the pages
  std::string fileName;
  SInt16 reportMode = 0;
  bool checked = false;                   // the damage is said once

  ~TIFFRGBRowsInOrder() {
    if (file) {
      checkPages();
      unguardMappedFile(file);
      munmap(const_cast<UInt8*>(file), fileBytes);
    }
  }

  /// Pages another program cut off the file while the rows were read were read as zeros:
  /// the picture is not the file's, and the load is marked damaged, as a cut file's is.
  void checkPages() {
    if (checked || !file || mappedFilePagesZeroedIn(file) == 0) return;
    checked = true;
    reportDamagedImageData(context, fileName, "it was shortened by another program while it was read", reportMode);
  }

  static void widen(const UInt8* p, UInt8* q, SInt64 count) {
    for (SInt64 x = 0; x < count; ++x, p += 3, q += 4) q[0] = 255, q[1] = p[0], q[2] = p[1], q[3] = p[2];
  }
  /// The file bytes [first, end) are read: given back with those read before them once
  /// they make a few MiB (a run of them that lies together).
  void read(SInt64 first, SInt64 end, bool last) {
    if (unreadEnd > unreadFirst && (first < unreadFirst || first > unreadEnd + 65536)) giveBack();
    if (unreadEnd <= unreadFirst) unreadFirst = first, unreadEnd = end;
    unreadEnd = std::max(unreadEnd, end);
    if (last || unreadEnd - unreadFirst >= (SInt64(4) << 20)) giveBack();
  }
  void giveBack() {
    if (unreadEnd > unreadFirst)
      releaseBufferPages(const_cast<UInt8*>(file) + unreadFirst, std::size_t(unreadEnd - unreadFirst));
    unreadFirst = unreadEnd = 0;
  }

  static std::size_t fill(void* info, std::uint8_t* data, std::size_t rowBytes, std::size_t, std::size_t end) {
    auto* self = static_cast<TIFFRGBRowsInOrder*>(info);
    const SInt64 h = self->height, w = self->width, first = SInt64(self->made);
    if (first >= h || SInt64(end) <= first) return self->made;
    // Strips: the rows asked for; tiles: the rows of every row of tiles they reach into.
    // All of them in one pass over the pool.
    const SInt64 last = self->tiled ? std::min(h, (SInt64(end) + self->bandRows - 1) / self->bandRows * self->bandRows)
                                    : std::min<SInt64>(h, SInt64(end));
    const SInt64 tw = self->tileWidth, across = self->tiled ? (w + tw - 1) / tw : 1;
    forRowBands(std::size_t(last - first), std::size_t(4 * w), [&](std::size_t a, std::size_t b) {
      for (SInt64 y = first + SInt64(a); y < first + SInt64(b); ++y) {
        const SInt64 band = y / self->bandRows, inBand = y - band * self->bandRows;
        UInt8* out = data + std::size_t(y) * rowBytes;
        if (!self->tiled) {
          widen(self->file + self->offsets[std::size_t(band)] + inBand * 3 * w, out, w);
          continue;
        }
        for (SInt64 column = 0; column < across; ++column) {
          const UInt8* tile = self->file + self->offsets[std::size_t(band * across + column)];
          widen(tile + inBand * 3 * tw, out + std::size_t(4 * column * tw), std::min(tw, w - column * tw));
        }
      }
    });
    self->made = std::size_t(last);
    self->checkPages();
    // The file bytes of the rows made go back, strip by strip or tile by tile.
    for (SInt64 band = first / self->bandRows; band * self->bandRows < last; ++band) {
      const SInt64 y0 = std::max(first, band * self->bandRows), y1 = std::min(last, (band + 1) * self->bandRows);
      if (!self->tiled) {
        const SInt64 at = self->offsets[std::size_t(band)] + (y0 - band * self->bandRows) * 3 * w;
        self->read(at, at + (y1 - y0) * 3 * w, y1 >= h);
        continue;
      }
      for (SInt64 column = 0; column < across; ++column) {
        const SInt64 at = self->offsets[std::size_t(band * across + column)];
        self->read(at, at + 3 * tw * self->bandRows, y1 >= h && column + 1 == across);
      }
    }
    return self->made;
  }
  static void release(void* info) { delete static_cast<TIFFRGBRowsInOrder*>(info); }
};

}  // namespace

bool deferTIFFRGBRows(const TIFFDecodeJob& job, const char* path, CGBitmapContextRowFill* fill,
                      void (**release)(void*), void** info) {
  const T_TIFFDirRecS& dir = *job.dir;
  const SInt64 w = dir.imageWidth, h = dir.imageLength;
  if (!path || w <= 0 || h <= 0 || job.length <= 0) return false;
  auto rows = std::make_unique<TIFFRGBRowsInOrder>();
  rows->width = w, rows->height = h, rows->tiled = dir.tiled;
  rows->context = job.context, rows->fileName = job.fileName, rows->reportMode = job.reportMode;
  // Every strip or tile must lie whole in the file; anything else is decoded the usual way.
  if (!dir.tiled) {
    const SInt64 perStrip = tiffRowsPerStrip(dir), strips = (h + perStrip - 1) / perStrip;
    if (std::max<SInt32>(dir.stripCount, 1) < strips) return false;
    rows->bandRows = perStrip;
    for (SInt64 i = 0; i < strips; ++i) {
      const TIFFStripSpan span = tiffStripSpan(job, i);
      const SInt64 need = std::min(perStrip, h - i * perStrip) * 3 * w;
      if (span.offset <= 0 || span.bytes < need || span.offset > job.length - need) return false;
      rows->offsets.push_back(span.offset);
    }
  } else {
    const SInt64 tw = dir.tileWidth, tl = dir.tileLength;
    if (tw <= 0 || tl <= 0 || tw > w + 65536 || tl > h + 65536) return false;
    const SInt64 across = (w + tw - 1) / tw, down = (h + tl - 1) / tl, need = 3 * tw * tl;
    if (dir.tileCount < across * down) return false;
    rows->bandRows = tl, rows->tileWidth = tw;
    for (SInt64 t = 0; t < across * down; ++t) {
      const SInt64 offset = tileElement(job, dir.tileOffsetsType, dir.tileOffsetsValue, dir.tileCount, t);
      const SInt64 bytes = tileElement(job, dir.tileByteCountsType, dir.tileByteCountsValue,
                                       std::max(dir.tileByteCountsCount, dir.tileCount), t);
      if (offset <= 0 || bytes < need || offset > job.length - need) return false;
      rows->offsets.push_back(offset);
    }
  }
  // The file as the reader was given it: its pages, mapped again for as long as the rows
  // are being read.
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat status {};
  void* mapped = MAP_FAILED;
  if (fstat(fd, &status) == 0 && status.st_size == job.length)
    mapped = mmap(nullptr, std::size_t(job.length), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return false;
  // Another program may shorten the file while the rows are read.
  guardMappedFile(mapped, std::size_t(job.length), PROT_READ);
  rows->file = static_cast<const UInt8*>(mapped);
  rows->fileBytes = std::size_t(job.length);
  // The file must be the bytes the reader was given (not, say, the archive or the mail
  // they were unpacked from): its head and the first bytes of strips or tiles spread over
  // it are compared.
  const auto same = [&](SInt64 at, SInt64 bytes) {
    bytes = std::min(bytes, job.length - at);
    return bytes <= 0 || std::memcmp(rows->file + at, job.data + at, std::size_t(bytes)) == 0;
  };
  bool agrees = same(0, 65536);
  const std::size_t pieces = rows->offsets.size(), step = std::max<std::size_t>(1, pieces / 64);
  for (std::size_t i = 0; i < pieces && agrees; i += step) agrees = same(rows->offsets[i], 64);
  if (!agrees) return false;
  *fill = TIFFRGBRowsInOrder::fill;
  *release = TIFFRGBRowsInOrder::release;
  *info = rows.release();
  return true;
}

}  // namespace od
