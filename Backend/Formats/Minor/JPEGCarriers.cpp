/*
 * Turns SFW, PWP, Casio CAM and Mavica 411 files into ordinary JPEG streams in memory and hands
 * them to the shared JPEG reader. A reader checks the name or magic, has a converter append the
 * stream to a vector, decodes it through decodeJPEGBytes and sets the format last. A roll is cut
 * into single pictures that go through the SFW reader, so the roll's format replaces the one set
 * there. The converters supply what the files lack: Huffman tables for SFW and Casio, quantisation
 * tables for Mavica.
 */
#include "Backend/Formats/Minor/JPEGCarriers.h"

#include <algorithm>
#include <cstring>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "Backend/Formats/Further/EmbeddedJPEGFiles.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

// Codes per length from 1 to 16 bits. Each row adds up to 12, which is why the segment builders
// can write the values as a plain count from 0 to 11.
constexpr UInt8 kDCBits[2][16] = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                  {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}};
constexpr UInt8 kACBits[2][16] = {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
                                  {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}};
constexpr UInt8 kACValues[2][162] = {
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// The marker an SFW code stands for; every code not in the table becomes a comment.
UInt8 jpegMarkerOfSFWCode(UInt8 code) {
  // An unknown code becomes a comment segment, which a decoder skips by its length, so an odd
  // segment in the header does not stop the picture.
  switch (code) {
    case 0xA0: return 0xC0;
    case 0xA4: return 0xC4;
    case 0xC8: return 0xD8;
    case 0xC9: return 0xD9;
    case 0xCA: return 0xDA;
    case 0xCB: return 0xDB;
    case 0xD0: return 0xE0;
    default: return 0xFE;
  }
}

// There is no bounds check: the caller makes sure that at + 1 lies inside the vector.
SInt64 beWord(const std::vector<UInt8>& b, SInt64 at) { return SInt64(b[std::size_t(at)]) << 8 | b[std::size_t(at + 1)]; }

// The SFW format's "document is corrupt" message (64).
constexpr SInt32 kSFWCorruptMessage = 64;
// "An error occurred during JPEG decompression of the CAM file" (55).
constexpr SInt32 kCAMDecodeMessage = 55;

// The example quantisation tables of ITU-T T.81 Annex K (K.1 luminance, K.2
// chrominance) in natural order, and the zigzag order DQT segments store them in.
constexpr UInt8 kQuantBase[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
     69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35,  55,  64,
     81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};
constexpr UInt8 kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                               41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                               30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The JPEG reader takes its length as SInt32, so larger streams are refused before the cast. An
// empty stream, which the Mavica rebuild can return together with success, is refused as well.
bool decodeJPEGBytes(const CodecReadArgs& args, const std::vector<UInt8>& jpeg, bool takeTextBlocks) {
  return !jpeg.empty() && jpeg.size() < 0x7FFFFFFF &&
         readJPEGImage(args.context, args.document, jpeg.data(), SInt32(jpeg.size()), nullptr, FOUR_CHAR_CODE("JPEG"),
                       0, takeTextBlocks, 0, SInt16(args.alertKind), 0, false, 0, 0);
}

}  // namespace

const std::vector<UInt8>& standardHuffmanSegment() {
  // Built on the first call and kept, so callers may hold the reference. The length 0x01A2 is 418:
  // 2 for itself, 2 × (1 + 16 + 12) for the DC tables and 2 × (1 + 16 + 162) for the AC tables. A
  // table of another size would need other length bytes.
  static const std::vector<UInt8> segment = [] {
    std::vector<UInt8> s = {0xFF, 0xC4, 0x01, 0xA2};
    for (int t = 0; t < 2; ++t) {
      s.push_back(UInt8(t));
      s.insert(s.end(), kDCBits[t], kDCBits[t] + 16);
      for (int v = 0; v < 12; ++v) s.push_back(UInt8(v));
    }
    for (int t = 0; t < 2; ++t) {
      s.push_back(UInt8(0x10 | t));
      s.insert(s.end(), kACBits[t], kACBits[t] + 16);
      s.insert(s.end(), kACValues[t], kACValues[t] + 162);
    }
    return s;
  }();
  return segment;
}

