#include "Backend/Formats/Scientific/DICOMReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Further/JPEG2000Reader.h"
#include "Backend/Formats/JPEG/JPEG2000Codec.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Formats/Scientific/DICOMDataSet.h"
#include "Backend/Formats/Scientific/DICOMPixelCodecs.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

bool preference(const CodecReadArgs& args, const char* key) {
  ODUserDefaultsStore* d = args.context ? args.context->stdUserDefaults() : nullptr;
  return d && d->boolForKey(key);
}

std::string shownName(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

void reportDICOMProblem(const CodecReadArgs& args, const std::string& what) {
  if (args.context)
    reportMessageByMode(*args.context, "The DICOM file \"" + shownName(args.fileName) + "\" " + what,
                        SInt16(args.alertKind));
  if (args.cancelOut) *args.cancelOut = 1;
}

/// A compressed frame decoded at a size of its own: the header's Rows and Columns must
/// name it, or the file is refused (a header that does not describe its frame is damaged).
bool frameMatchesHeader(const CodecReadArgs& args, const DICOMDataSet& set) {
  const T_BildRecS* rec = args.document->bildPtr();
  if (rec->Breite == set.columns && rec->Hoehe == set.rows) return true;
  reportDICOMProblem(args, "is damaged: its header gives " + std::to_string(set.columns) + " x " +
                               std::to_string(set.rows) + " pixels, its frame holds " + std::to_string(rec->Breite) +
                               " x " + std::to_string(rec->Hoehe) + ".");
  return false;
}

/// The size a JPEG-LS stream's frame header (SOF55) gives, false when none is found
/// before its first scan.
bool jpegLSFrameSize(const std::vector<UInt8>& b, SInt64* columns, SInt64* rows) {
  const std::size_t at = findJPEGMarkerBeforeScan(b.data(), b.size(), [](int code) { return code == 0xF7; });
  if (at + 9 > b.size()) return false;
  *rows = SInt64(b[at + 5]) << 8 | b[at + 6];
  *columns = SInt64(b[at + 7]) << 8 | b[at + 8];
  return true;
}

/// Whether a JPEG stream's frame gives samples of more than 8 bits.
bool jpegSamplesWiderThan8(const std::vector<UInt8>& b) {
  const std::size_t at = findJPEGMarkerBeforeScan(b.data(), b.size(), isJPEGFrameMarker);
  return at + 5 <= b.size() && b[at + 4] > 8;
}

// The raw word of sample i, its value by the layout (sign, stored bits).
inline SInt32 sampleValue(const DICOMSampleLayout& s, SInt64 i) {
  const bool one = s.bytesPerSample == 1;
  const UInt8* p = s.bytes + (one ? i : 2 * i);
  const UInt32 word = one ? UInt32(p[0]) : s.bigEndian ? UInt32(p[0] << 8 | p[1]) : UInt32(p[1] << 8 | p[0]);
  const int bits = std::clamp(s.bitsStored, 1, one ? 8 : 16);
  const UInt32 mask = (1u << bits) - 1;
  const UInt32 v = (word >> std::clamp(s.lowBit, 0, (one ? 8 : 16) - bits)) & mask;
  if (s.isSigned && (v & (1u << (bits - 1)))) return SInt32(v) - SInt32(1u << bits);
  return SInt32(v);
}

// Output values of every raw word, so a row costs one table look-up per sample.
std::vector<UInt16> windowTable(const DICOMSampleLayout& s, double low, double high, UInt16 maxValue) {
  const std::size_t entries = s.bytesPerSample == 1 ? 256 : 65536;
  std::vector<UInt16> table(entries);
  DICOMSampleLayout one = s;
  UInt8 word[2];
  one.bytes = word;
  for (std::size_t w = 0; w < entries; ++w) {
    if (s.bytesPerSample == 1) {
      word[0] = UInt8(w);
    } else {
      word[0] = UInt8(w >> 8);
      word[1] = UInt8(w);
    }
    UInt16 v = mapDICOMSample(sampleValue(one, 0), low, high, maxValue);
    table[w] = s.inverted ? UInt16(maxValue - v) : v;
  }
  return table;
}

// The table is indexed by the word as it lies in memory, its first byte high.
inline std::size_t tableIndex(const DICOMSampleLayout& s, SInt64 i) {
  if (s.bytesPerSample == 1) return s.bytes[i];
  return std::size_t(s.bytes[2 * i]) << 8 | s.bytes[2 * i + 1];
}

// Draws the samples into an 8-bit grey, 16-bit grey or xRGB context through the window.
void drawWindowIntoContext(const DICOMSampleLayout& s, SInt64 width, SInt64 height, double low, double high,
                           CGContextRef context) {
  if (!context) return;
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  const SInt64 w = std::min<SInt64>(width, SInt64(CGBitmapContextGetWidth(context)));
  const SInt64 h = std::min<SInt64>(height, SInt64(CGBitmapContextGetHeight(context)));
  if (!base) return;
  const std::vector<UInt16> table = windowTable(s, low, high, 255);
  for (SInt64 y = 0; y < h; ++y) {
    UInt8* row = base + std::size_t(y) * rowBytes;
    const SInt64 first = y * width;
    const SInt64 present = std::clamp<SInt64>(s.count - first, 0, w);
    for (SInt64 x = 0; x < present; ++x) {
      const UInt8 v = UInt8(table[tableIndex(s, first + x)]);
      if (bpp == 8) {
        row[x] = v;
      } else if (bpp == 16) {
        reinterpret_cast<UInt16*>(row)[x] = UInt16(v * 257);
      } else {
        row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = v;
      }
    }
  }
}

// 8-bit grey a JPEG reader decoded, which gives its samples as unsigned MONOCHROME2:
// signed samples (their bit patterns decoded) moved up by half the range, as the window
// of -128...127 maps native ones, and MONOCHROME1's (its minimum white) turned over.
void mapDecodedGrey(ODDocumentData* document, bool signedSamples, bool inverted) {
  CGContextRef context = getCurrentImageContext(document);
  auto* base = context ? static_cast<UInt8*>(CGBitmapContextGetData(context)) : nullptr;
  if (!base || !(signedSamples || inverted)) return;
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context), bpp = CGBitmapContextGetBitsPerPixel(context);
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  const UInt8 flip = UInt8((signedSamples ? 0x80 : 0) ^ (inverted ? 0xFF : 0));
  for (std::size_t y = 0; y < height; ++y) {
    UInt8* row = base + y * rowBytes;
    if (bpp == 32) {
      for (std::size_t x = 0; x < width; ++x)
        for (std::size_t c = 1; c < 4; ++c) row[4 * x + c] ^= flip;
    } else if (bpp == 8) {
      for (std::size_t x = 0; x < width; ++x) row[x] ^= flip;
    } else if (bpp == 16 && inverted) {
      for (std::size_t i = 0; i < 2 * width; ++i) row[i] = UInt8(~row[i]);
    }
  }
}

