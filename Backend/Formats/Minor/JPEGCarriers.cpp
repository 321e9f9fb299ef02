#include "Backend/Formats/Minor/JPEGCarriers.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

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

SInt64 beWord(const std::vector<UInt8>& b, SInt64 at) { return SInt64(b[std::size_t(at)]) << 8 | b[std::size_t(at + 1)]; }

// The SFW format's "document is corrupt" message (64).
constexpr SInt32 kSFWCorruptMessage = 64;

}  // namespace

const std::vector<UInt8>& standardHuffmanSegment() {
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

int convertSFWToJPEG(const UInt8* bytes, SInt64 length, std::vector<UInt8>* out) {
  if (!bytes || length < 16) return -128;
  static constexpr UInt8 kStart[4] = {0xFF, 0xC8, 0xFF, 0xD0};
  const UInt8* found = std::search(bytes, bytes + length, kStart, kStart + 4);
  if (found == bytes + length) return -128;
  // The caller's bytes stay as they are: the markers are rewritten in a copy.
  std::vector<UInt8> s(found, bytes + length);
  const SInt64 n = SInt64(s.size());
  if (n < 13) return -128;
  s[1] = 0xD8, s[3] = 0xE0;
  const SInt64 app0 = beWord(s, 4);
  if (app0 < 9 || 4 + app0 > n) return -128;
  std::memcpy(s.data() + 6, "JFIF\0\x01\x00", 7);
  SInt64 at = 4 + app0, scan = -1;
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
  for (SInt64 i = scan + 2; i + 1 < n; ++i)
    if (s[std::size_t(i)] == 0xFF && s[std::size_t(i + 1)] == 0xC9) {
      s[std::size_t(i + 1)] = 0xD9;
      end = i + 2;
      break;
    }
  if (end < 0) return -128;
  const std::vector<UInt8>& dht = standardHuffmanSegment();
  out->insert(out->end(), s.begin(), s.begin() + scan);
  out->insert(out->end(), dht.begin(), dht.end());
  out->insert(out->end(), s.begin() + scan, s.begin() + end);
  return 0;
}

bool readSFWImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  if (args.fileType != FOUR_CHAR_CODE("SFWI") && getUpperCaseExtension(args.fileName) != "SFW") return false;
  std::vector<UInt8> jpeg;
  bool read = convertSFWToJPEG(args.bytes, args.length, &jpeg) == 0 && jpeg.size() < 0x7FFFFFFF &&
              readJPEGImage(args.context, args.document, jpeg.data(), SInt32(jpeg.size()), nullptr,
                            FOUR_CHAR_CODE("JPEG"), 0, false, 0, SInt16(args.alertKind), 0, false, 0, 0);
  CGContextRef image = read ? getCurrentImageContext(args.document) : nullptr;
  if (!image) {
    if (args.context) reportNumberedMessage(*args.context, kSFWCorruptMessage, args.fileName, "", SInt16(args.alertKind));
    return false;
  }
  // The stream holds the picture upside down.
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(image));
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

}  // namespace od