// The failure returns come before the first insert, so *out is unchanged unless 0 is returned.
int convertSFWToJPEG(const UInt8* bytes, SInt64 length, std::vector<UInt8>* out) {
  if (!bytes || length < 16) return -128;
  static constexpr UInt8 kStart[4] = {0xFF, 0xC8, 0xFF, 0xD0};
  const UInt8* found = std::search(bytes, bytes + length, kStart, kStart + 4);
  if (found == bytes + length) return -128;
  // The caller's bytes stay as they are: the markers are rewritten in a copy.
  std::vector<UInt8> s(found, bytes + length);
  const SInt64 n = SInt64(s.size());
  // The seven JFIF bytes are written at 6 to 12, hence 13 bytes at least. An APP0 length of 9,
  // counted from byte 4, covers the same span. With a length of 16 the next segment starts at 4 +
  // 16 = 20.
  if (n < 13) return -128;
  s[1] = 0xD8, s[3] = 0xE0;
  const SInt64 app0 = beWord(s, 4);
  if (app0 < 9 || 4 + app0 > n) return -128;
  std::memcpy(s.data() + 6, "JFIF\0\x01\x00", 7);
  SInt64 at = 4 + app0, scan = -1;
  // Walks the header from segment to segment, rewriting codes until the scan is met. A turn moves
  // on by at least 2, so a zero length cannot hang the loop, and a length past the data ends it
  // with scan still -1.
  while (at + 4 <= n) {
    if (s[std::size_t(at)] != 0xFF) return -128;
    s[std::size_t(at + 1)] = jpegMarkerOfSFWCode(s[std::size_t(at + 1)]);
    if (s[std::size_t(at + 1)] == 0xDA) {
      scan = at;
      break;
    }
    at += 2 + beWord(s, at + 2);
  }
  if (scan < 0) return -128;
  SInt64 end = -1;
  // JPEG coding puts 00 behind an FF byte of the picture data, so the first FF C9 after the scan
  // marker is taken as the end. What follows it is dropped.
  for (SInt64 i = scan + 2; i + 1 < n; ++i)
    if (s[std::size_t(i)] == 0xFF && s[std::size_t(i + 1)] == 0xC9) {
      s[std::size_t(i + 1)] = 0xD9;
      end = i + 2;
      break;
    }
  if (end < 0) return -128;
  const std::vector<UInt8>& dht = standardHuffmanSegment();
  // Huffman tables must stand before the scan that uses them. Placed directly in front of it, they
  // also replace tables of the same class and number that the header brought along.
  out->insert(out->end(), s.begin(), s.begin() + scan);
  out->insert(out->end(), dht.begin(), dht.end());
  out->insert(out->end(), s.begin() + scan, s.begin() + end);
  return 0;
}

bool readSFWImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  if (args.fileType != FOUR_CHAR_CODE("SFWI") && getUpperCaseExtension(args.fileName) != "SFW") return false;
  std::vector<UInt8> jpeg;
  const bool read = convertSFWToJPEG(args.bytes, args.length, &jpeg) == 0 && decodeJPEGBytes(args, jpeg, false);
  CGContextRef image = read ? getCurrentImageContext(args.document) : nullptr;
  if (!image) {
    if (args.context) reportNumberedMessage(*args.context, kSFWCorruptMessage, args.fileName, "", SInt16(args.alertKind));
    return false;
  }
  // The stream holds the picture upside down.
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(image));
  // Whole rows, padding included, are exchanged from the outside in. Of 37 rows, 18 pairs are
  // swapped and row 18 stays.
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image), height = CGBitmapContextGetHeight(image);
  std::vector<UInt8> row(rowBytes);
  for (std::size_t k = 0; k < height / 2; ++k) {
    UInt8* a = pixels + k * rowBytes;
    UInt8* b = pixels + (height - 1 - k) * rowBytes;
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
  codecSetFormat(args.document, "SFW", FOUR_CHAR_CODE("SFWI"));
  return true;
}

