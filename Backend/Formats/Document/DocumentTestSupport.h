// Test support for the metafile readers: WMF records built in memory, the comparison
// of two RGBA pictures by mean and share of close pixels, and a reading harness over
// the core as the program starts it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "tests/ToolSupport.h"

namespace od::test {

using MetafileBytes = std::vector<std::uint8_t>;

inline void putLE16(MetafileBytes& b, std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
inline void putLE32(MetafileBytes& b, std::uint32_t v) {
  putLE16(b, v & 0xFFFF);
  putLE16(b, v >> 16);
}

/// A WMF built record by record (16-bit parameters unless put as bytes).
struct WMFBuilder {
  MetafileBytes records;
  int objects = 0;
  std::uint32_t largest = 3;  // the largest record in words, which readers size a buffer by
  /// A record of the function with its 16-bit parameters and raw bytes after them.
  WMFBuilder& add(std::uint16_t function, std::vector<int> params, const MetafileBytes& raw = {}) {
    const std::size_t bytes = 6 + 2 * params.size() + raw.size() + (raw.size() & 1);
    putLE32(records, std::uint32_t(bytes / 2));
    largest = std::max(largest, std::uint32_t(bytes / 2));
    putLE16(records, function);
    for (int p : params) putLE16(records, std::uint32_t(p));
    records.insert(records.end(), raw.begin(), raw.end());
    if (raw.size() & 1) records.push_back(0);
    return *this;
  }
  static std::vector<int> colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r | g << 8, b};
  }
  WMFBuilder& pen(int style, int width, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<int> p = {style, width, 0};
    for (int v : colour(r, g, b)) p.push_back(v);
    ++objects;
    return add(0x02FA, p);
  }
  WMFBuilder& brush(int style, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<int> p = {style};
    for (int v : colour(r, g, b)) p.push_back(v);
    p.push_back(0);
    ++objects;
    return add(0x02FC, p);
  }
  WMFBuilder& font(int height, const std::string& face) {
    MetafileBytes raw(8, 0);  // italic, underline, strike-out, character set, ..., pitch
    MetafileBytes name(32, 0);
    std::copy(face.begin(), face.end(), name.begin());
    raw.insert(raw.end(), name.begin(), name.end());
    ++objects;
    return add(0x02FB, {height, 0, 0, 0, 400}, raw);
  }
  WMFBuilder& select(int index) { return add(0x012D, {index}); }
  WMFBuilder& polygon(const std::vector<std::pair<int, int>>& points) {
    std::vector<int> p = {int(points.size())};
    for (auto [x, y] : points) p.insert(p.end(), {x, y});
    return add(0x0324, p);
  }
  /// The whole file: a placeable header with box and units per inch when placeable.
  MetafileBytes file(bool placeable, int boxRight = 0, int boxBottom = 0, int unitsPerInch = 0) const {
    MetafileBytes f;
    if (placeable) {
      putLE32(f, 0x9AC6CDD7);
      for (int v : {0, 0, 0, boxRight, boxBottom, unitsPerInch}) putLE16(f, std::uint32_t(v));
      putLE32(f, 0);
      std::uint32_t sum = 0;
      for (int i = 0; i < 10; ++i) sum ^= std::uint32_t(f[std::size_t(2 * i)] | f[std::size_t(2 * i + 1)] << 8);
      putLE16(f, sum);
    }
    const std::size_t words = 9 + records.size() / 2 + 3;
    for (std::uint32_t v : {1u, 9u, 0x300u}) putLE16(f, v);
    putLE32(f, std::uint32_t(words));
    putLE16(f, std::uint32_t(std::max(objects, 1)));
    putLE32(f, largest);
    putLE16(f, 0);
    f.insert(f.end(), records.begin(), records.end());
    putLE32(f, 3);
    putLE16(f, 0);
    return f;
  }
};