// Frame 1 of encapsulated pixel data: its fragments, joined. framesHeld is how many
// frames the data holds: the offset table's entries (byTable), or without a table (each
// fragment of a multi-frame file being one frame) its fragments.
bool firstFrameFragments(const UInt8* bytes, SInt64 length, SInt64 at, SInt32 frames, bool big,
                         std::vector<UInt8>* out, SInt64* framesHeld, bool* byTable) {
  auto u16 = [&](SInt64 o) { return big ? UInt32(bytes[o] << 8 | bytes[o + 1]) : UInt32(bytes[o + 1] << 8 | bytes[o]); };
  auto u32 = [&](SInt64 o) { return big ? u16(o) << 16 | u16(o + 2) : u16(o + 2) << 16 | u16(o); };
  auto isItem = [&](SInt64 o) { return o >= 0 && o <= length - 8 && u16(o) == 0xFFFE && u16(o + 2) == 0xE000; };
  *framesHeld = 0;
  *byTable = false;
  if (!isItem(at)) return false;
  // The first item is the offset table: the offsets of the frames' first fragments.
  const SInt64 tableLength = SInt64(u32(at + 4));
  if (tableLength > length - at - 8) return false;
  SInt64 secondFrame = -1;
  if (tableLength >= 8) secondFrame = SInt64(u32(at + 12));
  at += 8 + tableLength;
  const SInt64 firstFragment = at;
  SInt64 fragments = 0;
  bool inFirst = true;
  while (isItem(at)) {
    if (secondFrame > 0 && at - firstFragment >= secondFrame) inFirst = false;
    const SInt64 fragmentLength = std::min<SInt64>(SInt64(u32(at + 4)), length - at - 8);
    if (inFirst) out->insert(out->end(), bytes + at + 8, bytes + at + 8 + fragmentLength);
    at += 8 + fragmentLength;
    ++fragments;
    if (secondFrame <= 0 && frames > 1) inFirst = false;
  }
  *byTable = tableLength >= 4;
  *framesHeld = *byTable ? tableLength / 4 : (frames > 1 ? fragments : 1);
  return !out->empty();
}

/// Where encapsulated pixel data ends: after its Sequence Delimitation Item, following
/// every item from the first. -1 when the items run to the end of the file (a cut file,
/// whose fragments the readers take as far as they reach); -2 when something that is no
/// item stands in the delimiter's place.
SInt64 encapsulatedPixelEnd(const UInt8* bytes, SInt64 length, SInt64 at, bool big) {
  auto u16 = [&](SInt64 o) { return big ? UInt32(bytes[o] << 8 | bytes[o + 1]) : UInt32(bytes[o + 1] << 8 | bytes[o]); };
  auto u32 = [&](SInt64 o) { return big ? u16(o) << 16 | u16(o + 2) : u16(o + 2) << 16 | u16(o); };
  while (at <= length - 8) {
    if (u16(at) != 0xFFFE) return -2;
    if (u16(at + 2) == 0xE0DD) return at + 8;
    if (u16(at + 2) != 0xE000) return -2;
    const SInt64 itemLength = SInt64(u32(at + 4));
    if (itemLength > length - at - 8) return -1;
    at += 8 + itemLength;
  }
  return -1;
}

DICOMCompression compressionByContent(const std::vector<UInt8>& f) {
  if (f.size() >= 4 && f[0] == 0xFF && f[1] == 0x4F && f[2] == 0xFF && f[3] == 0x51) return DICOMCompression::JPEG2000;
  if (f.size() >= 3 && (f[0] == 0xFF || f[1] == 0xD8 || f[2] == 0xFF)) return DICOMCompression::JPEG;
  return DICOMCompression::Other;
}

const char* compressionName(DICOMCompression c) {
  switch (c) {
    case DICOMCompression::JPEG: return "JPEG";
    case DICOMCompression::JPEGLossless: return "lossless JPEG";
    case DICOMCompression::JPEGLS: return "JPEG-LS";
    case DICOMCompression::JPEG2000: return "JPEG 2000";
    case DICOMCompression::RLE: return "RLE";
    default: return "an unknown method";
  }
}

/// Whether a palette lookup table holds the entries its descriptor gives, of 8 or 16
/// bits (8-bit entries may come packed two to a word).
bool paletteTableFits(const DICOMDataSet::PaletteLUT& lut) {
  const SInt64 entries = lut.entries == 0 ? 65536 : lut.entries;
  const SInt64 words = SInt64(lut.data.size());
  const bool packed = lut.bits == 8 && words < entries && 2 * words >= entries;
  return lut.entries >= 0 && !lut.data.empty() && (lut.bits == 8 || lut.bits == 16) && (words >= entries || packed);
}

/// Why the header's sample description cannot hold (empty when it can): no BitsAllocated,
/// stored bits beyond the allocated ones or a high bit outside them, a photometric
/// interpretation missing from colour samples or of another number of samples than the
/// pixel holds, and palette pixels without their lookup tables.
std::string sampleHeaderFault(const DICOMDataSet& set) {
  if (set.bitsAllocated <= 0) return "its header gives no BitsAllocated";
  if (set.bitsStored > set.bitsAllocated ||
      (set.highBit >= 0 && (set.highBit >= set.bitsAllocated || set.highBit + 1 < set.bitsStored)))
    return "its BitsAllocated (" + std::to_string(set.bitsAllocated) + "), BitsStored (" +
           std::to_string(set.bitsStored) + ") and HighBit (" + std::to_string(set.highBit) + ") do not fit together";
  const std::string& p = set.photometric;
  const std::string samples = std::to_string(set.samplesPerPixel) + (set.samplesPerPixel == 1 ? " sample" : " samples");
  // Three stored samples name no colour model of their own (RGB or one of the YBR forms).
  if (set.samplesPerPixel == 3 && p.empty()) return "it holds 3 samples a pixel but no photometric interpretation";
  if (set.samplesPerPixel != 1 && (p == "MONOCHROME1" || p == "MONOCHROME2"))
    return "it holds " + samples + " a pixel under the grey interpretation " + p + ", which has one";
  if (set.samplesPerPixel != 1 && p == "PALETTE COLOR")
    return "it holds " + samples + " a pixel under the palette interpretation PALETTE COLOR, which has one";
  if (set.samplesPerPixel != 3 && (p == "RGB" || p.starts_with("YBR_")))
    return "it holds " + samples + " a pixel under the colour interpretation " + p + ", which has three";
  if (set.samplesPerPixel != 4 && (p == "ARGB" || p == "CMYK"))
    return "it holds " + samples + " a pixel under the colour interpretation " + p + ", which has four";
  if (p == "PALETTE COLOR" && !std::all_of(std::begin(set.palette), std::end(set.palette), paletteTableFits))
    return "its palette's lookup tables are missing or shorter than their descriptors say";
  return {};
}

