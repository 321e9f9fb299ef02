#include "Backend/Formats/SaveRoutine/FileHoldings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, unsigned v, bool big) {
  b.push_back(std::uint8_t(big ? v >> 8 : v));
  b.push_back(std::uint8_t(big ? v : v >> 8));
}
void put32(Bytes& b, std::uint32_t v, bool big) {
  put16(b, big ? v >> 16 : v & 0xFFFF, big);
  put16(b, big ? v & 0xFFFF : v >> 16, big);
}

/// A classic TIFF whose directories (all alike: CMYK, five samples of 16 bits, the bits
/// given at an offset) follow one another; `next` of the last is its own offset when
/// `loop`, and `firstIFD` may point anywhere.
Bytes tiff(bool big, int pages, bool loop = false, std::uint32_t firstIFD = 8) {
  Bytes b{std::uint8_t(big ? 'M' : 'I'), std::uint8_t(big ? 'M' : 'I')};
  put16(b, 42, big);
  put32(b, firstIFD, big);
  const std::uint32_t ifdBytes = 2 + 3 * 12 + 4;
  const std::uint32_t bitsAt = 8 + ifdBytes * std::uint32_t(pages);
  for (int p = 0; p < pages; ++p) {
    const std::uint32_t here = 8 + ifdBytes * std::uint32_t(p);
    put16(b, 3, big);
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
      put16(b, tag, big), put16(b, type, big), put32(b, count, big);
      if (type == 3 && count == 1) put16(b, value, big), put16(b, 0, big);
      else put32(b, value, big);
    };
    entry(258, 3, 5, bitsAt);
    entry(262, 3, 1, 5);
    entry(277, 3, 1, 5);
    put32(b, p + 1 < pages ? here + ifdBytes : loop ? here : 0, big);
  }
  for (int i = 0; i < 5; ++i) put16(b, 16, big);
  return b;
}

/// A Photoshop header with its sections; the layer section holds `layers` layers.
Bytes psd(unsigned mode, unsigned depth, unsigned channels, int layers, std::uint32_t colourModeLength = 0) {
  Bytes b{'8', 'B', 'P', 'S'};
  put16(b, 1, true);
  b.insert(b.end(), 6, 0);
  put16(b, channels, true), put32(b, 4, true), put32(b, 4, true), put16(b, depth, true), put16(b, mode, true);
  put32(b, colourModeLength, true);
  put32(b, 0, true);  // image resources
  if (layers) {
    put32(b, 6, true), put32(b, 2, true), put16(b, unsigned(-layers) & 0xFFFF, true);
  } else {
    put32(b, 0, true);
  }
  return b;
}

std::optional<FileHoldings> holdingsOf(const Bytes& bytes) {
  const std::string path = (std::filesystem::path(testing::TempDir()) / "holdings.bin").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return readFileHoldings(path);
}

TEST(FileHoldings, HeadersAreReadAndHostileOnesRefused) {
  struct Case {
    const char* what;
    Bytes file;
    std::optional<FileHoldings> expected;
  };
  const FileHoldings cmykAlpha16{"TIFF", "CMYK", 16, 5, 0, 2};
  const Bytes flat = psd(3, 8, 3, 0);
  const Case cases[] = {
      {"little-endian TIFF of two pages", tiff(false, 2), cmykAlpha16},
      {"big-endian TIFF of two pages", tiff(true, 2), cmykAlpha16},
      {"TIFF whose last directory leads to itself", tiff(false, 2, true), cmykAlpha16},
      {"TIFF whose directory lies past its end", tiff(false, 1, false, 1u << 30), std::nullopt},
      {"layered CMYK PSD", psd(4, 8, 4, 3), FileHoldings{"PSD", "CMYK", 8, 4, 3, 1}},
      {"flat 16-bit CMYK PSD", psd(4, 16, 4, 0), FileHoldings{"PSD", "CMYK", 16, 4, 0, 1}},
      {"PSD whose colour mode data runs past its end", psd(3, 8, 3, 0, 0xFFFFFFF0u), std::nullopt},
      {"PSD cut in its header", Bytes(flat.begin(), flat.begin() + 20), std::nullopt},
      {"PNG", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<FileHoldings> got = holdingsOf(c.file);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->kind, c.expected->kind);
    EXPECT_EQ(got->colourModel, c.expected->colourModel);
    EXPECT_EQ(got->bitsPerSample, c.expected->bitsPerSample);
    EXPECT_EQ(got->samplesPerPixel, c.expected->samplesPerPixel);
    EXPECT_EQ(got->layers, c.expected->layers);
    EXPECT_EQ(got->pages, c.expected->pages);
  }
}

TEST(FileHoldings, WhatAWrittenFileLostAndWhatTheDepthAskedMayChange) {
  const FileHoldings held{"PSD", "CMYK", 16, 5, 2, 1};
  struct Case {
    FileHoldings written;
    int askedBitsPerPixel;
    bool lost;
  };
  const Case cases[] = {
      {held, 0, false},
      {{"PSD", "CMYK", 16, 5, 3, 1}, 0, false},  // a layer more loses nothing
      {{"PSD", "RGB", 16, 5, 2, 1}, 0, true},
      {{"PSD", "CMYK", 8, 5, 2, 1}, 0, true},
      {{"PSD", "CMYK", 16, 4, 2, 1}, 0, true},
      {{"PSD", "CMYK", 16, 5, 0, 1}, 0, true},
      {{"TIFF", "CMYK", 16, 5, 2, 1}, 0, true},
      {{"PSD", "CMYK", 8, 4, 2, 1}, 32, false},  // the depth asked
      {{"PSD", "RGB", 8, 4, 2, 1}, 32, true},
      {{"PSD", "grey", 8, 1, 2, 1}, 8, false},
      {{"PSD", "CMYK", 8, 4, 0, 1}, 32, true},  // layers are kept whatever the depth
  };
  for (const Case& c : cases) {
    const std::string lost = holdingsLost(held, c.written, c.askedBitsPerPixel);
    EXPECT_EQ(!lost.empty(), c.lost) << c.written.colourModel << " " << c.written.bitsPerSample << " "
                                     << c.written.samplesPerPixel << " " << c.written.layers << " at "
                                     << c.askedBitsPerPixel << ": " << lost;
  }
}

}  // namespace
}  // namespace od