std::vector<PWPPicture> listPWPPictures(const UInt8* bytes, SInt64 length) {
  std::vector<PWPPicture> pictures;
  if (!bytes) return pictures;
  static constexpr UInt8 kText[6] = {'S', 'F', 'W', '9', '4', 'A'};
  // After a picture the search goes on behind its end, so the same text inside picture data is not
  // taken for a new start. Data of 20 bytes or less gives an empty list.
  for (SInt64 from = 20; pictures.size() < 256 && from < length;) {
    const UInt8* found = std::search(bytes + from, bytes + length, kText, kText + 6);
    if (found == bytes + length) break;
    const SInt64 at = found - bytes;
    const SInt64 size = at >= 12 ? SInt64(bytes[at - 12]) | SInt64(bytes[at - 11]) << 8 | SInt64(bytes[at - 10]) << 16 : 0;
    if (size <= 0 || size >= length - at) {
      // A length that gives no end inside the data: the rest is the last picture.
      pictures.push_back({at, length - at});
      break;
    }
    pictures.push_back({at, size});
    from = at + size;
  }
  return pictures;
}

bool readPWPImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || getUpperCaseExtension(args.fileName) != "PWP") return false;
  const std::vector<PWPPicture> pictures = listPWPPictures(args.bytes, args.length);
  if (pictures.empty()) return false;
  const SInt32 count = SInt32(pictures.size());
  const SInt32 index = std::clamp(nextSubImageIndex(count, args.alertKind, args.subImageState), 0, count - 1);
  CodecReadArgs one = args;
  one.bytes = args.bytes + pictures[std::size_t(index)].start;
  one.length = pictures[std::size_t(index)].length;
  // Lets readSFWImage accept the part although the file name ends in PWP.
  one.fileType = FOUR_CHAR_CODE("SFWI");
  if (!readSFWImage(one)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (count > 1) {
    rec->Seiten = count;
    rec->AktSeite = index;
  }
  codecSetFormat(args.document, "PWP", FOUR_CHAR_CODE(".PWP"));
  return true;
}

// ---- Casio QV ----------------------------------------------------------------------------

std::vector<UInt8> standardHuffmanSegments() {
  std::vector<UInt8> s;
  // Each segment length counts itself, the table number, the 16 counts and the values: 0x1F = 2 +
  // 1 + 16 + 12 and 0xB5 = 2 + 1 + 16 + 162.
  for (int t = 0; t < 2; ++t) {
    s.insert(s.end(), {0xFF, 0xC4, 0x00, 0x1F, UInt8(t)});
    s.insert(s.end(), kDCBits[t], kDCBits[t] + 16);
    for (int v = 0; v < 12; ++v) s.push_back(UInt8(v));
    s.insert(s.end(), {0xFF, 0xC4, 0x00, 0xB5, UInt8(0x10 | t)});
    s.insert(s.end(), kACBits[t], kACBits[t] + 16);
    s.insert(s.end(), kACValues[t], kACValues[t] + 162);
  }
  return s;
}

