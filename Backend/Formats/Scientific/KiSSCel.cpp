#include "Backend/Formats/Scientific/KiSSCel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Scientific/HeaderWords.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

constexpr SInt64 kCelHeaderBytes = 32;
constexpr SInt64 kMaxCelSide = 2047;

void putLE16(UInt8* p, SInt64 v) {
  p[0] = UInt8(v);
  p[1] = UInt8(v >> 8);
}

std::string pathOf(const FSRef* file) {
  UInt8 path[4096] = {};
  if (!file || FSRefMakePath(file, path, sizeof path) != noErr) return {};
  return reinterpret_cast<const char*>(path);
}

// The palette of the last KCF file beside the cel: colours of 24 bits (red, green, blue)
// or of 12 bits (two bytes: red and blue nibbles, then the green nibble). False when
// there is none or it is no KCF file.
bool readKCFPalette(const FSRef* cel, RGBColor* palette) {
  std::string name;
  SInt64 size = 0;
  if (!findSiblingFileWithExtension(&name, &size, "KCF", cel)) return false;
  const std::filesystem::path path = std::filesystem::path(pathOf(cel)).parent_path() / name;
  // The header and the first palette are all that is read.
  std::vector<UInt8> kcf(std::size_t(std::min<SInt64>(size, kCelHeaderBytes + 256 * 3)));
  UserFileInput in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(kcf.data()), std::streamsize(kcf.size())) || kcf.size() < 32 ||
      std::memcmp(kcf.data(), "KiSS", 4) != 0)
    return false;
  const int bits = kcf[5];
  const SInt64 colours = std::min<SInt64>(loadLE16(kcf.data() + 8), 256);
  const SInt64 bytesPerColour = bits == 24 ? 3 : 2;
  for (SInt64 i = 0; i < colours; ++i) {
    const SInt64 at = kCelHeaderBytes + i * bytesPerColour;
    if (at + bytesPerColour > SInt64(kcf.size())) break;
    const UInt8* p = kcf.data() + at;
    if (bits == 24)
      assignRGBColor8(&palette[i], p[0], p[1], p[2]);
    else
      assignRGBColor8(&palette[i], UInt8((p[0] >> 4) * 17), UInt8((p[1] & 15) * 17), UInt8((p[0] & 15) * 17));
  }
  return true;
}

}  // namespace

bool findSiblingFileWithExtension(std::string* name, SInt64* size, const std::string& extension, const FSRef* file) {
  const std::string path = pathOf(file);
  if (path.empty() || !name || !size) return false;
  std::error_code error;
  std::vector<std::filesystem::directory_entry> items;
  for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path(), error))
    items.push_back(item);
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  bool found = false;
  for (const auto& item : items) {
    if (item.is_symlink(error) || !item.is_regular_file(error)) continue;
    const std::string itemName = item.path().filename().string();
    if (getUpperCaseExtension(itemName) != extension) continue;
    *name = itemName;
    *size = SInt64(item.file_size(error));
    found = true;
  }
  return found;
}

bool readKiSSCelImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kCelHeaderBytes || std::memcmp(args.bytes, "KiSS", 4) != 0 ||
      getUpperCaseExtension(args.fileName) != "CEL")
    return false;
  const SInt64 depth = args.bytes[5];
  const SInt64 width = loadLE16(args.bytes + 8), height = loadLE16(args.bytes + 10);
  if (width < 1 || width > kMaxCelSide || height < 1 || height > kMaxCelSide || (depth != 4 && depth != 8 && depth != 32))
    return false;
  if (!codecCreateWorld(args, width, height, depth)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (depth <= 8) {
    if (!readKCFPalette(args.file, rec->Palette)) loadSystemPalette(SInt32(depth), rec->Palette);
    rec->TransparentIndex = 0;
    rec->TransparentRGB = rec->Palette[0];
    rec->TransparentAktiv = 1;
  }
  rec->AnchorX = loadLE16(args.bytes + 12);
  rec->AnchorY = loadLE16(args.bytes + 14);
  rec->AnchorValid = 1;
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = depth;
  startLoadTiming(args.document);

  ODGWorld* world = rec->BildODGWorldPtr;
  const SInt64 rowBytes = depth == 4 ? (width + 1) / 2 : width * depth / 8;
  bool complete = true;
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 at = kCelHeaderBytes + y * rowBytes;
    const SInt64 n = std::clamp<SInt64>(args.length - at, 0, rowBytes);
    if (n < rowBytes) complete = false;
    UInt8* row = world->pixels + y * world->rowBytes;
    const UInt8* src = args.bytes + at;
    if (depth == 32) {
      for (SInt64 x = 0; x < n / 4; ++x) {
        row[4 * x] = src[4 * x + 3];
        row[4 * x + 1] = src[4 * x + 2];
        row[4 * x + 2] = src[4 * x + 1];
        row[4 * x + 3] = src[4 * x];
      }
    } else if (n > 0) {
      std::memcpy(row, src, std::size_t(n));
    }
  }
  if (!complete) reportIncompleteImageData(args.fileName);
  codecSetFormat(args.document, "CEL", FOUR_CHAR_CODE("CEL "));
  commitODGWorldToCurrentLayer(args.document, depth == 32, false);
  stopLoadTiming(args.document);
  return true;
}

