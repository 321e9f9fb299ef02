#include "Backend/Formats/Raster/PNGReader.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Raster/APNGFrames.h"
#include "Backend/Formats/Raster/PNGRows.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/MappedSizedBlock.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/FirstPictureJob.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

constexpr UInt8 kPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr UInt8 kJNGSignature[8] = {0x8B, 0x4A, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
/// Largest decompressed ICC profile taken from an iCCP chunk.
constexpr std::uint64_t kMaxICCProfileBytes = 10'240'000;
/// Largest decompressed XMP packet taken from a compressed iTXt chunk.
constexpr std::uint64_t kMaxXMPBytes = 64u << 20;
constexpr SInt32 kZLibDamageMessage = 122;
/// Most bytes of image data in several chunks joined into a buffer of their own to be
/// inflated in one call, whatever the image: more is joined only while it stays within
/// the inflated size (see joinedDataLimit).
constexpr std::size_t kMaxJoinedImageData = std::size_t(16) << 20;

/// Data chunks (IDAT or JDAT) in file order: offsets and lengths of their data.
struct ChunkList {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> lengths;
  void add(std::uint64_t offset, std::uint32_t length) {
    offsets.push_back(offset);
    lengths.push_back(length);
  }
  bool empty() const { return offsets.empty(); }
  std::uint64_t totalLength() const {
    std::uint64_t n = 0;
    for (std::uint32_t l : lengths) n += l;
    return n;
  }
};

/// Everything the chunk pass collects.
struct PNGReadState {
  const UInt8* file = nullptr;
  std::uint64_t fileLength = 0;
  SInt64 width = 0;
  SInt64 height = 0;
  int bitDepth = 0;
  int colourType = -1;
  int interlace = 0;
  int compression = 0;
  int filter = 0;
  int headerChunks = 0;        // IHDR and JHDR chunks met
  bool headerOutOfPlace = false;  // a header chunk after another chunk (CgBI aside)
  bool cgbi = false;
  bool jng = false;
  bool jngColourValid = false;
  bool jngAlpha = false;      // colour types 12 and 14
  int jngCompression = 0;     // of the colour: 8, JPEG
  int jngAlphaDepth = 0;
  int jngAlphaCompression = 0;  // 0: grey PNG samples in IDAT; 8: a grey JPEG in JDAA
  ChunkList idat;
  ChunkList jdat;
  ChunkList jdaa;
  // Indexed transparency: 256 alpha values, all opaque until a tRNS sets the first ones.
  UInt8 alphaTable[256];
  int alphaCount = 0;
  bool hasColourKey = false;
  UInt16 colourKey[3] = {0, 0, 0};
  // Animation.
  SInt64 frameCount = 0;
  SInt32 plays = 0;
  SInt64 frameIndex = -1;
  std::vector<APNGFrameEntry> frames;
  bool idatSeen = false;
  bool badChunkCRC = false;  // a chunk whose CRC does not match its bytes
  bool iendSeen = false;     // the file's end chunk arrived
  int paletteEntries = 0;
  bool paletteSeen = false;  // a PLTE chunk of at least one entry (noted in the header pass)
  bool imageDataBegun = false;  // an IDAT chunk was met (noted in the header pass)
  bool imageDataEnded = false;  // and a chunk of another type after it
  int paletteChunks = 0;
  bool animated = false;          // an animation control of frames
  bool defaultFrameSeen = false;  // its first frame control, before the image data
  std::string chunkFault;       // the first chunk out of its place, repeated or unknown
  // Chunks kept for the next save.
  ODKeptFileChunks kept;
};

/// The frame log lines (logged only with the -Log switch).
void logChunkValue(const char* format, long value) { logDebugMessage(format, value); }

// ---- Chunk readers --------------------------------------------------------------------

void readJNGHeader(ByteReader& r, PNGReadState& s) {
  s.width = r.s32be();
  s.height = r.s32be();
  const int jngColour = r.u8();
  s.jngColourValid = jngColour == 8 || jngColour == 10 || jngColour == 12 || jngColour == 14;
  s.colourType = (jngColour == 8 || jngColour == 12) ? 0 : 2;
  s.bitDepth = 8;
  s.jngAlpha = jngColour == 12 || jngColour == 14;
  r.skip(1);  // the colour's sample depth
  s.jngCompression = r.u8();
  r.skip(1);  // the colour's interlace: baseline or progressive JPEG, told by the stream
  s.jngAlphaDepth = r.u8();
  s.jngAlphaCompression = r.u8();
  s.filter = r.u8();
  s.interlace = r.u8();
}

void readPNGPhysicalResolution(ByteReader& r, T_BildRecS* rec) {
  const UInt32 x = r.u32be(), y = r.u32be();
  const UInt8 unit = r.u8();
  if (r.ok() && unit == 1) {
    rec->Xdpi = x * 0.0254;
    rec->Ydpi = y * 0.0254;
  }
}

void readPNGSignificantBits(ByteReader& r) { r.skip(std::min<std::size_t>(r.remaining(), 4)); }

void readPNGTransparency(ByteReader& r, PNGReadState& s, T_BildRecS* rec) {
  // A tRNS before a valid header has nothing to refer to (and its depth no ramp).
  if (!isValidPNGDepth(s.colourType, s.bitDepth)) return;
  switch (s.colourType) {
    case 0: {
      if (r.remaining() < 2) return;
      const UInt16 v = r.u16be();
      rec->TransparentIndex = v;
      if (s.bitDepth == 16) {
        // The key keeps all 16 bits, as the colour branch does.
        rec->TransparentRGB = RGBColor{v, v, v};
      } else {
        // The ramp has 2^depth levels.
        const unsigned levels = 1u << s.bitDepth;
        const unsigned level = std::min<unsigned>(v, levels - 1);
        const UInt8 grey = UInt8(level * 255 / (levels - 1));
        assignRGBColor8(&rec->TransparentRGB, grey, grey, grey);
      }
      rec->TransparentAktiv = 1;
      s.hasColourKey = true;
      s.colourKey[0] = v;
      break;
    }
    case 2: {
      if (r.remaining() < 6) return;
      const UInt16 red = r.u16be(), green = r.u16be(), blue = r.u16be();
      if (s.bitDepth == 16) {
        rec->TransparentRGB = RGBColor{red, green, blue};
      } else {
        assignRGBColor8(&rec->TransparentRGB, UInt8(red), UInt8(green), UInt8(blue));
      }
      rec->TransparentAktiv = 1;
      s.hasColourKey = true;
      s.colourKey[0] = red;
      s.colourKey[1] = green;
      s.colourKey[2] = blue;
      break;
    }
    case 3: {
      std::memset(s.alphaTable, 255, sizeof s.alphaTable);
      // The table has 256 entries: a longer tRNS counts only its first 256 bytes.
      s.alphaCount = int(std::min<std::size_t>(r.remaining(), 256));
      r.read(s.alphaTable, std::size_t(s.alphaCount));
      break;
    }
    default: break;
  }
}

/// A text chunk's keyword and text as the comment takes them: UTF-8, lines ended by CR,
/// the keyword's NUL as a colon; the keyword "Comment" goes, a "Software" chunk is none.
void appendPNGTextToComment(std::string text, T_BildRecS* rec) {
  for (char& c : text) {
    if (c == '\n') c = '\r';
    if (c == '\0') c = ':';
  }
  std::string head = text.substr(0, 255);
  for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::size_t start = 0;
  if (head.rfind("COMMENT", 0) == 0) start = std::min<std::size_t>(8, text.size());
  else if (head.rfind("SOFTWARE", 0) == 0) return;
  appendBytesToComment(text.data() + start, std::int64_t(text.size() - start), true, &rec->KommentarPtr, false);
}

/// Whether a text chunk's keyword (the bytes up to its NUL) is "Comment": only that text
/// is the picture's comment. Every other key is its own, kept for the next save.
bool isCommentKeyword(const ByteReader& r) {
  constexpr std::string_view kComment = "comment";
  if (r.remaining() < kComment.size() + 1 || r.current()[kComment.size()] != 0) return false;
  for (std::size_t i = 0; i < kComment.size(); ++i)
    if (std::tolower(r.current()[i]) != kComment[i]) return false;
  return true;
}

void keepChunk(PNGReadState& s, const char type[4], const ByteReader& r) {
  ODKeptFileChunks::Chunk chunk;
  std::memcpy(chunk.type.data(), type, 4);
  chunk.data.assign(r.current(), r.current() + r.remaining());
  s.kept.chunks.push_back(std::move(chunk));
}

/// The background colour of a bKGD chunk in the form of the header read before it (a
/// grey level, an RGB colour, a palette index), as 16-bit components. A chunk whose
/// length does not fit the colour type, or an index beyond the palette, is left out.
void readPNGBackground(ByteReader& r, PNGReadState& s, const T_BildRecS* rec) {
  if (!isValidPNGDepth(s.colourType, s.bitDepth)) return;
  const auto widen = [&](UInt16 v) -> UInt16 {
    if (s.bitDepth == 16) return v;
    const unsigned top = (1u << s.bitDepth) - 1;
    return UInt16(std::min<unsigned>(v, top) * 65535u / top);
  };
  RGBColor c{0, 0, 0};
  if ((s.colourType == 0 || s.colourType == 4) && r.remaining() == 2) {
    const UInt16 v = widen(r.u16be());
    c = RGBColor{v, v, v};
  } else if ((s.colourType == 2 || s.colourType == 6) && r.remaining() == 6) {
    const UInt16 red = r.u16be(), green = r.u16be(), blue = r.u16be();
    c = RGBColor{widen(red), widen(green), widen(blue)};
  } else if (s.colourType == 3 && r.remaining() == 1) {
    const UInt8 index = r.u8();
    if (index >= s.paletteEntries) return;
    c = rec->Palette[index];
  } else {
    return;
  }
  s.kept.hasBackground = true;
  s.kept.background = c;
}

/// tEXt is Latin-1 by the PNG standard: its bytes above 127 become their UTF-8 form.
void readPNGTextChunk(ByteReader& r, T_BildRecS* rec) {
  std::string text;
  text.reserve(r.remaining());
  for (std::size_t i = 0; i < r.remaining(); ++i) {
    const UInt8 b = r.current()[i];
    if (b < 0x80) {
      text += char(b);
    } else {
      text += char(0xC0 | (b >> 6));
      text += char(0x80 | (b & 0x3F));
    }
  }
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());  // CR LF reads as one line end
  appendPNGTextToComment(std::move(text), rec);
}

