#include "Backend/Formats/TIFFFiles/TIFFReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/TIFF/TIFFDirectory.h"
#include "Backend/Formats/TIFFFiles/TIFFBasedReaders.h"
#include "Backend/Formats/TIFF/TIFFSamples.h"
#include "Backend/Formats/TIFFFiles/TIFFStrips.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/ImageIO/ImageIOReading.h"

namespace od {

namespace {

/// Directories with more entries than this do not count as pages.
constexpr SInt32 kMaxPageEntries = 120;
/// Directories walked at most (a chain that loops is cut there).
constexpr SInt32 kMaxPages = 65536;
/// Data longer than this goes to the platform reader.
constexpr SInt64 kPlatformReaderLength = 2147483648LL;
/// Fax codes may repeat a whole row in one bit, but no fax row is wider than this
/// many pixels: a byte of fax data buys eight rows of at most this width.
constexpr SInt64 kWidestFaxRowPixels = 16384;

UInt32 read16(const UInt8* p, bool le) { return le ? UInt32(p[0] | p[1] << 8) : UInt32(p[0] << 8 | p[1]); }
UInt32 read32(const UInt8* p, bool le) {
  return le ? read16(p, true) | read16(p + 2, true) << 16 : read16(p, false) << 16 | read16(p + 2, false);
}

/// The extension the reader goes by: "TIF" for a file without a name.
std::string tiffUpperExtension(const std::string& name) { return name.empty() ? "TIF" : upperCaseExtension(name); }

void report(ODBContextManager* context, SInt32 number, const std::string& name, std::string_view second,
            SInt16 mode, UInt8* messageShown) {
  if (context) reportNumberedMessage(*context, number, name, second, mode);
  if (messageShown) *messageShown = 1;
}

/// A BigTIFF's 8-byte count or offset; a value beyond what a file offset holds is -1.
SInt64 read64(const UInt8* p, bool le) {
  const std::uint64_t low = read32(p + (le ? 0 : 4), le), high = read32(p + (le ? 4 : 0), le);
  return high >> 31 ? -1 : SInt64(high << 32 | low);
}

/// The next-directory offset of the directory at offset; -1 when it cannot be read. A
/// BigTIFF's (wide) directory counts its entries in 8 bytes, has 20-byte entries and an
/// 8-byte offset.
SInt64 nextDirectoryOffset(const UInt8* data, SInt64 length, SInt64 offset, bool le, bool wide = false) {
  const SInt64 countBytes = wide ? 8 : 2, entryBytes = wide ? 20 : 12, fieldBytes = wide ? 8 : 4;
  if (offset < 8 || offset > length - countBytes) return -1;
  const SInt64 count = wide ? read64(data + offset, le) : SInt64(read16(data + offset, le));
  if (count < 0 || count > (length - offset - countBytes) / entryBytes) return -1;
  const SInt64 at = offset + countBytes + entryBytes * count;
  if (at > length - fieldBytes) return -1;
  return wide ? read64(data + at, le) : SInt64(read32(data + at, le));
}

struct PageSize {
  SInt64 width = -1;
  SInt64 length = -1;
};

/// The ImageWidth and ImageLength values of the directory at offset (LONG as 32 bits,
/// other types as signed 16 bits); false for a bad entry count.
bool readPageSize(const UInt8* data, SInt64 length, SInt64 offset, bool le, PageSize* size, bool wide = false) {
  const SInt64 countBytes = wide ? 8 : 2, entryBytes = wide ? 20 : 12, field = wide ? 12 : 8;
  if (offset < 8 || offset > length - countBytes) return false;
  const SInt64 count = wide ? read64(data + offset, le) : SInt64(read16(data + offset, le));
  if (count < 1 || count > kMaxPageEntries) return false;
  for (SInt64 i = 0; i < count; ++i) {
    const SInt64 e = offset + countBytes + entryBytes * i;
    if (e + entryBytes > length) break;
    const UInt32 tag = read16(data + e, le), type = read16(data + e + 2, le);
    const SInt64 value =
        type == 4 ? SInt64(read32(data + e + field, le)) : SInt64(SInt16(read16(data + e + field, le)));
    if (tag == 256) size->width = value;
    if (tag == 257) size->length = value;
  }
  return true;
}

bool applyEmbeddedProfile(T_BildRecS* rec, ODDocumentData* document, const T_TIFFDirRecS& dir, const UInt8* data,
                          SInt64 length) {
  if (dir.iccProfileLength <= 0 || dir.iccProfileOffset <= 0 || dir.iccProfileOffset >= length ||
      dir.iccProfileLength > length - dir.iccProfileOffset)
    return false;
  const std::string url = ODQSaveProfileDataToProfilesFolder(data + dir.iccProfileOffset,
                                                             std::size_t(dir.iccProfileLength));
  if (!url.empty()) {
    setDocumentProfileURL(document, url);
    rec->ProfileValid = 1;
    return true;
  }
  return false;
}

/// What in a directory leaves its pixels unreadable though libtiff takes the directory
/// itself (its decoders refuse them), or empty; *message receives the message to show.
std::string directoryLayoutFault(const T_TIFFDirRecS& dir, SInt32* message) {
  *message = kTIFFBadTagsMessage;
  const SInt32 compression = dir.compression < 0 ? dir.compression + 65536 : dir.compression;
  if (dir.tiled && !ownTIFFDecoderTakes(compression) && !platformReaderDecodesCompression(compression)) {
    *message = kTIFFUnknownCompressionMessage;
    return "its Compression, " + std::to_string(compression) + ", is no compression known";
  }
  const bool predicted = compression == 5 || compression == 8 || compression == 32946 || compression == 34925 ||
                         compression == 50000;
  if (predicted && (dir.predictor < 1 || dir.predictor > 3)) {
    *message = kTIFFPredictorMessage;
    return "its Predictor, " + std::to_string(dir.predictor) + ", is no predictor";
  }
  // The floating-point predictor undoes the bytes of floating-point samples only.
  if (predicted && dir.predictor == 3 && dir.sampleFormat != 3) {
    *message = kTIFFPredictorMessage;
    return "its Predictor, 3, is for floating-point samples, and its samples are integers";
  }
  // A palette's map holds three planes of 2^BitsPerSample values, all in the data.
  if (dir.photometric == 3) {
    const SInt32 bits = dir.bitsPerSample[0];
    if (!dir.hasColorMap) return "its palette has no ColorMap";
    if (bits >= 1 && bits <= 16 && dir.colorMapCount != 3 * (SInt64(1) << bits))
      return "its ColorMap holds " + std::to_string(dir.colorMapCount) + " values, not " +
             std::to_string(3 * (SInt64(1) << bits));
  }
  // The strips of one plane (all samples together, or each apart) cover every row.
  // (A SHORT above 32767 arrives negative: a strip of so many rows covers what it must.)
  if (!dir.tiled && dir.stripOffsetsPresent && dir.imageLength > 0 && dir.rowsPerStrip >= 0 &&
      !(dir.imageWidth == 1728 && dir.imageLength == 65535)) {
    const SInt64 planes = dir.chunky ? 1 : std::max<SInt32>(dir.samplesPerPixel, 1);
    const SInt64 perPlane = SInt64(std::max<SInt32>(dir.stripCount, 0)) / planes;
    const SInt64 rows = std::min<SInt64>(dir.rowsPerStrip, dir.imageLength);
    if (perPlane * rows < SInt64(dir.imageLength))
      return "its strips hold " + std::to_string(perPlane * rows) + " of its " + std::to_string(dir.imageLength) +
             " rows";
  }
  return {};
}

/// Reads the page through the platform reader; the document takes what it found, and a
/// page libtiff could not decode whole is reported damaged (it opens with the rows
/// before the damage).
bool readThroughPlatform(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                         SInt32 pageIndex, bool keepAlpha, bool lab, const T_TIFFDirRecS& dir, bool withProfile,
                         const std::string& fileName, SInt16 mode) {
  T_BildRecS* rec = document->bildPtr();
  ImageIOReadResult result;
  const UInt8* icc = nullptr;
  SInt64 iccLength = 0;
  if (withProfile && dir.iccProfileLength > 0 && dir.iccProfileOffset > 0 && dir.iccProfileOffset < length &&
      dir.iccProfileLength <= length - dir.iccProfileOffset) {
    icc = data + dir.iccProfileOffset;
    iccLength = dir.iccProfileLength;
  }
  const SInt64 budget = decodeBudgetForData(length) / 4;
  // Grey stays grey, and 16-bit samples (with their alpha) keep their 16 bits, as our
  // own decoders keep them.
  ImageIOReadOptions options;
  options.deepSamples = !lab;
  // Straight alpha comes apart from its colours, so that they are kept under a low alpha.
  CGContextRef straightAlpha = nullptr;
  if (keepAlpha) options.alphaContext = &straightAlpha;
  if (readImageWithImageIO(data, length, &result, keepAlpha, lab, icc, iccLength, pageIndex, true, budget, options) !=
      0)
    return false;
  setImageDimensions(document, result.width, result.height);
  rec->BitsProPixel = result.bitsPerPixel;
  rec->Xdpi = result.xResolution;
  rec->Ydpi = result.yResolution;
  setFormatNameText(rec->Verfahren, result.formatName);
  setCurrentContextsFromBitmap(document, result.context, keepAlpha, false);
  CGContextRelease(result.context);
  if (straightAlpha) {
    setCurrentAlphaContext(document, straightAlpha);
    CGContextRelease(straightAlpha);
  }
  // The samples are the file's: they keep its embedded profile (CIELab comes as sRGB).
  if (!lab && !result.iccProfile.empty() && !rec->ProfileValid) {
    const std::string url = ODQSaveProfileDataToProfilesFolder(result.iccProfile.data(), result.iccProfile.size());
    if (!url.empty()) {
      setDocumentProfileURL(document, url);
      rec->ProfileValid = 1;
    }
  }
  if (!result.damage.empty()) reportDamagedImageData(context, fileName, result.damage, mode);
  return true;
}

/// The pages of a classic TIFF whose directory chain points beyond the end of its data
/// after them: the file was cut there and the later pages are lost. 0 when every
/// directory the chain names lies in the data (or the chain is no plain one to follow).
SInt32 pagesBeforeCut(const UInt8* data, SInt64 length) {
  if (length >= 257 && std::memcmp(data + 32, "TIFF8BIM", 8) == 0) {
    data += 84;
    length -= 84;
  }
  if (length < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) return 0;
  const bool le = data[0] == 'I';
  if (read16(data + 2, le) != 42) return 0;
  SInt64 offset = read32(data + 4, le);
  std::set<SInt64> seen;
  SInt32 pages = 0;
  while (offset >= 8 && offset + 2 <= length && pages < kMaxPages && seen.insert(offset).second) {
    ++pages;
    const SInt64 at = offset + 2 + 12 * SInt64(read16(data + offset, le));
    if (at + 4 > length) return 0;  // the directory itself is cut, which its reading says
    offset = read32(data + at, le);
  }
  return pages > 0 && offset + 2 > length ? pages : 0;
}

}  // namespace

std::string upperCaseExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return std::string();
  std::string ext = fileName.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

void setFormatNameText(UInt8* formatName, std::string_view text) {
  formatName[0] = UInt8(std::min<std::size_t>(text.size(), 255));
  std::memcpy(formatName + 1, text.data(), formatName[0]);
}

// ---- Pages ----------------------------------------------------------------------------

void choosePageToOpen(ODBContextManager* context, SInt32* pageCount, SInt32* pageIndex, SInt16 mode,
                      SubImageState* subImage) {
  if (!pageCount || !pageIndex) return;
  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  const std::int64_t kind = prefs ? prefs->integerForKey("multipageOpenKindTIFF") : 0;
  const SInt32 count = *pageCount;
  switch (kind) {
    case 0: *pageIndex = nextSubImageIndex(count, mode, subImage); return;
    case 1: *pageIndex = 0; break;
    case 2: *pageIndex = std::max<SInt32>(count / 2 - 1, 0); break;
    case 3: *pageIndex = count - 1; break;
    case 4: {
      const std::int64_t page = prefs ? prefs->integerForKey("multipageOpenPage") : 1;
      *pageIndex = page >= 1 && page <= count ? SInt32(page - 1) : count - 1;
      break;
    }
    default: return;
  }
  *pageCount = 1;
}

SInt32 preScanTIFFPages(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 firstOffset,
                        bool littleEndian, SInt64 length, SInt16 mode, bool* readToLast, bool preview,
                        SInt32 previewWidth, SInt32 previewHeight, SubImageState* subImage, bool wide) {
  if (readToLast) *readToLast = false;
  SInt32 pages = 0;
  PageSize sizes[2];
  SInt64 offset = firstOffset;
  std::set<SInt64> seen;
  while (offset >= 8 && offset < length && pages < kMaxPages && seen.insert(offset).second) {
    PageSize size;
    if (!readPageSize(data, length, offset, littleEndian, &size, wide)) break;
    if (size.width < 0 || size.length < 0) break;
    if (pages < 2) sizes[pages] = size;
    ++pages;
    offset = nextDirectoryOffset(data, length, offset, littleEndian, wide);
    if (offset <= 0) break;
  }
  SInt32 index = 0;
  if (pages == 2) {
    const PageSize& a = sizes[0];
    const PageSize& b = sizes[1];
    if (a.width < 17 && a.length < 17 && b.width > 160 && b.length > 160) {
      pages = 1;
      index = 1;
    } else if (b.width * 4 < a.width && b.length * 4 < a.length) {
      if (preview && (b.width >= previewWidth || b.length >= previewHeight)) {
        if (readToLast) *readToLast = true;
        index = 1;
      }
      pages = 1;
    }
  }
  if (pages >= 2) choosePageToOpen(context, &pages, &index, mode, subImage);
  if (pages >= 2 && document) {
    document->bildPtr()->Seiten = pages;
    document->bildPtr()->AktSeite = index;
  }
  return index;
}

// ---- Small finishing steps --------------------------------------------------------------

void fillEXIFFromCommentKeys(ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* rec = document->bildPtr();
  if (!rec->EXIFDataPtr || !rec->KommentarPtr) return;
  static constexpr std::pair<const char*, UInt16> kKeys[] = {{"SCANNERMAKER", 271}, {"SCANNER", 272},
                                                            {"SOFTWARE", 305},     {"DATE", 306},
                                                            {"OWNER", 315},        {"HOST", 316}};
  for (const auto& [key, tag] : kKeys) {
    unsigned char value[256] = {};
    getCommentKeyValue(rec->KommentarPtr, key, value);
    const std::size_t n = value[0];
    if (n == 0) continue;
    std::string text(reinterpret_cast<const char*>(value + 1), n);
    if (tag == 306) {
      // "YYYY-MM-DD hh:mm:ss" and similar become the EXIF form "YYYY:MM:DD hh:mm:ss".
      for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 10); ++i)
        if (text[i] == '-' || text[i] == '/' || text[i] == '.') text[i] = ':';
    }
    setEXIFEntryBytes(rec->EXIFDataPtr, 0, tag, 2, text.c_str(), text.size() + 1);
  }
}