/// Why the pixels' colour model is none the readers take (empty when it is one), the same
/// for every transfer syntax and judged before any frame is decoded. byCodec: a JPEG or
/// JPEG 2000 codec decodes the samples, and the YCbCr forms that name its stream's own
/// colour transform are its to undo (the irreversible and reversible component transforms
/// JPEG 2000's alone). Native YBR_FULL_422 pixels share their chroma in pairs.
std::string photometricFault(const DICOMDataSet& set, bool byCodec) {
  const std::string& p = set.photometric;
  if (set.samplesPerPixel == 1) {
    if (p.empty() || p == "MONOCHROME1" || p == "MONOCHROME2" || p == "PALETTE COLOR") return {};
  } else if (set.samplesPerPixel == 3) {
    if (p == "RGB" || p == "YBR_FULL" || (p == "YBR_FULL_422" && (byCodec || set.pixelLength >= 0))) return {};
    if (byCodec && p == "YBR_PARTIAL_422") return {};
    if (byCodec && set.compression == DICOMCompression::JPEG2000 && (p == "YBR_ICT" || p == "YBR_RCT")) return {};
  } else {
    return "holds " + std::to_string(set.samplesPerPixel) + " samples per pixel, which Ordalith does not read.";
  }
  return "holds pixels of the photometric interpretation " + p + ", which Ordalith does not read.";
}

/// The components a compressed frame's own header gives: a JPEG or JPEG-LS frame header's
/// Nf, a JPEG 2000 SIZ segment's Csiz, an RLE header's segments over the bytes of a sample;
/// -1 when the stream names none (its decoder's own checks then apply).
SInt64 streamComponents(const std::vector<UInt8>& b, DICOMCompression kind, SInt32 bitsAllocated) {
  switch (kind) {
    case DICOMCompression::JPEG:
    case DICOMCompression::JPEGLossless:
    case DICOMCompression::JPEGLS: {
      if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return -1;
      const std::size_t at = findJPEGMarkerBeforeScan(b.data(), b.size(),
                                                      [](int code) { return isJPEGFrameMarker(code) || code == 0xF7; });
      return at + 10 <= b.size() ? SInt64(b[at + 9]) : -1;
    }
    case DICOMCompression::JPEG2000: {
      // SOC, SIZ, its length, Rsiz and eight 32-bit sizes come before Csiz.
      const SInt64 at = findJPEG2000CodestreamStart(b.data(), SInt64(b.size()), 0);
      return at >= 0 && at + 42 <= SInt64(b.size()) ? SInt64(b[std::size_t(at + 40)]) << 8 | b[std::size_t(at + 41)]
                                                     : -1;
    }
    case DICOMCompression::RLE: {
      const SInt64 sampleBytes = bitsAllocated / 8;
      if (b.size() < 64 || (sampleBytes != 1 && sampleBytes != 2)) return -1;
      const SInt64 segments = SInt64(b[0]) | SInt64(b[1]) << 8 | SInt64(b[2]) << 16 | SInt64(b[3]) << 24;
      return segments % sampleBytes == 0 ? segments / sampleBytes : -1;
    }
    default: return -1;
  }
}

void abandonLoad(const CodecReadArgs& args) {
  T_BildRecS* rec = args.document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  setCurrentImageContext(args.document, nullptr);
  freeSizedBlockRaw(&rec->KommentarPtr);
  if (args.cancelOut) *args.cancelOut = 1;
  codecSetFormat(args.document, "DICOM", FOUR_CHAR_CODE("DICM"));
  stopLoadTiming(args.document);
}

/// Whether the bytes after the pixel data element are elements of the data set, as a
/// reader of the whole set follows them: false when one's value representation is no
/// pair of capital letters (explicit syntaxes) or its value runs past the end of the
/// file. A sequence of undefined length ends the check; a few stray bytes pass.
bool trailingElementsFit(const UInt8* b, SInt64 length, SInt64 at, const DICOMDataSet& set) {
  const bool big = set.encoding == DICOMEncoding::ExplicitBig;
  const bool implicit = set.encoding == DICOMEncoding::ImplicitLittle ||
                        set.encoding == DICOMEncoding::ImplicitLittleBigPixels ||
                        (set.encoding == DICOMEncoding::Guessed && !set.signature);
  const auto u16 = [&](SInt64 p) { return big ? UInt32(b[p] << 8 | b[p + 1]) : UInt32(b[p + 1] << 8 | b[p]); };
  const auto u32 = [&](SInt64 p) { return big ? u16(p) << 16 | u16(p + 2) : u16(p + 2) << 16 | u16(p); };
  while (length - at >= 8) {
    SInt64 header = 8, value = 0;
    if (implicit) {
      value = u32(at + 4);
    } else {
      const char v0 = char(b[at + 4]), v1 = char(b[at + 5]);
      if (v0 < 'A' || v0 > 'Z' || v1 < 'A' || v1 > 'Z') return false;
      const std::string vr{v0, v1};
      if (vr == "OB" || vr == "OW" || vr == "OF" || vr == "OD" || vr == "OL" || vr == "OV" || vr == "SQ" ||
          vr == "UT" || vr == "UN" || vr == "UC" || vr == "UR" || vr == "SV" || vr == "UV") {
        if (length - at < 12) return false;
        header = 12, value = u32(at + 8);
      } else {
        value = u16(at + 6);
      }
    }
    if (value == 0xFFFFFFFF) return true;
    if (value > length - at - header) return false;
    at += header + value;
  }
  return true;
}

struct PixelSource {
  const UInt8* bytes = nullptr;
  SInt64 available = 0;
  bool bigEndian = false;
  SInt32 planar = 0;
};