/// An uncompressed iTXt other than XMP: keyword, then UTF-8 text after the language
/// tag and the translated keyword (a compressed one is not read).
void readPNGInternationalTextChunk(ByteReader& r, T_BildRecS* rec) {
  const auto* bytes = reinterpret_cast<const char*>(r.current());
  const std::string_view all(bytes, r.remaining());
  const std::size_t keyEnd = all.find('\0');
  if (keyEnd == std::string_view::npos || keyEnd + 3 > all.size() || all[keyEnd + 1] != 0) return;
  const std::size_t languageEnd = all.find('\0', keyEnd + 3);
  if (languageEnd == std::string_view::npos) return;
  const std::size_t translatedEnd = all.find('\0', languageEnd + 1);
  if (translatedEnd == std::string_view::npos) return;
  std::string text(all.substr(0, keyEnd + 1));
  text += all.substr(translatedEnd + 1);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  appendPNGTextToComment(std::move(text), rec);
}

void readPNGXMPChunk(ByteReader& r, T_BildRecS* rec) {
  constexpr std::string_view kKeyword = "XML:com.adobe.xmp";
  if (r.remaining() < kKeyword.size() + 1 || std::memcmp(r.current(), kKeyword.data(), kKeyword.size()) != 0 ||
      r.current()[kKeyword.size()] != 0)
    return;
  r.skip(kKeyword.size() + 1);
  const UInt8 compressed = r.u8();
  r.u8();  // compression method
  // Language tag and translated keyword, each up to its NUL (empty in most files).
  for (int field = 0; field < 2; ++field)
    while (r.ok() && !r.atEnd() && r.u8() != 0) {
    }
  if (!r.ok()) return;
  std::vector<UInt8> packet;
  if (compressed) {
    packet = gunzipData(std::span<const UInt8>(r.current(), r.remaining()), kMaxXMPBytes);
    if (packet.empty()) return;
  } else {
    packet.assign(r.current(), r.current() + r.remaining());
  }
  Handle h = NewHandle(Size(packet.size()));
  if (!h) return;
  if (!packet.empty()) std::memcpy(*h, packet.data(), packet.size());
  freeHandleAndClearRef(&rec->XMPHdl);
  rec->XMPHdl = h;
}

void readPNGICCProfileChunk(ByteReader& r, ODDocumentData* document, std::string* name) {
  const std::size_t nameLength = std::min<std::size_t>(
      std::size_t(std::find(r.current(), r.current() + r.remaining(), UInt8(0)) - r.current()), 79);
  const std::string profileName(reinterpret_cast<const char*>(r.current()), nameLength);
  while (!r.atEnd() && r.u8() != 0) {
  }
  r.skip(1);  // compression method
  if (!r.ok() || r.remaining() < 100) return;
  // The profile is taken only when it inflates completely within the limit.
  std::vector<UInt8> profile = gunzipData(std::span<const UInt8>(r.current(), r.remaining()), kMaxICCProfileBytes);
  if (profile.empty()) return;
  std::string url = ODQSaveProfileDataToProfilesFolder(profile.data(), profile.size());
  if (url.empty()) return;
  document->setProfileURL(url);
  document->bildPtr()->ProfileValid = 1;
  *name = profileName;
}

/// An eXIf chunk: the EXIF block as its TIFF structure (an "Exif" heading before it, as
/// some writers put one, is passed over).
void readPNGEXIFChunk(ByteReader& r, T_BildRecS* rec) {
  const UInt8* data = r.current();
  std::size_t length = r.remaining();
  if (length >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
    data += 6;
    length -= 6;
  }
  if (length < 9) return;
  EXIFStructRec* parsed = nullptr;
  parseEXIFBlock(data, SInt64(length), 0, 0, 0, &parsed);
  if (!parsed) return;
  freeEXIFStruct(&rec->EXIFDataPtr);
  rec->EXIFDataPtr = parsed;
  formatEXIFTextRecords(rec->EXIFDataPtr);
}

// A chunk the reader skips is reported in the log, never in the image's comment: a
// comment made of them was written back into every file saved, as if the user wrote it.
void recordUnknownChunk(ByteReader& r, const char type[4], SInt64 length) {
  logDebugMessage("%s", (std::string(type, 4) + " chunklen " + std::to_string(length) + " ignored:").c_str());
  const std::size_t available = r.remaining();
  std::string ascii = "ASCII: ";
  for (std::size_t i = 0; i < std::min<std::size_t>(available, 200); ++i) {
    const UInt8 b = r.current()[i];
    if (b <= 31) {
      ascii += '.';
    } else if (b < 0x80) {
      ascii += char(b);
    } else {  // the character of that code, kept valid UTF-8
      ascii += char(0xC0 | (b >> 6));
      ascii += char(0x80 | (b & 0x3F));
    }
  }
  logDebugMessage("%s", ascii.c_str());
  std::string hex = "HEX: ";
  for (std::size_t i = 0; i < std::min<std::size_t>(available, 100); ++i) hex += makeHexByteString(r.current()[i]);
  logDebugMessage("%s", hex.c_str());
}

void readAnimationControl(ByteReader& r, PNGReadState& s) {
  const SInt32 count = r.s32be();
  const SInt32 plays = r.s32be();
  if (!r.ok() || count <= 0 || !s.frames.empty()) return;
  // The film holds kAPNGMaxFrames frames: a larger count is cut to that many.
  s.frameCount = std::min<SInt64>(count, kAPNGMaxFrames);
  s.plays = plays < 0 ? 0 : plays;
  s.frames.reserve(std::size_t(s.frameCount));
}

