// Shared by the fax and CALS tests: one-bit test pages, their coded forms (netpbm's
// pbmtog3 for T.4, the codec's own T.6 encoder), and the pixels of a read document.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/TIFF/CCITTCodec.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "tests/ToolSupport.h"

namespace od::test {

using Bytes = std::vector<std::uint8_t>;

/// A one-bit page: pixel x of row y at bit x from the most significant bit, 1 black.
struct Page {
  SInt64 width = 0;
  SInt64 height = 0;
  SInt64 rowBytes = 0;
  Bytes bits;
  Page() = default;
  Page(SInt64 w, SInt64 h) : width(w), height(h), rowBytes((w + 7) / 8), bits(std::size_t(rowBytes * h)) {}
  void set(SInt64 x, SInt64 y) { bits[std::size_t(y * rowBytes + x / 8)] |= UInt8(0x80 >> (x % 8)); }
  bool black(SInt64 x, SInt64 y) const { return bits[std::size_t(y * rowBytes + x / 8)] & (0x80 >> (x % 8)); }
  bool operator==(const Page& o) const { return width == o.width && height == o.height && bits == o.bits; }
  /// Row y as text ('#' black, '.' white), for failure messages.
  std::string row(SInt64 y) const {
    std::string s;
    for (SInt64 x = 0; x < width; ++x) s += black(x, y) ? '#' : '.';
    return s;
  }
};

/// Bars, steps and a diagonal that change from row to row, so that rows differ.
inline Page patternPage(SInt64 width, SInt64 height, unsigned seed = 1) {
  Page p(width, height);
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 offset = (y * 7 + seed * 13) % width;
    for (SInt64 x = 0; x < width; ++x) {
      const bool bar = (x + offset) / 29 % 3 == 0;
      const bool diagonal = (x - y % width + width) % width < 3;
      if ((bar && y % 5 != 4) || diagonal) p.set(x, y);
    }
  }
  return p;
}

inline Bytes pbmBytes(const Page& page) {
  const std::string head = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
  Bytes file(head.begin(), head.end());
  file.insert(file.end(), page.bits.begin(), page.bits.end());
  return file;
}

/// T.4 one-dimensional data with end-of-line words, most significant bit first, as
/// netpbm's pbmtog3 writes it.
inline Bytes pbmtog3(const ScratchFolder& folder, const Page& page) {
  const std::string pbm = folder.file("page.pbm"), g3 = folder.file("page.g3");
  writeFileBytes(pbm, pbmBytes(page));
  EXPECT_TRUE(runCommand("pbmtog3 -nofixedwidth '" + pbm + "'", g3));
  return readFileBytes(g3);
}

/// Every byte's bits in the other order (most significant first <-> least first).
inline Bytes reverseBits(Bytes data) {
  for (auto& b : data) {
    UInt8 r = 0;
    for (int i = 0; i < 8; ++i) r = UInt8(r | ((b >> i) & 1) << (7 - i));
    b = r;
  }
  return data;
}

enum class Coding { modifiedHuffman, g4 };

/// The page coded by the codec's own encoders: modified Huffman rows (each padded to a
/// byte, no end-of-line words) or T.6 rows ended by the end of facsimile block.
inline Bytes encodeRows(const ScratchFolder& folder, const Page& page, Coding coding, bool msbFirst = true) {
  const std::string path = folder.file("page.coded");
  writeFileBytes(path, {});
  FSRef ref;
  FSIORefNum fork = 0;
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(openDataFork(&ref, 3, &fork), noErr);
  Bytes buffer(8192);
  UInt32 written = 0;
  const auto encoder = coding == Coding::g4 ? encodeG4Rows : encodeModifiedHuffmanRows;
  EXPECT_TRUE(encoder(nullptr, page.bits.data(), buffer.data(), SInt64(buffer.size()), page.rowBytes,
                      SInt32(page.width), SInt32(page.height), fork, &written, msbFirst, 1));
  closeFork(fork);
  return readFileBytes(path);
}

/// The current layer's pixels as a one-bit page (grey below 128 is black).
inline Page documentPage(ODDocumentData* document) {
  CGContextRef c = getCurrentImageContext(document);
  if (!c) return {};
  Page page(SInt64(CGBitmapContextGetWidth(c)), SInt64(CGBitmapContextGetHeight(c)));
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c), rb = CGBitmapContextGetBytesPerRow(c);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  for (SInt64 y = 0; y < page.height; ++y) {
    const UInt8* row = base + std::size_t(y) * rb;
    for (SInt64 x = 0; x < page.width; ++x) {
      const UInt8 grey = bpp == 8 ? row[x] : bpp == 16 ? row[2 * x + 1] : row[4 * x + 1];
      if (grey < 128) page.set(x, y);
    }
  }
  return page;
}

/// The rows of a page from first on, count of them.
inline Page pageRows(const Page& page, SInt64 first, SInt64 count) {
  Page out(page.width, count);
  std::copy(page.bits.begin() + std::ptrdiff_t(first * page.rowBytes),
            page.bits.begin() + std::ptrdiff_t((first + count) * page.rowBytes), out.bits.begin());
  return out;
}

/// A page with every row doubled (row r at 2r and 2r + 1).
inline Page doubledRows(const Page& page) {
  Page out(page.width, page.height * 2);
  for (SInt64 y = 0; y < out.height; ++y)
    std::copy_n(page.bits.begin() + std::ptrdiff_t(y / 2 * page.rowBytes), page.rowBytes,
                out.bits.begin() + std::ptrdiff_t(y * out.rowBytes));
  return out;
}

/// A quiet context and a fresh document for each read.
struct ReaderFixture {
  std::shared_ptr<ODBPrivateContextManager> context = makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  void reset() { document = ODDocumentData::create(context.get()); }
};

}  // namespace od::test