bool readGray(const CodecReadArgs& args, const DICOMDataSet& set, const PixelSource& src,
              const DICOMBatchAnswers* answers) {
  T_BildRecS* rec = args.document->bildPtr();
  const SInt64 width = set.columns, height = set.rows, pixels = width * height;
  const bool eightBit = set.bitsAllocated == 8 || (set.bitsAllocated == 0 && set.bitsStored <= 8);
  if (!eightBit && set.bitsAllocated != 16) {
    reportDICOMProblem(args, "holds samples of " + std::to_string(set.bitsAllocated) +
                                 " bits, which Ordalith does not read.");
    return false;
  }
  DICOMSampleLayout s;
  s.bytes = src.bytes;
  s.bytesPerSample = eightBit ? 1 : 2;
  s.count = std::min(pixels, src.available / s.bytesPerSample);
  s.bigEndian = src.bigEndian;
  s.isSigned = set.pixelRepresentation == 1;
  s.bitsStored = set.bitsStored > 0 && set.bitsStored <= 8 * s.bytesPerSample ? set.bitsStored : 8 * s.bytesPerSample;
  // The stored bits end at HighBit: samples stored in the high bits of their word. (The
  // words GDCM decodes from lossless JPEG and JPEG 2000 are taken as it gives them.)
  if (set.highBit >= 0 && set.compression != DICOMCompression::JPEGLossless &&
      set.compression != DICOMCompression::JPEG2000)
    s.lowBit = std::max(0, set.highBit + 1 - s.bitsStored);
  s.inverted = set.photometric == "MONOCHROME1";
  const bool sixteen = !eightBit && set.bitsStored >= 9 && preference(args, "ODDicomImport16BitPerChannel");
  const SInt64 depth = sixteen ? 16 : 8;
  if (!codecCreateWorld(args, width, height, depth)) return false;
  rec->BitsProPixel = SInt16(depth);
  fillGrayPalette(rec->Palette, 8, false);
  ODGWorld* world = rec->BildODGWorldPtr;
  for (SInt64 y = 0; y < height; ++y) std::memset(world->pixels + y * world->rowBytes, 0xFF, std::size_t(world->rowBytes));
  if (s.count < pixels) reportIncompleteImageData(args.fileName);

  // The window, in stored sample units.
  double low = 0, high = 0;
  if (eightBit) {
    low = s.isSigned ? -(1 << (s.bitsStored - 1)) : 0;
    high = s.isSigned ? (1 << (s.bitsStored - 1)) - 1 : (1 << s.bitsStored) - 1;
    if (s.bitsStored == 8 && !s.isSigned) low = 0, high = 255;
  } else if (set.windowWidth > 1 && !preference(args, "ODDicomImportUseMinMax")) {
    const double m = set.rescaleSlope;
    low = (set.windowCenter - set.windowWidth / 2 - set.rescaleIntercept) / m;
    high = (set.windowCenter + set.windowWidth / 2 - set.rescaleIntercept) / m;
    if (low > high) std::swap(low, high);
  } else {
    dicomStatisticalWindow(s, pixels, &low, &high);
  }
  const bool batchWindow = !eightBit && !sixteen && answers && answers->useThisForAll && *answers->useThisForAll &&
                           answers->min && answers->max;
  if (batchWindow) low = *answers->min, high = *answers->max;

  const std::vector<UInt16> table = windowTable(s, low, high, sixteen ? 65535 : 255);
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    const SInt64 first = y * width;
    const SInt64 present = std::clamp<SInt64>(s.count - first, 0, width);
    if (sixteen) {
      for (SInt64 x = 0; x < present; ++x) {
        const UInt16 v = table[tableIndex(s, first + x)];
        row[2 * x] = UInt8(v >> 8);
        row[2 * x + 1] = UInt8(v);
      }
    } else {
      for (SInt64 x = 0; x < present; ++x) row[x] = UInt8(table[tableIndex(s, first + x)]);
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  if (eightBit || sixteen || batchWindow) return true;

  // 16-bit samples shown as 8 bits: an interactive open may ask for the window.
  const int kind = args.alertKind;
  const bool batchDefault = answers && answers->useForAll && *answers->useForAll;
  const bool quiet = kind == 2 || kind == 3 || kind == 4 || (kind == 1 && !answers) ||
                     (args.context && args.context->scriptActive) || batchDefault;
  // Without an interface to ask (the command line) the computed window stands.
  const auto& dialogs = ODBExternalDialogManager::sharedInstance();
  if (quiet || !dialogs.findImplementer(ODBExternalDialogRequest::DICOMImport)) return true;
  DICOMPreviewRecord record;
  record.low = low;
  record.high = high;
  record.samples = s;
  record.imageContext = retainCurrentImageContext(args.document);
  record.centre = (low + high) / 2;
  record.width = high - low;
  record.intercept = SInt32(std::lround(set.rescaleIntercept));
  record.rescaleIntercept = set.rescaleIntercept;
  record.rescaleSlope = set.rescaleSlope;
  record.pixelWidth = width;
  record.pixelHeight = height;
  const double m = set.rescaleSlope;
  const SInt32 centreFile = SInt32(std::lround(set.rescaleIntercept + m * ((std::lround(low) + std::lround(high)) / 2)));
  const SInt32 widthFile = SInt32(std::lround(m * double(std::lround(high) - std::lround(low))));
  bool useDefault = false, useEntered = false;
  const int answer = dialogs.showDICOMImportDialog(kind, centreFile, widthFile, set.rescaleIntercept + m * (low + high) / 2,
                                                   std::fabs(m) * (high - low), &record, args.document, &useDefault,
                                                   &useEntered);
  CGContextRelease(record.imageContext);
  if (answer == 2) {
    abandonLoad(args);
    return false;
  }
  if (answers && answers->useForAll) *answers->useForAll = useDefault;
  if (answers && answers->useThisForAll) *answers->useThisForAll = useEntered;
  if (useEntered && answers && answers->min && answers->max) *answers->min = record.low, *answers->max = record.high;
  return true;
}

/// How three-sample pixels are stored: as RGB (or as the codec that decoded them gave
/// them), as full-range YCbCr, or as full-range YCbCr whose pairs of pixels share their
/// chroma (Y Y Cb Cr).
enum class ColourSamples { RGB, YBRFull, YBRFull422 };

void ybrToRGB(int y, int cb, int cr, UInt8* rgb) {
  const double r = y + 1.402 * (cr - 128), g = y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
               b = y + 1.772 * (cb - 128);
  rgb[0] = UInt8(std::clamp(std::lround(r), 0L, 255L));
  rgb[1] = UInt8(std::clamp(std::lround(g), 0L, 255L));
  rgb[2] = UInt8(std::clamp(std::lround(b), 0L, 255L));
}

/// The colour picture of width × height pixels: colour(i, rgb) gives pixel i's red,
/// green and blue for each of the first `present` pixels, those after them (not all in
/// the data) stay white. False when the world cannot be had or the load is cancelled.
template <typename Colour>
bool fillColourPicture(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 present, Colour&& colour) {
  T_BildRecS* rec = args.document->bildPtr();
  if (!codecCreateWorld(args, width, height, 32)) return false;
  rec->BitsProPixel = 32;
  ODGWorld* world = rec->BildODGWorldPtr;
  if (present < width * height) reportIncompleteImageData(args.fileName);
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      const SInt64 i = y * width + x;
      UInt8* d = row + 4 * x;
      d[0] = 0;
      if (i < present)
        colour(i, d + 1);
      else
        d[1] = d[2] = d[3] = 255;
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  return true;
}

bool readRGB(const CodecReadArgs& args, const DICOMDataSet& set, const PixelSource& src,
             ColourSamples model = ColourSamples::RGB) {
  const SInt64 width = set.columns, height = set.rows, pixels = width * height;
  if (set.bitsAllocated != 8 && set.bitsAllocated != 16) {
    reportDICOMProblem(args, "holds colour samples of " + std::to_string(set.bitsAllocated) +
                                 " bits, which Ordalith does not read.");
    return false;
  }
  const SInt64 bytesPerSample = set.bitsAllocated / 8;
  const SInt64 plane = pixels * bytesPerSample;
  const int shift = bytesPerSample == 2 ? std::clamp(set.bitsStored, 8, 16) - 8 : 0;
  // Pixels whose three samples are not all in the data stay white.
  const bool shared = model == ColourSamples::YBRFull422;
  const SInt64 present = shared ? std::min(pixels, src.available / (4 * bytesPerSample) * 2)
                         : src.planar
                             ? (src.available >= 2 * plane ? std::min(pixels, (src.available - 2 * plane) / bytesPerSample) : 0)
                             : std::min(pixels, src.available / (3 * bytesPerSample));
  // Signed samples (their sign bit turned over) span the same range as unsigned ones,
  // their lowest value black.
  const int bits = bytesPerSample == 2 ? shift + 8 : 8;
  const UInt32 sign = set.pixelRepresentation == 1 ? 1u << (bits - 1) : 0;
  auto sample = [&](SInt64 at) -> UInt8 {
    if (bytesPerSample == 1) return UInt8(src.bytes[at] ^ sign);
    const UInt8* p = src.bytes + at;
    const UInt32 v = src.bigEndian ? UInt32(p[0] << 8 | p[1]) : UInt32(p[1] << 8 | p[0]);
    return UInt8(((v & ((1u << bits) - 1)) ^ sign) >> shift);
  };
  return fillColourPicture(args, width, height, present, [&](SInt64 i, UInt8* rgb) {
    if (shared) {
      const SInt64 pair = (i / 2) * 4;
      ybrToRGB(sample((pair + i % 2) * bytesPerSample), sample((pair + 2) * bytesPerSample),
               sample((pair + 3) * bytesPerSample), rgb);
      return;
    }
    for (int c = 0; c < 3; ++c) rgb[c] = sample(src.planar ? c * plane + i * bytesPerSample : (3 * i + c) * bytesPerSample);
    if (model == ColourSamples::YBRFull) ybrToRGB(rgb[0], rgb[1], rgb[2], rgb);
  });
}

/// PALETTE COLOR pixels: each sample an index into the red, green and blue lookup tables.
/// Indices before a table's first value take its first entry, those past its end its last.
bool readPalette(const CodecReadArgs& args, const DICOMDataSet& set, const PixelSource& src) {
  const SInt64 width = set.columns, height = set.rows, pixels = width * height;
  if (set.bitsAllocated != 8 && set.bitsAllocated != 16) {
    reportDICOMProblem(args, "holds palette indices of " + std::to_string(set.bitsAllocated) +
                                 " bits, which Ordalith does not read.");
    return false;
  }
  // Each table as 8-bit entries, checked against its descriptor.
  // (The header check has found each table whole: paletteTableFits.)
  std::vector<UInt8> tables[3];
  std::vector<SInt32> firstValues(3);
  for (int c = 0; c < 3; ++c) {
    const DICOMDataSet::PaletteLUT& lut = set.palette[c];
    if (!paletteTableFits(lut)) return false;
    const SInt64 entries = lut.entries == 0 ? 65536 : lut.entries;
    const bool packed = lut.bits == 8 && SInt64(lut.data.size()) < entries;
    tables[c].resize(std::size_t(entries));
    for (SInt64 k = 0; k < entries; ++k) {
      const UInt16 word = packed ? lut.data[std::size_t(k / 2)] : lut.data[std::size_t(k)];
      tables[c][std::size_t(k)] = packed ? UInt8(k % 2 ? word >> 8 : word & 0xFF)
                                  : lut.bits == 16 ? UInt8(word >> 8)
                                                   : UInt8(word & 0xFF);
    }
    firstValues[std::size_t(c)] = set.pixelRepresentation == 1 ? SInt32(SInt16(UInt16(lut.firstValue))) : lut.firstValue;
  }
  const SInt64 bytesPerSample = set.bitsAllocated / 8;
  const SInt64 present = std::min(pixels, src.available / bytesPerSample);
  const auto index = [&](SInt64 i) -> SInt32 {
    if (bytesPerSample == 1) return set.pixelRepresentation == 1 ? SInt32(SInt8(src.bytes[i])) : SInt32(src.bytes[i]);
    const UInt8* p = src.bytes + 2 * i;
    const UInt16 v = src.bigEndian ? UInt16(p[0] << 8 | p[1]) : UInt16(p[1] << 8 | p[0]);
    return set.pixelRepresentation == 1 ? SInt32(SInt16(v)) : SInt32(v);
  };
  return fillColourPicture(args, width, height, present, [&](SInt64 i, UInt8* rgb) {
    const SInt32 v = index(i);
    for (int c = 0; c < 3; ++c) {
      const SInt64 k = std::clamp<SInt64>(SInt64(v) - firstValues[std::size_t(c)], 0, SInt64(tables[c].size()) - 1);
      rgb[c] = tables[c][std::size_t(k)];
    }
  });
}

// Grey pixel data shorter than its rows and columns need may hold a JPEG stream instead
// of samples: the first FF D8 from the pixel offset with at least 11 bytes from it.
// Returns where it starts, or -1.
SInt64 findJPEGInSamples(const UInt8* bytes, SInt64 length, SInt64 from) {
  for (SInt64 at = from; at + 1 < length; ++at) {
    const void* hit = std::memchr(bytes + at, 0xFF, std::size_t(length - 1 - at));
    if (!hit) return -1;
    at = static_cast<const UInt8*>(hit) - bytes;
    if (bytes[at + 1] == 0xD8) return length - at >= 11 ? at : -1;
  }
  return -1;
}

// Decodes such a JPEG stream as the picture. Where the samples would have filled a 16-bit
// world the stream holds them inverted: the picture is inverted and its white point
// levelled. A stream that does not decode leaves a white picture with
// "ODDicomImportIgnoreJPEGErrors" on, else abandons the load.
bool readJPEGInSamples(const CodecReadArgs& args, const DICOMDataSet& set, SInt64 start,
                       const DICOMBatchAnswers* answers) {
  const SInt64 length = args.length - start;
  if (length < 0x7FFFFFFF && readJPEGImage(args.context, args.document, args.bytes + start, SInt32(length), nullptr,
                                           FOUR_CHAR_CODE("JPEG"), 0, false, 0, SInt16(args.alertKind), 0, false, 0, 0)) {
    const bool sixteen = set.bitsAllocated == 16 && set.bitsStored >= 9 &&
                         preference(args, "ODDicomImport16BitPerChannel");
    if (sixteen && furtherReaderHooks().invertAndLevelWhitePoint)
      furtherReaderHooks().invertAndLevelWhitePoint(args.context, args.document);
    return true;
  }
  if (!preference(args, "ODDicomImportIgnoreJPEGErrors")) {
    abandonLoad(args);
    return false;
  }
  PixelSource none;
  none.bytes = args.bytes;
  return readGray(args, set, none, answers);
}

}  // namespace

