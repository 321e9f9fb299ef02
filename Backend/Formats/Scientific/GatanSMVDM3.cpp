/*
 * Reads grey pictures from SMV files, DM3 files and raw sample files into a document. The entry
 * function at the end tries the three readers in that order, and the first that succeeds decides
 * the format name and code. The SMV and DM3 readers check the file, fill a new grey context and
 * only then hand it to the document, so a declined file leaves the document unchanged for the next
 * reader. Size, depth and format are recorded last, once a picture is in place.
 */
#include "Backend/Formats/Scientific/GatanSMVDM3.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Scientific/HeaderWords.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RawSampleFiles.h"

namespace od {

namespace {

// Besides declining short files, this bound lets both readers look at the first 512 or 12 bytes
// without further length checks.
constexpr SInt64 kMinimumFileBytes = 102400;
constexpr SInt64 kSMVHeaderSearch = 512;

using ContextPtr = CGPtr<CGContext>;

// Parses the leading digits and ignores what follows, so "512 px" gives 512. Text without a
// leading number, or a number too large for 64 bits, gives 0, which the callers' size checks
// refuse as a width or height.
SInt64 decimalOf(const std::string& text) {
  SInt64 v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end != text.data() ? v : 0;
}

// A 32-bit word at p, big-endian or little-endian.
UInt32 word32(const UInt8* p, bool little) { return little ? loadLE32(p) : loadBE32(p); }

// A grey context of the depth whose pixels sample(i) fills (16-bit values), or null.
template <class Sample>
CGContextRef greyContext(SInt64 width, SInt64 height, SInt64 bits, Sample&& sample) {
  ContextPtr c(ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height), std::size_t(bits),
                                                   kODQModelGray, false));
  if (!c) return nullptr;
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(c.get()));
  // Rows are addressed by the context's own stride, which may be larger than the width times the
  // sample size.
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c.get());
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = base + std::size_t(y) * rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      const UInt16 v = sample(y * width + x);
      if (bits == 16)
        std::memcpy(row + 2 * x, &v, 2);
      else
        row[x] = UInt8(v);
    }
  }
  // Ownership passes to the caller, which must release the context.
  return c.take();
}

}  // namespace

// Takes the first occurrence of the key and skips blanks, equal signs and blanks again, so "SIZE1
// = 2048;" yields "2048". The value stops at a semicolon, a line end or 255 characters. Blanks
// before the stop stay in it. A missing key gives an empty string.
std::string findSMVHeaderValue(const UInt8* header, SInt64 count, std::string_view key) {
  const std::string_view text(reinterpret_cast<const char*>(header), std::size_t(std::max<SInt64>(count, 0)));
  const std::size_t at = key.empty() ? std::string_view::npos : text.find(key);
  if (at == std::string_view::npos) return {};
  std::size_t i = at + key.size();
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size() && text[i] == '=') ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string value;
  while (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != ';' && value.size() < 255)
    value.push_back(text[i++]);
  return value;
}

// Leaves *position just behind the last match, so a later tag of the same pattern wins over
// earlier ones. A match may not include the final byte: "ab" in the six bytes "abxab?" gives 5,
// but in "abxab" it gives 2. As a match ends at least one byte in, 0 can stand for not found.
bool findDM3Tag(const UInt8* bytes, SInt64 length, SInt64* position, std::string_view pattern) {
  *position = 0;
  const SInt64 n = SInt64(pattern.size());
  if (!bytes || n == 0) return false;
  const UInt8* end = bytes + length;
  for (const UInt8* p = bytes; end - p > n;) {
    p = std::search(p, end - 1, pattern.begin(), pattern.end(),
                    [](UInt8 a, char b) { return a == UInt8(b); });
    if (end - 1 - p < n) break;
    p += n;
    *position = p - bytes;
  }
  return *position != 0;
}

bool readSMVImage(ODDocumentData* document, const std::string& extension, const UInt8* bytes, SInt64 length,
                  SInt64* width, SInt64* height, SInt64* bitsPerPixel) {
  if (!document || !bytes || length < kMinimumFileBytes || extension != "SMV") return false;
  std::string values[5];
  const char* keys[] = {"HEADER_BYTES", "SIZE1", "SIZE2", "BYTE_ORDER", "TYPE"};
  // All five keys must have a value, otherwise the file is declined.
  for (int k = 0; k < 5; ++k)
    if ((values[k] = findSMVHeaderValue(bytes, kSMVHeaderSearch, keys[k])).empty()) return false;
  const SInt64 offset = decimalOf(values[0]), w = decimalOf(values[1]), h = decimalOf(values[2]);
  // Only these exact words select little-endian and 16-bit samples; any other text means
  // big-endian or 8-bit.
  const bool little = values[3] == "little_endian", wide = values[4] == "unsigned_short";
  const SInt64 bits = wide ? 16 : 8, size = bits / 8;
  // The budget is checked before the context is allocated, since the header alone claims the size.
  if (offset < 0 || w < 1 || h < 1 || !layerFitsDataBudget(w, h, bits, length)) return false;
  ContextPtr c(greyContext(w, h, bits, [&](SInt64 i) -> UInt16 {
    const SInt64 at = offset + i * size;
    if (at > length - size) return 0;  // samples past the data are 0
    return wide ? UInt16(little ? bytes[at] | bytes[at + 1] << 8 : bytes[at] << 8 | bytes[at + 1]) : bytes[at];
  }));
  if (!c) return false;
  setCurrentImageContext(document, c.get());
  *width = w, *height = h, *bitsPerPixel = bits;
  return true;
}