void readFrameControl(ByteReader& r, PNGReadState& s) {
  ++s.frameIndex;
  if (s.frameIndex >= s.frameCount) return;
  APNGFrameEntry f;
  f.sequence = r.s32be();
  f.width = r.s32be();
  f.height = r.s32be();
  f.x = r.s32be();
  f.y = r.s32be();
  f.delayNumerator = r.u16be();
  f.delayDenominator = r.u16be();
  if (f.delayDenominator <= 0) f.delayDenominator = 100;
  f.dispose = r.u8();
  f.blend = r.u8();
  if (!r.ok()) f.width = f.height = 0;  // a short fcTL gives a frame without pixels
  // The frame announced before the image data is the default image.
  f.isDefaultImage = !s.idatSeen;
  logChunkValue("Frame: %ld", long(s.frameIndex));
  logChunkValue("Width: %ld", long(f.width));
  logChunkValue("Height: %ld", long(f.height));
  logChunkValue("Disposal: %ld", long(f.dispose));
  logChunkValue("Blend: %ld", long(f.blend));
  s.frames.push_back(std::move(f));
}

// ---- Decoding -------------------------------------------------------------------------

/// Bytes the image data inflates to when complete.
std::uint64_t decodedImageDataBytes(const PNGReadState& s) {
  return pngInflatedImageBytes(s.width, s.height, s.bitDepth, s.colourType, s.interlace == 1);
}

/// Rows of the world the image data can fill at most: all of them when the compressed
/// data could hold the whole image, else only as many as it could inflate to, so that
/// a few bytes of data never buy memory for rows that cannot arrive. 0 when the data
/// cannot fill a single row, and for an interlaced image the data cannot fill (its
/// passes spread over every row).
SInt64 rowsTheDataCanFill(const PNGReadState& s) {
  const std::uint64_t reachable = (s.idat.totalLength() + 1) * kDeflateMaxExpansion;
  if (decodedImageDataBytes(s) <= reachable) return s.height;
  if (s.interlace == 1) return 0;
  const std::uint64_t rows = reachable / std::uint64_t(pngPackedRowBytes(s.width, s.bitDepth, s.colourType) + 1);
  return rows == 0 ? 0 : SInt64(std::min<std::uint64_t>(std::uint64_t(s.height), rows + 1));
}

/// The rows of the image data in the order they come (one Adam7 pass after another for
/// interlaced files): each is unfiltered against the one before and stored into the
/// world as soon as it is complete. Rows are handed over with their filter byte first.
class PNGRowSink {
 public:
  PNGRowSink(const PNGReadState& s, ODGWorld* world, ProgressReporter* progress)
      : s_(s), world_(world), progress_(progress), interlaced_(s.interlace == 1),
        bpp_(pngFilterBytesPerPixel(s.bitDepth, s.colourType)), worldBits_(int(world->bitsPerPixel)) {
    const std::size_t fullRow = std::size_t(pngPackedRowBytes(s.width, s.bitDepth, s.colourType));
    zeros_.assign(fullRow + 1, 0);
    kept_.resize(fullRow + 1);
    if (interlaced_) passPixels_.resize(std::size_t(world->rowBytes));
    for (int p = 0; p < 7; ++p) {
      passWidth_[p] = interlaced_ ? getAdam7PassWidth(s.width, p) : p == 6 ? s.width : 0;
      passRows_[p] = interlaced_ ? getAdam7PassHeight(s.height, p) : p == 6 ? s.height : 0;
      if (passWidth_[p] == 0) passRows_[p] = 0;
      rowsToDecode_ += passRows_[p];
    }
    pass_ = -1;
    nextPass();
  }

  /// Bytes the next row takes with its filter byte; 0 when no row is left to store.
  std::size_t nextRowBytes() const { return pass_ < 7 ? rowBytes_ + 1 : 0; }

  /// Unfilters the row in place and stores it. It stays the previous row until the next
  /// row is taken or keepPrevious() copies it out.
  void take(UInt8* row) {
    if (!unfilterPNGRow(row[0], row + 1, previous_, rowBytes_, bpp_)) badFilter_ = true;
    const SInt64 y = interlaced_ ? kAdam7StartY[pass_] + row_ * kAdam7StepY[pass_] : row_;
    UInt8* target = world_->pixels + y * world_->rowBytes;
    if (interlaced_) {
      storePNGRowPixels(row + 1, passPixels_.data(), passWidth_[pass_], s_.colourType, s_.bitDepth, s_.cgbi);
      storeAdam7PassRow(passPixels_.data(), passWidth_[pass_], target, pass_, worldBits_);
    } else {
      storePNGRowPixels(row + 1, target, passWidth_[pass_], s_.colourType, s_.bitDepth, s_.cgbi);
      rowsStored_ = y + 1;
    }
    previous_ = row + 1;
    ++decoded_;
    reportProgressValue(progress_, SInt32(decoded_ * 100 / rowsToDecode_));
    if (++row_ >= passRows_[pass_]) nextPass();
    // A world cut to the rows the data can fill ends the rows there.
    else if (!interlaced_ && row_ >= world_->height) pass_ = 7;
  }

  /// Copies the previous row out of a buffer that is about to be reused.
  void keepPrevious() {
    if (previous_ == zeros_.data() + 1 || previous_ == kept_.data() + 1) return;
    std::memcpy(kept_.data() + 1, previous_, rowBytes_);
    previous_ = kept_.data() + 1;
  }

  /// Whether every row arrived complete and every filter type was known.
  bool complete() const { return !badFilter_ && decoded_ == rowsToDecode_; }
  SInt64 rowsStored() const { return rowsStored_; }

 private:
  void nextPass() {
    do ++pass_;
    while (pass_ < 7 && passRows_[pass_] == 0);
    row_ = 0;
    previous_ = zeros_.data() + 1;  // each pass starts against a row of zeros
    if (pass_ < 7) rowBytes_ = std::size_t(pngPackedRowBytes(passWidth_[pass_], s_.bitDepth, s_.colourType));
    if (pass_ < 7 && !interlaced_ && world_->height <= 0) pass_ = 7;
  }

  const PNGReadState& s_;
  ODGWorld* world_;
  ProgressReporter* progress_;
  bool interlaced_;
  int bpp_;
  int worldBits_;
  SInt64 passWidth_[7] = {}, passRows_[7] = {};
  SInt64 rowsToDecode_ = 0, decoded_ = 0, rowsStored_ = 0;
  int pass_ = 0;
  SInt64 row_ = 0;
  std::size_t rowBytes_ = 0;
  const UInt8* previous_ = nullptr;
  std::vector<UInt8> zeros_, kept_, passPixels_;
  bool badFilter_ = false;
};

/// A mapped file's image data handed back to the system as it is used up: the pages of
/// compressed data already inflated (or joined into one piece) leave the process, so the
/// picture is never held beside the whole file, nor the joined data beside the chunks it
/// came from. Data that is not a mapped file's is left alone (releaseMappedFileBytes).
class SpentImageData {
 public:
  explicit SpentImageData(const PNGReadState& s)
      : s_(s), from_(s.idat.empty() ? nullptr : s.file + s.idat.offsets[0]) {}

  /// The chunks before chunk are used up; handed back once a few MiB have gathered, or
  /// at once with now.
  void spentBefore(std::size_t chunk, bool now = false) {
    if (!from_ || chunk == 0) return;
    const UInt8* end = s_.file + s_.idat.offsets[chunk - 1] + s_.idat.lengths[chunk - 1];
    if (end <= from_ || (!now && std::size_t(end - from_) < kStep)) return;
    releaseMappedFileBytes(from_, std::uint64_t(end - from_));
    // The page the end lies in was not handed back: the next span starts there.
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto pageStart = reinterpret_cast<const UInt8*>(reinterpret_cast<std::uintptr_t>(end) & ~(page - 1));
    from_ = std::max(from_, pageStart);
  }
  void spentAll() { spentBefore(s_.idat.offsets.size(), true); }

 private:
  static constexpr std::size_t kStep = std::size_t(4) << 20;
  const PNGReadState& s_;
  const UInt8* from_;
};

