#include "Backend/Formats/TIFF/TIFFDirectory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// Bounded access to the file's bytes in its byte order: what lies outside reads as 0.
struct TIFFBytes {
  const UInt8* data;
  SInt64 length;
  bool le;

  bool has(SInt64 pos, SInt64 n) const { return data && pos >= 0 && n >= 0 && pos <= length && n <= length - pos; }
  UInt16 u16(SInt64 pos) const {
    if (!has(pos, 2)) return 0;
    const UInt8* p = data + pos;
    return le ? UInt16(p[0] | p[1] << 8) : UInt16(p[0] << 8 | p[1]);
  }
  UInt32 u32(SInt64 pos) const {
    if (!has(pos, 4)) return 0;
    const UInt8* p = data + pos;
    return le ? UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24
              : UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
  }
  double f64(SInt64 pos) const {
    if (!has(pos, 8)) return 0.0;
    const UInt64 a = u32(pos), b = u32(pos + 4);
    return std::bit_cast<double>(le ? (b << 32 | a) : (a << 32 | b));
  }
};

/// Bytes of one value of a type, for the fits-in-the-value-field test.
SInt64 typeSize(SInt16 type) {
  switch (type) {
    case kTIFFTypeByte:
    case kTIFFTypeASCII: return 1;
    case kTIFFTypeShort: return 2;
    case kTIFFTypeRational: return 8;
    default: return 4;
  }
}

}  // namespace

// ---- Value readers ----------------------------------------------------------------------

SInt32 readTIFFEntryCount(const UInt8* data, SInt64 length, SInt64* cursor, bool littleEndian, SInt16 type) {
  const TIFFBytes b{data, length, littleEndian};
  const UInt32 field = b.u32(*cursor);
  *cursor += 4;
  if (type == kTIFFTypeShort) return SInt16(field & 0xFFFF);
  return SInt32(field);
}

SInt32 readTIFFEntryValue(const UInt8* data, SInt64 length, SInt64* cursor, bool littleEndian, SInt16 type) {
  const TIFFBytes b{data, length, littleEndian};
  if (type == kTIFFTypeShort) {
    const SInt16 v = SInt16(b.u16(*cursor));
    *cursor += 2;
    return v;
  }
  const SInt32 v = SInt32(b.u32(*cursor));
  *cursor += 4;
  return v;
}

SInt32 readTIFFDimension(const UInt8* data, SInt64 length, SInt64* cursor, bool littleEndian, SInt16 type) {
  const TIFFBytes b{data, length, littleEndian};
  if (type == kTIFFTypeShort) {
    const UInt16 v = b.u16(*cursor);
    *cursor += 2;
    return v;
  }
  const SInt32 v = SInt32(b.u32(*cursor));
  *cursor += 4;
  return v;
}

bool readTIFFRational(const UInt8* data, const SInt64* cursor, bool littleEndian, SInt64 length, double* out) {
  const TIFFBytes b{data, length, littleEndian};
  const SInt64 offset = SInt32(b.u32(*cursor));
  if (!b.has(offset, 8)) {
    *out = 1.0;
    return true;
  }
  const SInt32 numerator = SInt32(b.u32(offset));
  const SInt32 denominator = SInt32(b.u32(offset + 4));
  // A zero denominator gives no number at all: the value is absent and the default stays.
  if (denominator == 0) return false;
  *out = double(numerator) / double(denominator);
  return true;
}

SInt64 readTIFFArrayElement(const UInt8* data, bool littleEndian, SInt16 type, SInt64 offset, SInt64 index,
                            SInt64 length) {
  const TIFFBytes b{data, length, littleEndian};
  if (index < 1 || index > (SInt64(1) << 40)) return 0;
  if (type == kTIFFTypeShort) {
    const SInt64 at = offset + (index - 1) * 2;
    return b.has(at, 2) ? SInt64(b.u16(at)) : 0;
  }
  if (type == kTIFFTypeLong) {
    const SInt64 at = offset + (index - 1) * 4;
    return b.has(at, 4) ? SInt64(SInt32(b.u32(at))) : 0;
  }
  return 0;
}

// ---- The record ---------------------------------------------------------------------------

void initTIFFDirRecord(T_TIFFDirRecS* dir) {
  std::memset(static_cast<void*>(dir), 0, sizeof(*dir));
  dir->imageKind = -1;
  dir->totalBits = 1;
  dir->samplesPerPixel = 1;
  dir->bitsPerSampleCount = 1;
  dir->bitsPerSample[0] = dir->bitsPerSample[1] = dir->bitsPerSample[2] = 8;
  dir->chunky = true;
  dir->predictor = 1;
  dir->compression = 1;
  dir->fillOrder = 1;
  dir->rowsPerStrip = 16777215;
  dir->tileWidth = dir->tileLength = -1;
  dir->tileOffsetsType = -1;
  dir->resolutionUnit = 2;
  dir->xResolution = dir->yResolution = 72.0;
  dir->t4OneDimensional = true;
  dir->lumaRed = 0.299;
  dir->lumaGreen = 0.587;
  dir->lumaBlue = 0.114;
}

void disposeTIFFDirRecord(T_TIFFDirRecS* dir) {
  if (!dir) return;
  freeSizedBlock(&dir->geoAsciiParams);
  freeSizedBlock(&dir->colorMapHighBytes);
  freeSizedBlock(&dir->transferFunction);
  if (dir->layerTransparency) CGContextRelease(dir->layerTransparency);
  dir->layerTransparency = nullptr;
}

