#include "Backend/Formats/TIFFFiles/TIFFWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Formats/TIFF/CCITTCodec.h"
#include "Backend/Formats/TIFF/TIFFLZWCompressor.h"
#include "Backend/Formats/TIFF/TIFFWriterRows.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Platform/CarbonCore/MacMemory.h"

#ifndef OD_VERSION
#define OD_VERSION "0.0"
#endif

namespace od {

namespace {

// Field types.
constexpr SInt16 kByte = 1, kASCII = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7;

/// The options of one save; a missing key reads as 0 or NO.
struct TIFFOptions {
  SInt64 compression = 1;
  bool compressionChosen = false;  // the user's choice, "none" included
  bool littleEndian = true;
  bool fillOrderLSB = false;
  bool stripes = false;
  SInt64 rowsPerStrip = 0;  // more than 0: the strips' rows, asked for by a rewrite
  SInt64 photometric = 0;
  bool associatedAlpha = false;
  bool iptc = true, exif = true, xmp = true, icc = true, paths = true, other = true, orientation = true,
       software = true, artist = true, dateTime = true, nameAsDescription = false;

  explicit TIFFOptions(const ODUserDefaultsStore* o) {
    compression = o->integerForKey("ODSaveTIFFCompression");
    compressionChosen = o->boolForKey(kTIFFCompressionChosenKey);
    littleEndian = o->integerForKey("ODSaveTIFFNumberFormat") != 0;
    fillOrderLSB = o->integerForKey("ODSaveTIFFFillOrder") != 0;
    stripes = o->boolForKey("ODSaveTIFFStripeStream");
    rowsPerStrip = o->integerForKey("ODSaveTIFFRowsPerStrip");
    photometric = o->integerForKey("ODSaveTIFFPhotometric");
    associatedAlpha = o->integerForKey("ODTIFFPremultiplied") == 1;
    iptc = o->boolForKey("ODSaveTIFFEmbedIPTC");
    exif = o->boolForKey("ODSaveTIFFEmbedEXIF");
    xmp = o->boolForKey("ODSaveTIFFEmbedXMP");
    icc = o->boolForKey("ODSaveTIFFEmbedICC");
    paths = o->boolForKey("ODSaveTIFFEmbedPaths");
    other = o->boolForKey("ODSaveTIFFEmbedOther");
    orientation = o->boolForKey("ODSaveTIFFEmbedOrientation");
    software = o->boolForKey("ODSaveTIFFEmbedSoftware");
    artist = o->boolForKey("ODSaveTIFFEmbedArtist");
    dateTime = o->boolForKey("ODSaveTIFFEmbedDateTime");
    nameAsDescription = o->boolForKey("ODSaveTIFFEmbedNameAsDescription");
  }
};

/// The data area: a buffer that grows with what is put into it, so metadata of any size
/// fits (room is made before every write at the cursor).
struct DataArea {
  std::vector<UInt8> bytes;
  SInt64 cursor = 0;