/// The image data inflated by zlib in large pieces into a ring of rows, each row handed
/// to the sink as soon as it is complete. A stream that ends inside a row gives that
/// row with zeros after its data (and ends the image); data that is damaged or runs out
/// ends the image before the row it was in. True when everything arrived.
bool inflateRowsInPieces(PNGReadState& s, PNGRowSink& sink, bool raw) {
  z_stream stream{};
  if ((raw ? inflateInit2(&stream, -15) : inflateInit(&stream)) != Z_OK) return false;
  PNGDataPieces pieces{s.file, s.idat.offsets.data(), s.idat.lengths.data(), s.idat.offsets.size(), 0};
  const std::size_t maxRow = std::size_t(pngPackedRowBytes(s.width, s.bitDepth, s.colourType)) + 1;
  const std::size_t capacity = std::max<std::size_t>(4 * maxRow, std::size_t(256) << 10);
  std::vector<UInt8> ring(capacity);
  std::size_t fill = 0, at = 0;
  bool whole = true;
  PNGRowStatus status = PNGRowStatus::filled;
  SpentImageData spent(s);
  while (sink.nextRowBytes() > 0) {
    std::size_t produced = 0;
    status = inflatePNGData(&stream, &pieces, ring.data() + fill, capacity - fill, raw, &produced);
    fill += produced;
    // zlib is inside the chunk it took last; those before it are inflated.
    if (pieces.next > 0) spent.spentBefore(pieces.next - 1);
    for (std::size_t n = sink.nextRowBytes(); n > 0 && fill - at >= n; n = sink.nextRowBytes()) {
      sink.take(ring.data() + at);
      at += n;
    }
    const std::size_t n = sink.nextRowBytes();
    if (n == 0) break;
    // The rows taken stay behind; what came of the next row moves to the front.
    sink.keepPrevious();
    std::memmove(ring.data(), ring.data() + at, fill - at);
    fill -= at;
    at = 0;
    if (status == PNGRowStatus::filled) continue;
    if (status == PNGRowStatus::streamEnd && fill > 0) {
      std::memset(ring.data() + fill, 0, n - fill);
      sink.take(ring.data());
    }
    whole = false;
    break;
  }
  // Every row arrived: the stream must still end, its checksum right, as libpng has it.
  // Data beyond the rows is no damage; a stream whose codes or checksum are wrong after
  // them, or that stops before its end, is.
  if (whole && sink.nextRowBytes() == 0 && !raw) {
    if (status == PNGRowStatus::filled) {
      std::size_t produced = 0;
      status = inflatePNGData(&stream, &pieces, ring.data(), capacity, raw, &produced);
    }
    if (status == PNGRowStatus::damaged || status == PNGRowStatus::exhausted) whole = false;
  }
  inflateEnd(&stream);
  return whole;
}

/// Frees a libdeflate decompressor.
struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

/// Whether the image data can be inflated in one call into the world buffer: a zlib
/// stream (with the usual 32 KiB window) of a non-interlaced image the world holds in
/// full.
bool canInflateWhole(const PNGReadState& s, SInt64 worldRows) {
  if (s.cgbi || s.interlace == 1 || worldRows != s.height || s.idat.empty() || s.idat.lengths[0] < 2) return false;
  const UInt8* head = s.file + s.idat.offsets[0];
  return head[0] == 0x78 && (head[0] << 8 | head[1]) % 31 == 0 && !(head[1] & 0x20);
}

/// Most bytes of image data in several chunks joined into a buffer of their own for an
/// image that inflates to inflated bytes. A stream that compresses (every healthy one:
/// deflate's stored blocks add 5 bytes to 65,535) stays within the inflated size, so
/// the join never costs more than the rows themselves, and it is freed as soon as they
/// are inflated. Inflating in one call takes a third less time than zlib's pieces, the
/// larger part of opening a big picture; data larger than that is no healthy stream
/// and is left to the row-by-row inflation.
std::size_t joinedDataLimit(std::size_t inflated) {
  return std::max(kMaxJoinedImageData, inflated + inflated / 8192 + 64);
}

/// The image data inflated in one call (libdeflate) into the end of the world buffer
/// (allocated bytes, at least the inflated size), then row by row unfiltered and stored
/// from the front: a stored row never reaches the rows still to come. Only a stream
/// that inflates to exactly the image's rows is taken; for anything else (damaged,
/// short or long data) the buffer is cleared again and false returned, and the
/// row-by-row inflation decides what arrived. Data in several chunks that does not fit
/// in front of the inflated rows is joined in a buffer of its own up to
/// joinedDataLimit bytes; more, or a buffer the memory cannot give, is left to the
/// row-by-row inflation (false, with the world buffer untouched).
bool inflateWholeInPlace(const PNGReadState& s, PNGRowSink& sink, ODGWorld* world, std::size_t allocated) {
  const std::size_t inflated = std::size_t(decodedImageDataBytes(s));
  if (inflated > allocated) return false;
  const std::size_t tail = allocated - inflated;
  // The compressed data in one piece: the chunk itself, or the chunks joined in front
  // of the world buffer when they fit before its end, else in a buffer of their own.
  const std::size_t compressed = std::size_t(s.idat.totalLength());
  const UInt8* input = s.file + s.idat.offsets[0];
  std::unique_ptr<UInt8[]> joined;
  if (s.idat.offsets.size() > 1) {
    UInt8* to = world->pixels;
    if (compressed > tail) {
      if (compressed > joinedDataLimit(inflated)) return false;
      joined.reset(new (std::nothrow) UInt8[compressed]);
      if (!joined) return false;
      adviseFreshPictureHugePages(joined.get(), compressed);
      to = joined.get();
    }
    input = to;
    SpentImageData spent(s);
    for (std::size_t i = 0; i < s.idat.offsets.size(); ++i) {
      std::memcpy(to, s.file + s.idat.offsets[i], s.idat.lengths[i]);
      to += s.idat.lengths[i];
      spent.spentBefore(i + 1);
    }
  }
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
  UInt8* rows = world->pixels + tail;
  if (!decompressor ||
      libdeflate_zlib_decompress(decompressor.get(), input, compressed, rows, inflated, nullptr) != LIBDEFLATE_SUCCESS) {
    std::memset(world->pixels, 0, allocated);
    return false;
  }
  // Row padding held compressed or inflated bytes: it is cleared as each row is stored.
  const std::size_t used = std::size_t((s.width * world->bitsPerPixel + 7) / 8);
  const std::size_t padding = std::size_t(world->rowBytes) - used;
  std::vector<UInt8> current(sink.nextRowBytes()), other(current.size());
  UInt8* target = world->pixels;
  for (std::size_t n = sink.nextRowBytes(); n > 0; n = sink.nextRowBytes(), target += world->rowBytes) {
    std::memcpy(current.data(), rows, n);
    rows += n;
    sink.take(current.data());
    if (padding) std::memset(target + used, 0, padding);
    current.swap(other);
  }
  return true;
}

/// Rows of the image data inflated, unfiltered and stored into the world; rows below
/// the world's height are not read. allocated is the world buffer's size, which may
/// exceed its rows. True when the data was damaged or ended before the last row.
/// *rowsStored receives the image rows that hold decoded data (non-interlaced images).
bool decodeImageRows(PNGReadState& s, ODGWorld* world, std::size_t allocated, ProgressReporter* progress,
                     SInt64* rowsStored) {
  // The rows are in the world: the compressed data is not needed again.
  SpentImageData spent(s);
  if (canInflateWhole(s, world->height)) {
    PNGRowSink sink(s, world, progress);
    if (inflateWholeInPlace(s, sink, world, allocated)) {
      *rowsStored = sink.rowsStored();
      spent.spentAll();
      return !sink.complete();
    }
  }
  PNGRowSink sink(s, world, progress);
  const bool whole = inflateRowsInPieces(s, sink, s.cgbi);
  *rowsStored = sink.rowsStored();
  spent.spentAll();
  return !whole || !sink.complete();
}