void splitLSMChannels(ODDocumentData* document, SInt32 channelCount) {
  if (!document || channelCount < 2 || channelCount > 3) return;
  CGContextRef image = getCurrentImageContext(document);
  if (!image || CGBitmapContextGetBitsPerPixel(image) != 32) return;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t inRowBytes = CGBitmapContextGetBytesPerRow(image);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef panels = CGBitmapContextCreate(nullptr, w * std::size_t(channelCount), h, 8, 0, rgb,
                                              kCGImageAlphaNoneSkipFirst);
  CGColorSpaceRelease(rgb);
  if (!panels) return;
  const auto* in = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  auto* out = static_cast<UInt8*>(CGBitmapContextGetData(panels));
  const std::size_t outRowBytes = CGBitmapContextGetBytesPerRow(panels);
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* src = in + y * inRowBytes;
    UInt8* dst = out + y * outRowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      const UInt8* p = src + 4 * x;
      UInt8* first = dst + 4 * x;
      UInt8* second = dst + 4 * (w + x);
      first[0] = 0, first[1] = 0, first[2] = p[1], first[3] = 0;
      second[0] = 0, second[1] = p[2], second[2] = 0, second[3] = 0;
      if (channelCount == 3) {
        UInt8* third = dst + 4 * (2 * w + x);
        third[0] = 0, third[1] = third[2] = third[3] = p[3];
      }
    }
  }
  setCurrentImageContext(document, panels);
  CGContextRelease(panels);
  setImageDimensions(document, SInt64(w) * channelCount, SInt64(h));
}