bool readDM3Image(ODDocumentData* document, const std::string& extension, const UInt8* bytes, SInt64 length,
                  SInt64* width, SInt64* height, SInt64* bitsPerPixel) {
  if (!document || !bytes || length < kMinimumFileBytes || extension != "DM3") return false;
  // The leading words are big-endian in either kind of file; the third one gives the byte order of
  // the values read further on.
  if (word32(bytes, false) != 3 || SInt64(word32(bytes + 4, false)) > length) return false;
  const UInt32 order = word32(bytes + 8, false);
  if (order > 1) return false;
  const bool little = order == 1;
  using namespace std::string_view_literals;
  SInt64 data = 0, depthAt = 0, typeAt = 0, dims = 0;
  // The patterns contain zero bytes, so they need the sv suffix to keep their full length. The
  // literals are split because the D of "Data" would otherwise be read as another hex digit of the
  // escape before it.
  if (!findDM3Tag(bytes, length, &data, "\x15\x00\x04" "Data%%%%"sv) ||
      !findDM3Tag(bytes, length, &depthAt, "\x15\x00\x0A" "PixelDepth%%%%"sv) ||
      !findDM3Tag(bytes, length, &typeAt, "\x15\x00\x08" "DataType%%%%"sv) ||
      !findDM3Tag(bytes, length, &dims, "\x14\x00\x0A" "Dimensions"sv))
    return false;
  // Every field read must lie inside the data.
  auto fits = [&](SInt64 at, SInt64 n) { return at >= 0 && at <= length - n; };
  // The last check covers 42 bytes from dims + 2: the count, then the width at dims + 21 and the
  // height at dims + 40, each 4 bytes long.
  if (!fits(data, 16) || !fits(depthAt + 8, 4) || !fits(dims + 2, 4 + 15 + 4 + 15 + 4)) return false;
  if (word32(bytes + dims + 2, false) != 2) return false;
  const SInt64 w = word32(bytes + dims + 6 + 15, little), h = word32(bytes + dims + 6 + 15 + 4 + 15, little);
  const UInt32 depth = word32(bytes + depthAt + 8, little), typeWords = word32(bytes + data, false);
  if (w < 1 || h < 1 || !layerFitsDataBudget(w, h, 16, length)) return false;
  const SInt64 samples = data + 16;
  // The kind is also the sample size in bytes: 2 for signed 16-bit, 4 for signed 32-bit, 8 for a
  // double. A depth of 2 takes precedence over the type word.
  const int kind = depth == 2 ? 2 : typeWords == 3 ? 4 : typeWords == 7 ? 8 : 0;
  // Samples past the data count as the minimum; unknown kinds as 0.
  auto sample = [&](SInt64 i, double fallback) -> double {
    if (kind == 0) return 0;
    const SInt64 at = samples + i * kind;
    if (at > length - kind) return fallback;
    const UInt8* p = bytes + at;
    if (kind == 2) return double(SInt16(little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]));
    if (kind == 4) return double(SInt32(word32(p, little)));
    UInt64 v = 0;
    // Builds the value from its lowest byte up, whichever end the file stores first, so the copy
    // into a double does not depend on the machine's byte order.
    for (int b = 0; b < 8; ++b) v |= UInt64(p[little ? b : 7 - b]) << (8 * b);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  };
  double lo = 1024000, hi = -1024000;
  // The first pass finds the range for the stretch. A missing sample returns the lowest value so
  // far and therefore cannot lower it.
  for (SInt64 i = 0; i < w * h; ++i) {
    const double v = sample(i, lo);
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  ContextPtr c(greyContext(w, h, 16, [&](SInt64 i) -> UInt16 {
    const double v = sample(i, lo);
    if (!(hi > lo)) return 32768;  // one value throughout: mid-grey
    if (v < lo) return 0;
    if (v > hi) return 65535;
    // With lo -100 and hi 300, a sample of 0 becomes 100 × 65535 / 400 = 16383.75, rounded to
    // 16384.
    return UInt16(std::lround((v - lo) * 65535 / (hi - lo)));
  }));
  if (!c) return false;
  setCurrentImageContext(document, c.get());
  *width = w, *height = h, *bitsPerPixel = 16;
  return true;
}

// The extension is upper-cased here because the SMV and DM3 readers compare it exactly.
bool readSMVDM3Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  const std::string extension = getUpperCaseExtension(args.fileName);
  T_BildRecS* rec = args.document->bildPtr();
  SInt64 width = 0, height = 0, bits = 0;
  const char* name = nullptr;
  OSType code = 0;
  if (readSMVImage(args.document, extension, args.bytes, args.length, &width, &height, &bits)) {
    name = "SMV", code = FOUR_CHAR_CODE(".SMV");
  } else if (readDM3Image(args.document, extension, args.bytes, args.length, &width, &height, &bits)) {
    name = "DM3", code = FOUR_CHAR_CODE(".DM3");
  } else {
    SInt32 w = 0, h = 0, b = 0;
    // The raw reader delivers its picture through this callback, whereas the other two set the
    // document's context themselves.
    const auto sink = [&](CGContextRef context, bool keepAlpha) {
      setCurrentContextsFromBitmap(args.document, context, keepAlpha, false);
    };
    if (!readRawSampleImage(sink, extension.c_str(), args.bytes, std::size_t(args.length), &w, &h, &b)) return false;
    width = w, height = h, bits = b;
    name = "RSB", code = FOUR_CHAR_CODE(".RSB");
  }
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = bits;
  // SMV samples were copied without a stretch, so only they go to the levelling hook, if one is
  // installed. It runs after the dimensions and depth are recorded.
  if (code == FOUR_CHAR_CODE(".SMV") && furtherReaderHooks().autoLevelDocument)
    furtherReaderHooks().autoLevelDocument(args.context, args.document, args.alertKind);
  codecSetFormat(args.document, name, code);
  return true;
}

}  // namespace od