/// Replaces an indexed world by 32-bit A, R, G, B pixels of its palette and alpha table.
bool convertIndexedToARGB(T_BildRecS* rec, const PNGReadState& s) {
  ODGWorld* out = nullptr;
  if (createODGWorld(&out, s.width, s.height, 32) != 0) return false;
  const ODGWorld* in = rec->BildODGWorldPtr;
  const int d = s.bitDepth;
  const unsigned mask = (1u << d) - 1;
  for (SInt64 y = 0; y < s.height; ++y) {
    const UInt8* src = in->pixels + y * in->rowBytes;
    UInt8* dst = out->pixels + y * out->rowBytes;
    for (SInt64 x = 0; x < s.width; ++x, dst += 4) {
      const unsigned index = d == 8 ? src[x] : (src[x * d / 8] >> (8 - d - int(x * d % 8))) & mask;
      const RGBColor& c = rec->Palette[index];
      dst[0] = s.alphaTable[index];
      dst[1] = UInt8(c.red >> 8);
      dst[2] = UInt8(c.green >> 8);
      dst[3] = UInt8(c.blue >> 8);
    }
  }
  disposeODGWorld(&rec->BildODGWorldPtr);
  rec->BildODGWorldPtr = out;
  rec->BitsProPixel = 32;
  return true;
}

/// Side-by-side stereo images padded to a multiple of 16 columns lose the padding
/// between their halves.
void joinStereoHalves(ODDocumentData* document) {
  T_BildRecS* rec = document->bildPtr();
  const SInt64 width = rec->Breite, height = rec->Hoehe;
  const SInt64 pad = 15 - width % 16;
  if (pad < 1 || pad > 7) return;
  const SInt64 half = (width - pad) / 2;
  CGContextRef source = getCurrentImageContext(document);
  if (!source || half <= 0) return;
  const double h = double(height), hw = double(half);
  auto join = [&](CGContextRef from, CGContextRef to) {
    ODQCopyContextRect(from, to, nullptr, CGRectMake(0, 0, hw, h), CGRectMake(0, 0, hw, h));
    ODQCopyContextRect(from, to, nullptr, CGRectMake(double(half + pad), 0, hw, h), CGRectMake(hw, 0, hw, h));
  };
  CGContextRef joined = createContextLikeDocument(document, std::size_t(2 * half), std::size_t(height), false);
  if (!joined) return;
  // The alpha context is cut the same way, so that both keep the image's size.
  CGContextRef alpha = getCurrentAlphaContext(document);
  CGContextRef joinedAlpha = alpha ? ODQCreateBitmapContextLike(alpha, std::size_t(2 * half), std::size_t(height)) : nullptr;
  if (alpha && !joinedAlpha) {
    CGContextRelease(joined);
    return;
  }
  join(source, joined);
  setCurrentImageContext(document, joined);
  CGContextRelease(joined);
  if (joinedAlpha) {
    join(alpha, joinedAlpha);
    setCurrentAlphaContext(document, joinedAlpha);
    CGContextRelease(joinedAlpha);
  }
  setImageDimensions(document, 2 * half, height);
}

void setPascal(Str255 target, std::string_view text) {
  target[0] = UInt8(std::min<std::size_t>(text.size(), 255));
  std::memcpy(target + 1, text.data(), target[0]);
}

/// What is wrong with the file's header chunk, or nothing: it must come first (after an
/// Apple CgBI chunk) and once, and name the one compression method and filter method a
/// PNG has, and no interlace method but none or Adam7.
std::string pngHeaderFault(const PNGReadState& s) {
  const char* name = s.jng ? "JHDR" : "IHDR";
  if (s.headerChunks > 1) return std::string("it holds more than one header (") + name + " chunk)";
  if (s.headerOutOfPlace) return std::string("its header (") + name + " chunk) is not its first chunk";
  if (!s.chunkFault.empty()) return s.chunkFault;
  if (s.jng) {
    if (s.jngCompression != 8)
      return "its header (JHDR chunk) gives compression method " + std::to_string(s.jngCompression) +
             ", which JNG does not have";
    if (!s.jngAlpha) return {};
    const int d = s.jngAlphaDepth;
    const bool pngAlpha = s.jngAlphaCompression == 0 && (d == 1 || d == 2 || d == 4 || d == 8 || d == 16);
    if (!pngAlpha && !(s.jngAlphaCompression == 8 && d == 8))
      return "its header (JHDR chunk) gives an alpha channel of " + std::to_string(d) + " bits in compression method " +
             std::to_string(s.jngAlphaCompression) + ", which JNG does not have";
    if (s.filter != 0 || s.interlace != 0)
      return "its header (JHDR chunk) gives its alpha channel a filter or interlace method JNG does not have";
    return {};
  }
  if (s.compression != 0)
    return "its header (IHDR chunk) gives compression method " + std::to_string(s.compression) +
           ", which PNG does not have";
  if (s.filter != 0)
    return "its header (IHDR chunk) gives filter method " + std::to_string(s.filter) + ", which PNG does not have";
  if (s.interlace > 1)
    return "its header (IHDR chunk) gives interlace method " + std::to_string(s.interlace) +
           ", which PNG does not have";
  return {};
}

/// What is wrong with the place, the name or the length of the chunk t, or nothing, as
/// libpng judges: a chunk type of four letters, no critical chunk this reader does not
/// know, a header of 13 bytes, one palette of whole entries before the image data, and
/// the image data chunks one run. An animation's frame announced before the image data
/// is the default image: the picture's size at 0,0. Called for every chunk in file order.
std::string chunkStructureFault(PNGReadState& s, std::string_view t, SInt32 length, ByteReader r) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!std::all_of(t.begin(), t.end(), letter)) return "a chunk's type is not four letters";
  const std::string name(t);
  const bool imageData = t == "IDAT";
  if (imageData && s.imageDataEnded && !s.jng) return "its image data (IDAT chunks) is not one run of chunks";
  if (s.imageDataBegun && !imageData) s.imageDataEnded = true;
  if (imageData) s.imageDataBegun = true;
  if (t[0] >= 'A' && t[0] <= 'Z') {
    static constexpr std::string_view known[] = {"IHDR", "PLTE", "IDAT", "IEND", "CgBI",
                                                 "JHDR", "JDAT", "JDAA", "JSEP"};
    if (std::find(std::begin(known), std::end(known), t) == std::end(known))
      return "it holds a critical chunk (" + name + ") of a kind it cannot be read without";
  }
  if (t == "IHDR" && length != 13)
    return "its header (IHDR chunk) is " + std::to_string(length) + " bytes long, not 13";
  if (t == "acTL" && !s.jng && r.u32be() > 0 && r.ok()) s.animated = true;
  if (t == "fcTL" && s.animated && !s.imageDataBegun && !s.defaultFrameSeen) {
    s.defaultFrameSeen = true;
    r.skip(4);
    const SInt64 w = r.u32be(), h = r.u32be(), x = r.u32be(), y = r.u32be();
    if (r.ok() && (w != s.width || h != s.height || x != 0 || y != 0))
      return "the first frame of its animation (its default image) is not the picture's size at 0,0";
  }
  if (t == "PLTE" && !s.jng) {
    if (s.paletteChunks++ > 0) return "it holds more than one palette (PLTE chunk)";
    if (s.imageDataBegun) return "its palette (PLTE chunk) comes after its image data";
    const SInt64 limit = s.colourType == 3 && s.bitDepth >= 1 && s.bitDepth <= 8 ? SInt64(1) << s.bitDepth : 256;
    if (length <= 0 || length % 3 != 0 || length / 3 > limit)
      return "its palette (PLTE chunk) is " + std::to_string(length) + " bytes long, not a whole number of up to " +
             std::to_string(limit) + " entries";
  }
  return {};
}