// ---- The reader -------------------------------------------------------------------------

namespace {

struct ReadState {
  ODBContextManager* context;
  ODDocumentData* document;
  UInt8* data;
  SInt64 length;
  const FSRef* file;
  std::string name;
  SInt16 mode;
  ProgressReporter* progress;
  bool preview;
  SInt32 previewWidth, previewHeight;
  SubImageState* subImage;
  UInt8* messageShown;
};

/// Owns the directory record's blocks for the call.
struct DirectoryHolder {
  T_TIFFDirRecS dir;
  DirectoryHolder() { initTIFFDirRecord(&dir); }
  ~DirectoryHolder() { disposeTIFFDirRecord(&dir); }
};


bool readPage(ReadState& s) {
  ODBContextManager* context = s.context;
  ODDocumentData* document = s.document;
  T_BildRecS* rec = document->bildPtr();
  UInt8* data = s.data;
  SInt64 length = s.length;
  const std::string ext = tiffUpperExtension(s.name);
  if (ext == "RW2") return false;
  if (length >= 257 && std::memcmp(data + 32, "TIFF8BIM", 8) == 0) {
    data += 84;
    length -= 84;
  }
  rec->TIFFOrientierung = 0;
  if (length < 8) return false;
  bool le;
  if (data[0] == 'I' && data[1] == 'I') le = true;
  else if (data[0] == 'M' && data[1] == 'M') le = false;
  else return false;
  // The version word: 42, BigTIFF's 43, or the word of a camera raw file built on the
  // layout (Olympus "RO" and "RS", Panasonic 0x55). Any other is no TIFF file, as libtiff
  // holds too: a damaged header, not a picture to guess at.
  const UInt32 version = read16(data + 2, le);
  if (version != 42 && version != 43 && version != 0x4F52 && version != 0x5352 && version != 0x55) return false;
  // BigTIFF's directories (64-bit offsets and counts) are libtiff's to walk: the page is
  // read through the platform reader, which libtiff's own checks hold to the data.
  if (version == 43) {
    setFormatNameText(rec->Verfahren, "TIFF");
    rec->Format = FOUR_CHAR_CODE("TIFF");
    // Its pages are counted and the one to open chosen as for a classic file, so that a
    // save or a conversion knows the file holds more than the page it shows.
    const SInt64 first = length >= 16 ? read64(data + 8, le) : -1;
    const SInt32 pageIndex = preScanTIFFPages(context, document, data, first, le, length, s.mode, nullptr, s.preview,
                                              s.previewWidth, s.previewHeight, s.subImage, true);
    DirectoryHolder big;
    if (readThroughPlatform(context, document, data, length, pageIndex, true, false, big.dir, false, s.name, s.mode))
      return true;
    refuseDamagedFile(context, s.name, "libtiff cannot read its BigTIFF directory", s.mode);
    if (s.messageShown) *s.messageShown = 1;
    return false;
  }
  const SInt64 first = read32(data + 4, le);
  if (first < 8 || first >= length) return false;

  setFormatNameText(rec->Verfahren, "TIFF");
  rec->Format = FOUR_CHAR_CODE("TIFF");
  rec->BitsProPixel = 1;

  bool readToLast = false;
  const SInt32 pageIndex = preScanTIFFPages(context, document, data, first, le, length, s.mode, &readToLast,
                                            s.preview, s.previewWidth, s.previewHeight, s.subImage, false);
  DirectoryHolder holder;
  T_TIFFDirRecS& dir = holder.dir;
  TIFFParseFlags flags;
  flags.initialise = true;
  flags.followSubDirectories = true;
  flags.reportCorrupt = true;
  flags.recordUnknown = true;
  flags.exifEnabled = true;
  flags.captionFromDescription = true;
  flags.quiet = s.preview;
  TIFFIgnoredTags ignored;
  SInt64 offset = first;
  std::set<SInt64> seen;
  for (SInt32 page = 0; page < kMaxPages; ++page) {
    disposeTIFFDirRecord(&dir);
    freeSizedBlock(&rec->KommentarPtr);
    SInt64 cursor = offset;
    parseTIFFDirectory(context, data, length, &cursor, le, &dir, document, flags, &ignored, s.mode, s.name, nullptr,
                       nullptr);
    seen.insert(offset);
    if (page >= pageIndex && !readToLast) break;
    const SInt64 next = nextDirectoryOffset(data, length, offset, le);
    if (next <= 0 || next >= length || seen.count(next)) break;
    offset = next;
  }
  // Strip or tile arrays that claim more values than the file holds: the directory is
  // damaged, and walking what it claims would cost work the data cannot justify.
  if (dir.arraysBeyondData) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    return false;
  }
  // A size, a sample count, the compression or a strip's rows given as several values
  // (or none): which of them the picture has cannot be told.
  if (dir.layoutEntryMiscounted) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    reportDamagedImageData(context, s.name, "an entry of its layout holds other than one value", -1);
    return false;
  }
  // One BitsPerSample value for several samples is every sample's (libtiff's reading);
  // a sample of no size libtiff knows, or colour of fewer samples than its model has,
  // is a damaged directory whose pixels would be misread.
  if (dir.bitsPerSampleCount == 1 && dir.samplesPerPixel >= 3) {
    dir.bitsPerSampleCount = std::min<SInt32>(dir.samplesPerPixel, 127);
    for (SInt32 i = 1; i < dir.bitsPerSampleCount; ++i) dir.bitsPerSample[i] = dir.bitsPerSample[0];
  }
  const bool sampleSizeUnknown = dir.bitsPerSample[0] < 1 || dir.bitsPerSample[0] > 64;
  // SHORT values above 32767 arrive negative: a SamplesPerPixel of none, or of more
  // samples than a pixel's sizes are kept for, is no sample count.
  const bool sampleCountWrong = dir.samplesPerPixel < 1 || dir.samplesPerPixel > 128;
  // RGB, YCbCr and CIELab have three samples; Separated (CMYK) four.
  const SInt32 modelSamples =
      dir.photometric == 2 || dir.photometric == 6 || dir.photometric == 8 ? 3 : dir.photometric == 5 ? 4 : 0;
  const bool coloursMissing = dir.samplesPerPixel >= 1 && dir.samplesPerPixel < modelSamples;
  // A PhotometricInterpretation of no colour model, or (a palette or bilevel picture) of a
  // model its one sample cannot be: libtiff and Pillow refuse it, and the samples would be
  // shown as something they are not. Mosaic and LogL samples are single ones, but never
  // of one bit or with a colour map.
  const UInt16 model = UInt16(dir.photometric), codec = UInt16(dir.compression);
  const bool modelKnown = model <= 3 || model == 5 || model == 6 || (model >= 8 && model <= 10) || model == 32803 ||
                          model == 32844 || model == 32845 || model == 34892;
  const bool modelOfOneSample =
      model <= 1 || model == 3 ||
      ((model == 32803 || model == 32844 || model == 34892) && dir.bitsPerSample[0] > 1 && dir.totalBits != 1 &&
       !dir.hasColorMap);
  const bool modelWrong = !modelKnown || (dir.samplesPerPixel == 1 && !modelOfOneSample) ||
                          (dir.samplesPerPixel > 1 && (model == 32803 || model == 32844)) ||
                          (model == 32844 && codec != 34676) ||
                          (model == 32845 && codec != 34676 && codec != 34677);
  // The fax codings (CCITT run length, Group 3, Group 4) code one bit a sample only (a
  // missing BitsPerSample is one bit, the pixel's total bits then).
  const bool faxOfManyBits = (codec == 2 || codec == 3 || codec == 4 || codec == 32771) &&
                             (dir.totalBits != 1 || dir.samplesPerPixel != 1);
  if (sampleSizeUnknown || sampleCountWrong || coloursMissing || modelWrong || faxOfManyBits) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    reportDamagedImageData(context, s.name,
                           sampleSizeUnknown ? "its BitsPerSample, " + std::to_string(dir.bitsPerSample[0]) +
                                                   ", is no sample size"
                           : faxOfManyBits ? "its fax coding holds one bit a pixel, its pixels " +
                                                 std::to_string(dir.totalBits)
                           : sampleCountWrong ? "its SamplesPerPixel, " + std::to_string(UInt16(dir.samplesPerPixel)) +
                                                    ", is no sample count"
                           : coloursMissing ? "its colour model has " + std::to_string(modelSamples) +
                                                  " samples, its SamplesPerPixel " +
                                                  std::to_string(dir.samplesPerPixel)
                                            : "its PhotometricInterpretation, " + std::to_string(model) +
                                                  ", is no colour model of its " +
                                                  std::to_string(dir.samplesPerPixel) + " samples",
                           -1);
    return false;
  }
  // Offsets and byte counts of a different number: one of the two entries' counts is
  // wrong, and which strip or tile a size belongs to cannot be told.
  const bool stripCountsDisagree =
      dir.stripOffsetsPresent && dir.stripByteCountsPresent && dir.stripCount != dir.stripByteCountsCount;
  const bool tileCountsDisagree = dir.tiled && dir.tileByteCountsCount > 0 && dir.tileCount != dir.tileByteCountsCount;
  if (stripCountsDisagree || tileCountsDisagree) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    reportDamagedImageData(context, s.name,
                           tileCountsDisagree ? "its tile offsets and byte counts differ in number"
                                              : "its strip offsets and byte counts differ in number",
                           -1);
    return false;
  }
  // The strip and tile arrays hold SHORT or LONG values: an entry of another type gives
  // offsets and sizes that cannot be read as the file meant them.
  const auto arrayTypeWrong = [](SInt16 type) { return type != kTIFFTypeShort && type != kTIFFTypeLong; };
  const bool arrayOfWrongType = (dir.stripOffsetsPresent && arrayTypeWrong(dir.stripOffsetsType)) ||
                                (dir.stripByteCountsPresent && arrayTypeWrong(dir.stripByteCountsType)) ||
                                (dir.tiled && dir.tileOffsetsType != -1 && arrayTypeWrong(dir.tileOffsetsType)) ||
                                (dir.tiled && dir.tileByteCountsCount > 0 && arrayTypeWrong(dir.tileByteCountsType));
  if (arrayOfWrongType) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    reportDamagedImageData(context, s.name, "its strip or tile offsets or byte counts are neither SHORT nor LONG", -1);
    return false;
  }
  // Tile arrays shorter than the grid of tiles the picture needs (every plane's, in
  // separate planes): the tiles past their end are nowhere, and the picture cannot be
  // put together (libtiff: an invalid tile byte count).
  if (dir.tiled && dir.tileWidth > 0 && dir.tileLength > 0 && dir.imageWidth > 0 && dir.imageLength > 0) {
    const SInt64 across = (SInt64(dir.imageWidth) + dir.tileWidth - 1) / dir.tileWidth;
    const SInt64 down = (SInt64(dir.imageLength) + dir.tileLength - 1) / dir.tileLength;
    const SInt64 planes = !dir.chunky && dir.samplesPerPixel > 1 ? dir.samplesPerPixel : 1;
    const SInt64 needed = across * down * planes;
    if (dir.tileCount < needed || (dir.tileByteCountsPresent && dir.tileByteCountsCount < needed)) {
      report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
      reportDamagedImageData(context, s.name, "its tile offsets or byte counts hold fewer tiles than its picture has",
                             -1);
      return false;
    }
  }
  // A strip at an offset that holds no byte: libtiff calls the entry bogus and guesses
  // the lengths, or refuses the strip; its rows are not in the file as it says (a sparse
  // strip has no offset either).
  bool stripBytesZero = false, noStripData = false;
  if (!dir.tiled && dir.stripOffsetsPresent && dir.stripByteCountsPresent && dir.stripCount == dir.stripByteCountsCount) {
    // A sparse strip (offset and count 0) is blank; a picture all of whose strips are
    // sparse holds no data at all, and is no picture (libtiff: a strip byte count of 0).
    noStripData = dir.stripCount > 0;
    for (SInt32 i = 0; i < dir.stripCount && !stripBytesZero; ++i) {
      const SInt64 at = dir.stripCount <= 1 ? SInt64(dir.stripOffsetsValue)
                                            : readTIFFArrayElement(data, le, dir.stripOffsetsType,
                                                                   dir.stripOffsetsValue, i + 1, length);
      const SInt64 bytes = dir.stripCount <= 1 ? SInt64(dir.stripByteCountsValue)
                                               : readTIFFArrayElement(data, le, dir.stripByteCountsType,
                                                                      dir.stripByteCountsValue, i + 1, length);
      stripBytesZero = at != 0 && bytes == 0;
      noStripData = noStripData && at == 0 && bytes == 0;
    }
  }
  if (stripBytesZero || noStripData) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    reportDamagedImageData(context, s.name, stripBytesZero ? "a strip's byte count is 0" : "it holds no strip data at all",
                           -1);
    return false;
  }
  // Compressed data without its byte counts: they are estimated from where the other
  // entries' values lie, which an entry of no known type makes impossible to tell.
  const bool countsMissing = dir.tiled ? dir.tileByteCountsCount <= 0 : !dir.stripByteCountsPresent;
  if (countsMissing && dir.compression != 1 && dir.entryOfUnknownType) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    reportDamagedImageData(context, s.name, "its byte counts are missing and an entry is of no known type", -1);
    return false;
  }
  // A directory cut inside its entries (written behind the data, it is the first thing a
  // cut loses): the picture opens from the entries that arrived, marked as cut.
  if (dir.entriesCut) reportIncompleteImageData(s.name);
  if (rec->EXIFDataPtr) fillEXIFFromCommentKeys(document);
  // SHORT values above 32767 arrive negative; without BitsPerSample the one sample has
  // the record's total bits (1), not the initial 8.
  if (dir.compression < 0) dir.compression += 65536;
  if (dir.samplesPerPixel <= 1 && dir.bitsPerSampleCount == 1 && dir.totalBits > 0 &&
      dir.bitsPerSample[0] != dir.totalBits)
    dir.bitsPerSample[0] = dir.totalBits;

  // An embedded JPEG thumbnail serves a preview.
  if (s.preview && rec->EXIFDataPtr) {
    for (UInt16 section : {UInt16(1), UInt16(0)}) {
      UInt64 at = 0, bytes = 0;
      if (!getEXIFEntryValue(rec->EXIFDataPtr, section, 513, &at) || at == 0) continue;
      getEXIFEntryValue(rec->EXIFDataPtr, section, 514, &bytes);
      if (at < UInt64(length) && bytes > 0 && bytes <= UInt64(length) - at &&
          readJPEGImage(context, document, data + at, SInt32(std::min<UInt64>(bytes, 0x7FFFFFFF)), nullptr,
                        FOUR_CHAR_CODE("JPEG"), 0, false, 0, s.mode, 0, false, 0, 0))
        return true;
      break;
    }
  }

  if (dir.imageWidth == 1728 && dir.imageLength == 65535) dir.imageLength = 1084;
  setImageDimensions(document, dir.imageWidth, dir.imageLength);
  rec->BitsProPixel = dir.totalBits;
  for (int i = 0; i < 256; ++i)
    rec->Palette[i] = RGBColor{dir.colorMap[i].red, dir.colorMap[i].green, dir.colorMap[i].blue};
  if (dir.compression == 3 || dir.compression == 4) rec->BitsProPixel = 1;

  // Resolution.
  if (dir.resolutionUnit == 3) {
    rec->Xdpi = (dir.xResolution <= 4.0 ? 28.346 : dir.xResolution) * 2.54;
    rec->Ydpi = (dir.yResolution <= 4.0 ? 28.346 : dir.yResolution) * 2.54;
  } else if (dir.resolutionUnit == 2) {
    rec->Xdpi = dir.xResolution <= 10.0 ? 72.0 : dir.xResolution;
    rec->Ydpi = dir.yResolution <= 10.0 ? 72.0 : dir.yResolution;
  }

  // Colour model.
  SInt32 k = dir.imageKind;
  if (k == 6) {
    rec->BitsProPixel = 32;
  } else if (k < 1 || k > 5) {
    const SInt64 b = rec->BitsProPixel;
    if ((b >= 2 && b <= 8) || b == 16) k = 2;
    else if (b == 1) k = 1;
    else if (k != 8) k = 4;
  }
  if (k == 2 && dir.totalBits == 32) {
    if (dir.samplesPerPixel == 2) dir.totalBits = 8, rec->BitsProPixel = 8;
    else k = 4;
  }
  dir.imageKind = k;

  if (ext == "JBI") {
    if (s.file) {
      FSRef sibling = *s.file;
      const std::string base = s.name.substr(0, s.name.rfind('.'));
      makeSiblingFSRef(&sibling, base + ".JBT");
      void* text = nullptr;
      UInt32 textLength = 0;
      if (readWholeDataFork(&sibling, &text, &textLength) == noErr && text)
        appendBytesToComment(text, textLength, true, &rec->KommentarPtr, false);
      freeSizedBlock(&text);
    }
    setFormatNameText(rec->Verfahren, "JBI");
    rec->Format = FOUR_CHAR_CODE("JBI ");
  }

  // The record before decoding.
  if (k == 1 && dir.totalBits >= 2) k = dir.imageKind = 2;
  const SInt32 spp = dir.samplesPerPixel;
  if (k == 3) {
    if (spp == 2 && dir.bitsPerSampleCount == 1) dir.samplesPerPixel = 1, dir.bitsPerSample[0] = 16;
    if (!dir.hasColorMap) fillGrayPalette(rec->Palette, SInt32(std::min<SInt64>(rec->BitsProPixel, 8)), false);
    if (dir.totalBits > 8) rec->BitsProPixel = 32;
  } else if (k == 2 && spp == 2 && dir.bitsPerSampleCount <= 2 && dir.bitsPerSample[0] == 8 &&
             dir.bitsPerSample[1] == 0) {
    dir.bitsPerSample[1] = 8;
    dir.bitsPerSampleCount = 2;
    dir.totalBits = 8;
    dir.bitsPerSample[2] = 0;
  }
  if (k == 4 || k == 5 || k == 8) {
    if (dir.bitsPerSample[0] == 0) dir.bitsPerSample[0] = dir.bitsPerSample[1] = dir.bitsPerSample[2] = 8;
    rec->BitsProPixel = dir.bitsPerSample[0] == 16 ? 64 : 32;
    if (dir.samplesPerPixel == 5 && dir.bitsPerSample[3] == 0) dir.bitsPerSample[3] = dir.bitsPerSample[0];
    if (dir.samplesPerPixel == 5 && dir.bitsPerSample[4] == 0) dir.bitsPerSample[4] = dir.bitsPerSample[0];
    if (dir.samplesPerPixel == 4 && dir.bitsPerSample[3] == 0) dir.bitsPerSample[3] = dir.bitsPerSample[0];
  } else if (k == 6) {
    rec->BitsProPixel = 32;
  } else if (k == 2 && dir.samplesPerPixel == 2 && dir.bitsPerSample[0] == 8 && dir.bitsPerSample[1] == 8) {
    dir.totalBits = 16;
    rec->BitsProPixel = 32;
  } else if (k == 2 && dir.samplesPerPixel == 2 && dir.bitsPerSample[0] == 16 && dir.bitsPerSample[1] == 16) {
    // Grey with a 16-bit alpha keeps both at 16 bits: grey into red, green and blue.
    rec->BitsProPixel = 64;
  } else if (dir.samplesPerPixel >= 2 && k != 3) {
    rec->BitsProPixel = dir.bitsPerSample[0];
  }
  if ((k == 1 || k == 2) && rec->BitsProPixel != 64) {
    if (rec->BitsProPixel >= 9 && rec->BitsProPixel <= 31) rec->BitsProPixel = 16;
    else if (rec->BitsProPixel <= 8)
      fillGrayPalette(rec->Palette, SInt32(std::max<SInt64>(rec->BitsProPixel, 1)), false);
  }

  // Floating-point grey tiles are mapped by the tile decoder through the sample range.
  const bool floatTiles = dir.bitsPerSample[0] == 32 && dir.bitsPerSampleCount == 1 && dir.sMinSampleValue != 0 &&
                          dir.sMaxSampleValue != 0 && dir.tiled;
  if (floatTiles) rec->BitsProPixel = 16;

  if (k == 4 && dir.samplesPerPixel > 32) {
    report(context, kTIFFSamplesPerPixelMessage, s.name, std::to_string(dir.samplesPerPixel), s.mode,
           s.messageShown);
    return false;
  }
  // What libtiff leaves to its decoders: a compression, a predictor or a colour map the
  // pixels cannot be read without, and strips that cover the picture.
  SInt32 faultMessage = kTIFFBadTagsMessage;
  if (const std::string bad = directoryLayoutFault(dir, &faultMessage); !bad.empty()) {
    report(context, faultMessage, s.name, faultMessage == kTIFFUnknownCompressionMessage
                                              ? std::to_string(dir.compression < 0 ? dir.compression + 65536
                                                                                   : dir.compression)
                                              : std::string(),
           s.mode, s.messageShown);
    reportDamagedImageData(context, s.name, bad, -1);
    return false;
  }
  // One rule for a directory, libtiff's: one it refuses (a value out of its range, an
  // entry of the wrong count, a required entry missing) is damaged here too. The camera
  // raw words are no TIFF version libtiff opens; those directories stay ours to judge.
  if (version == 42) {
    const std::string refused = tiffDirectoryError(data, length, pageIndex);
    if (!refused.empty()) {
      report(context, refused.find("missing required") != std::string::npos ? kTIFFMissingTagsMessage
                                                                            : kTIFFBadTagsMessage,
             s.name, {}, s.mode, s.messageShown);
      reportDamagedImageData(context, s.name, refused, -1);
      return false;
    }
  }
  // The platform reader makes the whole picture at once: it is held to the budget of our
  // own decoders, counting the layer it becomes (16 bits a sample for deeper samples).
  const auto platformPictureFits = [&] {
    const SInt64 layerBits = dir.bitsPerSample[0] > 8 ? 64 : 32;
    if (dir.imageWidth <= 0 || dir.imageLength <= 0 ||
        pictureBytesWithinBudget(dir.imageWidth, dir.imageLength, layerBits, decodeBudgetForData(length)) >= 0)
      return true;
    reportPictureSizeRefused(context, s.name, dir.imageWidth, dir.imageLength, s.mode);
    if (s.messageShown) *s.messageShown = 1;
    return false;
  };

  // The platform reader; it also takes every compression libtiff decodes and our own
  // strip decoders do not (ZSTD, LZMA, WebP, LERC…).
  const bool libtiffOnly = !ownTIFFDecoderTakes(dir.compression) && platformReaderDecodesCompression(dir.compression);
  // Alpha beside colour, beside CMYK inks or beside grey.
  const bool alphaFlag = (k == 4 && dir.bitsPerSample[3] != 0) || (k == 5 && dir.samplesPerPixel >= 5) ||
                         (k == 2 && dir.samplesPerPixel == 2 && dir.bitsPerSampleCount == 2 && dir.bitsPerSample[1] != 0);
  // Wide samples (32 and 64 bits of any kind, 16-bit floats, complex numbers), whatever
  // the layout: our own strips would take a float's bits for an integer's.
  bool wide = false;
  for (int i = 0; i < 3; ++i) wide = wide || isWideTIFFSample(dir.bitsPerSample[i], dir.sampleFormat);
  // Those our own decoders do not take in any compression or layout: deeper than 32 bits,
  // 16-bit floats, complex numbers, or separate planes.
  const bool wideOnlyPlatform =
      wide && (dir.bitsPerSample[0] != 32 || dir.sampleFormat >= 4 || (dir.samplesPerPixel > 1 && !dir.chunky));
  // Grey with an 8-bit alpha is converted by the own decoders in every compression.
  const bool greyAlpha8 = k == 2 && dir.samplesPerPixel == 2 && dir.bitsPerSample[0] == 8;
  // Samples of a kind no road reads are refused by name.
  const auto refusedByName = [&](const std::string& what) {
    if (context)
      reportMessageByMode(*context, "The TIFF file \"" + s.name + "\" holds " + what + ", which Ordalith does not read.",
                          s.mode);
    if (s.messageShown) *s.messageShown = 1;
    return false;
  };
  // Complex samples have no one picture (their real and imaginary parts).
  if (dir.sampleFormat == 5 || dir.sampleFormat == 6) return refusedByName("samples that are complex numbers");
  // JPEG streams of YCbCr in separate planes: each plane a component at its own
  // subsampling, to be joined and turned into RGB, which libtiff does not do either.
  if (dir.compression == 7 && dir.photometric == 6 && dir.samplesPerPixel > 1 && !dir.chunky)
    return refusedByName("JPEG-coded YCbCr samples in separate planes");
  if (k == 8 || libtiffOnly || wideOnlyPlatform || (!floatTiles && dir.compression != 8 &&
                 (wide || length > kPlatformReaderLength ||
                  (dir.bitsPerSampleCount == 2 && dir.bitsPerSample[1] == 8 && !greyAlpha8)))) {
    if (k == 8) rec->QuellDatenSindLab = 0;
    if (!platformPictureFits()) return false;
    const bool ok = readThroughPlatform(context, document, data, length, pageIndex, alphaFlag, k == 8, dir, false,
                                        s.name, s.mode);
    if (ok) {
      // Without an embedded profile (and for CIELab, which libtiff turns into sRGB) the
      // samples are sRGB.
      if (k == 8 || !rec->ProfileValid) {
        const std::string url = ODQGetSRGBProfileURL();
        if (!url.empty()) setDocumentProfileURL(document, url);
      }
    }
    return ok;
  }

  // Refusals.
  if (dir.totalBits == 32 && dir.samplesPerPixel >= 3 && (k == 1 || k == 3)) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    return false;
  }
  if (!dir.stripOffsetsPresent && !dir.tiled) {
    report(context, kTIFFMissingTagsMessage, s.name, {}, s.mode, s.messageShown);
    return false;
  }
  // Subsampling of 0 would divide; the tags are corrupt.
  if (k == 6 && dir.compression != 6 && dir.compression != 7 &&
      (dir.yCbCrSubsamplingH <= 0 || dir.yCbCrSubsamplingV <= 0)) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    return false;
  }
  rec->sourceChannelBits = dir.bitsPerSample[0];
  if (!dir.tiled && dir.compression == 4) {
    rec->BitsProPixel = 8;
    fillGrayPalette(rec->Palette, 8, false);
  }

  // Deeper samples: uncompressed strips and float tiles are our own, and so are 12- and
  // 16-bit samples in strips or tiles of every lossless compression, which keep their
  // depth (but for CMYK, which the platform reader turns into colour).
  const bool ownCompression = dir.compression == 1 || dir.compression == 32771 || dir.compression == 5 ||
                              dir.compression == 8 || dir.compression == 32773;
  const bool cmyk16 = k == 5 && dir.bitsPerSample[0] == 16 && dir.samplesPerPixel == 4 && ownCompression &&
                      dir.sampleFormat != 3;
  const bool ownDeep = (!dir.tiled && (dir.compression == 1 || dir.compression == 32771) && k != 5) ||
                       ((dir.bitsPerSample[0] == 12 || dir.bitsPerSample[0] == 16) && ownCompression && k != 5 &&
                        dir.sampleFormat != 3) ||
                       floatTiles || cmyk16;
  if ((dir.bitsPerSample[0] >= 9 && !ownDeep) || dir.imageWidth <= 0 || dir.imageLength <= 0) {
    if (!platformPictureFits()) return false;
    applyEmbeddedProfile(rec, document, dir, data, length);
    return readThroughPlatform(context, document, data, length, pageIndex, true, false, dir, true, s.name, s.mode);
  }

  // The world, held to the image and to what the data can fill.
  SInt64 bits = rec->BitsProPixel;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32 && bits != 64) {
    report(context, kTIFFBadTagsMessage, s.name, {}, s.mode, s.messageShown);
    return false;
  }
  // The budget counts the layer the world becomes, not the packed world. Fax codes may
  // repeat a whole row in one bit: eight rows a byte, each as wide as a fax row can be
  // (a header's width alone buys nothing), and never beyond the readers' ceiling.
  const SInt64 layerBits = layerBitsForWorld(bits);
  const bool ccitt = dir.compression == 2 || dir.compression == 3 || dir.compression == 4;
  const SInt64 faxRowBytes = std::clamp<SInt64>(computeODGWorldRowBytes(dir.imageWidth, layerBits), 1,
                                                kWidestFaxRowPixels * layerBits / 8);
  const SInt64 budget = !ccitt ? decodeBudgetForData(length)
                        : length > kODGWorldMaxByteCount / 8 / faxRowBytes
                            ? readerMemoryCeiling()
                            : std::min(readerMemoryCeiling(),
                                       std::max(decodeBudgetForData(length), length * 8 * faxRowBytes));
  if (pictureBytesWithinBudget(dir.imageWidth, dir.imageLength, layerBits, budget) < 0 ||
      pictureBytesWithinBudget(dir.imageWidth, dir.imageLength, bits, kODGWorldMaxByteCount) < 0) {
    reportPictureSizeRefused(context, s.name, dir.imageWidth, dir.imageLength, s.mode);
    if (s.messageShown) *s.messageShown = 1;
    return false;
  }
  // A picture that goes to a writer unchanged keeps plain 8-bit RGB rows as the file
  // holds them: no widening to the layer's 32 bits and packing back.
  const bool keepRGBRows = context && context->picturePassesUnchanged && !s.preview && bits == 32 && k == 4 &&
                           dir.photometric == 2 && dir.chunky && dir.samplesPerPixel == 3 &&
                           dir.bitsPerSampleCount == 3 && dir.bitsPerSample[0] == 8 && dir.bitsPerSample[1] == 8 &&
                           dir.bitsPerSample[2] == 8 && dir.predictor == 1 && dir.fillOrder != 2 &&
                           (dir.compression == 1 || dir.compression == 32771 || dir.compression == 5 ||
                            dir.compression == 32773) &&
                           ext != "TIC" && ext != "DNG" && ext != "LSM";
  disposeODGWorld(&rec->BildODGWorldPtr);
  const int created =
      createODGWorld(&rec->BildODGWorldPtr, dir.imageWidth, dir.imageLength, keepRGBRows ? 24 : bits);
  if (created != 0) {
    reportFileError(context, OSErr(created == kODGWorldRecordFailed || created == kODGWorldBufferFailed ? memFullErr
                                                                                                        : created),
                    s.name, s.mode);
    if (s.messageShown) *s.messageShown = 1;
    return false;
  }
  applyEmbeddedProfile(rec, document, dir, data, length);
  startLoadTiming(document);
  if (!dir.chunky && dir.bitsPerSampleCount <= 1) dir.chunky = true;

  TIFFDecodeJob job;
  job.context = context;
  job.dir = &dir;
  job.data = data;
  job.length = length;
  job.littleEndian = le;
  job.document = document;
  job.world = rec->BildODGWorldPtr;
  job.fileName = s.name;
  job.reportMode = s.mode;
  job.progress = s.progress;
  job.file = s.file;
  job.messageShown = s.messageShown;
  ODGWorld* fifth = nullptr;
  // JPEG holds a fifth sample only in separate planes.
  if (k == 5 && dir.samplesPerPixel >= 5 && dir.compression != 6 && (dir.compression != 7 || !dir.chunky) &&
      createODGWorld(&fifth, dir.imageWidth, dir.imageLength, 8) == 0)
    job.fifthChannel = fifth;

  bool ok = false;
  const SInt32 compression = dir.compression;
  // A picture read once top to bottom by the job's steps: uncompressed 8-bit RGB rows
  // are read from the file only as the steps ask for them.
  bool rowsInOrder = false;
  if (context && context->pictureRowsInOrder && !s.preview && bits == 32 && k == 4 && dir.photometric == 2 &&
      dir.chunky && dir.samplesPerPixel == 3 && dir.bitsPerSampleCount == 3 && dir.bitsPerSample[0] == 8 &&
      dir.bitsPerSample[1] == 8 && dir.bitsPerSample[2] == 8 && dir.fillOrder != 2 && compression == 1 &&
      dir.extraSamples == 0 && ext != "TIC" && ext != "DNG" && ext != "LSM" && s.file && !job.fifthChannel) {
    UInt8 path[4096] = {0};
    CGBitmapContextRowFill fill = nullptr;
    void (*release)(void*) = nullptr;
    void* info = nullptr;
    if (FSRefMakePath(s.file, path, sizeof path) == noErr &&
        deferTIFFRGBRows(job, reinterpret_cast<const char*>(path), &fill, &release, &info)) {
      if (setCurrentImageFromRowFill(document, std::size_t(dir.imageWidth), std::size_t(dir.imageLength), fill,
                                     release, info)) {
        rowsInOrder = ok = true;
        disposeODGWorld(&rec->BildODGWorldPtr);
      } else {
        release(info);
      }
    }
  }
  if (rowsInOrder) {
  } else if (dir.tiled) {
    ok = decodeTIFFTiles(job);
  } else {
    switch (compression) {
      case 1:
      case 32771: ok = decodeTIFFUncompressed(job); break;
      case 2: ok = decodeTIFFModifiedHuffman(job); break;
      case 3: ok = dir.t4OneDimensional ? decodeTIFFGroup3OneDimensional(job) : decodeTIFFGroup3TwoDimensional(job); break;
      case 4: ok = decodeTIFFGroup4(job); break;
      case 5:
        if (dir.predictor != 1 && dir.predictor != 2) {
          report(context, kTIFFPredictorMessage, s.name, {}, s.mode, s.messageShown);
          ok = false;
        } else {
          ok = decodeTIFFLZWStrips(job);
        }
        break;
      case 6:
      case 7: ok = decodeTIFFJPEG(job); break;
      case 8: ok = decodeTIFFDeflate(job); break;
      case 32773: ok = decodeTIFFPackBits(job); break;
      case 34661: {
        disposeODGWorld(&fifth);
        const bool read = decodeTIFFJBIG(job);
        return read;
      }
      default:  // the compressions ownTIFFDecoderTakes leaves out
        report(context, kTIFFUnknownCompressionMessage, s.name, std::to_string(compression), s.mode,
               s.messageShown);
        ok = false;
        break;
    }
  }
  ODGWorld* world = rec->BildODGWorldPtr;
  if (ok && dir.fillOrder == 2 && (compression == 1 || compression == 2 || compression == 3 || compression == 4 ||
                                   compression == 32771) && !dir.tiled)
    reverseBitsInWorldRows(world, world->height, false, nullptr, nullptr);

  if (ok && world) {
    const SInt64 all = world->rowBytes * world->height;
    const bool invertWorld = ext == "TIC";
    if (invertWorld)
      for (SInt64 i = 0; i < all; ++i) world->pixels[i] = UInt8(~world->pixels[i]);
    if (dir.photometric == 0) {
      if (world->bitsPerPixel <= 8)
        for (SInt64 i = 0; i < all; ++i) world->pixels[i] = UInt8(~world->pixels[i]);
      else if (world->bitsPerPixel == 16)
        invertInt16Values(world->pixels, all);
    }
    if (world->bitsPerPixel <= 8 && standardUserDefaultFlag(context, "ODTIFFInvertUponOpening"))
      for (SInt64 i = 0; i < all; ++i) world->pixels[i] = UInt8(~world->pixels[i]);
  }

  if (dir.modelTiepointCount > 0 && dir.modelPixelScaleCount > 0) {
    rec->GeoValid = 1;
    rec->GeoScaleX = dir.modelPixelScale[0];
    rec->GeoScaleY = dir.modelPixelScale[1];
    rec->GeoX0 = dir.modelTiepoints[0];
    rec->GeoY0 = dir.modelTiepoints[1];
    rec->GeoX1 = dir.modelTiepoints[3];
    rec->GeoY1 = dir.modelTiepoints[4];
    std::string name(reinterpret_cast<const char*>(rec->Verfahren + 1), rec->Verfahren[0]);
    setFormatNameText(rec->Verfahren, name + ", GEO");
  }

  if (ok) stopLoadTiming(document);
  if (job.cancel) {
    if (s.messageShown) *s.messageShown = 1;
    ok = false;
  }
  if (!ok) {
    disposeODGWorld(&rec->BildODGWorldPtr);
    disposeODGWorld(&fifth);
    return false;
  }
  const bool alpha = ((dir.bitsPerSampleCount > 3 || dir.samplesPerPixel >= 4) &&
                      (rec->BitsProPixel == 32 || rec->BitsProPixel == 64) && k != 5) ||
                     (k == 2 && dir.bitsPerSampleCount == 2 && dir.samplesPerPixel == 2 &&
                      ((dir.bitsPerSample[0] == 8 && dir.bitsPerSample[1] == 8) ||
                       (dir.bitsPerSample[0] == 16 && dir.bitsPerSample[1] == 16)));
  // Associated alpha: the colours are made straight, as the layer keeps them.
  if (alpha && tiffExtraSampleIsAssociated(dir.extraSamples)) unpremultiplyTIFFWorld(world);
  if (rowsInOrder) {
  } else if (k == 5 && (world->bitsPerPixel == 32 || world->bitsPerPixel == 64)) commitCMYKODGWorldToCurrentLayer(document);
  else if (world->bitsPerPixel == 24) commitRGBRowsODGWorldToCurrentLayer(document);
  else commitODGWorldToCurrentLayer(document, alpha, true);

  if (UInt16(dir.photometric) == 34892) {  // kept as a signed 16-bit value
    if (CGContextRef image = getCurrentImageContext(document)) applyGammaToContext(image, 2.2);
  }
  if (ext == "DNG" && rec->BitsProPixel == 64 && rec->KommentarPtr) {
    const std::string_view comment(static_cast<const char*>(rec->KommentarPtr),
                                   getSizedBlockSize(rec->KommentarPtr));
    if (comment.find("Scanned Kodak Negative") != std::string_view::npos ||
        comment.find("Scanned Kodak B&W Negative") != std::string_view::npos ||
        comment.find("Scanned Fuji Negative") != std::string_view::npos) {
      if (CGContextRef image = getCurrentImageContext(document))
        invertRGB16Components(CGBitmapContextGetData(image),
                              SInt64(CGBitmapContextGetBytesPerRow(image) * CGBitmapContextGetHeight(image)));
    }
  }
  rec->TIFFOrientierung = dir.orientation;
  if (dir.orientationSeen) rec->Orientierung = dir.orientation;

  if ((dir.bitsPerSampleCount > 3 || dir.samplesPerPixel >= 4) && (rec->BitsProPixel == 32 || k == 5)) {
    if (k == 5) {
      rec->QuellDatenSindCMYK = 1;
    } else {
      if (dir.bitsPerSampleCount >= 5 && context)
        reportNumberedMessage(*context, kTIFFSecondAlphaMessage, s.name, {}, s.mode);
    }
  }
  if (ext == "LSM" && (dir.bitsPerSampleCount == 2 || dir.bitsPerSampleCount == 3) && dir.newSubfileType == 0)
    splitLSMChannels(document, dir.bitsPerSampleCount);

  if (fifth) {
    // The fifth channel holds inverted values, as alpha contexts do.
    CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
    CGContextRef alphaContext = CGBitmapContextCreate(nullptr, std::size_t(fifth->width), std::size_t(fifth->height),
                                                      8, 0, grey, kCGImageAlphaNone);
    CGColorSpaceRelease(grey);
    if (alphaContext) {
      auto* out = static_cast<UInt8*>(CGBitmapContextGetData(alphaContext));
      const std::size_t rb = CGBitmapContextGetBytesPerRow(alphaContext);
      for (SInt64 y = 0; y < fifth->height; ++y)
        std::memcpy(out + std::size_t(y) * rb, fifth->pixels + y * fifth->rowBytes, std::size_t(fifth->width));
      setCurrentAlphaContext(document, alphaContext);
      CGContextRelease(alphaContext);
    }
    disposeODGWorld(&fifth);
  }
  if (dir.layerTransparency && !getCurrentAlphaContext(document)) setCurrentAlphaContext(document, dir.layerTransparency);
  return true;
}