UInt16 mapDICOMSample(double sample, double low, double high, UInt16 maxValue) {
  if (!(high > low)) return sample < low ? 0 : maxValue;
  const double v = std::round((sample - low) * maxValue / (high - low));
  return UInt16(std::clamp(v, 0.0, double(maxValue)));
}

void dicomStatisticalWindow(const DICOMSampleLayout& samples, SInt64 pixelCount, double* low, double* high) {
  const SInt64 n = std::min(pixelCount, samples.count);
  *low = *high = 0;
  if (n <= 0) return;
  const SInt64 step = std::max<SInt64>(pixelCount / 20000, 1);
  double sum = 0, squares = 0;
  SInt64 count = 0;
  for (SInt64 i = 0; i < n; i += step, ++count) {
    const double v = sampleValue(samples, i);
    sum += v;
    squares += v * v;
  }
  const double mean = sum / double(count);
  const double sd = std::sqrt(std::max(0.0, squares / double(count) - mean * mean));
  *low = mean - sd;
  *high = mean + 3 * sd;
}

CGContextRef copyDICOMPreviewContext(const DICOMPreviewRecord* record) {
  return record && record->imageContext ? ODQDuplicateBitmapContext(record->imageContext) : nullptr;
}

void getDocumentSizeForDICOMPreview(ODDocumentData* document, double* width, double* height) {
  const T_BildRecS* rec = document ? document->bildPtr() : nullptr;
  *width = rec ? double(rec->Breite) : 0;
  *height = rec ? double(rec->Hoehe) : 0;
}