  explicit DataArea(std::size_t initial) : bytes(initial, 0) {}
  UInt8* room(SInt64 extra) {
    const std::size_t need = std::size_t(cursor + extra);
    if (need > bytes.size()) bytes.resize(std::max(need, bytes.size() * 2), 0);
    return bytes.data();
  }
  void padToEven() {
    if (cursor % 2 != 0) room(1)[cursor++] = 0;
  }
  /// Copies the block at the cursor, padded to even; answers its offset.
  UInt32 put(const void* data, SInt64 length) {
    const UInt32 at = UInt32(cursor);
    std::memcpy(room(length + 1) + cursor, data, std::size_t(length));
    cursor += length;
    padToEven();
    return at;
  }
};

/// One text tag of the main directory: its value is the offset of the text or, for at
/// most 4 bytes with the NUL, the characters themselves (the value's memory bytes).
struct TextSlot {
  UInt16 tag;
  UInt32 value = 0;
  UInt32 count = 0;
  bool filled() const { return count > 0; }
};

/// The eight slots in the order of the directory.
struct TextSlots {
  TextSlot description{270}, make{271}, model{272}, software{305}, dateTime{306}, artist{315}, host{316},
      copyright{33432};
};

/// Puts the bytes (a NUL is added when the last is not one) into an empty slot.
void fillSlot(DataArea& area, TextSlot& slot, const void* data, SInt64 length) {
  if (slot.filled() || length <= 0) return;
  const auto* p = static_cast<const UInt8*>(data);
  const bool terminated = p[length - 1] == 0;
  const SInt64 count = length + (terminated ? 0 : 1);
  if (count <= 4) {
    UInt8 inlineBytes[4] = {};
    std::memcpy(inlineBytes, p, std::size_t(length));
    std::memcpy(&slot.value, inlineBytes, 4);
  } else {
    slot.value = UInt32(area.cursor);
    UInt8* b = area.room(count + 1);
    std::memcpy(b + area.cursor, p, std::size_t(length));
    area.cursor += length;
    if (!terminated) b[area.cursor++] = 0;
    area.padToEven();
  }
  slot.count = UInt32(count);
}

void fillSlot(DataArea& area, TextSlot& slot, const std::string& text) {
  fillSlot(area, slot, text.data(), SInt64(text.size()));
}

/// The value of an IPTC text as a string; empty when absent.
std::string iptcText(const IPTCValue value) {
  if (!value) return {};
  return std::string(value, std::size_t(getSizedBlockSize(value)));
}

/// An EXIF or GPS entry as it goes into the file: its value is the offset of its copied
/// data, or its inline value as the record keeps it.
struct SubEntry {
  UInt16 tag, type;
  UInt32 count;
  UInt64 value;
  bool copied;
};

constexpr UInt16 kTagUserComment = 37510;

/// Copies the values of the entries of a section that are longer than 4 bytes into the
/// data area in the file's byte order. Entries whose values the record does not hold
/// (a long value without its data, an unknown type) are left out: their value field
/// would point at nothing in this file.
std::vector<SubEntry> placeSectionValues(DataArea& area, const EXIFStructRec* record, UInt16 section, bool le,
                                         bool (*wanted)(UInt16 tag) = nullptr) {
  std::vector<SubEntry> out;
  const SInt64 n = countEXIFEntriesInSection(section, record);
  for (SInt64 i = 0; i < n; ++i) {
    UInt16 tag = 0, type = 0;
    UInt64 count = 0, value = 0;
    getNthEXIFEntryInSection(section, record, i, &tag, &type, &count, &value);
    if (section == kEXIFSectionExif && (tag == kEXIFSectionMakerNote || tag == kEXIFSectionInterop)) continue;
    if (wanted && !wanted(tag)) continue;
    const SInt64 size = tiffElementSize(type);
    if (size == 0 || count > 0xFFFFFFFFull) continue;
    const UInt64 needed = count * UInt64(size);
    if (needed <= 4) {
      out.push_back({tag, type, UInt32(count), value, false});
      continue;
    }
    UInt64 length = 0;
    UInt8* data = nullptr;
    UInt16 dataType = type;
    getNthEXIFEntryDataInSection(section, record, i, &length, &data, &dataType);
    if (!data || length < needed) continue;
    const UInt32 at = UInt32(area.cursor);
    UInt8* b = area.room(SInt64(needed) + 1) + area.cursor;
    std::memcpy(b, data, std::size_t(needed));
    // The record keeps SHORT, LONG and the rationals big-endian, the other types in the
    // order of the block it was read from.
    const bool normalised = type == 3 || type == 4 || type == 5 || type == 9 || type == 10;
    const bool sourceLittle = normalised ? false : record->isIntel != 0;
    if (sourceLittle != le) {
      if (type == 3 || type == 8) swapShortBytesInBuffer(b, SInt64(needed));
      else if (type == 4 || type == 5 || type == 9 || type == 10 || type == 11) swapLongBytesInBuffer(b, SInt64(needed));
      else if (type == 12)
        for (UInt64 k = 0; k + 8 <= needed; k += 8) std::reverse(b + k, b + k + 8);
    }
    area.cursor += SInt64(needed);
    area.padToEven();
    out.push_back({tag, type, UInt32(count), at, true});
  }
  return out;
}

/// A field of the picture's main EXIF directory this writer carries into its own main
/// directory as the record holds it: every one but those the writer makes itself (the
/// layout of the pixels, the text fields it fills, the blocks and directories it links).
bool carriedMainTag(UInt16 tag) {
  if (tag >= 254 && tag <= 301) return tag == 269 || tag == 285;  // the names of the document and page
  switch (tag) {
    case 305: case 306: case 315: case 316:        // text the writer fills
    case 317: case 320:                            // predictor, palette
    case 322: case 323: case 324: case 325:        // tiles
    case 330: case 338: case 339: case 340: case 341:
    case 513: case 514:                            // the thumbnail of a JPEG directory
    case 529: case 530: case 531: case 532:        // YCbCr layout
    case 700: case 33432: case 33723: case 34377:  // XMP, copyright, IPTC, Photoshop
    case 34665: case 34675: case 34853: case 40965:
      return false;
    default: return true;
  }
}

/// Writes an EXIF or GPS entry with its inline values one by one in the file's order:
/// the record keeps byte-like values as their bytes (the first lowest), a single SHORT as
/// its number and any other inline field as a 32-bit number in the order of the block it
/// came from, so several SHORTs need their bytes put back value by value.
void writeSubEntry(std::vector<UInt8>& dir, SInt64* cursor, bool le, const SubEntry& e, bool recordLittle,
                   SInt32* counter) {
  if (e.copied) {
    writeTIFFEntryInByteOrder(dir.data(), cursor, le, e.tag, SInt16(e.type), e.count, UInt32(e.value), counter);
    return;
  }
  if (e.type == kShort && e.count == 1) {
    writeTIFFEntryInByteOrder(dir.data(), cursor, le, e.tag, SInt16(e.type), e.count, UInt32(e.value & 0xFFFF),
                              counter);
    return;
  }
  writeShortWithByteOrder(dir.data(), cursor, e.tag, le);
  writeShortWithByteOrder(dir.data(), cursor, e.type, le);
  writeLongWithByteOrder(dir.data(), cursor, long(e.count), le);
  UInt8 field[4];
  const UInt32 v = UInt32(e.value);
  const SInt64 size = tiffElementSize(e.type);
  if (size == 1) {
    for (int i = 0; i < 4; ++i) field[i] = UInt8(v >> (8 * i));
  } else {
    for (int i = 0; i < 4; ++i) field[i] = UInt8(recordLittle ? v >> (8 * i) : v >> (24 - 8 * i));
    if (recordLittle != le) {
      if (size == 2) std::swap(field[0], field[1]), std::swap(field[2], field[3]);
      else std::reverse(field, field + 4);
    }
  }
  std::memcpy(dir.data() + *cursor, field, 4);
  *cursor += 4;
  if (counter) ++*counter;
}

/// The image as the file holds it.
struct ImageLayout {
  CGContextRef source = nullptr;  // the context the rows come from
  ReducedBitmap* reduced = nullptr;
  SInt64 bits = 0;
  SInt64 rowBytes = 0;
  SInt32 photometric = 0;
  SInt32 samples = 1;
  bool palette = false;
};

struct ReducedOwner {
  ReducedBitmap* bitmap = nullptr;
  ~ReducedOwner() { disposeReducedBitmap(&bitmap); }
};

struct ForkOwner {
  FSIORefNum fork = 0;
  bool open = false;
  ~ForkOwner() {
    if (open) FSAbandonFork(fork);
  }
};

/// Premultiplies the caller's context for the write and takes it back afterwards.
struct PremultipliedWhileWriting {
  CGContextRef context = nullptr;
  PremultipliedWhileWriting(CGContextRef c, bool on) : context(on ? c : nullptr) {
    if (context) ODQPremultiplyBitmapContext(context);
  }
  ~PremultipliedWhileWriting() {
    if (context) ODQUnpremultiplyBitmapContext(context, false);
  }
};

/// PackBits of one row in pieces the coder takes (a multiple of 128 bytes each).
SInt64 packBitsRow(const UInt8* row, SInt64 length, UInt8* out);

/// The code of one strip of LZW (5), Deflate (8) or PackBits (32773) compression from
/// its packed rows, into bytes; false when memory is short.
bool compressTIFFStripToBytes(SInt32 compression, const UInt8* packed, SInt64 rows, SInt64 rowBytes,
                              std::vector<UInt8>* code) {
  try {
    switch (compression) {
      case 5: return compressLZWToBytes(packed, rows * rowBytes, code);
      case 8: {
        uLongf length = compressBound(uLong(rows * rowBytes));
        code->resize(length);
        if (compress2(code->data(), &length, packed, uLong(rows * rowBytes), Z_DEFAULT_COMPRESSION) != Z_OK)
          return false;
        code->resize(length);
        return true;
      }
      default: {
        std::vector<UInt8> rowCode(std::size_t(rowBytes + rowBytes / 64 + 1024));
        code->clear();
        for (SInt64 r = 0; r < rows; ++r) {
          const SInt64 n = packBitsRow(packed + r * rowBytes, rowBytes, rowCode.data());
          code->insert(code->end(), rowCode.data(), rowCode.data() + n);
        }
        return true;
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

SInt64 packBitsRow(const UInt8* row, SInt64 length, UInt8* out) {
  constexpr SInt64 kPiece = 32640;
  const UInt8* src = row;
  UInt8* dst = out;
  for (SInt64 done = 0; done < length;) {
    const SInt64 piece = std::min(kPiece, length - done);
    ODQCompressPackBitsBytes(&src, &dst, std::int16_t(piece));
    done += piece;
  }
  return dst - out;
}

bool writeAll(ODBContextManager* context, FSIORefNum fork, const void* data, SInt64 length, int alertMode) {
  if (length <= 0) return true;
  return writeForkBytesReportingError(context, fork, UInt32(length), data, alertMode);
}

bool writeAt(ODBContextManager* context, FSIORefNum fork, SInt64 position, const void* data, SInt64 length,
             int alertMode) {
  if (FSSetForkPosition(fork, fsFromStart, position) != noErr) {
    reportFileError(context, posErr, nameOfOpenFork(fork), alertMode);
    return false;
  }
  return writeAll(context, fork, data, length, alertMode);
}

/// What the page the picture was read from holds that a rewrite of it keeps: its own
/// compression (as a save-option code, 0 for none the writer knows), a resolution of no
/// unit with its numbers as they stood, and the descriptive fields the picture's record
/// does not hold (its page number, white point and primaries). Empty for a picture that
/// was not read from a TIFF file.
struct SourcePage {
  SInt64 compression = 0;
  bool unitless = false;
  bool noResolution = false;  // the page was read and names no resolution
  UInt16 unit = 0;            // its resolution unit; 0 when it names none
  std::array<UInt8, 16> resolution{};  // X then Y, each a little-endian rational
  std::vector<TIFFField> carried;
};

/// The record's main section holds a text field of the tag (an ASCII entry of some length).
bool hasMainASCIIEntry(const EXIFStructRec* exif, UInt16 tag) {
  const SInt64 n = countEXIFEntriesInSection(kEXIFSectionMain, exif);
  for (SInt64 i = 0; i < n; ++i) {
    UInt16 entryTag = 0, type = 0;
    UInt64 count = 0, value = 0;
    getNthEXIFEntryInSection(kEXIFSectionMain, exif, i, &entryTag, &type, &count, &value);
    if (entryTag == tag && type == kASCII && count > 1) return true;
  }
  return false;
}

void putLittleEndianRational(UInt8* at, UInt64 numerator, UInt64 denominator) {
  for (int k = 0; k < 4; ++k) {
    at[k] = UInt8(numerator >> (8 * k));
    at[4 + k] = UInt8(denominator >> (8 * k));
  }
}

void unitlessResolutionOfOtherFile(const T_BildRecS* rec, SourcePage* out) {
  int x = 0, y = 0;
  SInt64 xn = 0, xd = 0, yn = 0, yd = 0;
  UInt64 unit = 0;
  const EXIFStructRec* exif = rec->EXIFDataPtr;
  if (readJFIFAspectOfFile(POSIXPathOfFSRef(&rec->originalRef).c_str(), &x, &y)) {
    xn = x, yn = y, xd = yd = 1;
  } else if (!exif || !getEXIFEntryValue(exif, kEXIFSectionMain, 296, &unit) || unit != 1 ||
             !getEXIFEntryRational(exif, kEXIFSectionMain, 282, &xn, &xd) ||
             !getEXIFEntryRational(exif, kEXIFSectionMain, 283, &yn, &yd)) {
    return;
  }
  const auto fits = [](SInt64 v) { return v >= 1 && v <= SInt64(0xFFFFFFFF); };
  if (!fits(xn) || !fits(xd) || !fits(yn) || !fits(yd)) return;
  out->unit = 1;
  out->unitless = true;
  putLittleEndianRational(out->resolution.data(), UInt64(xn), UInt64(xd));
  putLittleEndianRational(out->resolution.data() + 8, UInt64(yn), UInt64(yd));
}

SourcePage sourcePageOf(const T_BildRecS* rec) {
  SourcePage out;
  if (!isFSRefValid(&rec->originalRef) || rec->AktSeite < 0) return out;
  const std::size_t page = std::size_t(rec->AktSeite);
  const std::vector<TIFFField> fields = tiffPageFieldsOf(&rec->originalRef, SInt32(page), {256, 282, 283, 296, 297, 318, 319});
  if (fields.empty()) {
    // No TIFF page (every page names its width): a resolution of no unit that another
    // kind of file held (a JPEG's JFIF density, else its EXIF) is kept as it stood.
    unitlessResolutionOfOtherFile(rec, &out);
    return out;
  }
  const std::vector<SInt64> codes = tiffPageCompressionCodes(&rec->originalRef, SInt32(page + 1));
  if (page < codes.size()) out.compression = codes[page];
  const TIFFField* x = nullptr;
  const TIFFField* y = nullptr;
  for (const TIFFField& field : fields) {
    if (field.tag == 282 && field.type == 5 && field.value.size() == 8) x = &field;
    else if (field.tag == 283 && field.type == 5 && field.value.size() == 8) y = &field;
    else if (field.tag == 296 && field.type == 3 && field.count == 1) out.unit = UInt16(field.value[0] | field.value[1] << 8);
    else if (field.tag >= 297 && (field.type == 3 || field.type == 5)) out.carried.push_back(field);
  }
  out.noResolution = !x && !y;
  out.unitless = out.unit == 1 && x && y;
  if (out.unitless) {
    std::copy(x->value.begin(), x->value.end(), out.resolution.begin());
    std::copy(y->value.begin(), y->value.end(), out.resolution.begin() + 8);
  }
  return out;
}

/// A field of the source page as an entry of this file: its value in the file's order,
/// inline when it fits in four bytes, else placed in the data area.
SubEntry placeSourceField(DataArea& area, const TIFFField& field, bool le) {
  std::vector<UInt8> value = field.value;
  const std::size_t unit = field.type == 3 ? 2 : 4;  // SHORT, or the longs of a RATIONAL
  if (!le)
    for (std::size_t at = 0; at + unit <= value.size(); at += unit)
      std::reverse(value.begin() + long(at), value.begin() + long(at + unit));
  if (value.size() > 4) return {field.tag, field.type, field.count, area.put(value.data(), SInt64(value.size())), true};
  value.resize(4, 0);
  UInt32 v = 0;
  for (int k = 0; k < 4; ++k) v |= UInt32(value[std::size_t(le ? k : 3 - k)]) << (8 * k);
  return {field.tag, field.type, field.count, v, true};
}

std::string applicationSoftwareText() { return std::string("Ordalith (") + OD_VERSION + ")"; }

bool writeSingleTIFFFileChecked(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                                SInt64 width, SInt64 height, const std::string& name, double xResolution,
                                double yResolution, const FSRef* folder, ODUserDefaultsStore* options,
                                int alertMode, ProgressReporter* progress, FSRef* savedFile,
                                const std::string* documentName) {
  if (!document || !image || width <= 0 || height <= 0 || width > 0xFFFFFFFFLL || height > 0xFFFFFFFFLL) return false;
  T_BildRecS* rec = document->bildPtr();
  const TIFFOptions opt(options);
  const bool le = opt.littleEndian;
  const bool cmyk = rec->FarbModus == 5;
  // Pixels matched from the file's profile only to show them go back into it.
  const PixelsToSave saved = pixelsToSave(context, document, image, opt.icc && !cmyk, FOUR_CHAR_CODE("TIFF"));
  image = saved.image;

  // 1-2: the context to write.
  PremultipliedWhileWriting premultiplied(image, opt.associatedAlpha);
  ImageLayout L;
  CGPtr<CGContext> alphaCopy;
  bool withAlpha = false;
  // The plates of a CMYK picture go out at their own depth (8 or 16 bits a sample, the
  // 16-bit ones little-endian in memory), with the picture's alpha as a fifth sample.
  CGContextRef cmykAlpha = nullptr;
  if (cmyk) {
    buildDocumentCMYKContext(context, document);
    L.source = getCMYKContext(document);
    const std::size_t plateBits = L.source ? CGBitmapContextGetBitsPerPixel(L.source) : 0;
    if (plateBits != 32 && plateBits != 64) {
      reportFileError(context, paramErr, name, alertMode);
      return false;
    }
    if (CGContextRef alpha = getCurrentAlphaContext(document);
        alpha && CGBitmapContextGetBitsPerPixel(alpha) == 8 && CGBitmapContextGetData(alpha) &&
        CGBitmapContextGetWidth(alpha) == CGBitmapContextGetWidth(L.source) &&
        CGBitmapContextGetHeight(alpha) == CGBitmapContextGetHeight(L.source))
      cmykAlpha = alpha;
  } else if (CGContextRef alpha = getCurrentAlphaContext(document);
             alpha && !ODQIsBitmapContextGray(image) &&
             CGBitmapContextGetWidth(alpha) == CGBitmapContextGetWidth(image) &&
             CGBitmapContextGetHeight(alpha) == CGBitmapContextGetHeight(image)) {
    // (An alpha context of another size belongs to the whole image, not to the part
    // being written.)
    // ExtraSamples 2 says the colours are not premultiplied: the layer's own colours go
    // out as they are, beside its alpha. A premultiplied working copy is taken only for
    // associated alpha (or contexts of another layout, divided again).
    if (!opt.associatedAlpha) alphaCopy = CGPtr<CGContext>(ODQCreateStraightAlphaCopyOfContext(image, alpha));
    if (!alphaCopy.get()) {
      alphaCopy = CGPtr<CGContext>(ODQCreateMaskedAlphaCopyOfContext(image, alpha));
      if (!alphaCopy.get()) {
        showOutOfMemoryAlert(context, UInt64(width) * UInt64(height) * 4, alertMode);
        return false;
      }
      if (!opt.associatedAlpha) ODQUnpremultiplyBitmapContext(alphaCopy.get(), false);
    }
    L.source = alphaCopy.get();
    withAlpha = true;
  } else {
    L.source = image;
  }
  // 8-bit grey whose alpha clears pixels goes out as grey and alpha, two samples a pixel.
  CGContextRef greyAlpha = nullptr;
  if (CGContextRef alpha = getCurrentAlphaContext(document);
      !cmyk && alpha && ODQIsBitmapContextGray(image) && CGBitmapContextGetBitsPerPixel(image) == 8 &&
      CGBitmapContextGetBitsPerPixel(alpha) == 8 && CGBitmapContextGetData(alpha) &&
      !CGBitmapContextHasPendingRows(image) && CGBitmapContextGetWidth(alpha) == CGBitmapContextGetWidth(image) &&
      CGBitmapContextGetHeight(alpha) == CGBitmapContextGetHeight(image) && !ODQIsGrayContextAllZero(alpha))
    greyAlpha = alpha;
  const SInt64 sourceBits = SInt64(CGBitmapContextGetBitsPerPixel(L.source));
  // (A layer whose rows are still the reader's has its pixels without making them.)
  if (SInt64(CGBitmapContextGetWidth(L.source)) < width || SInt64(CGBitmapContextGetHeight(L.source)) < height ||
      (!deferredRGBRowsOfContext(L.source) &&
       !(CGBitmapContextHasPendingRows(L.source) ? CGBitmapContextGetDataRows(L.source, 0)
                                                 : CGBitmapContextGetData(L.source)))) {
    reportFileError(context, paramErr, name, alertMode);
    return false;
  }

  // 3: kind, bits, row bytes and photometric.
  ReducedOwner reduced;
  if (sourceBits == 8 && !greyAlpha) {
    const BitmapPixels pixels{static_cast<const UInt8*>(CGBitmapContextGetData(L.source)), width, height,
                              SInt64(CGBitmapContextGetBytesPerRow(L.source)), 8};
    reduced.bitmap = createBilevelReducedBitmap(pixels);
  }
  // Only the two meanings a one-sample image can have.
  const SInt32 greyPhotometric = opt.photometric == 1 ? 1 : 0;
  const bool grey = ODQIsBitmapContextGray(L.source);
  if (reduced.bitmap) {
    L.reduced = reduced.bitmap;
    L.bits = 1;
    L.photometric = greyPhotometric;
    if (greyPhotometric != 1) invertReducedBitmap(reduced.bitmap);
  } else if (cmyk) {
    L.photometric = 5, L.samples = cmykAlpha ? 5 : 4;
    L.bits = sourceBits / 4 * L.samples;
  } else if (greyAlpha) {
    L.bits = 16, L.samples = 2, L.photometric = 1;
  } else if (grey && (sourceBits == 8 || sourceBits == 16)) {
    L.bits = sourceBits, L.photometric = greyPhotometric;
  } else if (!grey && sourceBits <= 8 && (sourceBits == 1 || sourceBits == 2 || sourceBits == 4 || sourceBits == 8)) {
    L.bits = sourceBits, L.photometric = 3, L.palette = true;
  } else if (sourceBits == 32 || sourceBits == 64) {
    L.bits = withAlpha ? sourceBits : sourceBits * 3 / 4;
    L.photometric = 2;
    L.samples = withAlpha ? 4 : 3;
  } else {
    reportFileError(context, paramErr, name, alertMode);
    return false;
  }
  L.rowBytes = (width * L.bits + 7) / 8;

  // 4: compression and predictor. A picture read from a TIFF file keeps the compression
  // of its page where no other is chosen (none, the untouched default, names none; none
  // the user chose writes uncompressed).
  const SourcePage source = sourcePageOf(rec);
  UInt16 compression = 32773;
  SInt32 predictor = 1;
  const bool nothingChosen = opt.compression <= 0 || (opt.compression == 1 && !opt.compressionChosen);
  switch (nothingChosen && source.compression != 0 ? source.compression : opt.compression) {
    case 1: compression = 1; break;
    case 2: compression = 32773; break;
    case 3: compression = 5; break;
    case 4:
      compression = 5;
      if (L.bits == 8 || L.bits == 24 || L.bits == 32) predictor = 2;
      break;
    case 5: compression = L.bits < 2 ? 2 : 1; break;
    case 6: compression = L.bits < 2 ? 4 : 1; break;
    case 7: compression = 8; break;
    case kTIFFCompressionDeflateWithPredictor:
      compression = 8;
      if (L.bits == 8 || L.bits == 24 || L.bits == 32) predictor = 2;
      break;
    default: compression = 32773; break;
  }

  // 5: rows per strip.
  SInt64 rowsPerStrip = height;
  if (opt.rowsPerStrip > 0) {
    rowsPerStrip = std::min<SInt64>(opt.rowsPerStrip, std::max<SInt64>(height, 1));
  } else if (opt.stripes) {
    rowsPerStrip = std::max<SInt64>(1, 8192 / L.rowBytes);
    if (rowsPerStrip >= height) rowsPerStrip = height / 2 + 1;
  }
  const SInt64 strips = (height + rowsPerStrip - 1) / rowsPerStrip;

  // 6: colour profile.
  std::vector<UInt8> profile;
  if (opt.icc && rec->QuellDatenSindLab == 0) {
    std::string url;
    if (rec->FarbModus == 4 && saved.profileValid) url = document->profileURL();
    else if (rec->FarbModus == 5 && rec->CMYKProfileValid) url = document->cmykProfileURL();
    UInt32 length = 0;
    void* bytes = nullptr;
    if (!url.empty() && ODQReadProfileDataFromURL(url, &length, &bytes) && length > 4)
      profile.assign(static_cast<UInt8*>(bytes), static_cast<UInt8*>(bytes) + length);
    freeSizedBlock(&bytes);
  }

  // 7: the buffers. Uncompressed strips go out in pieces of a few MiB, so no buffer
  // holds a whole strip.
  const SInt64 bufferRows =
      compression == 1 ? std::clamp<SInt64>((SInt64(4) << 20) / std::max<SInt64>(L.rowBytes, 1), 1, rowsPerStrip)
                       : rowsPerStrip;
  std::vector<UInt8> stripBuffer, codeBuffer;
  std::vector<UInt32> stripOffsets, stripCounts;
  DataArea area(0);
  try {
    area.bytes.resize(std::size_t(std::max<SInt64>(5 * width + 1024, 1048576)) + profile.size());
    stripBuffer.resize(std::size_t(bufferRows * L.rowBytes + 4096));
    codeBuffer.resize(std::size_t(std::max<SInt64>(L.rowBytes + L.rowBytes / 64 + 1024, 65536)));
    stripOffsets.resize(std::size_t(strips));
    stripCounts.resize(std::size_t(strips));
  } catch (const std::bad_alloc&) {
    showOutOfMemoryAlert(context, UInt64(rowsPerStrip) * UInt64(L.rowBytes), alertMode);
    return false;
  }

  // 9: header and resolutions.
  writeShortWithByteOrder(area.bytes.data(), &area.cursor, le ? 0x4949 : 0x4D4D, 1);
  writeShortWithByteOrder(area.bytes.data(), &area.cursor, 42, le);
  writeLongWithByteOrder(area.bytes.data(), &area.cursor, 0, le);
  writeLongWithByteOrder(area.bytes.data(), &area.cursor, long(std::lround(xResolution * 10)), le);
  writeLongWithByteOrder(area.bytes.data(), &area.cursor, 10, le);
  writeLongWithByteOrder(area.bytes.data(), &area.cursor, long(std::lround(yResolution * 10)), le);
  writeLongWithByteOrder(area.bytes.data(), &area.cursor, 10, le);
  if (source.unitless) {
    // A resolution of no unit is a shape, not a density: its numbers go back as they were.
    SInt64 at = 8;
    for (std::size_t k = 0; k < 16; k += 4) {
      const UInt8* b = source.resolution.data() + k;
      writeLongWithByteOrder(area.bytes.data(), &at, long(UInt32(b[0]) | UInt32(b[1]) << 8 | UInt32(b[2]) << 16 |
                                                            UInt32(b[3]) << 24), le);
    }
  }

  // 10: colour map or sample sizes at 24.
  if (L.palette) {
    const SInt64 entries = SInt64(1) << L.bits;
    area.room(6 * entries);
    for (int c = 0; c < 3; ++c)
      for (SInt64 i = 0; i < entries; ++i) {
        const RGBColor& p = rec->Palette[i];
        writeShortWithByteOrder(area.bytes.data(), &area.cursor, c == 0 ? p.red : c == 1 ? p.green : p.blue, le);
      }
  } else if (L.bits > 16) {
    const long size = long(L.bits / L.samples);
    for (int i = 0; i < L.samples; ++i) writeShortWithByteOrder(area.bytes.data(), &area.cursor, size, le);
  }
  area.padToEven();

  // 11: the text slots, each filled by the first source that has a value.
  TextSlots t;
  bool commentLeft = false;  // a comment the description did not take
  if (opt.other) {
    const std::pair<const char*, TextSlot*> keys[] = {
        {"DESCRIPTION", &t.description}, {"SCANNER", &t.model},  {"SOFTWARE", &t.software},
        {"DATE", &t.dateTime},           {"OWNER", &t.artist},   {"HOST", &t.host},
        {"COPYRIGHT", &t.copyright},     {"SCANNERMAKER", &t.make}};
    bool anyKey = false;
    for (const auto& [key, slot] : keys) {
      if (slot->filled()) continue;
      area.room(600);
      formatCommentKeyAsTIFFASCII(document, area.bytes.data(), &area.cursor, key, &slot->value, &slot->count);
      area.padToEven();
      anyKey = anyKey || slot->filled();
    }
    // The comment describes the picture only where the file held no description of its
    // own: a JPEG's EXIF ImageDescription goes back as it was, and the comment becomes
    // the EXIF user comment.
    if (!anyKey && rec->KommentarPtr && getSizedBlockSize(rec->KommentarPtr) >= 1) {
      if (!(opt.exif && rec->EXIFDataPtr && hasMainASCIIEntry(rec->EXIFDataPtr, 270)))
        fillSlot(area, t.description, rec->KommentarPtr, SInt64(getSizedBlockSize(rec->KommentarPtr)));
      else
        commentLeft = true;
    }
  }
  if (opt.software) fillSlot(area, t.software, applicationSoftwareText());
  if (opt.nameAsDescription && documentName) fillSlot(area, t.description, *documentName);
  // The picture's own fields come before anything made from its IPTC: an artist, a date
  // or a copyright the file held is written back as it was.
  const EXIFStructRec* exif = opt.exif ? rec->EXIFDataPtr : nullptr;
  if (exif) {
    const std::pair<UInt16, TextSlot*> tags[] = {{270, &t.description}, {271, &t.make},   {272, &t.model},
                                                 {305, &t.software},    {306, &t.dateTime}, {315, &t.artist},
                                                 {316, &t.host},        {33432, &t.copyright}};
    for (const auto& [tag, slot] : tags) {
      if (slot->filled()) continue;
      const SInt64 n = countEXIFEntriesInSection(kEXIFSectionMain, exif);
      for (SInt64 i = 0; i < n; ++i) {
        UInt16 entryTag = 0, type = 0;
        UInt64 count = 0, value = 0;
        getNthEXIFEntryInSection(kEXIFSectionMain, exif, i, &entryTag, &type, &count, &value);
        if (entryTag != tag || type != kASCII || count == 0) continue;
        UInt64 length = 0;
        UInt8* data = nullptr;
        getNthEXIFEntryDataInSection(kEXIFSectionMain, exif, i, &length, &data, &type);
        UInt8 inlineBytes[4];
        for (int k = 0; k < 4; ++k) inlineBytes[k] = UInt8(value >> (8 * k));
        UInt32 inlineValue = 0;
        std::memcpy(&inlineValue, inlineBytes, 4);
        if (data && length >= 5) {
          area.room(SInt64(length) + 2);
          copyEXIFAsciiValue(area.bytes.data(), &area.cursor, data, SInt64(length), inlineValue, &slot->value,
                             &slot->count);
        } else if (count <= 4) {
          copyEXIFAsciiValue(area.bytes.data(), &area.cursor, nullptr, SInt64(count), inlineValue, &slot->value,
                             &slot->count);
        }
        break;
      }
    }
  }

  // Where the picture has none of its own, the IPTC by-line writer fills the artist. The
  // date of the file is only ever its own: the IPTC date is when the picture was made.
  if (opt.artist && rec->IPTCPtr) fillSlot(area, t.artist, iptcText(rec->IPTCPtr->captionWriter));
  if (!opt.dateTime) t.dateTime = TextSlot{306};

  // A comment the description left goes in as the EXIF user comment, else as the XMP
  // description; with both taken the file is not written rather than lose it.
  ContainerComment placed;
  if (commentLeft) {
    const bool ownXMP = rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 0;
    placed = placeContainerComment(commentTextOf(rec->KommentarPtr), ownXMP ? *rec->XMPHdl : nullptr,
                                   ownXMP ? std::size_t(GetHandleSize(rec->XMPHdl)) : 0, nullptr, opt.xmp, exif,
                                   exif != nullptr, true);
    if (placed.noPlace) {
      reportFileError(context, kCommentHasNoPlaceErr, name, alertMode);
      return false;
    }
  }

  // 12: EXIF and GPS values.
  std::vector<SubEntry> exifEntries, gpsEntries, carriedEntries;
  if (exif) {
    exifEntries = placeSectionValues(area, exif, kEXIFSectionExif, le);
    gpsEntries = placeSectionValues(area, exif, kEXIFSectionGPS, le);
    carriedEntries = placeSectionValues(area, exif, kEXIFSectionMain, le, carriedMainTag);
    if (!placed.userComment.empty()) {
      const std::vector<UInt8> comment = userCommentBytes(placed.userComment, le);
      if (comment.size() <= 0xFFFFFFFFu) {
        const SubEntry entry{kTagUserComment, 7, UInt32(comment.size()), area.put(comment.data(), SInt64(comment.size())),
                             true};
        area.padToEven();
        exifEntries.insert(std::find_if(exifEntries.begin(), exifEntries.end(),
                                        [](const SubEntry& e) { return e.tag > kTagUserComment; }),
                           entry);
      }
    }
  }
  for (const TIFFField& field : source.carried) carriedEntries.push_back(placeSourceField(area, field, le));
  std::stable_sort(carriedEntries.begin(), carriedEntries.end(),
                   [](const SubEntry& a, const SubEntry& b) { return a.tag < b.tag; });
  carriedEntries.erase(std::unique(carriedEntries.begin(), carriedEntries.end(),
                                   [](const SubEntry& a, const SubEntry& b) { return a.tag == b.tag; }),
                       carriedEntries.end());

  // 13-16: IPTC, profile, XMP, paths.
  UInt32 iptcOffset = 0, iptcLength = 0;
  if (opt.iptc && rec->IPTCPtr) {
    void* iptc = buildIPTCDataFromRecord(context, rec->IPTCPtr);
    const SInt64 length = iptc ? SInt64(getSizedBlockSize(iptc)) : 0;
    if (length > 4) {
      iptcOffset = area.put(iptc, length);
      iptcLength = UInt32(length);
    }
    freeSizedBlock(&iptc);
  }
  UInt32 profileOffset = 0;
  if (!profile.empty()) profileOffset = area.put(profile.data(), SInt64(profile.size()));
  UInt32 xmpOffset = 0, xmpLength = 0;
  if (placed.inXMP && !placed.packet.empty()) {
    const SInt64 length = SInt64(placed.packet.size());
    xmpOffset = area.put(placed.packet.data(), length);
    std::replace(area.bytes.begin() + xmpOffset, area.bytes.begin() + xmpOffset + length, UInt8(13), UInt8(10));
    xmpLength = UInt32(length);
  } else if (opt.xmp && rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 4) {
    const SInt64 length = SInt64(GetHandleSize(rec->XMPHdl));
    xmpOffset = area.put(*rec->XMPHdl, length);
    std::replace(area.bytes.begin() + xmpOffset, area.bytes.begin() + xmpOffset + length, UInt8(13), UInt8(10));
    xmpLength = UInt32(length);
  }
  // Tag 34377: the Photoshop resources the file held and the writer does not make anew
  // (a copyright flag, a global angle...), carried back as a JPEG's APP13 carries them,
  // with the record's URL, then the picture's paths.
  const UInt32 pathsOffset = UInt32(area.cursor);
  if (opt.iptc && rec->IPTCPtr) {
    const T_IPTCRecS* iptc = rec->IPTCPtr;
    std::vector<UInt8> carried;
    writeIPTCRecordResources(iptc, 0, 1027, &carried);
    writeIPTCRecordResources(iptc, 1029, 1034, &carried);
    if (iptc->url && getSizedBlockSize(iptc->url) > 0)
      writePhotoshopResource(&carried, 1035, nullptr, std::size_t(getSizedBlockSize(iptc->url)), iptc->url);
    else
      writeIPTCRecordResources(iptc, 1035, 1035, &carried);
    writeIPTCRecordResources(iptc, 1036, 1999, &carried);
    writeIPTCRecordResources(iptc, 3000, 32767, &carried);
    if (!carried.empty()) area.put(carried.data(), SInt64(carried.size()));
  }
  if (opt.paths && rec->PathAnz > 0) {
    for (SInt32 i = 0; i < std::min<SInt32>(rec->PathAnz, kMaxPaths); ++i) {
      const T_PSResPathRecS& path = rec->PathArr[i];
      const SInt64 available = path.DataHdl ? SInt64(GetHandleSize(path.DataHdl)) : 0;
      const SInt32 length = SInt32(std::clamp<SInt64>(path.DataLen, 0, available));
      unsigned char name[256] = {};
      if (path.NameHdl && GetHandleSize(path.NameHdl) > 0) {
        const auto* n = reinterpret_cast<const unsigned char*>(*path.NameHdl);
        const SInt64 usable = std::min<SInt64>(SInt64(GetHandleSize(path.NameHdl)) - 1, n[0]);
        name[0] = UInt8(std::max<SInt64>(usable, 0));
        std::memcpy(name + 1, n + 1, name[0]);
      }
      area.room(12 + 256 + length);
      writePathResourceBlock(area.bytes.data(), &area.cursor, UInt16(path.ResIndex & 0xFFFF), name, length,
                             path.DataHdl ? *path.DataHdl : nullptr);
    }
  }
  const UInt32 pathsLength = UInt32(area.cursor - pathsOffset);
  area.padToEven();

  // 17: the directory offset.
  const SInt64 dataLength = area.cursor;
  const SInt64 directoryStart = dataLength + (strips >= 2 ? 8 * strips : 0);
  if (directoryStart > 0xFFFFFFF0LL) {
    reportFileError(context, paramErr, name, alertMode);
    return false;
  }
  {
    SInt64 at = 4;
    writeLongWithByteOrder(area.bytes.data(), &at, long(directoryStart), le);
  }

  // 18: the main directory, then GPS and EXIF.
  struct Entry {
    UInt16 tag;
    SInt16 type;
    UInt32 count;
    UInt32 value;
  };
  std::vector<Entry> main;
  auto add = [&](UInt16 tag, SInt16 type, UInt32 count, UInt32 value) { main.push_back({tag, type, count, value}); };
  auto addText = [&](const TextSlot& s) {
    if (s.filled()) add(s.tag, kASCII, s.count, s.value);
  };
  add(254, kLong, 1, 0);
  add(256, kLong, 1, UInt32(width));
  add(257, kLong, 1, UInt32(height));
  // Two 8-bit samples fit in the entry itself.
  if (greyAlpha) add(258, kShort, 2, 0x00080008);
  else add(258, kShort, UInt32(L.bits > 16 ? L.samples : 1), UInt32(L.bits > 16 ? 24 : L.bits));
  add(259, kShort, 1, compression);
  add(262, kShort, 1, UInt32(L.photometric));
  if (compression == 2 || compression == 4) add(266, kShort, 1, opt.fillOrderLSB ? 2 : 1);
  addText(t.description);
  addText(t.make);
  addText(t.model);
  const std::size_t stripOffsetsEntry = main.size();
  add(273, kLong, UInt32(strips), strips >= 2 ? UInt32(dataLength) : 0);
  if (opt.orientation) add(274, kShort, 1, 1);
  add(277, kShort, 1, UInt32(L.samples));
  add(278, kLong, 1, UInt32(rowsPerStrip));
  const std::size_t stripCountsEntry = main.size();
  add(279, kLong, UInt32(strips), strips >= 2 ? UInt32(dataLength + 4 * strips) : 0);
  // A page that named no resolution, whose picture was given none, names none again.
  const bool noResolution = source.noResolution && xResolution == 72 && yResolution == 72;
  if (!noResolution) {
    add(282, kRational, 1, 8);
    add(283, kRational, 1, 16);
  }
  if (L.bits >= 9) add(284, kShort, 1, 1);
  if (!noResolution || source.unit != 0) add(296, kShort, 1, noResolution ? source.unit : source.unitless ? 1 : 2);
  addText(t.software);
  addText(t.dateTime);
  addText(t.artist);
  addText(t.host);
  if (compression == 5 || predictor != 1) add(317, kShort, 1, UInt32(predictor));
  if (L.palette) add(320, kShort, UInt32(3 << L.bits), 24);
  if ((L.bits == 32 || L.bits == 64) && !cmyk) add(338, kShort, 1, opt.associatedAlpha ? 1 : 2);
  if (cmykAlpha || greyAlpha) add(338, kShort, 1, 2);
  if (xmpLength) add(700, kByte, xmpLength, xmpOffset);
  addText(t.copyright);
  if (iptcLength) add(33723, kByte, iptcLength, iptcOffset);
  if (pathsLength) add(34377, kByte, pathsLength, pathsOffset);
  const std::size_t exifPointerEntry = main.size();
  if (!exifEntries.empty()) add(34665, kLong, 1, 0);
  if (!profile.empty()) add(34675, kUndefined, UInt32(profile.size()), profileOffset);
  const std::size_t gpsPointerEntry = main.size();
  if (!gpsEntries.empty()) add(34853, kLong, 1, 0);

  const SInt64 mainLength = 2 + 12 * SInt64(main.size() + carriedEntries.size()) + 4;
  const SInt64 gpsStart = directoryStart + mainLength;
  const SInt64 gpsLength = gpsEntries.empty() ? 0 : 2 + 12 * SInt64(gpsEntries.size()) + 4;
  const SInt64 exifStart = gpsStart + gpsLength;
  const SInt64 exifLength = exifEntries.empty() ? 0 : 2 + 12 * SInt64(exifEntries.size()) + 4;
  if (!exifEntries.empty()) main[exifPointerEntry].value = UInt32(exifStart);
  if (!gpsEntries.empty()) main[gpsPointerEntry].value = UInt32(gpsStart);

  std::vector<UInt8> directories(std::size_t(mainLength + gpsLength + exifLength), 0);
  SInt64 cursor = 2;
  SInt32 counter = 0;
  const bool recordLittle = exif && exif->isIntel != 0;
  // The carried fields among the writer's own, in the order of their tags; the strip
  // entries' places in the directory, to fill in once the strips are written.
  std::size_t carried = 0;
  SInt64 stripOffsetsPlace = 0, stripCountsPlace = 0;
  for (std::size_t index = 0; index < main.size(); ++index) {
    const Entry& e = main[index];
    for (; carried < carriedEntries.size() && carriedEntries[carried].tag < e.tag; ++carried)
      writeSubEntry(directories, &cursor, le, carriedEntries[carried], recordLittle, &counter);
    if (index == stripOffsetsEntry) stripOffsetsPlace = counter;
    if (index == stripCountsEntry) stripCountsPlace = counter;
    writeTIFFEntryInByteOrder(directories.data(), &cursor, le, e.tag, e.type, e.count, e.value, &counter);
  }
  for (; carried < carriedEntries.size(); ++carried)
    writeSubEntry(directories, &cursor, le, carriedEntries[carried], recordLittle, &counter);
  writeLongWithByteOrder(directories.data(), &cursor, 0, le);
  {
    SInt64 at = 0;
    writeShortWithByteOrder(directories.data(), &at, counter, le);
  }
  for (const auto* section : {&gpsEntries, &exifEntries}) {
    if (section->empty()) continue;
    const SInt64 countAt = cursor;
    cursor += 2;
    SInt32 n = 0;
    for (const SubEntry& e : *section) writeSubEntry(directories, &cursor, le, e, recordLittle, &n);
    writeLongWithByteOrder(directories.data(), &cursor, 0, le);
    SInt64 at = countAt;
    writeShortWithByteOrder(directories.data(), &at, n, le);
  }

  // 8: the file (a temporary beside the target until it is complete).
  ForkOwner fork;
  if (!createAndOpenSaveFile(context, name, kApplicationCreator, kTIFFDocumentFileType, &fork.fork, false, folder, alertMode,
                             savedFile))
    return false;
  fork.open = true;

  // 17-19: data area, strip tables, directories.
  bool ok = writeAll(context, fork.fork, area.bytes.data(), dataLength, alertMode);
  if (ok && strips >= 2) {
    const std::vector<UInt8> zeros(std::size_t(8 * strips), 0);
    ok = writeAll(context, fork.fork, zeros.data(), SInt64(zeros.size()), alertMode);
  }
  ok = ok && writeAll(context, fork.fork, directories.data(), SInt64(directories.size()), alertMode);

  // 20: the strips. LZW, Deflate and PackBits strips of a picture of several strips are
  // packed and compressed side by side on the pool, a round at a time, and then written
  // in order; each strip's code is its own coder's, so the file is the same on one
  // thread and on many.
  SInt64 position = directoryStart + SInt64(directories.size());
  UInt8 cancel = 0;
  const bool msbFirst = !opt.fillOrderLSB;
  const bool sideBySide = strips >= 2 && (compression == 5 || compression == 8 || compression == 32773);
  const SInt64 roundStrips =
      sideBySide ? std::clamp<SInt64>((SInt64(16) << 20) / std::max<SInt64>(rowsPerStrip * L.rowBytes, 1), 1,
                                      std::min<SInt64>(strips, 64 * SInt64(rowBandThreads())))
                 : 0;
  // A picture that makes its rows in order (one flowing from its reader through the
  // steps) is asked for each strip's rows before they are packed, and the rows written
  // go back to the system: such a picture is read once, top to bottom.
  const bool rowsOnDemand = CGBitmapContextHasPendingRows(L.source);
  std::optional<CGBitmapContextRowReads> rowReads;
  if (rowsOnDemand) rowReads.emplace(L.source);
  SInt64 rowsGivenBack = 0;
  auto rowsNeeded = [&](SInt64 end) {
    if (rowsOnDemand) CGBitmapContextGetDataRows(L.source, std::size_t(std::min(end, height)));
  };
  auto rowsWritten = [&](SInt64 end) {
    end = std::min(end, height);
    const SInt64 sourceRowBytes = SInt64(CGBitmapContextGetBytesPerRow(L.source));
    // A few MiB at a time, so that the calls do not grow with the strips.
    if (!rowsOnDemand || (end - rowsGivenBack) * sourceRowBytes < (SInt64(4) << 20)) return;
    auto* base = static_cast<UInt8*>(CGBitmapContextGetDataRows(L.source, 0));
    releaseBufferPages(base + rowsGivenBack * sourceRowBytes, std::size_t((end - rowsGivenBack) * sourceRowBytes));
    rowsGivenBack = end;
  };
  // Rows of the file from firstRow on; the plates of a CMYK picture with alpha are
  // joined here with its alpha, sample by sample.
  const std::size_t plateSampleBytes = cmykAlpha ? std::size_t(sourceBits / 32) : 0;
  auto packRows = [&](SInt64 firstRow, SInt64 rowCount, UInt8* out) {
    if (greyAlpha) {
      const auto* levels = static_cast<const UInt8*>(CGBitmapContextGetData(L.source));
      const auto* masks = static_cast<const UInt8*>(CGBitmapContextGetData(greyAlpha));
      const std::size_t levelRow = CGBitmapContextGetBytesPerRow(L.source);
      const std::size_t maskRow = CGBitmapContextGetBytesPerRow(greyAlpha);
      const SInt64 rows = std::min<SInt64>(rowCount, height - firstRow);
      for (SInt64 r = 0; r < rows; ++r) {
        const UInt8* from = levels + std::size_t(firstRow + r) * levelRow;
        const UInt8* mask = masks + std::size_t(firstRow + r) * maskRow;
        UInt8* to = out + r * L.rowBytes;
        // The alpha context holds the inverted alpha (a mask).
        for (SInt64 x = 0; x < width; ++x) to[2 * x] = from[x], to[2 * x + 1] = UInt8(255 - mask[x]);
      }
      return;
    }
    if (!cmykAlpha) {
      packTIFFRowRangeForWriter(L.source, L.bits, width, height, L.rowBytes, firstRow, rowCount, out, predictor,
                                L.photometric, L.reduced, le);
      return;
    }
    const auto* plates = static_cast<const UInt8*>(CGBitmapContextGetData(L.source));
    const auto* alphas = static_cast<const UInt8*>(CGBitmapContextGetData(cmykAlpha));
    const std::size_t plateRow = CGBitmapContextGetBytesPerRow(L.source);
    const std::size_t alphaRow = CGBitmapContextGetBytesPerRow(cmykAlpha);
    const SInt64 rows = std::min<SInt64>(rowCount, std::min<SInt64>(height, SInt64(CGBitmapContextGetHeight(L.source))) - firstRow);
    const std::size_t b = plateSampleBytes;
    for (SInt64 r = 0; r < rows; ++r) {
      const UInt8* from = plates + std::size_t(firstRow + r) * plateRow;
      const UInt8* mask = alphas + std::size_t(firstRow + r) * alphaRow;
      UInt8* to = out + r * L.rowBytes;
      for (SInt64 x = 0; x < width; ++x, from += 4 * b, to += 5 * b) {
        // The alpha context holds the inverted alpha (a mask).
        const auto alpha = UInt16((255 - mask[x]) * 257);
        if (b == 1) {
          std::memcpy(to, from, 4);
          to[4] = UInt8(alpha >> 8);
          continue;
        }
        for (int k = 0; k < 4; ++k) {
          to[2 * k] = le ? from[2 * k] : from[2 * k + 1];
          to[2 * k + 1] = le ? from[2 * k + 1] : from[2 * k];
        }
        to[8] = le ? UInt8(alpha) : UInt8(alpha >> 8);
        to[9] = le ? UInt8(alpha >> 8) : UInt8(alpha);
      }
    }
  };
  std::vector<std::vector<UInt8>> roundCode(static_cast<std::size_t>(roundStrips));
  std::vector<char> roundCoded(std::size_t(roundStrips), 0);
  SInt64 roundFirst = -roundStrips;
  for (SInt64 k = 0; k < strips && ok && !cancel; ++k) {
    if (sideBySide && k >= roundFirst + roundStrips) {
      roundFirst = k;
      const SInt64 count = std::min(roundStrips, strips - k);
      rowsNeeded((roundFirst + count) * rowsPerStrip);
      forIndexRuns(std::size_t(count), [&](std::size_t i) {
        const SInt64 strip = roundFirst + SInt64(i);
        const SInt64 stripRows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
        std::vector<UInt8> packed;
        try {
          packed.resize(std::size_t(stripRows * L.rowBytes));
        } catch (const std::bad_alloc&) {
          roundCoded[i] = 0;
          return;
        }
        packRows(strip * rowsPerStrip, stripRows, packed.data());
        roundCoded[i] = compressTIFFStripToBytes(compression, packed.data(), stripRows, L.rowBytes, &roundCode[i]);
      });
      rowsWritten((roundFirst + count) * rowsPerStrip);
    }
    if (!sideBySide && compression != 1) rowsNeeded((k + 1) * rowsPerStrip);
    if (position % 2 != 0) {
      const UInt8 zero = 0;
      ok = writeAll(context, fork.fork, &zero, 1, alertMode);
      ++position;
      if (!ok) break;
    }
    const SInt64 rows = std::min(rowsPerStrip, height - k * rowsPerStrip);
    const SInt64 raw = rows * L.rowBytes;
    if (compression != 1 && !sideBySide)
      forRowBands(std::size_t(rows), std::size_t(L.rowBytes), [&](std::size_t a, std::size_t b) {
        packRows(k * rowsPerStrip + SInt64(a), SInt64(b - a), stripBuffer.data() + SInt64(a) * L.rowBytes);
      });
    if (position > 0xFFFFFFFFLL) {
      reportFileError(context, paramErr, name, alertMode);
      ok = false;
      break;
    }
    stripOffsets[std::size_t(k)] = UInt32(position);
    UInt32 written = 0;
    if (sideBySide) {
      const std::size_t slot = std::size_t(k - roundFirst);
      if (!roundCoded[slot]) {
        reportFileError(context, memFullErr, name, alertMode);
        ok = false;
        break;
      }
      ok = writeAll(context, fork.fork, roundCode[slot].data(), SInt64(roundCode[slot].size()), alertMode);
      written = UInt32(roundCode[slot].size());
    } else switch (compression) {
      case 1:
        for (SInt64 done = 0; done < rows && ok; done += bufferRows) {
          const SInt64 n = std::min(bufferRows, rows - done), firstRow = k * rowsPerStrip + done;
          rowsNeeded(firstRow + n);
          forRowBands(std::size_t(n), std::size_t(L.rowBytes), [&](std::size_t a, std::size_t b) {
            packRows(firstRow + SInt64(a), SInt64(b - a), stripBuffer.data() + SInt64(a) * L.rowBytes);
          });
          ok = writeAll(context, fork.fork, stripBuffer.data(), n * L.rowBytes, alertMode);
          rowsWritten(firstRow + n);
        }
        written = UInt32(raw);
        break;
      case 32773:
        for (SInt64 r = 0; r < rows && ok; ++r) {
          const SInt64 n = packBitsRow(stripBuffer.data() + r * L.rowBytes, L.rowBytes, codeBuffer.data());
          ok = writeAll(context, fork.fork, codeBuffer.data(), n, alertMode);
          written += UInt32(n);
        }
        break;
      case 5:
        ok = compressLZWToFork(context, stripBuffer.data(), codeBuffer.data(), raw, fork.fork, &written, alertMode,
                               strips == 1 ? progress : nullptr, &cancel);
        if (!ok) reportFileError(context, ioErr, name, alertMode);
        break;
      case 2:
        ok = encodeModifiedHuffmanRows(context, stripBuffer.data(), codeBuffer.data(), SInt64(codeBuffer.size()),
                                       L.rowBytes, SInt32(width), SInt32(rows), fork.fork, &written, msbFirst,
                                       alertMode);
        break;
      case 4:
        ok = encodeG4Rows(context, stripBuffer.data(), codeBuffer.data(), SInt64(codeBuffer.size()), L.rowBytes,
                          SInt32(width), SInt32(rows), fork.fork, &written, msbFirst, alertMode);
        break;
      case 8: {
        uLongf length = compressBound(uLong(raw));
        std::vector<UInt8> deflated(length);
        if (compress2(deflated.data(), &length, stripBuffer.data(), uLong(raw), Z_DEFAULT_COMPRESSION) != Z_OK) {
          reportFileError(context, memFullErr, name, alertMode);
          ok = false;
          break;
        }
        ok = writeAll(context, fork.fork, deflated.data(), SInt64(length), alertMode);
        written = UInt32(length);
        break;
      }
    }
    stripCounts[std::size_t(k)] = written;
    position += written;
    if (!sideBySide) rowsWritten((k + 1) * rowsPerStrip);
    if (ok && !(compression == 5 && strips == 1)) reportProgressStoreCancelByte(progress, SInt32((k + 1) * 100 / strips), &cancel);
  }
  if (!ok || cancel) return false;  // the temporary is dropped; an existing file stays

  // 21: strip tables.
  if (strips == 1) {
    std::vector<UInt8> value(4);
    SInt64 at = 0;
    writeLongWithByteOrder(value.data(), &at, long(stripOffsets[0]), le);
    ok = writeAt(context, fork.fork, directoryStart + 2 + 12 * stripOffsetsPlace + 8, value.data(), 4,
                 alertMode);
    at = 0;
    writeLongWithByteOrder(value.data(), &at, long(stripCounts[0]), le);
    ok = ok && writeAt(context, fork.fork, directoryStart + 2 + 12 * stripCountsPlace + 8, value.data(), 4,
                       alertMode);
  } else {
    std::vector<UInt8> tables(std::size_t(8 * strips));
    SInt64 at = 0;
    for (UInt32 v : stripOffsets) writeLongWithByteOrder(tables.data(), &at, long(v), le);
    for (UInt32 v : stripCounts) writeLongWithByteOrder(tables.data(), &at, long(v), le);
    ok = writeAt(context, fork.fork, dataLength, tables.data(), SInt64(tables.size()), alertMode);
  }
  if (!ok) return false;

  // 22: the file takes the target's place only now.
  fork.open = false;
  const OSErr closed = FSCloseFork(fork.fork);
  if (closed != noErr) {
    reportFileError(context, closed, name, alertMode);
    return false;
  }
  return true;
}

/// The dialog's defaults when no options were given.
ODUserDefaultsStore* optionsOrDefaults(ODUserDefaultsStore* options, ODDictionaryUserDefaults* defaults) {
  if (options) return options;
  registerDefaultTIFFSaveOptions(defaults);
  return defaults;
}

}  // namespace

void registerDefaultTIFFSaveOptions(ODUserDefaultsStore* options) {
  if (!options) return;
  options->setInteger(1, "ODSaveTIFFCompression");
  options->setInteger(1, "ODSaveTIFFNumberFormat");
  options->setInteger(0, "ODSaveTIFFFillOrder");
  options->setBool(false, "ODSaveTIFFStripeStream");
  options->setInteger(0, "ODSaveTIFFPhotometric");
  options->setInteger(0, "ODTIFFPremultiplied");
  for (const char* key : kTIFFFirstPageOnlyOptions) options->setBool(true, key);
  for (const char* key : {"ODSaveTIFFEmbedOther", "ODSaveTIFFEmbedOrientation", "ODSaveTIFFEmbedSoftware",
                          "ODSaveTIFFEmbedArtist", "ODSaveTIFFEmbedDateTime"})
    options->setBool(true, key);
  options->setBool(false, "ODSaveTIFFEmbedNameAsDescription");
  options->setInteger(0, "ODSaveTIFFMultipageKind");
  options->setBool(false, "ODSaveTIFFNewFileAfterFolderChangeTIFF");
}

void writeTIFFEntryInByteOrder(UInt8* buffer, SInt64* cursor, bool littleEndian, UInt16 tag, SInt16 type,
                               UInt32 count, UInt32 value, SInt32* entryCounter) {
  if (type == kASCII && count <= 4) {
    // The characters in order: writeTIFFEntry keeps the value's memory bytes for them.
    writeTIFFEntry(buffer, cursor, littleEndian, tag, type, count, value, entryCounter);
    return;
  }
  const int le = littleEndian ? 1 : 0;
  writeShortWithByteOrder(buffer, cursor, tag, le);
  writeShortWithByteOrder(buffer, cursor, type, le);
  writeLongWithByteOrder(buffer, cursor, long(count), le);
  if (type == kShort && count == 1) {
    writeShortWithByteOrder(buffer, cursor, long(value & 0xFFFF), le);
    writeShortWithByteOrder(buffer, cursor, 0, le);
  } else {
    writeLongWithByteOrder(buffer, cursor, long(value), le);
  }
  if (entryCounter) ++*entryCounter;
}

void writePathResourceBlock(UInt8* buffer, SInt64* cursor, UInt16 resourceID, const unsigned char* pascalName,
                            SInt32 dataLength, const void* data) {
  std::memcpy(buffer + *cursor, "8BIM", 4);
  *cursor += 4;
  writeShortWithByteOrder(buffer, cursor, resourceID, 0);
  const UInt8 nameLength = pascalName ? pascalName[0] : 0;
  buffer[(*cursor)++] = nameLength;
  if (nameLength) std::memcpy(buffer + *cursor, pascalName + 1, nameLength);
  *cursor += nameLength;
  if (nameLength % 2 == 0) buffer[(*cursor)++] = 0;
  const SInt32 length = data ? std::max<SInt32>(dataLength, 0) : 0;
  writeLongWithByteOrder(buffer, cursor, long(length), 0);
  if (length) std::memcpy(buffer + *cursor, data, std::size_t(length));
  *cursor += length;
  if (length % 2 != 0) buffer[(*cursor)++] = 0;
}

void copyEXIFAsciiValue(UInt8* buffer, SInt64* cursor, const UInt8* data, SInt64 length, UInt32 inlineValue,
                        UInt32* valueOut, UInt32* countOut) {
  if (length < 5 || !data) {
    *valueOut = inlineValue;
    *countOut = UInt32(std::max<SInt64>(length, 0));
    return;
  }
  *valueOut = UInt32(*cursor);
  std::memcpy(buffer + *cursor, data, std::size_t(length));
  *cursor += length;
  SInt64 count = length;
  if (data[length - 1] != 0) {
    buffer[(*cursor)++] = 0;
    ++count;
  }
  *countOut = UInt32(count);
  if (*cursor % 2 != 0) buffer[(*cursor)++] = 0;
}

bool writeSingleTIFFFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                         SInt64 height, const std::string& name, double horizontalResolution,
                         double verticalResolution, const FSRef* folder, ODUserDefaultsStore* options, int alertMode,
                         ProgressReporter* progress, FSRef* savedFile, const std::string* documentName) {
  ODDictionaryUserDefaults defaults;
  try {
    return writeSingleTIFFFileChecked(context, document, image, width, height, name, horizontalResolution,
                                      verticalResolution, folder, optionsOrDefaults(options, &defaults), alertMode,
                                      progress, savedFile, documentName);
  } catch (const std::bad_alloc&) {
    showOutOfMemoryAlert(context, UInt64(std::max<SInt64>(width, 0)) * UInt64(std::max<SInt64>(height, 0)),
                         alertMode);
    return false;
  }
}

bool writeTIFFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                    SInt64 height, const std::string& name, double horizontalResolution, double verticalResolution,
                    const FSRef* folder, ODUserDefaultsStore* options, int alertMode, ProgressReporter* progress,
                    FSRef* savedFile, const std::string* documentName) {
  if (!document) return false;
  if (alertMode != 0 || !isFrameAnimationFilm(document) || hasSelectionRegion(document))
    return writeSingleTIFFFile(context, document, image, width, height, name, horizontalResolution,
                               verticalResolution, folder, options, alertMode, progress, savedFile, documentName);

  const SInt32 frames = document->bildPtr()->FilmBilderAnz;
  if (frames <= 0) return false;
  ODDictionaryUserDefaults defaults;
  options = optionsOrDefaults(options, &defaults);

  // The pages are put together under a name of their own and the whole file takes the
  // target's place at the end, so a page that fails leaves an existing file as it was.
  const std::string mainName = makeFreeTIFFWorkFileName(folder, "pages.tif");
  FSRef mainFile{};
  bool ok = true;
  TIFFFirstPageOptions firstPage(options);
  for (SInt32 i = 0; i < frames && ok; ++i) {
    selectFilmFrame(document, i);
    CGContextRef frame = getCurrentImageContext(document);
    const SInt64 w = frame ? SInt64(CGBitmapContextGetWidth(frame)) : width;
    const SInt64 h = frame ? SInt64(CGBitmapContextGetHeight(frame)) : height;
    if (i == 0) {
      ok = writeSingleTIFFFile(context, document, frame, w, h, mainName, horizontalResolution, verticalResolution,
                               folder, options, 0, progress, &mainFile, documentName);
      continue;
    }
    firstPage.set(false);
    const std::string pageName = makeFreeTIFFWorkFileName(folder, "page.tif");
    FSRef pageFile{};
    ok = writeSingleTIFFFile(context, document, frame, w, h, pageName, horizontalResolution, verticalResolution,
                             folder, options, 0, progress, &pageFile, documentName) &&
         appendTIFFPages(context, &pageFile, &mainFile, 0, true);
    if (!ok && isFSRefValid(&pageFile)) deleteFSRef(&pageFile);
    firstPage.set(true);
  }
  FSRef target{};
  if (ok) ok = placeFinishedTIFFFile(context, &mainFile, folder, name, alertMode, &target);
  if (!ok) {
    if (isFSRefValid(&mainFile)) deleteFSRef(&mainFile);
    return false;
  }
  if (savedFile) *savedFile = target;
  return true;
}

}  // namespace od