bool buildCasioJPEGStream(const UInt8* data, SInt64 dataLength, std::vector<UInt8>* out, SInt64 l1, SInt64 l2,
                          SInt64 l3) {
  if (!data || l1 < 0 || l2 < 0 || l3 < 0 || 128 + l1 + l2 + l3 > dataLength) return false;
  static constexpr UInt8 kHead[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
                                    0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
  // A fixed frame: 0x00F0 = 240 rows, 0x01E0 = 480 columns, 8 bits, three components. Y is sampled
  // 3 × 2 and uses quantisation table 0, Cb and Cr are 1 × 1 and use table 1, so the loop below
  // has to write the tables under these numbers.
  static constexpr UInt8 kFrame[] = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xF0, 0x01, 0xE0, 0x03,
                                     0x01, 0x32, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
  out->insert(out->end(), std::begin(kHead), std::end(kHead));
  for (int t = 0; t < 2; ++t) {
    out->insert(out->end(), {0xFF, 0xDB, 0x00, 0x43, UInt8(t)});
    out->insert(out->end(), data + 64 * t, data + 64 * t + 64);
  }
  out->insert(out->end(), std::begin(kFrame), std::end(kFrame));
  const std::vector<UInt8> tables = standardHuffmanSegments();
  out->insert(out->end(), tables.begin(), tables.end());
  const SInt64 lengths[3] = {l1, l2, l3};
  SInt64 at = 128;
  for (int c = 0; c < 3; ++c) {
    // One scan per component, numbered 1 to 3 as in the frame. 0x00 picks DC and AC table 0 for Y,
    // 0x11 picks table 1 of both classes for Cb and Cr.
    out->insert(out->end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, UInt8(c + 1), UInt8(c ? 0x11 : 0x00), 0x00, 0x3F, 0x00});
    out->insert(out->end(), data + at, data + at + lengths[c]);
    at += lengths[c];
  }
  out->insert(out->end(), {0xFF, 0xD9});
  return true;
}

bool readCasioCAMImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 n = args.length;
  if (!args.document || !b || n < 6 || minorBE32(b) != 0x07204D4D) return false;
  const SInt64 entries = minorBE16(b + 4);
  // Blocks follow the whole directory in entry order, so the offset starts behind all entries and
  // grows by the lengths passed over. With two entries and a first block of 1,000 bytes, the
  // second block lies at 6 + 32 + 1,000 = 1,038. At most five entries are looked at.
  SInt64 offset = 6 + 16 * entries, type = 0, blockLength = 0;
  for (SInt64 i = 0; i < std::min<SInt64>(entries, 5) && 6 + 16 * (i + 1) <= n; ++i) {
    const UInt8* e = b + 6 + 16 * i;
    const SInt64 t = minorBE16(e), length = minorBE32(e + 2);
    // Type 7 also ends the walk, but its block is not decoded, so such a file goes on to the
    // stream test at offset 54.
    if (t == 3 || t == 4 || t == 7) {
      type = t, blockLength = length;
      break;
    }
    offset += length;
  }
  std::vector<UInt8> jpeg;
  const bool blockInFile = type && offset <= n && blockLength <= n - offset;
  if ((type == 3 || type == 4) && blockInFile) {
    const UInt8* block = b + offset;
    bool built = true;
    if (type == 3)
      built = blockLength >= 8 && buildCasioJPEGStream(block + 8, blockLength - 8, &jpeg, minorBE16(block + 2),
                                                       minorBE16(block + 4), minorBE16(block + 6));
    else
      jpeg.assign(block, block + blockLength);
    if (!built || !decodeJPEGBytes(args, jpeg, false)) {
      if (args.context) reportNumberedMessage(*args.context, kCAMDecodeMessage, args.fileName, "", SInt16(args.alertKind));
      return false;
    }
    if (type == 3) {
      T_BildRecS* rec = args.document->bildPtr();
      // The built stream's head states 300 dpi (0x012C); the record gets 72 instead, and the 240
      // decoded rows are stretched to 360.
      rec->Xdpi = rec->Ydpi = 72;
      // The camera's pixels are half as tall as wide.
      replaceContextWithScaledCopy(args.document, 480, 360);
    }
  } else if (n > 56 && b[2] == 0x4D && b[3] == 0x4D && b[54] == 0xFF && b[55] == 0xD8) {
    // Reached when there is no block of type 3 or 4 or when it runs past the file. A failure here
    // returns false without the CAM message.
    jpeg.assign(b + 54, b + n);
    if (!decodeJPEGBytes(args, jpeg, false)) return false;
  } else {
    return false;
  }
  codecSetFormat(args.document, "CAM - Casio", FOUR_CHAR_CODE("CAMf"));
  return true;
}