void storeTIFFTextTagInEXIF(ODBContextManager* /*context*/, ODDocumentData* document, const UInt8* data,
                            SInt64 cursor, bool littleEndian, UInt16 tag, SInt64 length) {
  const TIFFMetadataHooks& hooks = tiffMetadataHooks();
  if (!document || (!hooks.setEXIFEntry && !hooks.setEXIFEntryBytes)) return;
  SInt64 at = cursor;
  const SInt32 count = readTIFFEntryCount(data, length, &at, littleEndian, kTIFFTypeASCII);
  if (count <= 0) return;
  const TIFFBytes b{data, length, littleEndian};
  const SInt64 textAt = count <= 4 ? at : SInt64(b.u32(at));
  if (textAt <= 0 || !b.has(textAt, count)) return;
  EXIFStructRec* exif = document->bildPtr()->EXIFDataPtr;
  if (!exif) return;
  UInt32 inlineValue = 0;
  if (count <= 4) std::memcpy(&inlineValue, data + textAt, size_t(count));
  if (hooks.setEXIFEntry) hooks.setEXIFEntry(exif, 0, tag, kTIFFTypeASCII, inlineValue, count);
  if (hooks.setEXIFEntryBytes) hooks.setEXIFEntryBytes(exif, 0, tag, kTIFFTypeASCII, data + textAt, count);
}

// ---- The parser -------------------------------------------------------------------------

namespace {

/// State of one parse: the directories visited by it and by the sub-directory parses it
/// starts, so that no chain or pointer can lead back to a directory already read.
struct ParseState {
  std::vector<SInt64> visited;
  bool seen(SInt64 offset) const { return std::find(visited.begin(), visited.end(), offset) != visited.end(); }
};

struct DirectoryParser {
  ODBContextManager* context;
  TIFFBytes b;
  T_TIFFDirRecS* dir;
  ODDocumentData* document;
  const TIFFParseFlags& flags;
  TIFFIgnoredTags* ignored;
  SInt16 reportMode;
  const std::string& fileName;
  SInt64* jpegLengthPosition;
  SInt64* jpegOffsetPosition;
  ParseState& state;
  SInt64 directoryOffset = 0;
  SInt32 directoriesRead = 0;
  SInt64 subIFDOffset = 0;
  // The description of the directory being read, offered as the caption at its end.
  const UInt8* describedText = nullptr;
  SInt64 describedLength = 0;

  T_BildRecS* record() const { return document ? document->bildPtr() : nullptr; }
  T_ParameterRec* prefs() const { return context ? context->paramPtr() : nullptr; }

  // Entry accessors; e is the entry's start.
  SInt32 count(SInt64 e, SInt16 type) const {
    SInt64 at = e + 4;
    return readTIFFEntryCount(b.data, b.length, &at, b.le, type);
  }
  SInt32 value(SInt64 e, SInt16 type) const {
    SInt64 at = e + 8;
    return readTIFFEntryValue(b.data, b.length, &at, b.le, type);
  }
  SInt64 offsetField(SInt64 e) const { return SInt64(b.u32(e + 8)); }
  /// Where the values of an entry stand: in the value field when they fit, else at its offset.
  SInt64 valuesAt(SInt64 e, SInt16 type, SInt64 n) const {
    return n >= 0 && n * typeSize(type) <= 4 ? e + 8 : offsetField(e);
  }
  /// The first value of an array entry: inline, or the array's first element.
  SInt64 firstValue(SInt64 e, SInt16 type, SInt64 n) const {
    if (n >= 0 && n * typeSize(type) <= 4) return value(e, type);
    return readTIFFArrayElement(b.data, b.le, type, offsetField(e), 1, b.length);
  }
  /// Whether the n values of an entry lie within the data: inline, or count times the
  /// type's size from the offset on. A count is hostile: the strip and tile arrays are
  /// walked element by element, so one that claims more than the file holds would buy
  /// work (and memory) the data cannot justify.
  bool valuesWithinData(SInt64 e, SInt16 type, SInt64 n) const {
    if (n < 0) return false;
    const SInt64 bytes = n * typeSize(type);
    return bytes <= 4 || b.has(offsetField(e), bytes);
  }

  /// A plain entry of the main directory the reader has no use for (a rating, the
  /// document's and page's names, Windows' texts): kept in the EXIF record's main section
  /// so that a rewrite of the picture carries it. Texts and bytes go whole, a SHORT when
  /// single; the tags of the pixel layout (a raw one's too) and anything pointing
  /// elsewhere never.
  void carryPlainEntry(SInt64 e, UInt16 tag, SInt16 type) const {
    if (!flags.initialise || !flags.exifEnabled || flags.metadataOnly || !document) return;
    if (tag >= 254 && tag <= 532 && tag != 269 && tag != 285) return;
    // A raw sensor's pattern and the DNG fields describe pixels a rewrite no longer has.
    if ((tag >= 33421 && tag <= 33423) || (tag >= 50706 && tag <= 52999)) return;
    const TIFFMetadataHooks& hooks = tiffMetadataHooks();
    EXIFStructRec* exif = document->bildPtr()->EXIFDataPtr;
    if (!exif || !hooks.setEXIFEntry || !hooks.setEXIFEntryBytes) return;
    if ((tag == 269 || tag == 285) && type != kTIFFTypeASCII) return;
    if (type == kTIFFTypeASCII || type == kTIFFTypeByte) {
      const SInt64 n = SInt64(b.u32(e + 4));
      if (n <= 0 || n > 0x7FFFFFFF) return;
      const SInt64 at = n <= 4 ? e + 8 : SInt64(b.u32(e + 8));
      if (!b.has(at, n)) return;
      hooks.setEXIFEntryBytes(exif, 0, tag, type, b.data + at, SInt32(n));
    } else if (type == kTIFFTypeShort && b.u32(e + 4) == 1) {
      hooks.setEXIFEntry(exif, 0, tag, type, UInt32(b.u16(e + 8)), 1);
    }
  }

