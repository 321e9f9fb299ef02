// The small readers whose headers are text: FaceSaver, BSB/KAP charts and Fuji BAS.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

// The largest side a text header may state.
constexpr SInt64 kTextSideLimit = 65535;

// Line ends count as blanks too, so readTextNumber crosses into the next line when the current one
// has no more digits.
bool isTextBlank(UInt8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A decimal number after blanks; -1 when none stands there.
SInt64 readTextNumber(const UInt8* b, SInt64 length, SInt64* at) {
  while (*at < length && isTextBlank(b[*at])) ++*at;
  // A sign is not a digit, so "-5" gives -1 as well. The blanks before the failing character are
  // already consumed.
  if (*at >= length || b[*at] < '0' || b[*at] > '9') return -1;
  // The cap at 1 << 30 lets a digit string of any length be consumed without overflow, and still
  // leaves a value far above kTextSideLimit, so the size checks refuse it.
  SInt64 v = 0;
  while (*at < length && b[*at] >= '0' && b[*at] <= '9') v = std::min<SInt64>(v * 10 + (b[(*at)++] - '0'), 1 << 30);
  return v;
}

// Past the end of the current line (LF, CR or CR LF).
void skipTextLineAt(const UInt8* b, SInt64 length, SInt64* at) {
  while (*at < length && b[*at] != '\n' && b[*at] != '\r') ++*at;
  // Testing CR first and then LF passes CR LF as one line end. With the tests swapped, the LF of a
  // CR LF would be left behind as an empty line.
  if (*at < length && b[*at] == '\r') ++*at;
  if (*at < length && b[*at] == '\n') ++*at;
}

// The current line without its end; the position moves past it.
std::string readTextLineAt(const UInt8* b, SInt64 length, SInt64* at) {
  const SInt64 start = *at;
  while (*at < length && b[*at] != '\n' && b[*at] != '\r') ++*at;
  std::string line(reinterpret_cast<const char*>(b + start), std::size_t(*at - start));
  // The copy above is taken before the end is skipped. At the end of the data the result is an
  // empty string and the position stays put, so reading past the last line is harmless to callers.
  skipTextLineAt(b, length, at);
  return line;
}

// The first number of the line, with anything after it ignored: "2048 px" gives 2048. An empty
// line gives -1, which validFujiGeometry refuses.
SInt64 lineNumber(const std::string& line) {
  SInt64 at = 0;
  return readTextNumber(reinterpret_cast<const UInt8*>(line.data()), SInt64(line.size()), &at);
}

// The value 0 to 15 of a hex digit in either case. Anything else gives -1, which
// readFaceSaverHexByte treats as a separator.
int hexValue(UInt8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ---- Fuji BAS -------------------------------------------------------------------------

struct FujiFields {
  // These stay text because they go into the comment unchanged. The three numbers below steer the
  // decoding, and their zero defaults fail validFujiGeometry.
  std::string pixelX, pixelY, sensitivity, date, reader, comment;
  SInt64 bits = 0, width = 0, height = 0;
};

// Two bytes of a deep sample as the 8-bit value: its top eight bits (10 bits: b0 × 64 +
// b1 / 4, 12 bits: b0 × 16 + b1 / 16, 14 bits: b0 × 4 + b1 / 64, 16 bits: b0).
UInt8 fujiSample(UInt8 b0, UInt8 b1, SInt64 bits) { return UInt8(((UInt32(b0) << 8 | b1) >> (bits - 8)) & 0xFF); }

// The picture from rows of data (8 bits one byte a pixel, else two); bytes past the data
// read as 0. False when the world cannot be had or the user stopped.
bool readFujiRows(const CodecReadArgs& args, const FujiFields& f, const UInt8* data, SInt64 dataLength,
                  SInt64 budgetLength, SInt64 progressLead) {
  // Shared by both Fuji readers. The copy carries budgetLength as its length, so startMinorWorld
  // is given the size of the data holding the pixels; for the text variant that is the .IMG file
  // and not the header.
  CodecReadArgs sized = args;
  sized.length = budgetLength;
  ODGWorld* world = startMinorWorld(sized, f.width, f.height, 8);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 8, true);
  const SInt64 perPixel = f.bits == 8 ? 1 : 2;
  for (SInt64 y = 0; y < f.height; ++y) {
    UInt8* out = world->pixels + y * world->rowBytes;
    // Rows follow each other without padding: at 100 pixels and 10 bits, row 2 starts at byte 400.
    // SInt64 is needed, since two bytes a pixel at the largest sides pass 32 bits.
    const SInt64 rowStart = y * f.width * perPixel;
    for (SInt64 x = 0; x < f.width; ++x) {
      const SInt64 i = rowStart + x * perPixel;
      const UInt8 b0 = i < dataLength ? data[i] : 0;
      const UInt8 b1 = perPixel == 2 && i + 1 < dataLength ? data[i + 1] : 0;
      out[x] = perPixel == 1 ? b0 : fujiSample(b0, b1, f.bits);
    }
    // progressLead shifts the reported row: the resource variant passes 1, the text variant 0.
    if (codecRowCancelled(args, y + progressLead, f.height)) {
      setCurrentImageContext(args.document, nullptr);
      return false;
    }
  }
  return true;
}

// Must hold before readFujiRows runs: at least 8 bits keeps the shift in fujiSample from going
// negative, and at most 16 fits its two bytes. A -1 from lineNumber fails here too.
bool validFujiGeometry(const FujiFields& f) {
  return f.bits >= 8 && f.bits <= 16 && f.width > 0 && f.height > 0 && f.width <= kTextSideLimit &&
         f.height <= kTextSideLimit;
}

// The Pascal string at an offset of the resource.
std::string pascalString(const UInt8* r, SInt64 length, SInt64 at) {
  if (at >= length) return {};
  // The length byte is cut to what the resource holds: with 1030 bytes, a string at 1024 that
  // states 20 characters gives the 5 that are there.
  const SInt64 n = std::min<SInt64>(r[at], length - at - 1);
  return std::string(reinterpret_cast<const char*>(r + at + 1), std::size_t(n));
}

}  // namespace