void setDICOMPreviewWindow(DICOMPreviewRecord* record, double centre, double width) {
  if (!record) return;
  const double m = record->rescaleSlope == 0 ? 1 : record->rescaleSlope;
  const double storedCentre = (centre - record->rescaleIntercept) / m;
  const double storedWidth = width / std::fabs(m);
  if (storedCentre == record->centre && storedWidth == record->width) return;
  record->centre = storedCentre;
  record->width = storedWidth;
  record->low = storedCentre - storedWidth / 2;
  record->high = storedCentre + storedWidth / 2;
  drawWindowIntoContext(record->samples, record->pixelWidth, record->pixelHeight, record->low, record->high,
                        record->imageContext);
}

namespace {

/// The picture of a walked data set whose elements lie in args' bytes.
bool readWalkedDICOM(const CodecReadArgs& args, const DICOMDataSet& set, const DICOMBatchAnswers* answers);

}  // namespace

bool readDICOMImage(const CodecReadArgs& args, bool probing, const DICOMBatchAnswers* answers) {
  if (!args.document || !args.bytes || args.length <= 0) return false;
  bool signature = false;
  if (!recognizeDICOM(args.bytes, args.length, args.fileName, probing, &signature)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, 0, 0);
  rec->BitsProPixel = 0;
  const DICOMDataSet set = walkDICOMDataSet(args.bytes, args.length, signature, &rec->KommentarPtr);
  // Every road names the document a DICOM file, whichever codec decoded its frame (the
  // JPEG and JPEG 2000 readers name theirs): a save in place must find DICOM's writer, or
  // none, never the inner stream's.
  const auto named = [&](bool read) {
    if (read) codecSetFormat(args.document, "DICOM", FOUR_CHAR_CODE("DICM"));
    return read;
  };
  if (set.encoding != DICOMEncoding::Deflated) return named(readWalkedDICOM(args, set, answers));
  // A deflated data set is inflated behind the meta group and walked there: a stream
  // that does not inflate whole is damage, and so is one that ends before the file does
  // (but for the one null byte that pads a stream of odd length). What it may inflate to
  // is bounded by what its bytes may buy.
  const SInt64 start = std::min(set.deflatedStart, args.length);
  const std::size_t streamBytes = std::size_t(args.length - start);
  std::size_t streamLength = 0;
  const std::vector<UInt8> body =
      inflateRawData(std::span<const UInt8>(args.bytes + start, streamBytes),
                     std::uint64_t(decodeBudgetForData(args.length - start)) + (std::uint64_t(1) << 20), &streamLength);
  if (body.empty()) {
    refuseDamagedFile(args.context, args.fileName, "its deflated data set does not inflate whole", args.alertKind);
    return false;
  }
  const std::size_t left = streamBytes - streamLength;
  if (left > 1 || (left == 1 && args.bytes[args.length - 1] != 0)) {
    refuseDamagedFile(args.context, args.fileName, "its deflated data set ends before the file does", args.alertKind);
    return false;
  }
  std::vector<UInt8> whole(args.bytes, args.bytes + start);
  whole.insert(whole.end(), body.begin(), body.end());
  CodecReadArgs inflated = args;
  inflated.bytes = whole.data();
  inflated.length = SInt64(whole.size());
  return named(readWalkedDICOM(
      inflated, walkDICOMDataSet(inflated.bytes, inflated.length, signature, &rec->KommentarPtr, true), answers));
}