// ---- Mavica 411 -------------------------------------------------------------------------

void writeStandardQuantTables(std::vector<UInt8>* out, int quality) {
  quality = std::clamp(quality, 1, 100);
  // Quality 64 gives scale 72, so the entry 16 becomes (72 × 16 + 50) / 100 = 12; quality 50
  // leaves the base tables as they are. The clamp below keeps entries in 1 to 255: quality 100 has
  // scale 0 and would otherwise give zero divisors.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  for (int t = 0; t < 2; ++t) {
    out->insert(out->end(), {0xFF, 0xDB, 0x00, 0x43, UInt8(t)});
    for (int k = 0; k < 64; ++k)
      out->push_back(UInt8(std::clamp((scale * kQuantBase[t][kZigzag[k]] + 50) / 100, 1, 255)));
  }
}

namespace {

constexpr SInt64 kMavicaHeader = 48;

bool isMavica411Header(const UInt8* b, SInt64 n) {
  return b && n >= 34 && b[0] == 'B' && b[1] == 'M' && std::memcmp(b + 30, "JPEG", 4) == 0;
}

// The stream from the markers at the offset stored at byte 10: the segments copied, the
// quantisation tables put in front of the frame, the rest copied after the scan.
OSErr rebuildMavica411FromBytes(const UInt8* b, SInt64 n, const std::string& name, std::vector<UInt8>* out) {
  if (n < kMavicaHeader || !isMavica411Header(b, n)) return -1;
  // An offset past the end skips the loop: the result is 0 with nothing appended, and
  // decodeJPEGBytes then refuses the empty stream.
  SInt64 at = minorLE32(b + 10);
  while (at + 2 <= n) {
    const UInt32 marker = minorBE16(b + at);
    // The copy stops, but the function still returns 0; whether the part copied so far makes a
    // picture is left to the decoder.
    if (marker < 0xFFC0) {
      std::fprintf(stderr, "%s has bad JPEG marker 0x%04x!\n", name.c_str(), unsigned(marker));
      break;
    }
    // Written before the frame segment itself is copied below, so the tables stand ahead of the
    // frame that refers to them.
    if (marker == 0xFFC0) writeStandardQuantTables(out, 64);
    // Restart, start and end markers carry no length word, so just their two bytes are copied.
    if (marker >= 0xFFD0 && marker <= 0xFFD9) {
      out->insert(out->end(), b + at, b + at + 2);
      at += 2;
      continue;
    }
    if (at + 4 > n) break;
    const SInt64 length = minorBE16(b + at + 2);
    if (length < 2 || at + 2 + length > n) break;
    out->insert(out->end(), b + at, b + at + 2 + length);
    at += 2 + length;
    // Coded data has no segment lengths to walk by, so the rest of the file is copied in one
    // piece, end marker included.
    if (marker == 0xFFDA) {
      out->insert(out->end(), b + at, b + n);
      break;
    }
  }
  return 0;
}

}  // namespace

OSErr rebuildMavica411JPEG(const FSRef* file, std::vector<UInt8>* out) {
  const std::string path = file ? POSIXPathOfFSRef(file) : std::string();
  UserFileInput in(path, std::ios::binary);
  if (path.empty() || !in) return -43;
  std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return rebuildMavica411FromBytes(bytes.data(), SInt64(bytes.size()), path, out);
}

bool readMavica411Image(const CodecReadArgs& args) {
  if (!args.document || !isMavica411Header(args.bytes, args.length)) return false;
  // The bytes in memory are the file's: the stream is rebuilt from them.
  std::vector<UInt8> jpeg;
  if (rebuildMavica411FromBytes(args.bytes, args.length, args.fileName, &jpeg) != 0) return false;
  if (!decodeJPEGBytes(args, jpeg, true)) return false;
  codecSetFormat(args.document, "PIC/411", FOUR_CHAR_CODE(".411"));
  return true;
}

}  // namespace od