/// The chunk loop: a chunk is read while its header lies inside the file; data that
/// runs past the end is cut at the end. The CRCs of the critical chunks are verified, as
/// libpng does (a wrong one is damage). With headersOnly just the header and image data
/// chunks are noted and the record is not touched.
void readChunks(PNGReadState& s, ODDocumentData* document, bool headersOnly) {
  T_BildRecS* rec = document->bildPtr();
  ByteReader file(s.file, s.fileLength);
  std::uint64_t position = 8;
  bool chunkBefore = false;  // a chunk other than CgBI came before this one
  while (position + 8 <= s.fileLength) {
    file.seek(position);
    const SInt32 chunkLength = file.s32be();
    char type[4];
    file.read(type, 4);
    if (chunkLength < 0) break;
    const std::uint64_t dataStart = position + 8;
    const std::uint64_t available = std::min<std::uint64_t>(std::uint64_t(chunkLength), s.fileLength - dataStart);
    ByteReader r = file.range(dataStart, available);
    position = dataStart + std::uint64_t(chunkLength) + 4;
    const std::string_view t(type, 4);
    if (t == "PLTE" && available >= 3) s.paletteSeen = true;
    if (t == "IHDR" || t == "JHDR") {
      ++s.headerChunks;
      if (chunkBefore) s.headerOutOfPlace = true;
    }
    if (t != "CgBI") chunkBefore = true;
    if (s.chunkFault.empty()) s.chunkFault = chunkStructureFault(s, t, chunkLength, r);
    if (headersOnly && t != "JHDR" && t != "IHDR" && t != "IDAT" && t != "JDAT" && t != "IEND") continue;
    // Every chunk's CRC is checked (Pillow refuses an ancillary one that fails as well).
    if (!headersOnly && !s.cgbi && available == std::uint64_t(chunkLength) && position <= s.fileLength) {
      const std::uint32_t stored = std::uint32_t(s.file[position - 4]) << 24 | std::uint32_t(s.file[position - 3]) << 16 |
                                   std::uint32_t(s.file[position - 2]) << 8 | s.file[position - 1];
      if (std::uint32_t(libdeflate_crc32(0, s.file + dataStart - 4, std::size_t(available) + 4)) != stored)
        s.badChunkCRC = true;
    }

    if (t == "CgBI") {
      s.cgbi = true;
    } else if (t == "JHDR") {
      readJNGHeader(r, s);
    } else if (t == "IHDR") {
      s.width = r.s32be();
      s.height = r.s32be();
      s.bitDepth = r.u8();
      s.colourType = r.u8();
      s.compression = r.u8();
      s.filter = r.u8();
      s.interlace = r.u8();
      if (!r.ok()) s.width = s.height = 0;
    } else if (t == "pHYs") {
      readPNGPhysicalResolution(r, rec);
    } else if (t == "gAMA") {
      if (available == 4) keepChunk(s, type, r);
      logDebugMessage("PNG import gAMA tag ignore %ld. Please use color profiles", long(r.u32be()));
    } else if (t == "cHRM" || t == "tIME") {
      // Kept whole or not at all: a short one is no chunk a file may carry.
      if (available == (t == "cHRM" ? 32u : 7u)) keepChunk(s, type, r);
    } else if (t == "PLTE") {
      for (RGBColor& c : rec->Palette) c = RGBColor{0, 0, 0};
      const std::size_t entries = std::min<std::size_t>(available / 3, 256);
      s.paletteEntries = int(entries);
      for (std::size_t i = 0; i < entries; ++i) {
        const UInt8 red = r.u8(), green = r.u8(), blue = r.u8();
        assignRGBColor8(&rec->Palette[i], red, green, blue);
      }
    } else if (t == "sBIT") {
      readPNGSignificantBits(r);
    } else if (t == "IDAT") {
      s.idat.add(dataStart, std::uint32_t(available));
      s.idatSeen = true;
    } else if (t == "JDAT") {
      s.jdat.add(dataStart, std::uint32_t(available));
    } else if (t == "JDAA") {
      s.jdaa.add(dataStart, std::uint32_t(available));
    } else if (t == "IEND") {
      // The end chunk counts once whole, its CRC there: a file cut inside it was cut.
      s.iendSeen = position <= s.fileLength;
      break;
    } else if (t == "tEXt" || t == "zTXt") {
      if (t == "tEXt" && isCommentKeyword(r)) readPNGTextChunk(r, rec);
      else keepChunk(s, type, r);
    } else if (t == "tRNS") {
      readPNGTransparency(r, s, rec);
    } else if (t == "iTXt") {
      if (available >= 18 && std::memcmp(r.current(), "XML:com.adobe.xmp", 18) == 0)
        readPNGXMPChunk(r, rec);
      else if (isCommentKeyword(r))
        readPNGInternationalTextChunk(r, rec);
      else
        keepChunk(s, type, r);
    } else if (t == "sRGB") {
      const ProfileLocations& locations = profileLocations();
      std::string url = locations.sRGBProfileURL ? locations.sRGBProfileURL() : std::string();
      std::error_code ec;
      rec->ProfileValid = !url.empty() && std::filesystem::exists(url, ec);
      document->setProfileURL(url);
    } else if (t == "iCCP") {
      readPNGICCProfileChunk(r, document, &s.kept.profileName);
    } else if (t == "bKGD") {
      readPNGBackground(r, s, rec);
    } else if (t == "eXIf") {
      readPNGEXIFChunk(r, rec);
    } else if (t == "acTL") {
      readAnimationControl(r, s);
    } else if (t == "fcTL") {
      if (s.frameCount > 0) readFrameControl(r, s);
    } else if (t == "fdAT" && s.frameIndex >= 0 && s.frameIndex < SInt64(s.frames.size())) {
      logChunkValue("fdAT Chunklen: %ld", long(chunkLength));
      const SInt32 sequence = r.s32be();
      logChunkValue("fdAT Sequence: %ld", long(sequence));
      // An fdAT shorter than its sequence number carries no data.
      if (r.ok() && r.remaining() > 0) {
        APNGFrameEntry& f = s.frames[std::size_t(s.frameIndex)];
        f.offsets.push_back(dataStart + 4);
        f.lengths.push_back(std::uint32_t(r.remaining()));
      }
    } else if (t == "sTER") {
      rec->_is3D = 1;
      rec->_3DMode = r.u8();
    } else {
      recordUnknownChunk(r, type, chunkLength);
    }
  }
}

std::vector<UInt8> joinedChunks(const PNGReadState& s, const ChunkList& chunks) {
  std::vector<UInt8> stream;
  stream.reserve(chunks.totalLength());
  for (std::size_t i = 0; i < chunks.offsets.size(); ++i)
    stream.insert(stream.end(), s.file + chunks.offsets[i], s.file + chunks.offsets[i] + chunks.lengths[i]);
  return stream;
}

std::vector<UInt8> joinedJDAT(const PNGReadState& s) { return joinedChunks(s, s.jdat); }

/// A JPEG stream decoded into a document of its own; null when it does not decode.
std::shared_ptr<ODDocumentData> decodedJPEGStream(ODBContextManager* context, const std::vector<UInt8>& stream,
                                                  int alertMode) {
  if (stream.empty() || stream.size() > 0x7FFFFFFF) return nullptr;
  std::shared_ptr<ODDocumentData> jpeg = ODDocumentData::create(context);
  if (!jpeg || !readJPEGImage(context, jpeg.get(), stream.data(), SInt32(stream.size()), nullptr,
                              FOUR_CHAR_CODE("JPEG"), 0, true, 0, SInt16(alertMode), 0, false, 0, 0))
    return nullptr;
  return jpeg;
}

/// How much of a JNG's alpha channel arrived.
enum class JNGAlphaData { whole, cut, damaged };