namespace {

bool readWalkedDICOM(const CodecReadArgs& args, const DICOMDataSet& set, const DICOMBatchAnswers* answers) {
  T_BildRecS* rec = args.document->bildPtr();
  if (set.metaOverrun) {
    refuseDamagedFile(args.context, args.fileName, "an element of its meta header runs past the header's end",
                      args.alertKind);
    return false;
  }
  if (set.endsInsideAnElement && set.encoding != DICOMEncoding::Guessed) {
    refuseDamagedFile(args.context, args.fileName, "its data set ends inside an element", args.alertKind);
    return false;
  }
  // An element whose length runs past the end of the data (not the pixel data's, whose
  // cut the readers say) under the transfer syntax the file names: the walk lost every
  // element after it, and the pixels were found only by searching for their tag. (A walk
  // that guesses each element's form may derail on a sound file, and searches then.)
  if (!set.lengthsFit && set.pixelsBySearch && set.encoding != DICOMEncoding::Guessed) {
    refuseDamagedFile(args.context, args.fileName, "an element's length runs past the end of its data",
                      args.alertKind);
    return false;
  }
  if (set.pixelOffset < 0) return false;
  if (set.samplesPerPixel <= 0 || set.bitsStored <= 0 || set.rows <= 0 || set.columns <= 0) return false;
  // What the header says of its samples holds for every transfer syntax, before any of
  // them is decoded.
  if (const std::string fault = sampleHeaderFault(set); !fault.empty()) {
    refuseDamagedFile(args.context, args.fileName, fault, args.alertKind);
    return false;
  }
  // Encapsulated pixel data other than RLE goes to a JPEG or JPEG 2000 codec.
  if (const std::string fault = photometricFault(set, set.pixelLength < 0 && set.compression != DICOMCompression::RLE);
      !fault.empty()) {
    reportDICOMProblem(args, fault);
    return false;
  }

  PixelSource src;
  src.bytes = args.bytes + set.pixelOffset;
  src.available = args.length - set.pixelOffset;
  src.bigEndian = set.bigEndianPixels();
  src.planar = set.planarConfiguration == 1 ? 1 : 0;
  std::vector<UInt8> decoded;
  // Samples a codec decoded (GDCM's JPEG kinds) come in that codec's colours.
  bool decodedElsewhere = false;
  if (src.bigEndian && set.pixelsAsWords && set.pixelLength > 0 && set.bitsAllocated == 8) {
    // Bytes held as big-endian words: each pair stands swapped, and is swapped back.
    decoded.assign(src.bytes, src.bytes + std::min(set.pixelLength, src.available));
    for (std::size_t i = 0; i + 1 < decoded.size(); i += 2) std::swap(decoded[i], decoded[i + 1]);
    src.bytes = decoded.data();
    src.available = SInt64(decoded.size());
  }
  if (set.pixelLength < 0) {
    // The fragments end with their delimiter, and what follows it is elements of the
    // data set, as for uncompressed pixel data: stray bytes there, or a delimiter smashed,
    // are damage the format's own tools refuse.
    const SInt64 end = encapsulatedPixelEnd(args.bytes, args.length, set.pixelOffset, src.bigEndian);
    if (end == -2) {
      refuseDamagedFile(args.context, args.fileName, "its pixel data's fragments do not end with their delimiter",
                        args.alertKind);
      return false;
    }
    if (end >= 0 && !trailingElementsFit(args.bytes, args.length, end, set)) {
      refuseDamagedFile(args.context, args.fileName, "what follows its pixel data is no data element",
                        args.alertKind);
      return false;
    }
    std::vector<UInt8> fragment;
    SInt64 framesHeld = 0;
    bool byTable = false;
    if (!firstFrameFragments(args.bytes, args.length, set.pixelOffset, set.frames, src.bigEndian, &fragment,
                             &framesHeld, &byTable)) {
      reportDICOMProblem(args, "holds compressed pixel data without fragments.");
      return false;
    }
    // Fewer frames than the header claims, whatever codec holds them, is damage: frames are
    // missing. (The fragments of a cut file, with no offset table, count only as far as the
    // cut, which the readers take as far as it reaches.)
    if (framesHeld < set.frames && (byTable || end >= 0)) {
      refuseDamagedFile(args.context, args.fileName,
                        "its pixel data holds " + std::to_string(framesHeld) + " frame(s) where its header claims " +
                            std::to_string(set.frames),
                        args.alertKind);
      return false;
    }
    DICOMCompression kind = set.compression;
    if (kind == DICOMCompression::None || kind == DICOMCompression::Other) kind = compressionByContent(fragment);
    // The stream's own components must be the samples the header gives: a codec decodes
    // what its stream holds, which the header would then misname.
    if (const SInt64 components = streamComponents(fragment, kind, set.bitsAllocated);
        components >= 0 && components != set.samplesPerPixel) {
      refuseDamagedFile(args.context, args.fileName,
                        "its header gives " + std::to_string(set.samplesPerPixel) +
                            (set.samplesPerPixel == 1 ? " sample" : " samples") + " a pixel where its " +
                            compressionName(kind) + " data holds " + std::to_string(components) +
                            (components == 1 ? " component" : " components"),
                        args.alertKind);
      return false;
    }
    // YCbCr samples a JPEG 2000 stream codes as they are (no component transform of its
    // own undoes them), and signed colour samples: GDCM gives them as coded, and they are
    // converted as native ones.
    const bool samplesAsCoded =
        set.photometric == "YBR_FULL" || set.photometric == "YBR_FULL_422" || set.pixelRepresentation == 1;
    if (kind == DICOMCompression::JPEG2000 && set.samplesPerPixel == 1) {
      // Grey samples come back as coded, so that the file's window maps them as it maps
      // uncompressed, RLE and lossless JPEG data (the JPEG 2000 reader would level them).
      JPEG2000Samples samples;
      if (decodeJPEG2000Samples(fragment.data(), SInt64(fragment.size()), set.bitsAllocated == 16 ? 2 : 1,
                                &samples) == noErr &&
          samples.width == set.columns && samples.height == set.rows) {
        decoded = std::move(samples.words);
        src.bytes = decoded.data();
        src.available = SInt64(decoded.size());
        src.bigEndian = true;
        src.planar = 0;
        kind = DICOMCompression::None;
      }
    } else if (kind == DICOMCompression::JPEG2000 && !samplesAsCoded) {
      if (readJPEG2000Image(args.context, args.document, fragment.data(), SInt64(fragment.size()), "pixels.j2k",
                            args.alertKind, args.progress, nullptr, nullptr))
        return frameMatchesHeader(args, set);
    } else if (kind == DICOMCompression::JPEG && fragment.size() < 0x7FFFFFFF &&
               !(set.compression == DICOMCompression::JPEG &&
                 (jpegSamplesWiderThan8(fragment) || set.photometric == "PALETTE COLOR"))) {
      // (12-bit samples the transfer syntax names are GDCM's below, and so are palette
      // indices, which the JPEG reader would show as grey.)
      if (readEmbeddedJPEGStream(args.context, args.document, fragment.data(), SInt32(fragment.size()),
                                 args.fileName, SInt16(args.alertKind))) {
        if (!frameMatchesHeader(args, set)) return false;
        if (set.samplesPerPixel == 1)
          mapDecodedGrey(args.document, set.pixelRepresentation == 1, set.photometric == "MONOCHROME1");
        return true;
      }
    } else if (kind == DICOMCompression::RLE) {
      SInt64 complete = 0;
      bool segmentsDamaged = false;
      if (decodeDICOMRLE(fragment.data(), SInt64(fragment.size()), set, &decoded, &complete, &segmentsDamaged)) {
        if (segmentsDamaged)
          reportDamagedImageData(args.context, args.fileName,
                                 "its RLE segments do not end where their offsets say", args.alertKind);
        src.bytes = decoded.data();
        src.bigEndian = true;  // the segments hold the high bytes first
        src.planar = set.samplesPerPixel == 3 ? 1 : 0;
        // Samples only as far as every segment reached: the readers leave the rest white
        // and say the data is incomplete.
        const SInt64 sampleBytes = set.bitsAllocated / 8, plane = SInt64(decoded.size()) / set.samplesPerPixel;
        src.available = (set.samplesPerPixel - 1) * plane + complete * sampleBytes;
        if (set.samplesPerPixel != 1 && set.samplesPerPixel != 3) src.available = SInt64(decoded.size());
        kind = DICOMCompression::None;
      }
    }
    // GDCM serves the JPEG kinds our JPEG reader does not decode (lossless, 12-bit, JPEG-LS,
    // palette indices) that the transfer syntax names, and the JPEG 2000 colour samples
    // wanted as coded; nothing else is handed to it.
    const bool gdcmKind = set.compression == DICOMCompression::JPEG ||
                          set.compression == DICOMCompression::JPEGLossless || set.compression == DICOMCompression::JPEGLS ||
                          (set.compression == DICOMCompression::JPEG2000 && kind == DICOMCompression::JPEG2000 &&
                           samplesAsCoded);
    // A JPEG-LS frame of another size than the header's gives other pixels than it names.
    SInt64 frameColumns = 0, frameRows = 0;
    if (kind == DICOMCompression::JPEGLS && jpegLSFrameSize(fragment, &frameColumns, &frameRows) &&
        (frameColumns != set.columns || frameRows != set.rows)) {
      reportDICOMProblem(args, "is damaged: its header gives " + std::to_string(set.columns) + " x " +
                                   std::to_string(set.rows) + " pixels, its frame holds " +
                                   std::to_string(frameColumns) + " x " + std::to_string(frameRows) + ".");
      return false;
    }
    bool damaged = false, corrupt = false;
    if (kind != DICOMCompression::None &&
        !(gdcmKind && decodeDICOMElsewhere(args.bytes, args.length, set, &decoded, &src.bigEndian, &src.planar,
                                           &damaged, &corrupt))) {
      reportDICOMProblem(args, damaged ? std::string("is damaged: its pixel data compressed with ") +
                                             compressionName(kind) +
                                             (corrupt ? " does not decode whole." : " could not be decoded.")
                                       : std::string("holds pixel data compressed with ") + compressionName(kind) +
                                             " that could not be decoded.");
      return false;
    }
    // GDCM passes over the JPEG library's word that a lossless stream's data is corrupt
    // (a premature end of a segment, extraneous bytes): 8-bit streams are decoded once
    // more by the library here, which counts it as damage.
    if (kind == DICOMCompression::JPEGLossless && set.bitsAllocated == 8 &&
        (set.samplesPerPixel == 1 || set.samplesPerPixel == 3)) {
      const std::size_t rowBytes = std::size_t(set.columns) * (set.samplesPerPixel == 3 ? 4 : 1);
      std::vector<UInt8> rows(rowBytes * std::size_t(set.rows));
      int h = 0, v = 0;
      if (decodeJPEGToRowBuffer(fragment.data(), fragment.size(), rows.data(), rowBytes, std::size_t(set.rows), 1,
                                set.samplesPerPixel, &h, &v, 0, 0, nullptr) != 1) {
        reportDICOMProblem(args, "is damaged: its pixel data compressed with lossless JPEG does not decode whole.");
        return false;
      }
    }
    if (kind != DICOMCompression::None) {
      src.bytes = decoded.data();
      src.available = SInt64(decoded.size());
      decodedElsewhere = true;
    }
  }
  // Pairs of pixels sharing their chroma, as uncompressed data holds them: two samples a
  // pixel in the data.
  const bool sharedChroma = set.samplesPerPixel == 3 && set.photometric == "YBR_FULL_422" && set.pixelLength >= 0;

  // The first frame only.
  if (set.pixelSpacing[0] > 0 && set.pixelSpacing[1] > 0) {
    rec->Xdpi = 25.4 / set.pixelSpacing[0];
    rec->Ydpi = 25.4 / set.pixelSpacing[1];
  }
  setImageDimensions(args.document, set.columns, set.rows);
  startLoadTiming(args.document);
  bool read = false;
  const SInt64 need = SInt64(set.bitsAllocated == 16 ? 2 : 1) * set.rows * SInt64(set.columns);
  const SInt64 hiddenJPEG = set.samplesPerPixel == 1 && set.pixelLength >= 0 && need > src.available
                                ? findJPEGInSamples(args.bytes, args.length, set.pixelOffset)
                                : -1;
  // Uncompressed pixel data holds its frames exactly (one pad byte to an even length):
  // an element of another length (a slice doubled, a frame missing) is damage. One that
  // only runs past the end of the file is data that ended early, which the readers say.
  if (hiddenJPEG < 0 && set.compression == DICOMCompression::None && set.pixelLength >= 0 && !set.pixelsBySearch &&
      set.bitsAllocated > 0 && set.bitsAllocated % 8 == 0) {
    SInt64 expected = 0;
    const bool sized = !__builtin_mul_overflow(SInt64(set.rows) * set.columns,
                                               SInt64(sharedChroma ? 2 : set.samplesPerPixel) * (set.bitsAllocated / 8) *
                                                   std::max<SInt32>(set.frames, 1),
                                               &expected);
    const SInt64 inFile = args.length - set.pixelOffset;
    if (sized && (set.pixelLength > expected + 1 || (set.pixelLength < expected && set.pixelLength < inFile)))
      reportDamagedImageData(args.context, args.fileName,
                             "its pixel data holds " + std::to_string(set.pixelLength) + " bytes where its " +
                                 std::to_string(std::max<SInt32>(set.frames, 1)) + " frame(s) take " +
                                 std::to_string(expected),
                             args.alertKind);
    // Bytes in the pixel data's place beyond its length (a slice doubled inside it) are
    // no elements.
    else if (set.pixelLength <= inFile &&
             !trailingElementsFit(args.bytes, args.length, set.pixelOffset + set.pixelLength, set))
      reportDamagedImageData(args.context, args.fileName, "what follows its pixel data is no data element",
                             args.alertKind);
  }
  if (hiddenJPEG >= 0) {
    read = readJPEGInSamples(args, set, hiddenJPEG, answers);
  } else if (set.samplesPerPixel == 1) {
    // (photometricFault has refused every model but these.)
    read = set.photometric == "PALETTE COLOR" ? readPalette(args, set, src) : readGray(args, set, src, answers);
  } else {
    // Samples the file holds as it stores them are converted from their colour model, and
    // so are those GDCM decoded as full-range YCbCr (it undoes no colour model); the rest
    // a codec decoded are its colours.
    const std::string& p = set.photometric;
    if (p == "YBR_FULL" || (decodedElsewhere && p == "YBR_FULL_422"))
      read = readRGB(args, set, src, ColourSamples::YBRFull);
    else if (decodedElsewhere || p == "RGB")
      read = readRGB(args, set, src);
    else if (sharedChroma)
      read = readRGB(args, set, src, ColourSamples::YBRFull422);
    else
      reportDICOMProblem(args, "holds pixels of the photometric interpretation " + p +
                                   ", which Ordalith does not read.");
  }
  if (!read) {
    disposeODGWorld(&rec->BildODGWorldPtr);
    if (rec->Breite != 0 && !getCurrentImageContext(args.document)) setImageDimensions(args.document, 0, 0);
    return false;
  }
  codecSetFormat(args.document, "DICOM", FOUR_CHAR_CODE("DICM"));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace

}  // namespace od