// ---- FaceSaver --------------------------------------------------------------------------

int readFaceSaverHexByte(const UInt8* text, SInt64 length, SInt64* at) {
  int digits[2];
  // Non-hex characters are skipped before each digit, not just before each pair, so line breaks
  // may even split a byte: "4", a line end and "F" give 0x4F. Text that ends after one digit gives
  // -1 like text that has ended.
  for (int& d : digits) {
    while (*at < length && hexValue(text[*at]) < 0) ++*at;
    if (*at >= length) return -1;
    d = hexValue(text[(*at)++]);
  }
  return digits[0] << 4 | digits[1];
}

bool readFaceSaverImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 n = args.length;
  // The length test comes before memcmp, so the nine signature bytes are sure to exist.
  if (!args.document || !b || n <= 200 || std::memcmp(b, "FirstName", 9) != 0) return false;
  static constexpr char kPicData[] = "PicData";
  // The end pointer kPicData + 7 leaves out the terminating zero, which the text does not contain.
  const UInt8* found = std::search(b + 9, b + n, kPicData, kPicData + 7);
  if (found == b + n) return false;
  // Passes the seven letters of the key and two characters after it. The position may land beyond
  // n; readTextNumber then returns -1 and the size test refuses the file.
  SInt64 at = (found - b) + 9;
  const SInt64 width = readTextNumber(b, n, &at), height = readTextNumber(b, n, &at);
  if (width < 1 || height < 1 || width > kTextSideLimit || height > kTextSideLimit) return false;
  // The third number is the depth: one byte a pixel is the only layout the format knows.
  SInt64 depthAt = at;
  // The depth is read through a copy of the position, so at still stands before it for the
  // skipping below.
  if (readTextNumber(b, n, &depthAt) != 8) return false;
  while (at < n && isTextBlank(b[at])) ++at;
  // Steps over the first digit of the depth. The two skips then pass the rest of that line and one
  // whole further line, and the pixels start after that.
  if (at < n) ++at;
  skipTextLineAt(b, n, &at);
  skipTextLineAt(b, n, &at);
  const SInt64 dataStart = at;

  ODGWorld* world = startMinorWorld(args, width, height, 8);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  fillGrayPalette(rec->Palette, 8, false);
  bool cut = false;
  // The text holds the bottom row first: with a height of 4, the first hex bytes go to y = 3 and
  // the last to y = 0.
  for (SInt64 y = height - 1; y >= 0; --y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      // Once the text has ended, each further call returns -1 at once, so the remaining pixels
      // become 0 and cut stays set.
      const int v = readFaceSaverHexByte(b, n, &at);
      cut = cut || v < 0;
      row[x] = v < 0 ? 0 : UInt8(v);
    }
  }
  // Pixels the text ends before: the part that arrived is shown and the load marked damaged.
  if (cut) reportIncompleteImageData(args.fileName);
  // Everything before the pixels, from "FirstName" on, becomes the picture's comment.
  appendBytesToComment(b, dataStart, false, &rec->KommentarPtr, false);
  finishMinorWorld(args, "FaceSaver", FOUR_CHAR_CODE("FaSa"));
  return true;
}