/// A bottom-up device-independent bitmap (info header, colour table, rows) of indices
/// or of blue, green, red bytes, as a StretchDIB record carries it.
inline MetafileBytes dib(int width, int height, int bits, const std::vector<std::uint32_t>& table,
                         const std::vector<std::uint8_t>& topDownPixels, int compression = 0,
                         const MetafileBytes& coded = {}) {
  MetafileBytes b;
  const std::size_t stride = std::size_t((width * bits + 31) / 32 * 4);
  for (std::uint32_t v : {40u, std::uint32_t(width), std::uint32_t(height)}) putLE32(b, v);
  putLE16(b, 1);
  putLE16(b, std::uint32_t(bits));
  putLE32(b, std::uint32_t(compression));
  putLE32(b, 0);
  putLE32(b, 2835), putLE32(b, 2835);
  putLE32(b, std::uint32_t(table.size())), putLE32(b, 0);
  for (std::uint32_t c : table) putLE32(b, c);  // 0x00RRGGBB as blue, green, red, 0
  if (compression) {
    b.insert(b.end(), coded.begin(), coded.end());
    return b;
  }
  const std::size_t bytesPerRow = std::size_t((width * bits + 7) / 8);
  for (int r = height - 1; r >= 0; --r) {
    MetafileBytes row(stride, 0);
    std::copy_n(topDownPixels.begin() + std::ptrdiff_t(std::size_t(r) * bytesPerRow), bytesPerRow, row.begin());
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

/// Mean absolute difference of the colour bytes and the share of pixels whose every
/// colour byte lies within tolerance, of two RGBA pictures of one size.
struct PictureDifference {
  double mean = 1e9;
  double withinShare = 0;
};
inline PictureDifference comparePictures(const MetafileBytes& a, const MetafileBytes& b, int tolerance) {
  PictureDifference d;
  if (a.size() != b.size() || a.empty()) return d;
  double sum = 0;
  std::size_t close = 0, pixels = a.size() / 4;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    bool near = true;
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(int(a[i + std::size_t(c)]) - int(b[i + std::size_t(c)]));
      sum += diff;
      near = near && diff <= tolerance;
    }
    close += near;
  }
  d.mean = sum / double(pixels * 3);
  d.withinShare = double(close) / double(pixels);
  return d;
}

/// The first page of the PDF at 72 dpi as R, G, B, A bytes through pdftoppm and Pillow:
/// rendered at four times that and reduced by four, because the renderer's stroke
/// adjustment snaps the edges of lines a few pixels wide to whole pixels, which at the
/// page's own size would move a 1-point line by half a pixel.
inline MetafileBytes renderedPDFPage(const ScratchFolder& folder, const std::string& pdf) {
  if (!runCommand("pdftoppm -r 288 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + folder.file("rendered") + "'"))
    return {};
  return pillowRGBA(folder, folder.file("rendered.png"), "im.convert('RGB').reduce(4)");
}

/// The ink of an opaque RGBA picture: how far its colour bytes lie below white, summed.
/// Two renderings of one drawing that smooth its edges differently keep about the same ink.
inline double inkOf(const MetafileBytes& rgba) {
  double ink = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) ink += 255 - rgba[i + std::size_t(c)];
  return ink;
}

/// Whether a rendered page shows the picture a bitmap pass drew: mean difference at most
/// 4, 98 % of pixels within 32, and about the same ink (thin lines alone would pass the
/// first two over a blank page).
inline ::testing::AssertionResult pageShowsPicture(const MetafileBytes& picture, const MetafileBytes& page) {
  if (picture.size() != page.size())
    return ::testing::AssertionFailure() << "sizes " << picture.size() << " and " << page.size();
  const PictureDifference d = comparePictures(picture, page, 32);
  const double inkPicture = inkOf(picture), inkPage = inkOf(page);
  if (d.mean > 4.0 || d.withinShare < 0.98 || !(inkPicture > 0) || std::abs(inkPage / inkPicture - 1) > 0.15)
    return ::testing::AssertionFailure() << "mean difference " << d.mean << ", share within 32 " << d.withinShare
                                         << ", ink " << inkPage << " against " << inkPicture;
  return ::testing::AssertionSuccess();
}

/// The RGBA picture composited over white (straight alpha), opaque.
inline MetafileBytes overWhite(MetafileBytes rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int alpha = rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      rgba[i + std::size_t(c)] = std::uint8_t((rgba[i + std::size_t(c)] * alpha + 255 * (255 - alpha) + 127) / 255);
    rgba[i + 3] = 255;
  }
  return rgba;
}


}  // namespace od::test