bool writeKiSSCelImage(const CodecWriteArgs& args) {
  if (!args.image || !args.document || !CGBitmapContextGetData(args.image)) return false;
  const SInt64 width = SInt64(CGBitmapContextGetWidth(args.image));
  const SInt64 height = SInt64(CGBitmapContextGetHeight(args.image));
  // The header's sides are 16-bit fields.
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return false;
  const SInt64 bpp = SInt64(CGBitmapContextGetBitsPerPixel(args.image));
  const SInt64 depth = bpp <= 4 ? 4 : bpp <= 8 ? 8 : 32;
  const SInt64 rowBytes = computePackedRowBytes(depth, width);

  // The anchor written lies inside the picture; the document keeps its own (a save must
  // not move the cel's place in its set).
  const T_BildRecS* rec = args.document->bildPtr();
  const SInt64 anchorX = rec->AnchorValid ? std::clamp<SInt64>(rec->AnchorX, 0, width - 1) : 0;
  const SInt64 anchorY = rec->AnchorValid ? std::clamp<SInt64>(rec->AnchorY, 0, height - 1) : 0;
  UInt8 header[kCelHeaderBytes] = {'K', 'i', 'S', 'S'};
  header[4] = depth == 32 ? 33 : 32;
  header[5] = UInt8(depth);
  putLE16(header + 8, width);
  putLE16(header + 10, height);
  putLE16(header + 12, anchorX);
  putLE16(header + 14, anchorY);

  // Alpha of 32-bit cels: the document's alpha context (inverted, 255 transparent).
  CGContextRef alpha = depth == 32 ? getCurrentAlphaContext(args.document) : nullptr;
  if (alpha && (CGBitmapContextGetBitsPerPixel(alpha) != 8 || SInt64(CGBitmapContextGetWidth(alpha)) < width ||
                SInt64(CGBitmapContextGetHeight(alpha)) < height))
    alpha = nullptr;

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, FOUR_CHAR_CODE("CEL "), &fork, false,
                             &args.folder, args.alertKind, args.written))
    return false;
  bool ok = writeForkBytesReportingError(args.context, fork, UInt32(kCelHeaderBytes), header, args.alertKind);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(args.image));
  const std::size_t sourceRowBytes = CGBitmapContextGetBytesPerRow(args.image);
  std::vector<UInt8> row(std::size_t(std::max<SInt64>(rowBytes, width * 4)), 0);
  for (SInt64 y = 0; ok && y < height; ++y) {
    const UInt8* in = base + std::size_t(y) * sourceRowBytes;
    std::fill(row.begin(), row.end(), 0);
    if (bpp == 1 || bpp == 2) {
      // Bilevel and 2-bit rows become 4-bit rows: a set bit is 15.
      for (SInt64 x = 0; x < width; ++x) {
        const int value = bpp == 1 ? ((in[x / 8] >> (7 - x % 8)) & 1) * 15 : (in[x / 4] >> (6 - 2 * (x % 4))) & 3;
        row[std::size_t(x / 2)] |= UInt8(x % 2 ? value : value << 4);
      }
    } else if (depth <= 8) {
      std::memcpy(row.data(), in, std::size_t(rowBytes));
    } else {
      const UInt8* a = alpha ? static_cast<const UInt8*>(CGBitmapContextGetData(alpha)) +
                                   std::size_t(y) * CGBitmapContextGetBytesPerRow(alpha)
                             : nullptr;
      for (SInt64 x = 0; x < width; ++x) {
        UInt8 r = 0, g = 0, b = 0;
        if (bpp == 32) {
          r = in[4 * x + 1], g = in[4 * x + 2], b = in[4 * x + 3];
        } else if (bpp == 16) {
          // A 5-5-5 word, high byte first.
          const unsigned v = unsigned(in[2 * x]) << 8 | in[2 * x + 1];
          r = UInt8(((v >> 10) & 31) * 255 / 31), g = UInt8(((v >> 5) & 31) * 255 / 31), b = UInt8((v & 31) * 255 / 31);
        } else if (bpp == 64) {
          r = in[8 * x + 1], g = in[8 * x + 3], b = in[8 * x + 5];
        }
        row[std::size_t(4 * x)] = b;
        row[std::size_t(4 * x + 1)] = g;
        row[std::size_t(4 * x + 2)] = r;
        row[std::size_t(4 * x + 3)] = a ? UInt8(255 - a[x]) : 255;
      }
    }
    ok = writeForkBytesReportingError(args.context, fork, UInt32(rowBytes), row.data(), args.alertKind);
    if (ok && args.progress) {
      UInt8 cancel = 0;
      reportProgressStoreCancelByte(args.progress, SInt32((y + 1) * 100 / height), &cancel);
      ok = !cancel;
    }
  }
  return codecFinishFile(args, fork, ok);
}

}  // namespace od