/// The alpha channel of a JNG that has one, made the document's alpha context (255
/// minus the alpha) over its w × h image: grey PNG samples in the IDAT chunks, or a grey
/// JPEG stream in the JDAA chunks. Rows of PNG samples that do not arrive stay
/// transparent, as in a PNG; an alpha channel of another size, or none at all, is not
/// the picture's and leaves it opaque.
JNGAlphaData readJNGAlpha(ODBContextManager* context, ODDocumentData* document, const PNGReadState& s, int alertMode) {
  const SInt64 w = document->bildPtr()->Breite, h = document->bildPtr()->Hoehe;
  if (w != s.width || h != s.height) return JNGAlphaData::damaged;
  std::vector<UInt8> alpha(std::size_t(w * h), 0);
  JNGAlphaData result = JNGAlphaData::whole;
  if (s.jngAlphaCompression == 0) {
    if (s.idat.empty()) return JNGAlphaData::cut;
    // No more samples than the data could inflate to are made room for.
    if (pngInflatedImageBytes(w, h, s.jngAlphaDepth, 0, false) > (s.idat.totalLength() + 1) * kDeflateMaxExpansion)
      return JNGAlphaData::cut;
    APNGImageInfo im;
    im.file = s.file;
    im.width = w;
    im.height = h;
    im.colourType = 0;
    im.bitDepth = s.jngAlphaDepth;
    im.fileLength = s.fileLength;
    APNGFrameEntry plane;
    plane.width = w;
    plane.height = h;
    plane.offsets = s.idat.offsets;
    plane.lengths = s.idat.lengths;
    std::vector<UInt8> rgba;
    bool whole = false, damaged = false;
    if (!decodeAPNGFrame(im, plane, &rgba, &whole, &damaged)) return JNGAlphaData::cut;
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = rgba[4 * i];
    if (damaged) result = JNGAlphaData::damaged;
    else if (!whole) result = JNGAlphaData::cut;
  } else {
    if (s.jdaa.empty()) return JNGAlphaData::cut;
    const std::shared_ptr<ODDocumentData> grey = decodedJPEGStream(context, joinedChunks(s, s.jdaa), alertMode);
    CGContextRef image = grey ? getCurrentImageContext(grey.get()) : nullptr;
    if (!image || SInt64(CGBitmapContextGetWidth(image)) != w || SInt64(CGBitmapContextGetHeight(image)) != h)
      return JNGAlphaData::damaged;
    const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image), rowBytes = CGBitmapContextGetBytesPerRow(image);
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    if (!base || (bpp != 8 && bpp != 32)) return JNGAlphaData::damaged;
    for (SInt64 y = 0; y < h; ++y)
      for (SInt64 x = 0; x < w; ++x)
        alpha[std::size_t(y * w + x)] = bpp == 8 ? base[y * SInt64(rowBytes) + x] : base[y * SInt64(rowBytes) + 4 * x + 1];
  }
  CGContextRef inverted = ODQCreateGrayBitmapContext(std::size_t(w), std::size_t(h), 8);
  if (!inverted) return JNGAlphaData::cut;
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(inverted));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(inverted);
  for (std::size_t y = 0; y < std::size_t(h); ++y)
    for (std::size_t x = 0; x < std::size_t(w); ++x) p[y * rowBytes + x] = UInt8(255 - alpha[y * std::size_t(w) + x]);
  setCurrentAlphaContext(document, inverted);
  CGContextRelease(inverted);
  return result;
}

/// The JPEG stream of a JNG (its JDAT chunks joined) decoded into a document of its
/// own, whose image becomes this document's, with the alpha channel when it has one
/// (*alpha says how much of it arrived). No empty image is reported as read.
bool readJNGStream(ODBContextManager* context, ODDocumentData* document, const PNGReadState& s, int alertMode,
                   JNGAlphaData* alpha) {
  *alpha = JNGAlphaData::whole;
  const std::shared_ptr<ODDocumentData> jpeg = decodedJPEGStream(context, joinedJDAT(s), alertMode);
  if (!jpeg) return false;
  T_BildRecS* rec = document->bildPtr();
  const T_BildRecS* decoded = jpeg->bildPtr();
  startLoadTiming(document);
  setPascal(rec->Verfahren, "PNG");
  rec->Format = FOUR_CHAR_CODE("PNGf");
  setImageDimensions(document, decoded->Breite, decoded->Hoehe);
  rec->BitsProPixel = decoded->BitsProPixel;
  if (rec->BitsProPixel == 8) fillGrayPalette(rec->Palette, 8, false);
  disposeODGWorld(&rec->BildODGWorldPtr);
  setCurrentImageContext(document, getCurrentImageContext(jpeg.get()));
  if (s.jngAlpha) *alpha = readJNGAlpha(context, document, s, alertMode);
  stopLoadTiming(document);
  return true;
}

