// Shared by the tests of this folder: icon files built in memory, a document to read
// them into, and Pillow's decode of a file as the oracle.
#pragma once

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Raster/BMPTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od::test {

/// One icon image: the 40-byte bitmap header (height doubled, as icons store it), the
/// palette, the pixel rows and the AND rows, as they stand in the file.
struct TestIconImage {
  UInt8 width = 16, height = 16, colours = 0;  // directory fields (0 for 256)
  std::uint16_t bitCount = 32;
  std::uint32_t headerImageSize = 0;
  Bytes palette;  // blue, green, red, 0 per entry
  Bytes pixels;   // bottom row first, rows padded to 4 bytes
  Bytes mask;     // bottom row first
  Bytes raw;      // when not empty, the image's bytes as they are (a PNG entry)
};

inline Bytes iconImageBytes(const TestIconImage& e) {
  if (!e.raw.empty()) return e.raw;
  Bytes b;
  appendLE32(b, 40);
  appendLE32(b, e.width ? e.width : 256);
  appendLE32(b, 2u * (e.height ? e.height : 256));
  appendLE16(b, 1);
  appendLE16(b, e.bitCount);
  appendLE32(b, 0);
  appendLE32(b, e.headerImageSize);
  b.resize(40, 0);
  b.insert(b.end(), e.palette.begin(), e.palette.end());
  b.insert(b.end(), e.pixels.begin(), e.pixels.end());
  b.insert(b.end(), e.mask.begin(), e.mask.end());
  return b;
}

/// An icon (type 1) or cursor (type 2) file of the images, padded with zero bytes to
/// at least padTo bytes.
inline Bytes icoFile(const std::vector<TestIconImage>& images, std::uint16_t type = 1, std::size_t padTo = 0) {
  Bytes f;
  appendLE16(f, 0);
  appendLE16(f, type);
  appendLE16(f, std::uint16_t(images.size()));
  std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
  std::vector<Bytes> bodies;
  for (const TestIconImage& e : images) {
    bodies.push_back(iconImageBytes(e));
    f.insert(f.end(), {e.width, e.height, e.colours, 0});
    appendLE16(f, 1);
    appendLE16(f, e.bitCount);
    appendLE32(f, std::uint32_t(bodies.back().size()));
    appendLE32(f, offset);
    offset += std::uint32_t(bodies.back().size());
  }
  for (const Bytes& b : bodies) f.insert(f.end(), b.begin(), b.end());
  if (f.size() < padTo) f.resize(padTo, 0);
  return f;
}

/// A document of the core as a fresh installation starts it.
struct PCReaderHarness {
  T_ParameterRec* params = startCoreAsInstalled();
  std::shared_ptr<ODBPrivateContextManager> context = makeJobContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  std::string verfahren() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
  Bytes rgba() { return documentRGBA(document.get()); }
  bool hasAlpha() { return getCurrentAlphaContext(document.get()) != nullptr; }
};

/// Pillow's decode of image `frame` of a file as R, G, B, A bytes; empty when it fails.
inline Bytes pillowRGBA(const ScratchFolder& folder, const std::string& path, const std::string& openExpr = "") {
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1])\n" +
      (openExpr.empty() ? std::string() : "im = " + openExpr + "\n") +
      "open(sys.argv[2], 'wb').write(im.convert('RGBA').tobytes())\n";
  const std::string out = folder.file("pillow.rgba");
  std::remove(out.c_str());
  if (!runPython(folder.path(), script, path + " " + out)) return {};
  return readFileBytes(out);
}

/// Equal R, G, B, A bytes, where a pixel transparent in the expectation needs only alpha 0.
inline ::testing::AssertionResult sameVisiblePixels(const Bytes& actual, const Bytes& expected, int tolerance = 0) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
  for (std::size_t i = 0; i < expected.size(); i += 4) {
    bool same = std::abs(int(actual[i + 3]) - int(expected[i + 3])) <= tolerance;
    for (std::size_t k = 0; k < 3 && expected[i + 3] != 0; ++k)
      same = same && std::abs(int(actual[i + k]) - int(expected[i + k])) <= tolerance;
    if (!same)
      return ::testing::AssertionFailure()
             << "pixel " << i / 4 << ": got " << int(actual[i]) << "," << int(actual[i + 1]) << ","
             << int(actual[i + 2]) << "," << int(actual[i + 3]) << " expected " << int(expected[i]) << ","
             << int(expected[i + 1]) << "," << int(expected[i + 2]) << "," << int(expected[i + 3]);
  }
  return ::testing::AssertionSuccess();
}

/// The R, G, B bytes of a binary PPM file (as netpbm's converters write it); empty when
/// the file is not one.
/// Samples of a maximum below 255 are scaled to 0 to 255.
inline Bytes ppmPixels(const std::string& path, int* width = nullptr, int* height = nullptr) {
  const Bytes f = readFileBytes(path);
  std::size_t at = 2;
  auto number = [&]() {
    long v = 0;
    while (at < f.size() && (f[at] == '#' || std::isspace(f[at]))) {
      if (f[at] == '#')
        while (at < f.size() && f[at] != '\n') ++at;
      else
        ++at;
    }
    while (at < f.size() && std::isdigit(f[at])) v = v * 10 + (f[at++] - '0');
    return v;
  };
  if (f.size() < 2 || f[0] != 'P' || f[1] != '6') return {};
  const long w = number(), h = number();
  const long maxval = number();
  ++at;
  if (width) *width = int(w);
  if (height) *height = int(h);
  if (at + std::size_t(w * h * 3) > f.size()) return {};
  Bytes out(f.begin() + std::ptrdiff_t(at), f.begin() + std::ptrdiff_t(at + std::size_t(w * h * 3)));
  if (maxval > 0 && maxval < 255)
    for (UInt8& v : out) v = UInt8((v * 255 + maxval / 2) / maxval);
  return out;
}

/// R, G, B of R, G, B, A bytes.
inline Bytes rgbOfRGBA(const Bytes& rgba) {
  Bytes out;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return out;
}

/// A binary PPM file of R, G, B bytes.
inline Bytes ppmFile(int width, int height, const Bytes& rgb) {
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes f(head.begin(), head.end());
  f.insert(f.end(), rgb.begin(), rgb.end());
  return f;
}

}  // namespace od::test