bool isIntensityMapping(ODDocumentData* document) {
  const T_BildRecS* rec = document->bildPtr();
  if (rec->Seiten != 3 || rec->AktSeite != 0 || rec->BitsProPixel != 16 || !rec->KommentarPtr) return false;
  const std::size_t n = getSizedBlockSize(rec->KommentarPtr);
  static constexpr std::string_view kHead = "[Intensity Mapping]";
  return n > 100 && std::memcmp(rec->KommentarPtr, kHead.data(), kHead.size()) == 0;
}

}  // namespace

bool ownTIFFDecoderTakes(SInt32 compression) {
  switch (compression) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 32771: case 32773: case 34661:
      return true;
    default: return false;
  }
}

bool readTIFFImage(ODBContextManager* context, ODDocumentData* document, UInt8* data, SInt64 length,
                   const FSRef* file, const std::string& fileName, SInt16 reportMode, ProgressReporter* progress,
                   bool preview, SInt32 previewWidth, SInt32 previewHeight, SubImageState* subImage,
                   UInt8* messageShown) {
  if (!document || !data || length < 8) return false;
  // A TIFF header whose first directory lies beyond the data: the file was cut before
  // its directory (writers often put it last). Said as such, not left unexplained.
  const bool little = data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0;
  const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42;
  if (little || big) {
    const SInt64 first = little ? SInt64(data[4]) | SInt64(data[5]) << 8 | SInt64(data[6]) << 16 | SInt64(data[7]) << 24
                                : SInt64(data[4]) << 24 | SInt64(data[5]) << 16 | SInt64(data[6]) << 8 | SInt64(data[7]);
    if (first + 2 > length) {
      if (context)
        reportMessageByMode(*context,
                            "The file \"" + fileName + "\" is damaged: its first directory, at byte " +
                                std::to_string(first) + ", lies beyond the end of its " + std::to_string(length) +
                                " bytes.",
                            reportMode);
      return false;
    }
  }
  ReadState s{context, document, data, length, file, fileName, reportMode, progress, preview,
              previewWidth, previewHeight, subImage, messageShown};
  const bool result = readPage(s);
  // Pages lost to a cut: the page read is whole, the file is not.
  if (result && !preview && !incompleteImageDataReported())
    if (const SInt32 pages = pagesBeforeCut(data, length))
      reportDamagedImageData(context, fileName,
                             "it ends before its page " + std::to_string(pages + 1) + ", whose directory lies beyond it",
                             reportMode);
  if (isIntensityMapping(document)) {
    auto green = ODDocumentData::create(context);
    auto blue = ODDocumentData::create(context);
    SubImageState greenState{1, 1, 3}, blueState{1, 2, 3};
    ReadState gs = s, bs = s;
    gs.document = green.get(), gs.subImage = &greenState, gs.mode = 0;
    bs.document = blue.get(), bs.subImage = &blueState, bs.mode = 0;
    if (green && blue && readPage(gs) && readPage(bs))
      mergeIntensityMappingPages(document, green.get(), blue.get());
  }
  return result;
}