bool readPNGImageChecked(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                         const std::string& fileName, int alertMode, ProgressReporter* progress) {
  if (!document || !bytes || length < 8) return false;
  PNGReadState s;
  s.file = bytes;
  s.fileLength = std::uint64_t(length);
  std::memset(s.alphaTable, 255, sizeof s.alphaTable);
  if (std::memcmp(bytes, kJNGSignature, 8) == 0) s.jng = true;
  else if (std::memcmp(bytes, kPNGSignature, 8) != 0) return false;

  // A first pass over the headers only decides whether the file is read at all, so
  // that a refused file leaves the record as it was (the next probe gets it clean).
  for (bool headersOnly : {true, false}) {
    if (!headersOnly) {
      const bool jng = s.jng;
      s = PNGReadState{};
      s.file = bytes;
      s.fileLength = std::uint64_t(length);
      s.jng = jng;
      std::memset(s.alphaTable, 255, sizeof s.alphaTable);
    }
    readChunks(s, document, headersOnly);
    if (!headersOnly) {
      std::shared_ptr<ODKeptFileChunks> kept;
      if (!s.kept.chunks.empty() || s.kept.hasBackground || !s.kept.profileName.empty()) {
        kept = std::make_shared<ODKeptFileChunks>(std::move(s.kept));
        kept->profileURL = document->profileURL();
        kept->profileValid = document->bildPtr()->ProfileValid != 0;
      }
      document->setKeptFileChunks(std::move(kept));
      break;
    }
    if (s.idat.empty() && s.jdat.empty()) return false;
    if (const std::string fault = pngHeaderFault(s); !fault.empty()) {
      refuseDamagedFile(context, fileName, fault, alertMode);
      return false;
    }
    // Only the colour types and depth pairs PNG defines are read.
    if (!isValidPNGDepth(s.colourType, s.bitDepth)) return false;
    if (s.jng && !s.jngColourValid) return false;
    if (s.width <= 0 || s.height <= 0) return false;
    // An indexed picture without its palette has no colours to show.
    if (!s.jng && s.colourType == 3 && !s.paletteSeen) {
      refuseDamagedFile(context, fileName, "its palette (PLTE chunk) is missing", alertMode);
      return false;
    }
    if (s.width * s.height > kPNGMaxPixelCount) {
      reportFileError(context, memFullErr, fileName, alertMode);
      return false;
    }
    // A JNG whose JPEG stream has no frame header is not read.
    if (s.jng) {
      int w = 0, h = 0, components = 0;
      const std::vector<UInt8> stream = joinedJDAT(s);
      if (!readJPEGStreamHeader(stream.data(), stream.size(), &w, &h, &components, nullptr)) {
        // A file cut before its colour arrived ends early; one that arrived whole is damaged.
        if (!s.iendSeen) reportIncompleteImageData(fileName);
        else refuseDamagedFile(context, fileName, "its JPEG stream (JDAT chunks) has no frame header", alertMode);
        return false;
      }
      continue;
    }
    // Data too short to fill one row of its header (or, interlaced, the image) leaves
    // nothing to show.
    if (rowsTheDataCanFill(s) == 0) {
      if (context)
        reportNumberedMessage(*context, kZLibDamageMessage, fileName, std::string_view(), SInt16(alertMode));
      return false;
    }
    // The layer of those rows, not only their packed samples, is held to the data.
    if (!layerFitsDataBudget(s.width, rowsTheDataCanFill(s), pngWorldBitsPerPixel(s.colourType, s.bitDepth),
                             length)) {
      reportPictureSizeRefused(context, fileName, s.width, s.height, alertMode);
      return false;
    }
  }
  if (s.jng) {
    JNGAlphaData alpha = JNGAlphaData::whole;
    if (!readJNGStream(context, document, s, alertMode, &alpha)) return false;
    // As for a PNG: a file without its end chunk was cut; alpha data that does not
    // decode in a file that arrived whole is damage.
    if (alpha == JNGAlphaData::damaged && s.iendSeen)
      reportDamagedImageData(context, fileName, "its alpha channel's data does not decode", alertMode);
    else if (alpha != JNGAlphaData::whole || !s.iendSeen)
      reportIncompleteImageData(fileName);
    else if (s.badChunkCRC)
      reportDamagedImageData(context, fileName, "a chunk's CRC is wrong", alertMode);
    return true;
  }
  T_BildRecS* rec = document->bildPtr();

  setPascal(rec->Verfahren, s.frameCount > 0 ? "APNG" : "PNG");
  rec->Format = FOUR_CHAR_CODE("PNGf");
  setImageDimensions(document, s.width, s.height);
  const bool hasAlpha = s.colourType == 4 || s.colourType == 6;
  rec->BitsProPixel = pngWorldBitsPerPixel(s.colourType, s.bitDepth);
  if (s.colourType == 0 && s.bitDepth <= 8) fillGrayPalette(rec->Palette, s.bitDepth, false);
  if (s.colourType == 4) fillGrayPalette(rec->Palette, 8, false);

  disposeODGWorld(&rec->BildODGWorldPtr);
  const SInt64 worldRows = rowsTheDataCanFill(s);
  // Data inflated in one call lands at the end of the world buffer before its rows are
  // stored from the front, so the buffer takes rows enough for the inflated data.
  SInt64 bufferRows = worldRows;
  const SInt64 rowBytes = computeODGWorldRowBytes(s.width, rec->BitsProPixel);
  if (canInflateWhole(s, worldRows) && rowBytes > 0) {
    const SInt64 inflated = SInt64(decodedImageDataBytes(s));
    if (inflated > rowBytes * worldRows) bufferRows += (inflated - rowBytes * worldRows + rowBytes - 1) / rowBytes;
  }
  const int created = createODGWorld(&rec->BildODGWorldPtr, s.width, bufferRows, rec->BitsProPixel);
  if (created != 0) {
    reportFileError(context, OSErr(created), fileName, alertMode);
    return false;
  }
  ODGWorld* world = rec->BildODGWorldPtr;
  world->height = worldRows;
  adviseFreshPictureHugePages(world->pixels, std::size_t(world->rowBytes * bufferRows));
  startLoadTiming(document);
  SInt64 rowsStored = 0;
  const bool damaged =
      decodeImageRows(s, world, std::size_t(world->rowBytes * bufferRows), progress, &rowsStored);
  stopLoadTiming(document);
  if (worldRows < s.height) {
    // A header that claims more rows than its data can hold: the image is the rows
    // that arrived (at least one), not a canvas of the claimed size.
    s.height = std::max<SInt64>(rowsStored, 1);
    world->height = s.height;
    setImageDimensions(document, s.width, s.height);
  }

  bool alpha = hasAlpha;
  // A table of one entry or more: a single entry of 0 among opaque ones is a colour key,
  // any other alpha (one entry of 128 too) is kept per pixel.
  if (s.alphaCount >= 1 && s.colourType == 3) {
    int zeros = 0, zeroIndex = 0;
    bool binary = true;
    for (int i = 0; i < s.alphaCount; ++i) {
      if (s.alphaTable[i] == 0) {
        ++zeros;
        zeroIndex = i;
      } else if (s.alphaTable[i] != 255) {
        binary = false;
      }
    }
    if (zeros == 1 && binary && s.frameCount == 0) {
      rec->TransparentIndex = zeroIndex;
      rec->TransparentAktiv = 1;
      rec->TransparentRGB = rec->Palette[zeroIndex];
    } else if (convertIndexedToARGB(rec, s)) {
      alpha = true;
    }
  }
  commitODGWorldToCurrentLayer(document, alpha, false);

  if (s.frameCount > 0 && !s.frames.empty()) {
    APNGImageInfo info;
    info.file = bytes;
    info.width = s.width;
    info.height = s.height;
    info.colourType = s.colourType;
    info.bitDepth = s.bitDepth;
    info.interlace = s.interlace;
    info.palette = rec->Palette;
    info.alphaTable = s.colourType == 3 && s.alphaCount > 0 ? s.alphaTable : nullptr;
    info.hasColourKey = s.hasColourKey && (s.colourType == 0 || s.colourType == 2);
    std::copy(std::begin(s.colourKey), std::end(s.colourKey), info.colourKey);
    info.plays = s.plays;
    info.fileLength = std::uint64_t(length);
    for (APNGFrameEntry& f : s.frames) {
      if (!f.isDefaultImage) continue;
      // The default image is a frame: its data is the image data, on the whole canvas.
      f.offsets = s.idat.offsets;
      f.lengths = s.idat.lengths;
      f.width = s.width;
      f.height = s.height;
      f.x = f.y = 0;
    }
    // A frame whose data never arrives (or ends early) is damage, as in any picture. A job
    // that takes the first picture only (the default image) decodes no frame: it is told
    // of damage that shows without decoding.
    // A frame must lie on the canvas: its offset plus its size within the canvas's size
    // (the offsets are at most 2^31 and the sizes positive, so nothing overflows).
    const bool offCanvas = std::any_of(s.frames.begin(), s.frames.end(), [&](const APNGFrameEntry& f) {
      return f.width > 0 && f.height > 0 &&
             (f.x < 0 || f.y < 0 || f.width > s.width - f.x || f.height > s.height - f.y);
    });
    // Such a frame is damage; the film shows the part of it on the canvas.
    if (offCanvas)
      reportDamagedImageData(context, fileName, "a frame of its animation reaches past the canvas", alertMode);
    // A film of fewer frames than its animation control counts lost the others.
    if (SInt64(s.frames.size()) < s.frameCount) {
      reportIncompleteImageData(fileName);
    } else {
      const APNGFilmData film =
          jobTakesOnlyFirstPicture() ? apngFramesCouldBeWhole(info, s.frames) : buildAPNGFilm(document, info, s.frames);
      if (film == APNGFilmData::damaged)
        reportDamagedImageData(context, fileName, "the image data of a frame does not inflate", alertMode);
      else if (film == APNGFilmData::cut)
        reportIncompleteImageData(fileName);
    }
  }

  // A file cut short is said to end early, once; zlib's words are for a stream broken
  // inside a file that arrived whole.
  if (damaged && context && s.iendSeen)
    reportNumberedMessage(*context, kZLibDamageMessage, fileName, std::string_view(), SInt16(alertMode));
  // A file without its end chunk was cut after its image data; one that holds it arrived
  // whole, and image data that does not inflate there is damage, not an early end.
  if (damaged && s.iendSeen)
    reportDamagedImageData(context, fileName, "its image data does not inflate", context ? -1 : alertMode);
  else if (damaged || !s.iendSeen)
    reportIncompleteImageData(fileName);
  else if (s.badChunkCRC) reportDamagedImageData(context, fileName, "a chunk's CRC is wrong", alertMode);
  if (rec->_is3D) joinStereoHalves(document);
  return true;
}

}  // namespace

bool readPNGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                  const std::string& fileName, int alertMode, ProgressReporter* progress, const FSRef* /*file*/) {
  try {
    return readPNGImageChecked(context, document, bytes, length, fileName, alertMode, progress);
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, fileName, alertMode);
    return false;
  }
}

bool readSKPPreviewImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                         const std::string& fileName, int alertMode, ProgressReporter* progress) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || !bytes || length <= 0) return false;
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (extension != "SKP") return false;
  // The signature must start within the first 4,096 bytes.
  static constexpr UInt8 kSignature[4] = {0x89, 'P', 'N', 'G'};
  const UInt8* windowEnd = bytes + std::min<SInt32>(length, 4096 + 3);
  const UInt8* found = std::search(bytes, windowEnd, kSignature, kSignature + 4);
  if (found == windowEnd) return false;
  const SInt32 cursor = SInt32(found - bytes);
  if (!readPNGImage(context, document, bytes + cursor, SInt32(length - cursor), fileName, alertMode, progress,
                    nullptr))
    return false;
  setPascal(document->bildPtr()->Verfahren, "SKP");
  return true;
}

bool readPNGImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0 || *r.length > 0x7FFFFFFF) return false;
  return readPNGImage(r.context, r.document, *r.data, SInt32(*r.length), r.name, r.reportMode, r.progress, r.file);
}

bool readSKPPreviewRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0 || *r.length > 0x7FFFFFFF) return false;
  return readSKPPreviewImage(r.context, r.document, *r.data, SInt32(*r.length), r.name, r.reportMode, r.progress);
}

void registerPNGProbeReaders() {
  registerProbeReader(probeRowForReader("readPNGImage"), readPNGImageRequest);
  registerProbeReader(probeRowForReader("readSKPPreviewImage"), readSKPPreviewRequest);
}

}  // namespace od