// ---- BSB/KAP -----------------------------------------------------------------------------

bool readBSBHeaderLine(const UInt8* bytes, SInt64 end, SInt64* at, std::string* line) {
  // CR is dropped and LF ends the line. Characters beyond 1024 are consumed but not stored, so the
  // next call still starts on a new line. Text that ends without LF returns false, which ends the
  // loop in parseBSBHeader.
  line->clear();
  while (*at < end) {
    const UInt8 c = bytes[(*at)++];
    if (c == '\n') return true;
    if (c != '\r' && line->size() < 1024) line->push_back(char(c));
  }
  return false;
}

bool parseBSBHeader(const UInt8* bytes, SInt64 length, BSBHeader* header) {
  const UInt8* stop = std::find(bytes, bytes + length, UInt8(0x1A));
  const SInt64 textLength = stop - bytes;
  // Without a 0x1A, find returns the end and textLength equals length, so this test refuses that
  // case too. It also keeps the depth byte at textLength + 2 inside the data.
  if (textLength < 1 || textLength + 3 >= length) return false;
  *header = BSBHeader{};
  header->textLength = textLength;
  std::string line;
  for (SInt64 at = 0; readBSBHeaderLine(bytes, textLength, &at, &line);) {
    int index = 0, r = 0, g = 0, b = 0;
    if (std::sscanf(line.c_str(), "RGB/%d,%d,%d,%d", &index, &r, &g, &b) == 4) {
      // Colour numbers in the file start at 1, and "RGB/1,..." fills entry 0. decodeBSBRow
      // subtracts the same 1 from its pixels, so the two must change together.
      if (index >= 1 && index <= 255)
        assignRGBColor8(&header->palette[index - 1], UInt8(std::clamp(r, 0, 255)), UInt8(std::clamp(g, 0, 255)),
                        UInt8(std::clamp(b, 0, 255)));
    }
    const std::size_t ra = line.find("RA=");
    if (ra != std::string::npos) {
      int a = 0, c = 0;
      long w = 0, h = 0;
      // The four-number form is tried first: "RA=0,0,800,600" is 800 by 600, and the two-number
      // pattern would match it as 0 by 0. "RA=800,600" fails here with two fields and is taken by
      // the second pattern. If several lines carry RA=, the last one counts.
      if (std::sscanf(line.c_str() + ra, "RA=%d,%d,%ld,%ld", &a, &c, &w, &h) == 4) {
        header->width = w, header->height = h;
      } else if (std::sscanf(line.c_str() + ra, "RA=%ld,%ld", &w, &h) == 2) {
        header->width = w, header->height = h;
      } else {
        return false;
      }
    }
  }
  // Zero covers a header without RA=. Negative and oversized sides are refused in readBSBImage,
  // and the depth range is checked in decodeBSBRow.
  if (header->width == 0 || header->height == 0) return false;
  header->depth = bytes[textLength + 2];
  return true;
}