  void addIgnored(UInt16 tag) const {
    if (flags.recordUnknown && ignored && ignored->count < kTIFFMaxIgnoredTags) ignored->tags[ignored->count++] = tag;
  }

  void run(SInt64* cursor);
  void readOneDirectory(SInt64* cursor);
  void handleEntry(SInt64 e, UInt16 tag, SInt16 type, bool* endDirectory);
  void rational(SInt64 e, double* out) const {
    const SInt64 at = e + 8;
    readTIFFRational(b.data, &at, b.le, b.length, out);
  }
  void bitsPerSample(SInt64 e, SInt16 type);
  void samplesPerPixel(SInt32 v);
  void description(SInt64 e, SInt16 type);
  void offerDescribedCaption();
  void colorMap(SInt64 e, SInt16 type);
  void sampleRange(SInt64 e, SInt16 type, SInt64* slots);
  void transferFunction(SInt64 e, SInt16 type);
  void doubles(SInt64 e, SInt16 type, double* out, SInt32* outCount);
  void exifDirectory(SInt64 e, SInt16 type);
  void colorSpace(SInt64 e, SInt16 type);
  /// Whether the directory being read points to an Interoperability directory whose
  /// index is "R03" (the DCF option file: Adobe RGB).
  bool interoperabilityIndexIsR03() const;
  void finish();
};

void DirectoryParser::readOneDirectory(SInt64* cursor) {
  const SInt64 d = *cursor;
  directoryOffset = d;
  SInt64 at = d;
  const SInt16 n = SInt16(b.u16(at));
  at += 2;
  if (n < 1 || n > kTIFFMaxDirectoryEntries) {
    if (flags.reportCorrupt && !flags.quiet && context)
      reportNumberedMessage(*context, 100, "", "", reportMode);
    *cursor = at;
    return;
  }
  for (SInt32 i = 0; i < n; ++i) {
    const SInt64 e = at;
    // An entry that does not lie wholly within the data ends the directory.
    if (!b.has(e, 12)) {
      dir->entriesCut = true;
      break;
    }
    const UInt16 tag = b.u16(e);
    const SInt16 type = SInt16(b.u16(e + 2));
    // BYTE .. IFD, and BigTIFF's LONG8 .. IFD8.
    if (!(type >= 1 && type <= 13) && !(type >= 16 && type <= 18)) dir->entryOfUnknownType = true;
    bool end = false;
    handleEntry(e, tag, type, &end);
    at = e + 12;
    if (end) break;
  }
  *cursor = at;
  offerDescribedCaption();
}

void DirectoryParser::run(SInt64* cursor) {
  for (;;) {
    const SInt64 d = *cursor;
    // Room for the entry count and one entry: a directory of a single entry (as writers
    // that record only the orientation make) at the end of the data is read too; the
    // link to the next directory reads as 0 when it is cut off.
    if (d < 0 || d > b.length - 14) return;
    state.visited.push_back(d);
    readOneDirectory(cursor);
    ++directoriesRead;
    if (!flags.followChain) return;
    const SInt64 next = SInt64(b.u32(*cursor));
    // Every directory read so far is remembered: a chain that comes back to any of them
    // (A -> B -> A, not only A -> A) ends here instead of going round for ever.
    if (next <= 0 || next >= b.length || state.seen(next)) return;
    *cursor = next;
  }
}

void DirectoryParser::handleEntry(SInt64 e, UInt16 tag, SInt16 type, bool* endDirectory) {
  const bool structure = !flags.metadataOnly;
  T_BildRecS* rec = record();
  if (structure &&
      (tag == 256 || tag == 257 || tag == 259 || tag == 262 || tag == 266 || tag == 277 || tag == 278 || tag == 284 ||
       tag == 317 || tag == 322 || tag == 323) &&
      count(e, type) != 1)
    dir->layoutEntryMiscounted = true;
  switch (tag) {
    case 0:
      if (!flags.followSubDirectories) *endDirectory = true;
      return;
    case 253: dir->imageKind = SInt16(value(e, type)); return;
    case 254:
      if (structure) dir->newSubfileType = SInt32(b.u32(e + 8));
      return;
    case 256:
    case 257:
      if (structure) {
        SInt64 at = e + 8;
        const SInt32 v = readTIFFDimension(b.data, b.length, &at, b.le, type);
        (tag == 256 ? dir->imageWidth : dir->imageLength) = v;
      }
      return;
    case 258:
      if (structure) bitsPerSample(e, type);
      return;
    case 259:
      if (structure) {
        const SInt32 v = value(e, type);
        dir->compression = (v == -32590 || v == 32946) ? 8 : v;
      }
      return;
    case 262: {
      const SInt32 v = SInt16(value(e, type));
      dir->photometric = v;
      if (dir->imageKind == -1) {
        switch (v) {
          case 0:
          case 1: dir->imageKind = dir->totalBits == 1 ? 1 : 2; break;
          case 2: dir->imageKind = 4; break;
          case 3: dir->imageKind = 3; break;
          case 5: dir->imageKind = 5; break;
          case 6: dir->imageKind = 6; dir->totalBits = 32; break;
          case 8: dir->imageKind = 8; dir->totalBits = 32; break;
          default: break;
        }
      }
      return;
    }
    case 263: dir->threshholding = value(e, type); return;
    case 266: dir->fillOrder = value(e, type); return;
    case 270: description(e, type); return;
    case 271:
    case 272:
    case 305:
    case 306:
    case 315:
    case 316:
      if (flags.exifEnabled) storeTIFFTextTagInEXIF(context, document, b.data, e + 4, b.le, tag, b.length);
      return;
    case 33432:
      // The copyright is text, kept with the other text fields; a value of another type
      // is no copyright.
      if (type != kTIFFTypeASCII) addIgnored(tag);
      else if (flags.exifEnabled) storeTIFFTextTagInEXIF(context, document, b.data, e + 4, b.le, tag, b.length);
      return;
    case 273:
    case 279:
      if (structure) {
        const SInt32 n = count(e, type);
        if (!valuesWithinData(e, type, n)) dir->arraysBeyondData = true;
        SInt32 v;
        if (n == 1) v = value(e, type);
        else if (type == kTIFFTypeShort && n == 2) v = SInt32(e + 8);
        else v = SInt32(b.u32(e + 8));
        if (tag == 273) {
          dir->stripOffsetsType = type, dir->stripCount = n, dir->stripOffsetsValue = v;
          dir->stripOffsetsPresent = true;
        } else {
          dir->stripByteCountsType = type, dir->stripByteCountsCount = n, dir->stripByteCountsValue = v;
          dir->stripByteCountsPresent = true;
        }
      }
      return;
    case 274: {
      if (directoriesRead != 0) return;
      const T_ParameterRec* p = prefs();
      const bool keepFirst = p && getParamEXIFUsesFirstOrientationTag(p);
      if (!dir->orientationSeen || !keepFirst) {
        dir->orientation = value(e, type);
        dir->orientationSeen = true;
      }
      return;
    }
    case 277:
      if (structure) samplesPerPixel(value(e, type));
      return;
    case 278:
      if (structure) {
        const SInt32 v = value(e, type);
        dir->rowsPerStrip = v;
        dir->rowsPerStripPresent = true;
        // Two-sample files whose rows per strip would leave a strip without rows (counting
        // the strips of one plane, as the samples may be stored apart) share the rows out
        // evenly; a short last strip is the usual layout and keeps the value.
        const SInt64 stripsPerPlane = dir->stripCount / std::max<SInt32>(dir->samplesPerPixel, 1);
        if (dir->stripOffsetsPresent && stripsPerPlane > 1 &&
            SInt64(dir->imageLength) <= SInt64(v) * (stripsPerPlane - 1) && dir->bitsPerSampleCount == 2)
          dir->rowsPerStrip = dir->imageLength / dir->stripCount;
      }
      return;
    case 280: sampleRange(e, type, dir->minSampleValues); return;
    case 281: sampleRange(e, type, dir->maxSampleValues); return;
    case 282: rational(e, &dir->xResolution); return;
    case 283: rational(e, &dir->yResolution); return;
    case 284: dir->chunky = value(e, type) == 1; return;
    case 286: rational(e, &dir->xPosition); return;
    case 287: rational(e, &dir->yPosition); return;
    case 292: {
      const UInt32 v = b.u32(e + 8);
      dir->t4OneDimensional = (v & 1) == 0;
      dir->t4UncompressedMode = (v & 2) != 0;
      dir->t4FillBits = (v & 4) != 0;
      return;
    }
    case 293: dir->t6UncompressedMode = (value(e, type) & 2) != 0; return;
    case 296: dir->resolutionUnit = SInt16(b.u16(e + 8)); return;
    case 297: return;
    case 301: transferFunction(e, type); return;
    case 317: dir->predictor = value(e, type); return;
    case 320: colorMap(e, type); return;
    case 322: dir->tileWidth = value(e, type); return;
    case 323: dir->tileLength = value(e, type); return;
    case 324:
    case 325: {
      const SInt32 n = count(e, type);
      if (!valuesWithinData(e, type, n)) dir->arraysBeyondData = true;
      const SInt32 v = n == 1 ? value(e, type) : SInt32(b.u32(e + 8));
      if (tag == 324) {
        dir->tiled = true;
        dir->tileOffsetsType = type, dir->tileCount = n, dir->tileOffsetsValue = v;
      } else {
        dir->tileByteCountsType = type, dir->tileByteCountsCount = n, dir->tileByteCountsValue = v;
        dir->tileByteCountsPresent = true;
      }
      return;
    }
    case 330: {
      const SInt32 n = count(e, type);
      subIFDOffset = n == 1 ? SInt64(SInt32(b.u32(e + 8)))
                            : readTIFFArrayElement(b.data, b.le, type, offsetField(e), 1, b.length);
      return;
    }
    case 338: dir->extraSamples = SInt32(firstValue(e, type, count(e, type))); return;
    case 339: {
      const SInt32 n = std::min<SInt32>(count(e, type), 10);
      if (n < 1) return;
      const SInt64 at = n <= 2 ? e + 8 : offsetField(e);
      for (SInt32 i = 0; i < n; ++i)
        dir->sampleFormats[i] = b.has(at + 2 * i, 2) ? SInt16(b.u16(at + 2 * i)) : 0;
      dir->sampleFormat = dir->sampleFormats[0];
      return;
    }
    case 340:
    case 341: {
      if (count(e, type) != 1) return;
      const double v = type == kTIFFTypeFloat ? double(std::bit_cast<float>(b.u32(e + 8))) : double(value(e, type));
      (tag == 340 ? dir->sMinSampleValue : dir->sMaxSampleValue) = v;
      return;
    }
    case 347:
      // The tables are bytes (UNDEFINED, as libtiff wants them): an entry of another type
      // holds no tables libtiff would take, and none are taken here.
      if (type != kTIFFTypeUndefined && type != kTIFFTypeByte) return;
      dir->jpegTablesCount = count(e, type);
      dir->jpegTablesOffset = SInt32(b.u32(e + 8));
      return;
    case 512: dir->jpegProc = value(e, type); return;
    case 513:
      dir->jpegInterchangeFormat = value(e, type);
      if (jpegOffsetPosition) *jpegOffsetPosition = e + 8;
      return;
    case 514:
      dir->jpegInterchangeFormatLength = value(e, type);
      if (jpegLengthPosition) *jpegLengthPosition = e + 8;
      return;
    case 515: dir->jpegRestartInterval = value(e, type); return;
    case 517: dir->jpegLosslessPredictors = {count(e, type), value(e, type)}; return;
    case 518: dir->jpegPointTransforms = {count(e, type), value(e, type)}; return;
    case 519: dir->jpegQTables = {count(e, type), value(e, type)}; return;
    case 520: dir->jpegDCTables = {count(e, type), value(e, type)}; return;
    case 521: dir->jpegACTables = {count(e, type), value(e, type)}; return;
    case 530:
      dir->yCbCrSubsamplingH = SInt16(b.u16(e + 8));
      dir->yCbCrSubsamplingV = SInt16(b.u16(e + 10));
      return;
    case 531: dir->yCbCrPositioning = value(e, type); return;
    case 700: {
      const SInt64 n = count(e, type), off = offsetField(e);
      if (!rec || n < 21 || off < 4 || !b.has(off, n)) return;
      Handle h = NewHandle(Size(n));
      if (!h) return;
      std::memcpy(*h, b.data + off, size_t(n));
      freeHandleAndClearRef(&rec->XMPHdl);
      rec->XMPHdl = h;
      return;
    }
    case 33550: doubles(e, type, dir->modelPixelScale, &dir->modelPixelScaleCount); return;
    case 33922: doubles(e, type, dir->modelTiepoints, &dir->modelTiepointCount); return;
    case 33723: {
      SInt64 n = count(e, type);
      if (type == kTIFFTypeLong) n *= 4;
      const SInt64 off = SInt32(b.u32(e + 8));
      const TIFFMetadataHooks& hooks = tiffMetadataHooks();
      if (!rec || off <= 0 || n <= 0 || !b.has(off, n) || !hooks.parseIPTCDatasetsIntoRecord) return;
      const T_ParameterRec* p = prefs();
      hooks.parseIPTCDatasetsIntoRecord(context, b.data + off, n, &rec->IPTCPtr, reportMode, fileName, 1, 0,
                                        p ? getParamIPTCResourceOverwriteKind(p) : 0);
      return;
    }
    case 34377: {
      const SInt64 n = count(e, type), off = SInt32(b.u32(e + 8));
      if (off <= 0 || n <= 0 || !b.has(off, n)) return;
      parsePhotoshopImageResources(context, document, b.data + off, n, true, true, true, false, reportMode,
                                   fileName);
      if (rec) carryImageResources(context, b.data + off, n, &rec->IPTCPtr);
      return;
    }
    case 34665:
      if (flags.followSubDirectories) exifDirectory(e, type);
      return;
    case 34675:
      if (type == kTIFFTypeUndefined) {
        dir->iccProfileLength = count(e, type);
        dir->iccProfileOffset = SInt32(b.u32(e + 8));
      }
      return;
    case 34735: {
      const SInt32 n = count(e, type);
      dir->geoKeyCount = n;
      const SInt64 at = valuesAt(e, kTIFFTypeShort, n);
      for (SInt32 i = 0; i < std::min<SInt32>(n, 100); ++i) dir->geoKeys[i] = SInt16(b.u16(at + 2 * i));
      return;
    }
    case 34737: {
      const SInt64 n = count(e, type), off = SInt32(b.u32(e + 8));
      if (off <= 0 || n <= 0 || !b.has(off, n)) return;
      void* block = allocateSizedBlock(UInt64(n));
      if (!block) return;
      std::memcpy(block, b.data + off, size_t(n));
      freeSizedBlock(&dir->geoAsciiParams);
      dir->geoAsciiParams = block;
      dir->geoAsciiParamsLength = SInt32(n);
      return;
    }
    case 34853: {
      const TIFFMetadataHooks& hooks = tiffMetadataHooks();
      if (flags.followSubDirectories && flags.exifEnabled && rec && hooks.parseEXIFBlock)
        hooks.parseEXIFBlock(b.data, b.length, 34853, b.le, SInt64(b.u32(e + 8)), &rec->EXIFDataPtr);
      return;
    }
    case 37724: {
      const SInt64 n = count(e, type), off = SInt64(b.u32(e + 8));
      if (off <= 0 || n <= 0 || !b.has(off, n)) return;
      // The mask is as large as the image the header declares: it is held to what the
      // file's data can buy, as the image itself is.
      if (pictureBytesWithinBudget(dir->imageWidth, dir->imageLength, 8, decodeBudgetForData(b.length)) < 0) return;
      CGContextRef mask = nullptr;
      readPhotoshopDataBlockMask(context, document, b.data + off, n, dir->imageWidth, dir->imageLength, &mask);
      if (mask) {
        if (dir->layerTransparency) CGContextRelease(dir->layerTransparency);
        dir->layerTransparency = mask;
      }
      return;
    }
    case 40961: colorSpace(e, type); return;
    default:
      carryPlainEntry(e, tag, type);
      addIgnored(tag);
      return;
  }
}

void DirectoryParser::bitsPerSample(SInt64 e, SInt16 type) {
  const SInt32 n = std::min<SInt32>(count(e, type), 127);
  if (n < 1) return;
  dir->bitsPerSampleCount = n;
  const auto readArray = [&](SInt32 k) {
    const SInt64 off = offsetField(e);
    for (SInt32 i = 0; i < k; ++i)
      dir->bitsPerSample[i] = SInt32(readTIFFArrayElement(b.data, b.le, type, off, i + 1, b.length));
  };
  if (n >= 2 && n <= 5) {
    if (type == kTIFFTypeShort && n == 2) {
      dir->bitsPerSample[0] = b.u16(e + 8);
      dir->bitsPerSample[1] = b.u16(e + 10);
      dir->totalBits = dir->bitsPerSample[0] + dir->bitsPerSample[1];
    } else if (offsetField(e) == directoryOffset) {
      dir->totalBits = 8;
    } else {
      readArray(n);
    }
    return;
  }
  dir->totalBits = value(e, type);
  // One value fits the entry and is the value (as libtiff reads it), never an offset.
  if (n == 1 || (dir->totalBits <= 32 && SInt64(n) * typeSize(type) <= 4)) {
    dir->bitsPerSample[0] = dir->totalBits;
    dir->bitsPerSample[1] = dir->bitsPerSample[2] = dir->bitsPerSample[3] = 0;
  } else {
    readArray(n);
  }
}

void DirectoryParser::samplesPerPixel(SInt32 v) {
  dir->samplesPerPixel = v;
  if (v > 2) {
    dir->totalBits = 32;
    if (dir->bitsPerSample[1] == 0) dir->bitsPerSample[1] = dir->bitsPerSample[0];
    if (dir->bitsPerSample[2] == 0) dir->bitsPerSample[2] = dir->bitsPerSample[0];
  }
  if (v >= 0 && v < dir->bitsPerSampleCount) {
    for (SInt32 i = v; i < dir->bitsPerSampleCount && i < 128; ++i) dir->bitsPerSample[i] = 0;
    dir->bitsPerSampleCount = v;
  }
}

void DirectoryParser::description(SInt64 e, SInt16 type) {
  SInt64 n = count(e, type);
  if (n <= 0) return;
  const SInt64 at = n <= 4 ? e + 8 : offsetField(e);
  // The text is taken only when it lies wholly within the data.
  if (!b.has(at, n)) return;
  const UInt8* text = b.data + at;
  if (text[n - 1] == 0) --n;
  if (n >= 8 && std::memcmp(text, "OLYMPUS", 7) == 0) return;
  T_BildRecS* rec = record();
  if (!rec || n <= 0) return;
  // A TIFF has no comment of its own: its description is shown and kept as one.
  if (flags.descriptionIsComment && (!rec->KommentarPtr || getSizedBlockSize(rec->KommentarPtr) == 0 ||
                                     static_cast<const char*>(rec->KommentarPtr)[0] == 0))
    appendBytesToComment(text, n, false, &rec->KommentarPtr, false);
  // The description is offered as the caption once the whole directory is read: the
  // file's own IPTC caption, wherever its entry stands, comes first.
  if (flags.captionFromDescription) {
    describedText = text;
    describedLength = n;
  }
}

void DirectoryParser::offerDescribedCaption() {
  const UInt8* text = describedText;
  const SInt64 n = describedLength;
  describedText = nullptr;
  describedLength = 0;
  T_BildRecS* rec = record();
  const TIFFMetadataHooks& hooks = tiffMetadataHooks();
  if (text && n > 0 && rec && hooks.offerIPTCCaption) hooks.offerIPTCCaption(context, &rec->IPTCPtr, text, n);
}

void DirectoryParser::colorMap(SInt64 e, SInt16 type) {
  // The entry count is 2^totalBits, but never more than the count declares or the data
  // holds: a header claiming 32 bits must not buy 4 billion entries.
  const SInt64 declared = SInt64(b.u32(e + 4));
  dir->colorMapCount = declared;
  const SInt64 plane = declared / 3;
  SInt64 entries = dir->totalBits >= 0 && dir->totalBits < 32 ? SInt64(1) << dir->totalBits : plane;
  entries = std::min(entries, plane);
  const SInt64 at = valuesAt(e, kTIFFTypeShort, declared);
  if (at < 0 || at >= b.length) return;
  // The blue plane's last value must lie within the data.
  const SInt64 room = (b.length - at) / 2 - 2 * plane;
  entries = std::min(entries, std::max<SInt64>(room, 0));
  if (entries <= 0) return;
  (void)type;
  const size_t n = static_cast<size_t>(entries);
  std::vector<UInt16> r(n), g(n), bl(n);
  const auto readPlanes = [&](bool le) {
    const TIFFBytes t{b.data, b.length, le};
    bool high = false;
    for (SInt64 i = 0; i < entries; ++i) {
      r[i] = t.u16(at + 2 * i);
      g[i] = t.u16(at + 2 * (plane + i));
      bl[i] = t.u16(at + 2 * (2 * plane + i));
      high = high || ((r[i] | g[i] | bl[i]) & 0x8000);
    }
    return high;
  };
  // Maps written as 8-bit numbers in 16-bit fields have no value with its top bit set:
  // read in the other byte order they come out scaled.
  if (!readPlanes(b.le)) readPlanes(!b.le);
  for (SInt64 i = 0; i < std::min<SInt64>(entries, 256); ++i) dir->colorMap[i] = {r[i], g[i], bl[i]};
  if (entries > 256) {
    auto* high = static_cast<UInt8*>(allocateSizedBlock(UInt64(entries) * 3));
    if (high) {
      for (SInt64 i = 0; i < entries; ++i) {
        high[3 * i] = UInt8(r[i] >> 8);
        high[3 * i + 1] = UInt8(g[i] >> 8);
        high[3 * i + 2] = UInt8(bl[i] >> 8);
      }
      freeSizedBlock(&dir->colorMapHighBytes);
      dir->colorMapHighBytes = high;
    }
  }
  dir->hasColorMap = true;
}

void DirectoryParser::sampleRange(SInt64 e, SInt16 type, SInt64* slots) {
  const SInt32 n = count(e, type);
  if (n < 1 || n > 9) return;
  std::fill(slots, slots + 10, 0);
  slots[0] = value(e, type);
  if ((n == 1 || n == 2) && SInt64(n) * typeSize(type) <= 4) return;
  const SInt64 off = offsetField(e);
  for (SInt32 i = 0; i < n; ++i) slots[i] = readTIFFArrayElement(b.data, b.le, type, off, i + 1, b.length);
}

void DirectoryParser::transferFunction(SInt64 e, SInt16 type) {
  // Three curves of 2^16 values at most; a larger count is the file's error.
  const SInt32 n = count(e, type);
  if (n < 1 || n > 3 * 65536) return;
  const SInt64 at = valuesAt(e, kTIFFTypeShort, n);
  auto* block = static_cast<UInt8*>(allocateSizedBlock(UInt64(n) * 2));
  if (!block) return;
  for (SInt32 i = 0; i < n; ++i) {
    if (!b.has(at + 2 * SInt64(i), 2)) break;
    const UInt16 v = b.u16(at + 2 * SInt64(i));
    block[2 * i] = UInt8(v >> 8);
    block[2 * i + 1] = UInt8(v);
  }
  freeSizedBlock(&dir->transferFunction);
  dir->transferFunction = block;
  dir->transferFunctionCount = n;
}

void DirectoryParser::doubles(SInt64 e, SInt16 type, double* out, SInt32* outCount) {
  const SInt32 n = count(e, type);
  *outCount = n;
  const SInt64 off = offsetField(e);
  for (SInt32 i = 0; i < std::min<SInt32>(n, 100); ++i) out[i] = b.f64(off + 8 * SInt64(i));
}

void DirectoryParser::exifDirectory(SInt64 e, SInt16 type) {
  const SInt64 off = SInt64(b.u32(e + 8));
  dir->exifIFDCount = count(e, type);
  dir->exifIFDOffset = SInt32(off);
  dir->exifIFDData = b.has(off, 0) ? b.data + off : nullptr;
  T_BildRecS* rec = record();
  const TIFFMetadataHooks& hooks = tiffMetadataHooks();
  if (flags.exifEnabled && rec && hooks.parseEXIFBlock)
    hooks.parseEXIFBlock(b.data, b.length, 34665, b.le, off, &rec->EXIFDataPtr);
  if (state.seen(off)) return;
  TIFFParseFlags sub = flags;
  sub.initialise = sub.followSubDirectories = sub.followChain = sub.recordUnknown = false;
  sub.metadataOnly = true;
  SInt64 at = off;
  DirectoryParser nested{context, b, dir, document, sub, ignored, reportMode, fileName,
                         jpegLengthPosition, jpegOffsetPosition, state};
  nested.run(&at);
  nested.finish();
}

bool DirectoryParser::interoperabilityIndexIsR03() const {
  const SInt64 n = b.u16(directoryOffset);
  if (n < 1 || n > kTIFFMaxDirectoryEntries) return false;
  for (SInt64 i = 0; i < n; ++i) {
    const SInt64 e = directoryOffset + 2 + 12 * i;
    if (!b.has(e, 12)) return false;
    if (b.u16(e) != 40965) continue;
    const SInt64 interop = offsetField(e);
    const SInt64 m = b.u16(interop);
    if (!b.has(interop, 2) || m < 1 || m > kTIFFMaxDirectoryEntries) return false;
    for (SInt64 k = 0; k < m; ++k) {
      const SInt64 f = interop + 2 + 12 * k;
      if (!b.has(f, 12)) return false;
      // InteroperabilityIndex: four ASCII bytes in the value field ("R03" and its NUL).
      if (b.u16(f) == 1 && b.u16(f + 2) == kTIFFTypeASCII && count(f, kTIFFTypeASCII) >= 3)
        return std::memcmp(b.data + f + 8, "R03", 3) == 0;
    }
    return false;
  }
  return false;
}

void DirectoryParser::colorSpace(SInt64 e, SInt16 type) {
  if (dir->imageKind == 5 || dir->imageKind == 8) return;
  dir->exifColorSpace = value(e, type);
  const T_ParameterRec* p = prefs();
  if (!p || !getParamEXIFScansColorMode(p) || !document) return;
  // "Uncalibrated" (65535) is what ExifTool and many cameras write whenever the picture is
  // not declared sRGB; only the DCF option file index "R03" says it is Adobe RGB. Every
  // other picture is sRGB, as every peer reads it: taking each uncalibrated one as Adobe
  // RGB shifted its colours and each save shifted them again.
  const bool adobeRGB = UInt16(dir->exifColorSpace) == 65535 && interoperabilityIndexIsR03();
  const ProfileLocations& locations = profileLocations();
  const std::string url = adobeRGB                   ? ODQGetUncalibratedProfileURL()
                          : locations.sRGBProfileURL ? locations.sRGBProfileURL()
                                                     : std::string();
  setDocumentProfileURL(document, url);
}

void DirectoryParser::finish() {
  if (flags.initialise) {
    if (dir->samplesPerPixel <= 1) dir->chunky = true;
    if (dir->tileWidth > 0 && dir->tileLength > 0 && dir->tileOffsetsType == -1 && dir->stripOffsetsPresent &&
        dir->stripByteCountsPresent) {
      dir->tiled = true;
      dir->tileOffsetsType = dir->stripOffsetsType, dir->tileCount = dir->stripCount;
      dir->tileOffsetsValue = dir->stripOffsetsValue;
      dir->tileByteCountsType = dir->stripByteCountsType, dir->tileByteCountsCount = dir->stripByteCountsCount;
      dir->tileByteCountsValue = dir->stripByteCountsValue;
    }
    T_BildRecS* rec = record();
    const TIFFMetadataHooks& hooks = tiffMetadataHooks();
    if (flags.exifEnabled && rec && rec->EXIFDataPtr && hooks.formatEXIFTextRecords)
      hooks.formatEXIFTextRecords(rec->EXIFDataPtr);
    const T_ParameterRec* p = prefs();
    if (rec && ignored && ignored->count > 0 && p && (getParamContentOfTags(p) || getParamContentOfTagsTIFF(p))) {
      std::string line;
      if (rec->KommentarPtr && getSizedBlockSize(rec->KommentarPtr) > 0 &&
          static_cast<const char*>(rec->KommentarPtr)[0] != 0)
        line = "\r";
      line += "Ignored Tags: ";
      for (SInt32 i = 0; i < ignored->count; ++i) {
        if (i > 0) line += " + ";
        line += "$" + makeHexWordString(ignored->tags[i]);
      }
      appendStringToComment(line, true, &rec->KommentarPtr, false);
    }
  }
  if (dir->yResolution < dir->xResolution / 3) dir->yResolution = dir->xResolution;
  if (subIFDOffset > 0 && subIFDOffset < b.length && dir->newSubfileType == 1 && !state.seen(subIFDOffset)) {
    // The main directory holds a reduced image: the full-resolution image's tags replace its.
    TIFFParseFlags sub = flags;
    sub.initialise = sub.followSubDirectories = sub.followChain = sub.recordUnknown = sub.metadataOnly = false;
    SInt64 at = subIFDOffset;
    DirectoryParser nested{context, b, dir, document, sub, ignored, reportMode, fileName,
                           jpegLengthPosition, jpegOffsetPosition, state};
    nested.run(&at);
    nested.finish();
  }
}

}  // namespace

void parseTIFFDirectory(ODBContextManager* context, const UInt8* data, SInt64 length, SInt64* cursor,
                        bool littleEndian, T_TIFFDirRecS* dir, ODDocumentData* document,
                        const TIFFParseFlags& flags, TIFFIgnoredTags* ignored, SInt16 reportMode,
                        const std::string& fileName, SInt64* jpegLengthPosition, SInt64* jpegOffsetPosition) {
  if (!dir || !cursor) return;
  if (flags.initialise) {
    initTIFFDirRecord(dir);
    if (ignored) ignored->count = 0;
    const TIFFMetadataHooks& hooks = tiffMetadataHooks();
    if (flags.exifEnabled && document && hooks.createEXIFStructIfNeeded)
      hooks.createEXIFStructIfNeeded(&document->bildPtr()->EXIFDataPtr);
  }
  if (!data || length <= 0) return;
  ParseState state;
  DirectoryParser parser{context, TIFFBytes{data, length, littleEndian}, dir, document, flags, ignored,
                         reportMode, fileName, jpegLengthPosition, jpegOffsetPosition, state};
  parser.run(cursor);
  parser.finish();
}

}  // namespace od