namespace {

void releaseWorldPixels(void*, void* data) { freeODGWorldPixels(data); }

}  // namespace

void commitCMYKODGWorldToCurrentLayer(ODDocumentData* document) {
  T_BildRecS* rec = document->bildPtr();
  ODGWorld* world = rec->BildODGWorldPtr;
  const std::size_t width = std::size_t(world->width), height = std::size_t(world->height);
  const std::size_t bitsPerPixel = world->bitsPerPixel == 64 ? 64 : 32;
  const std::size_t tight = width * bitsPerPixel / 8;
  // The world's buffer becomes the layer's, its rows closed up where the world had room
  // behind them: the plates are never held twice.
  if (world->pixels && height > 0 && tight <= std::size_t(world->rowBytes)) {
    if (CGContextRef image = ODQCreateBitmapContextForColorModelWithData(world->pixels, width, height, bitsPerPixel,
                                                                         kODQModelRGB, false, releaseWorldPixels,
                                                                         nullptr)) {
      const std::size_t from = std::size_t(world->rowBytes);
      UInt8* pixels = takeODGWorldPixels(world);
      if (from != tight)
        for (std::size_t y = 1; y < height; ++y) std::memmove(pixels + y * tight, pixels + y * from, tight);
      setCurrentImageContext(document, image);
      CGContextRelease(image);
      disposeODGWorld(&rec->BildODGWorldPtr);
      return;
    }
  }
  CGContextRef image = ODQCreateBitmapContextForColorModelWithData(nullptr, width, height, bitsPerPixel, kODQModelRGB,
                                                                   false, nullptr, nullptr);
  if (image) {
    auto* out = static_cast<UInt8*>(CGBitmapContextGetData(image));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
    const std::size_t bytes = std::min(rowBytes, std::size_t(world->rowBytes));
    for (SInt64 y = 0; y < world->height; ++y)
      std::memcpy(out + std::size_t(y) * rowBytes, world->pixels + y * world->rowBytes, bytes);
    setCurrentImageContext(document, image);
    CGContextRelease(image);
  }
  disposeODGWorld(&rec->BildODGWorldPtr);
}

bool readTIFFImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length < 8) return false;
  UInt8 shown = 0;
  const bool read = readTIFFImage(r.context, r.document, *r.data, *r.length, r.file, r.name, SInt16(r.reportMode),
                                  r.progress, r.preview, r.previewWidth, r.previewHeight,
                                  static_cast<SubImageState*>(r.subImageState), &shown);
  if (shown && r.stopFlag) *r.stopFlag = 1;
  return read;
}

}  // namespace od