bool decodeBSBRow(const UInt8* bytes, SInt64 length, const BSBHeader& header, SInt64 row, UInt8* out) {
  // The low 7 - depth bits, which hold the start of the run count: depth 4 leaves three bits, mask
  // 7. Entry 0 is a filler, as depth 0 is refused below.
  static constexpr UInt8 kCountMask[8] = {0, 63, 31, 15, 7, 3, 1, 0};
  if (length < 8 || header.depth < 1 || header.depth > 7) return false;
  // The last four bytes of the file give the offset of the row table, which has one big-endian
  // 32-bit offset a row. Row 3 has its entry at table + 12.
  const SInt64 table = minorBE32(bytes + length - 4);
  const SInt64 entry = table + 4 * row;
  if (table <= 0 || entry + 4 > length) return false;
  SInt64 at = minorBE32(bytes + entry);
  if (at <= 0 || at >= length) return false;
  while (at < length && (bytes[at] & 0x80)) ++at;  // the row number
  // The number's bytes have the top bit set except the last, which this step passes.
  ++at;
  const int shift = 7 - header.depth;
  const UInt8 mask = kCountMask[header.depth];
  for (SInt64 x = 0; at < length && bytes[at] != 0;) {
    UInt8 c = bytes[at++];
    // At depth 4, 0x2B has colour bits 5 and count 3, which paints four pixels of index 4.
    const UInt8 colour = UInt8(((c & 0x7F) >> shift) - 1);
    SInt64 count = c & mask;
    while (c & 0x80) {
      if (at >= length) return true;
      c = bytes[at++];
      // Each continuation byte adds seven bits. At depth 4, 0xA9 0x05 gives 1 * 128 + 5 = 133, so
      // 134 pixels. Capping at the width stops a long chain from overflowing, and the fill loop
      // ends at the row's edge anyway.
      count = std::min<SInt64>(count * 128 + (c & 0x7F), header.width);
    }
    for (SInt64 k = 0; k <= count && x < header.width; ++k) out[x++] = colour;
  }
  return true;
}

bool readBSBImage(const CodecReadArgs& args) {
  const std::string ext = minorExtension(args);
  // The reader looks for no signature, so the extension decides whether the header is parsed at
  // all.
  if (!args.document || !args.bytes || (ext != "BSB" && ext != "KAP")) return false;
  BSBHeader header;
  if (!parseBSBHeader(args.bytes, args.length, &header)) return false;
  if (header.width < 0 || header.height < 0 || header.width > kTextSideLimit || header.height > kTextSideLimit)
    return false;
  ODGWorld* world = startMinorWorld(args, header.width, header.height, 8);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  std::memcpy(rec->Palette, header.palette, sizeof header.palette);
  for (SInt64 y = 0; y < header.height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    // decodeBSBRow can return before writing a pixel or stop short of the width. Clearing first
    // gives such pixels index 0, and the remaining rows are still read.
    std::memset(row, 0, std::size_t(world->rowBytes));
    decodeBSBRow(args.bytes, args.length, header, y, row);
  }
  appendBytesToComment(args.bytes, header.textLength, false, &rec->KommentarPtr, false);
  finishMinorWorld(args, "BSB/KAP", FOUR_CHAR_CODE(".BSB"));
  return true;
}

// ---- Fuji BAS -----------------------------------------------------------------------------

bool readFujiBASImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  // The file reference is required because the pixels are found through its path.
  if (!args.document || !b || !args.file) return false;
  SInt64 at = 0;
  if (readTextLineAt(b, args.length, &at) != "BAS_IMAGE_FILE") return false;
  std::string lines[9];
  // The nine lines after the signature, counted from 0: pixel sizes in 2 and 3, bits in 4, width
  // in 5, height in 6, sensitivity in 7. Missing lines come back empty, so a header cut before the
  // height is refused.
  for (std::string& line : lines) line = readTextLineAt(b, args.length, &at);
  FujiFields f;
  f.pixelX = lines[2], f.pixelY = lines[3], f.sensitivity = lines[7];
  f.bits = lineNumber(lines[4]), f.width = lineNumber(lines[5]), f.height = lineNumber(lines[6]);
  if (!validFujiGeometry(f)) return false;

  // The pixels are in the file of the same name with the extension ".IMG".
  const std::string path = POSIXPathOfFSRef(args.file);
  const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
  // A dot counts as an extension only after the last slash: "/a.b/scan" keeps its whole path and
  // leads to "/a.b/scan.IMG".
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                                                   : path;
  UserFileInput in(stem + ".IMG", std::ios::binary | std::ios::ate);
  if (!in) return false;
  // The picture is budgeted by the companion's bytes, and only what it holds is read.
  const SInt64 available = SInt64(in.tellg());
  if (available <= 0 || !layerFitsDataBudget(f.width, f.height, 8, available)) {
    reportPictureSizeRefused(args.context, args.fileName, f.width, f.height, args.alertKind);
    return false;
  }
  // Extra bytes in the companion are ignored. If it is shorter than the picture needs,
  // readFujiRows fills the missing samples with 0.
  const SInt64 wanted = std::min(f.width * f.height * (f.bits == 8 ? 1 : 2), available);
  std::vector<UInt8> data(static_cast<std::size_t>(wanted));
  // The stream was opened at its end so that tellg gave the size, so it must go back before
  // reading.
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(wanted));
  const SInt64 got = SInt64(in.gcount());
  if (!readFujiRows(args, f, data.data(), got, available, 0)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  finishMinorWorld(args, "FUJI", FOUR_CHAR_CODE("TEXT"));
  setCommentKeyValue(&rec->KommentarPtr, "RESOLUTION", f.pixelX + "*" + f.pixelY + "µm");
  setCommentKeyValue(&rec->KommentarPtr, "SENSITIVITY", f.sensitivity);
  return true;
}

bool readFujiBASResourceImage(const CodecReadArgs& args) {
  if (!args.document || !args.file || args.alertKind == 4) return false;
  ResourceForkMap* map = nullptr;
  if (parseResourceForkMap(args.file, &map, standardUserDefaultFlag(args.context, "ODUseVerboseConsole"), false) != 0)
    return false;
  Handle resource = getResourceFromMap(map, FOUR_CHAR_CODE("fff1"), 128);
  // The resource handle is used beyond the map's life and is released separately below.
  disposeResourceForkMap(&map);
  if (!resource) return false;
  const auto* r = reinterpret_cast<const UInt8*>(*resource);
  const SInt64 n = GetHandleSize(resource);
  FujiFields f;
  // Each field is a Pascal string at a fixed offset. They are copied into std::string, so they
  // outlive DisposeHandle; r does not. A resource too short for a field gives an empty string.
  f.pixelX = pascalString(r, n, 768), f.pixelY = pascalString(r, n, 1024);
  f.bits = lineNumber(pascalString(r, n, 1280));
  f.width = lineNumber(pascalString(r, n, 1536)), f.height = lineNumber(pascalString(r, n, 1792));
  f.sensitivity = pascalString(r, n, 2048), f.date = pascalString(r, n, 2560);
  f.reader = pascalString(r, n, 3328), f.comment = pascalString(r, n, 3584);
  DisposeHandle(resource);
  if (!validFujiGeometry(f)) return false;
  // The pixels are the file's own bytes from the first one on. With no bytes the length is 0, so
  // readFujiRows does not touch the null pointer.
  const SInt64 dataLength = args.bytes ? args.length : 0;
  if (!readFujiRows(args, f, args.bytes, dataLength, dataLength, 1)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  finishMinorWorld(args, "FUJI", FOUR_CHAR_CODE("FujA"));
  setCommentKeyValue(&rec->KommentarPtr, "RESOLUTION", f.pixelX + "*" + f.pixelY + "µm");
  setCommentKeyValue(&rec->KommentarPtr, "SENSITIVITY", f.sensitivity);
  setCommentKeyValue(&rec->KommentarPtr, "DATE", f.date);
  setCommentKeyValue(&rec->KommentarPtr, "READER", f.reader);
  setCommentKeyValue(&rec->KommentarPtr, "COMMENT", f.comment);
  return true;
}

}  // namespace od
