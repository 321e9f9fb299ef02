#include "Backend/Formats/SaveRoutine/FileHoldings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

void put64(Bytes& b, std::uint64_t v, bool big) {
  put32(b, std::uint32_t(big ? v >> 32 : v), big);
  put32(b, std::uint32_t(big ? v : v >> 32), big);
}

/// A TIFF whose directories (all alike: CMYK, five samples of `bits` bits, the bits
/// given at an offset) follow one another; `next` of the last is its own offset when
/// `loop`, and `firstIFD` may point anywhere (0: after the header). A BigTIFF when
/// `wide`: 8-byte entry counts, 20-byte entries, 8-byte offsets. The pages after the
/// first have `laterBits` bits a sample when it is given; every page has a SampleFormat
/// entry when `sampleFormat` is given.
Bytes tiff(bool big, int pages, bool loop = false, std::uint64_t firstIFD = 0, bool wide = false, unsigned bits = 16,
           unsigned laterBits = 0, unsigned sampleFormat = 0) {
  Bytes b{std::uint8_t(big ? 'M' : 'I'), std::uint8_t(big ? 'M' : 'I')};
  const std::uint64_t header = wide ? 16 : 8;
  auto field = [&](std::uint64_t v) { wide ? put64(b, v, big) : put32(b, std::uint32_t(v), big); };
  put16(b, wide ? 43 : 42, big);
  if (wide) put16(b, 8, big), put16(b, 0, big);
  field(firstIFD ? firstIFD : header);
  const unsigned entries = sampleFormat ? 4 : 3;
  const std::uint64_t ifdBytes = wide ? 8 + entries * 20 + 8 : 2 + entries * 12 + 4;
  const std::uint64_t bitsAt = header + ifdBytes * std::uint64_t(pages);
  for (int p = 0; p < pages; ++p) {
    const std::uint64_t here = header + ifdBytes * std::uint64_t(p);
    wide ? put64(b, entries, big) : put16(b, entries, big);
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint64_t value) {
      put16(b, tag, big), put16(b, type, big), field(count);
      if (type == 3 && count == 1) put16(b, unsigned(value), big), b.insert(b.end(), wide ? 6 : 2, 0);
      else field(value);
    };
    entry(258, 3, 5, p > 0 && laterBits ? bitsAt + 10 : bitsAt);
    entry(262, 3, 1, 5);
    entry(277, 3, 1, 5);
    if (sampleFormat) entry(339, 3, 1, sampleFormat);
    field(p + 1 < pages ? here + ifdBytes : loop ? here : 0);
  }
  for (int i = 0; i < 5; ++i) put16(b, bits, big);
  for (int i = 0; i < 5 && laterBits; ++i) put16(b, laterBits, big);
  return b;
}

/// A PNG's signature and header chunk (a picture of 4 × 4 pixels).
Bytes png(unsigned depth, unsigned colourType) {
  Bytes b{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  put32(b, 13, true);
  b.insert(b.end(), {'I', 'H', 'D', 'R'});
  put32(b, 4, true), put32(b, 4, true);
  b.insert(b.end(), {std::uint8_t(depth), std::uint8_t(colourType), 0, 0, 0});
  put32(b, 0, true);  // the check sum, which the holdings do not read
  return b;
}

Bytes text(const std::string& header);

/// A chunk of `type` with `body` (its check sum left 0) appended to `b`.
void chunk(Bytes& b, const char* type, const Bytes& body) {
  put32(b, std::uint32_t(body.size()), true);
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), body.begin(), body.end());
  put32(b, 0, true);
}

/// An RGBA PNG with an animation control chunk of `frames` frames after a text chunk,
/// or after its image data when `late`.
Bytes apng(std::uint32_t frames, bool late = false) {
  Bytes b = png(8, 6);
  Bytes control;
  put32(control, frames, true), put32(control, 0, true);
  chunk(b, "tEXt", text(std::string("Comment\0made here", 17)));
  if (late) chunk(b, "IDAT", Bytes(4, 0));
  chunk(b, "acTL", control);
  if (!late) chunk(b, "IDAT", Bytes(4, 0));
  chunk(b, "IEND", {});
  return b;
}

Bytes text(const std::string& header) { return Bytes(header.begin(), header.end()); }

/// An SGI header: `bytes` a channel, `channels` channels of 4 × 4 pixels.
Bytes sgi(unsigned bytes, unsigned channels) {
  Bytes b{0x01, 0xDA, 0, std::uint8_t(bytes)};
  put16(b, 3, true), put16(b, 4, true), put16(b, 4, true), put16(b, channels, true);
  b.resize(512, 0);
  return b;
}

/// A JP2 file's signature and type boxes, then its header box with an image header of
/// `components` components of `bits` bits (255: each its own, in a per-component box).
Bytes jp2(unsigned bits, unsigned components, const Bytes& perComponent = {}) {
  Bytes b{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
  put32(b, 20, true);
  b.insert(b.end(), {'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
  const std::uint32_t bpcc = perComponent.empty() ? 0 : std::uint32_t(8 + perComponent.size());
  put32(b, 8 + 22 + bpcc, true);
  b.insert(b.end(), {'j', 'p', '2', 'h'});
  put32(b, 22, true);
  b.insert(b.end(), {'i', 'h', 'd', 'r'});
  put32(b, 4, true), put32(b, 4, true), put16(b, components, true);
  b.insert(b.end(), {std::uint8_t(bits), 7, 0, 0});
  if (bpcc) {
    put32(b, bpcc, true);
    b.insert(b.end(), {'b', 'p', 'c', 'c'});
    b.insert(b.end(), perComponent.begin(), perComponent.end());
  }
  return b;
}

/// A bare JPEG 2000 codestream's size marker: `components` components of `bits` bits.
Bytes j2k(unsigned bits, unsigned components) {
  Bytes b{0xFF, 0x4F, 0xFF, 0x51};
  put16(b, 38 + 3 * components, true);
  b.resize(40, 0);
  put16(b, components, true);
  for (unsigned i = 0; i < components; ++i) b.insert(b.end(), {std::uint8_t(bits - 1), 1, 1});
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

std::string fileOf(const Bytes& bytes, const char* name = "holdings.bin") {
  const std::string path = (std::filesystem::path(testing::TempDir()) / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

std::optional<FileHoldings> holdingsOf(const Bytes& bytes) { return readFileHoldings(fileOf(bytes)); }

TEST(FileHoldings, HeadersAreReadAndHostileOnesRefused) {
  struct Case {
    const char* what;
    Bytes file;
    std::optional<FileHoldings> expected;
  };
  const FileHoldings cmykAlpha16{"TIFF", "CMYK", 16, 5, 0, 2, {}};
  const Bytes flat = psd(3, 8, 3, 0);
  Bytes wideOffsetSize = tiff(false, 1, false, 0, true);
  wideOffsetSize[4] = 4;
  // A BigTIFF directory claiming more entries than the file has bytes.
  Bytes wideCount = tiff(true, 1, false, 0, true);
  wideCount[16] = 0x10;
  Bytes cutAPNG = apng(3);
  cutAPNG.resize(70);  // within the control chunk's count of frames
  Bytes cutJP2 = jp2(15, 3);
  cutJP2.resize(cutJP2.size() - 6);
  const Case cases[] = {
      {"little-endian TIFF of two pages", tiff(false, 2), cmykAlpha16},
      {"big-endian TIFF of two pages", tiff(true, 2), cmykAlpha16},
      {"TIFF whose last directory leads to itself", tiff(false, 2, true), cmykAlpha16},
      {"TIFF whose directory lies past its end", tiff(false, 1, false, 1u << 30), std::nullopt},
      {"little-endian 16-bit BigTIFF of two pages", tiff(false, 2, false, 0, true), cmykAlpha16},
      {"big-endian 16-bit BigTIFF of two pages", tiff(true, 2, false, 0, true), cmykAlpha16},
      {"8-bit BigTIFF", tiff(false, 1, false, 0, true, 8), FileHoldings{"TIFF", "CMYK", 8, 5, 0, 1, {}}},
      {"BigTIFF whose last directory leads to itself", tiff(false, 2, true, 0, true), cmykAlpha16},
      {"big-endian TIFF of signed samples", tiff(true, 1, false, 0, false, 16, 0, 2),
       FileHoldings{"TIFF", "CMYK", 16, 5, 0, 1, {}, 2}},
      {"BigTIFF of floating-point samples", tiff(false, 1, false, 0, true, 16, 0, 3),
       FileHoldings{"TIFF", "CMYK", 16, 5, 0, 1, {}, 3}},
      {"BigTIFF whose directory lies past its end", tiff(false, 1, false, 1ull << 40, true), std::nullopt},
      {"BigTIFF with offsets of 4 bytes", wideOffsetSize, std::nullopt},
      {"BigTIFF with too many entries", wideCount, std::nullopt},
      {"layered CMYK PSD", psd(4, 8, 4, 3), FileHoldings{"PSD", "CMYK", 8, 4, 3, 1, {}}},
      {"flat 16-bit CMYK PSD", psd(4, 16, 4, 0), FileHoldings{"PSD", "CMYK", 16, 4, 0, 1, {}}},
      {"PSD whose colour mode data runs past its end", psd(3, 8, 3, 0, 0xFFFFFFF0u), std::nullopt},
      {"PSD cut in its header", Bytes(flat.begin(), flat.begin() + 20), std::nullopt},
      {"PNG cut before its header", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, std::nullopt},
      // A PNG as what its picture holds: a palette is 8-bit colour, grey of fewer bits 8-bit grey.
      {"16-bit grey PNG", png(16, 0), FileHoldings{"PNG", "grey", 16, 1, 0, 1, {}}},
      {"1-bit grey PNG", png(1, 0), FileHoldings{"PNG", "grey", 8, 1, 0, 1, {}}},
      {"grey PNG with alpha", png(8, 4), FileHoldings{"PNG", "grey", 8, 2, 0, 1, {}}},
      {"16-bit RGB PNG", png(16, 2), FileHoldings{"PNG", "RGB", 16, 3, 0, 1, {}}},
      {"4-bit palette PNG", png(4, 3), FileHoldings{"PNG", "RGB", 8, 3, 0, 1, {}}},
      {"RGBA PNG", png(8, 6), FileHoldings{"PNG", "RGB", 8, 4, 0, 1, {}}},
      {"PNG of an unknown colour type", png(8, 5), std::nullopt},
      // An animated PNG's frames are counted from its control chunk before its data.
      {"3-frame APNG", apng(3), FileHoldings{"PNG", "RGB", 8, 4, 0, 1, {}, 1, 3}},
      {"APNG whose control chunk follows its data", apng(3, true), FileHoldings{"PNG", "RGB", 8, 4, 0, 1, {}}},
      {"APNG whose control chunk runs past its end", cutAPNG,
       FileHoldings{"PNG", "RGB", 8, 4, 0, 1, {}}},
      // PNM, PAM, SGI and JPEG 2000 by the depth their samples need.
      {"16-bit PGM with a comment", text("P5\n# made here\n300 200\n65535\n"), FileHoldings{"PNM", "grey", 16, 1, 0, 1, {}}},
      {"8-bit plain PPM", text("P3 4 4 255\n"), FileHoldings{"PNM", "RGB", 8, 3, 0, 1, {}}},
      {"12-bit PPM", text("P6\n4 4\n4095\n"), FileHoldings{"PNM", "RGB", 16, 3, 0, 1, {}}},
      {"PBM", text("P4\n4 4\n"), FileHoldings{"PNM", "grey", 8, 1, 0, 1, {}}},
      {"PGM whose maximum is out of range", text("P5\n4 4\n70000\n"), std::nullopt},
      {"PGM cut before its maximum", text("P5\n4 4\n"), std::nullopt},
      {"16-bit RGBA PAM", text("P7\nWIDTH 4\nHEIGHT 4\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n"),
       FileHoldings{"PAM", "RGB", 16, 4, 0, 1, {}}},
      {"PAM without its end", text("P7\nWIDTH 4\nHEIGHT 4\nDEPTH 1\nMAXVAL 255\n"), std::nullopt},
      {"16-bit RGB SGI", sgi(2, 3), FileHoldings{"SGI", "RGB", 16, 3, 0, 1, {}}},
      {"8-bit grey SGI", sgi(1, 1), FileHoldings{"SGI", "grey", 8, 1, 0, 1, {}}},
      {"SGI of 3 bytes a channel", sgi(3, 3), std::nullopt},
      {"16-bit RGB JP2", jp2(15, 3), FileHoldings{"JP2", "RGB", 16, 3, 0, 1, {}}},
      {"8-bit grey JP2", jp2(7, 1), FileHoldings{"JP2", "grey", 8, 1, 0, 1, {}}},
      {"JP2 of precisions each its own", jp2(255, 3, Bytes{7, 11, 7}), FileHoldings{"JP2", "RGB", 16, 3, 0, 1, {}}},
      {"JP2 whose header box runs past its end", cutJP2, std::nullopt},
      {"16-bit codestream", j2k(16, 3), FileHoldings{"JP2", "RGB", 16, 3, 0, 1, {}}},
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
    EXPECT_EQ(got->sampleFormat, c.expected->sampleFormat);
    EXPECT_EQ(got->frames, c.expected->frames);
    EXPECT_EQ(got->laterPages.size(), std::size_t(got->pages - 1));
  }
  EXPECT_EQ(holdingsOf(tiff(true, 3, false, 0, true, 8))->laterPages, (std::vector<std::string>{"CMYK 8x5", "CMYK 8x5"}));
}

// The change an action makes is made to the first page: the later ones come back as
// they were whatever depth it asks, and grey asked may replace RGB, never CMYK.
TEST(FileHoldings, LaterPagesAndCMYKPlatesAreKeptWhateverTheDepthAsked) {
  const FileHoldings held{"TIFF", "RGB", 8, 3, 0, 3, {"RGB 16x3", "CMYK 8x4"}};
  const FileHoldings plates{"TIFF", "CMYK", 8, 4, 0, 1, {}};
  struct Case {
    const char* what;
    FileHoldings from, written;
    int askedBitsPerPixel;
    bool lost;
  };
  const Case cases[] = {
      {"pages alike", held, held, 0, false},
      {"grey asked of the first page", held, {"TIFF", "grey", 8, 1, 0, 3, {"RGB 16x3", "CMYK 8x4"}}, 8, false},
      {"a 16-bit page made 8-bit", held, {"TIFF", "grey", 8, 1, 0, 3, {"RGB 8x3", "CMYK 8x4"}}, 8, true},
      {"a CMYK page made RGB", held, {"TIFF", "RGB", 8, 3, 0, 3, {"RGB 16x3", "RGB 8x3"}}, 0, true},
      {"CMYK plates made grey", plates, {"TIFF", "grey", 8, 1, 0, 1, {}}, 8, true},
      {"the last page dropped", held, {"TIFF", "RGB", 8, 3, 0, 2, {"RGB 16x3"}}, 0, true},
      {"one page of two kept", {"TIFF", "RGB", 8, 3, 0, 2, {"RGB 8x3"}}, {"TIFF", "RGB", 8, 3, 0, 1, {}}, 0, true},
  };
  for (const Case& c : cases) {
    const std::string lost = holdingsLost(c.from, c.written, c.askedBitsPerPixel);
    EXPECT_EQ(!lost.empty(), c.lost) << c.what << ": " << lost;
  }
}

// A conversion's file takes its place only when it keeps the source's CMYK plates at
// their depth, its 16 bits, its alpha and its layers, unless the user named the colours
// (the layers whatever was named); a kind outside the rule is not judged.
TEST(FileHoldings, AConversionKeepsTheSourcesPlatesAndTheirDepth) {
  struct Case {
    const char* what;
    Bytes source;
    Bytes written;
    bool coloursAsked;
    bool accepted;
  };
  const Bytes png{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  const Bytes pages = tiff(false, 3);
  const Bytes cutPages(pages.begin(), pages.begin() + std::ptrdiff_t(pages.size() / 2));
  const Case cases[] = {
      // What was read of a TIFF whose header is cut is no proof of what it holds.
      {"a TIFF source cut inside its header", cutPages, tiff(false, 1), false, false},
      {"the same, the colours asked", cutPages, tiff(false, 1), true, false},
      {"16-bit plates written alike", tiff(false, 1), tiff(true, 1, false, 0, true), false, true},
      {"16-bit plates written with 8 bits", tiff(false, 1), tiff(false, 1, false, 0, false, 8), false, false},
      {"the same, a depth asked", tiff(false, 1), tiff(false, 1, false, 0, false, 8), true, true},
      {"16-bit CMYK PSD written as an 8-bit one", psd(4, 16, 4, 0), psd(4, 8, 4, 0), false, false},
      {"CMYK plates written as RGB", psd(4, 8, 4, 0), psd(3, 8, 3, 0), false, false},
      {"16-bit RGB written as an 8-bit PSD", psd(3, 16, 3, 0), psd(3, 8, 3, 0), false, false},
      {"the same, the colours asked", psd(3, 16, 3, 0), psd(3, 8, 3, 0), true, true},
      {"RGB with alpha written without", psd(3, 8, 4, 0), psd(3, 8, 3, 0), false, false},
      {"CMYK with alpha written as 16-bit CMYK without", tiff(false, 1, false, 0, false, 8), psd(4, 16, 4, 0), false,
       false},
      {"three layers written flat", psd(3, 8, 3, 3), psd(3, 8, 3, 0), false, false},
      {"three layers kept", psd(3, 8, 3, 3), psd(3, 8, 3, 3), false, true},
      {"the same, a depth asked", psd(3, 8, 3, 3), psd(3, 8, 3, 0), true, false},
      {"a PNG source", png, tiff(false, 1, false, 0, false, 8), false, true},
      {"a PNG written", tiff(false, 1), png, false, true},
      // The kinds that pick their colours from the picture are judged by their depth.
      {"16-bit plates written as a 16-bit PNG", tiff(false, 1), ::od::png(16, 2), false, true},
      {"16-bit plates written as an 8-bit PNG", tiff(false, 1), ::od::png(8, 6), false, false},
      {"the same, a depth asked", tiff(false, 1), ::od::png(8, 6), true, true},
      {"16-bit plates written as an 8-bit JPEG 2000", tiff(false, 1), jp2(7, 3), false, false},
      {"16-bit plates written as a 16-bit JPEG 2000", tiff(false, 1), jp2(15, 3), false, true},
      {"a 16-bit SGI written as an 8-bit PNG", sgi(2, 4), ::od::png(8, 6), false, false},
      {"a 16-bit SGI written as a 16-bit PNG", sgi(2, 4), ::od::png(16, 6), false, true},
      {"a 12-bit JPEG 2000 written as a 16-bit PNG", jp2(11, 3), ::od::png(16, 2), false, true},
      {"a 12-bit JPEG 2000 written as an 8-bit PNG", jp2(11, 3), ::od::png(8, 2), false, false},
      {"a 16-bit PNG written as an 8-bit TIFF", ::od::png(16, 0), tiff(false, 1, false, 0, false, 8), false, false},
      {"an 8-bit PNG written as a 16-bit PSD", ::od::png(8, 2), psd(3, 16, 3, 0), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = fileOf(c.source, "source.bin");
    const std::string destination = fileOf({}, "destination.bin");
    const std::string written = fileOf(c.written, "written.bin");
    KeepWhatFileHolds keep(destination, KeepWhatFileHolds::Conversion{source, c.coloursAsked});
    EXPECT_TRUE(keep.converts());
    EXPECT_EQ(keep.accepts(destination, written), c.accepted) << keep.refusal();
    // Another file written under the guard (a sidecar) is not the conversion's.
    EXPECT_TRUE(keep.accepts(source, written));
  }
}

// A conversion written one file a page: each page's file, under its own name, keeps that
// page's plates and their depth.
TEST(FileHoldings, EachPageFileOfAConversionKeepsItsPage) {
  // Page 1 holds 16-bit plates, pages 2 and 3 8-bit ones.
  const std::string source = fileOf(tiff(false, 3, false, 0, false, 16, 8), "pages.tif");
  const std::string destination = (std::filesystem::path(testing::TempDir()) / "pages.psd").string();
  const struct {
    int page;
    Bytes written;
    bool accepted;
  } cases[] = {
      {0, psd(4, 16, 5, 0), true},
      {0, psd(4, 8, 5, 0), false},
      {1, psd(4, 8, 5, 0), true},
      {2, psd(4, 8, 5, 0), true},
      {1, psd(3, 8, 3, 0), false},
      {2, psd(4, 8, 4, 0), false},
      {0, png(16, 6), true},
      {0, png(8, 6), false},
      {1, png(8, 6), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    KeepWhatFileHolds keep(destination, KeepWhatFileHolds::Conversion{source, false});
    keep.setPage(c.page);
    const std::string pageFile = (std::filesystem::path(testing::TempDir()) / "pages 0000x.psd").string();
    EXPECT_EQ(keep.accepts(pageFile, fileOf(c.written, "page.bin")), c.accepted) << keep.refusal();
  }
}

TEST(FileHoldings, WhatAWrittenFileLostAndWhatTheDepthAskedMayChange) {
  const FileHoldings held{"PSD", "CMYK", 16, 5, 2, 1, {}};
  struct Case {
    FileHoldings written;
    int askedBitsPerPixel;
    bool lost;
  };
  const Case cases[] = {
      {held, 0, false},
      {{"PSD", "CMYK", 16, 5, 3, 1, {}}, 0, false},  // a layer more loses nothing
      {{"PSD", "RGB", 16, 5, 2, 1, {}}, 0, true},
      {{"PSD", "CMYK", 8, 5, 2, 1, {}}, 0, true},
      {{"PSD", "CMYK", 16, 4, 2, 1, {}}, 0, true},
      {{"PSD", "CMYK", 16, 5, 0, 1, {}}, 0, true},
      {{"TIFF", "CMYK", 16, 5, 2, 1, {}}, 0, true},
      {{"PSD", "CMYK", 8, 4, 2, 1, {}}, 32, false},  // the depth asked
      {{"PSD", "RGB", 8, 4, 2, 1, {}}, 32, true},
      {{"PSD", "grey", 8, 1, 2, 1, {}}, 8, true},  // grey asked never replaces CMYK plates
      {{"PSD", "CMYK", 8, 4, 0, 1, {}}, 32, true},  // layers are kept whatever the depth
  };
  // A TIFF's signed or floating-point samples written as unsigned ones of the same depth
  // read as other numbers.
  const FileHoldings signed16{"TIFF", "RGB", 16, 4, 0, 1, {}, 2}, float16{"TIFF", "RGB", 16, 4, 0, 1, {}, 3};
  const FileHoldings unsigned16{"TIFF", "RGB", 16, 4, 0, 1, {}};
  const struct {
    FileHoldings from, written;
    bool lost;
  } formatCases[] = {
      {signed16, unsigned16, true}, {float16, unsigned16, true}, {unsigned16, signed16, true},
      {signed16, signed16, false},  {unsigned16, unsigned16, false},
  };
  for (const auto& c : formatCases)
    EXPECT_EQ(!holdingsLost(c.from, c.written).empty(), c.lost) << c.from.sampleFormat << " to " << c.written.sampleFormat;
  // A PNG's depth asked: grey of 8 bits asked of a 16-bit grey file, or 8-bit colour of a
  // 16-bit colour one, is the user's; 8-bit colour asked of 16-bit grey asks for colour.
  const FileHoldings grey16{"PNG", "grey", 16, 1, 0, 1, {}}, rgb16{"PNG", "RGB", 16, 3, 0, 1, {}};
  const FileHoldings grey8{"PNG", "grey", 8, 1, 0, 1, {}}, rgb8{"PNG", "RGB", 8, 3, 0, 1, {}};
  const struct {
    FileHoldings from, written;
    int askedBitsPerPixel;
    bool lost;
  } pngCases[] = {
      {grey16, grey8, 8, false}, {grey16, grey8, 32, true}, {grey16, rgb8, 32, true},
      {rgb16, rgb8, 32, false},  {rgb16, grey8, 8, false},  {grey16, grey16, 64, false},
  };
  for (const auto& c : pngCases)
    EXPECT_EQ(!holdingsLost(c.from, c.written, c.askedBitsPerPixel).empty(), c.lost)
        << c.from.colourModel << " to " << c.written.colourModel << " at " << c.askedBitsPerPixel;
  for (const Case& c : cases) {
    const std::string lost = holdingsLost(held, c.written, c.askedBitsPerPixel);
    EXPECT_EQ(!lost.empty(), c.lost) << c.written.colourModel << " " << c.written.bitsPerSample << " "
                                     << c.written.samplesPerPixel << " " << c.written.layers << " at "
                                     << c.askedBitsPerPixel << ": " << lost;
  }
}

// A save over its own file: a file of a kind outside the rule is written as any other,
// a TIFF or PSD is put in place only when its holdings are read and kept.
/// A multi-picture JPEG whose MP index (big-endian) names `pictures` images, each a bare
/// SOI..EOI after the first.
Bytes mpo(std::uint32_t pictures) {
  Bytes b{0xFF, 0xD8, 0xFF, 0xE2};
  Bytes index{'M', 'P', 'F', 0, 'M', 'M', 0, 42};
  put32(index, 8, true);
  put16(index, 2, true);
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    put16(index, tag, true), put16(index, type, true), put32(index, count, true), put32(index, value, true);
  };
  entry(0xB000, 7, 4, 0x30313030);
  entry(0xB001, 4, 1, pictures);
  put32(index, 0, true);
  put16(b, unsigned(index.size() + 2), true);
  b.insert(b.end(), index.begin(), index.end());
  for (std::uint32_t i = 0; i < pictures; ++i) b.insert(b.end(), {0xFF, 0xD9, 0xFF, 0xD8});
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

TEST(FileHoldings, ASaveOverItsFileIsRefusedWhenTheHoldingsCannotBeRead) {
  struct Case {
    const char* what;
    Bytes target;
    Bytes written;
    bool accepted;
  };
  Bytes cut = tiff(false, 1, false, 0, true);
  cut.resize(20);
  const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  const Bytes pngSignature{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  const Case cases[] = {
      {"a JPEG", jpeg, jpeg, true},
      {"a stereo pair written as one JPEG", mpo(2), jpeg, false},
      {"a stereo pair written as a pair", mpo(2), mpo(2), true},
      {"a JPEG whose index names one picture", mpo(1), jpeg, true},
      {"a PNG cut before its header", pngSignature, png(8, 2), false},
      // A PNG written over itself keeps its samples' depth; its writer picks the colour
      // type (grey for grey pixels, a palette), so a palette written as RGB, RGB as grey
      // or grey of 1 bit as 8-bit grey loses nothing.
      {"a 16-bit grey PNG written alike", png(16, 0), png(16, 0), true},
      {"a 16-bit grey PNG written with 8 bits", png(16, 0), png(8, 0), false},
      {"a 16-bit grey PNG written as 8-bit RGB", png(16, 0), png(8, 2), false},
      {"a 16-bit RGBA PNG written with 8 bits", png(16, 6), png(8, 6), false},
      {"an RGB PNG written as grey", png(8, 2), png(8, 0), true},
      {"a palette PNG written as RGB", png(2, 3), png(8, 2), true},
      {"a 1-bit grey PNG written as 8-bit grey", png(1, 0), png(8, 0), true},
      {"a 3-frame APNG written as one frame", apng(3), png(8, 6), false},
      {"a 3-frame APNG written with its frames", apng(3), apng(3), true},
      {"a PNG written as a TIFF (a format named)", png(8, 2), tiff(false, 1, false, 0, false, 8), true},
      // The other kinds that hold 16 bits a sample keep them as a PNG does.
      {"a 16-bit PGM written with 8 bits", text("P5\n4 4\n65535\n"), text("P5\n4 4\n255\n"), false},
      {"a 16-bit PPM written alike", text("P6\n4 4\n65535\n"), text("P6 4 4 65535\n"), true},
      {"an 8-bit PGM written as PBM", text("P5\n4 4\n255\n"), text("P4\n4 4\n"), true},
      {"a 16-bit SGI written with 8 bits", sgi(2, 3), sgi(1, 3), false},
      {"a 16-bit JP2 written with 8 bits", jp2(15, 3), jp2(7, 3), false},
      {"a 16-bit JP2 written as a codestream of 16", jp2(15, 3), j2k(16, 3), true},
      {"a 16-bit PAM written with 8 bits", text("P7\nDEPTH 3\nMAXVAL 65535\nENDHDR\n"),
       text("P7\nDEPTH 3\nMAXVAL 255\nENDHDR\n"), false},
      {"a PGM cut before its maximum", text("P5\n4 4\n"), text("P5\n4 4\n255\n"), false},
      {"a 16-bit PGM written as a TIFF (a format named)", text("P5\n4 4\n65535\n"), tiff(false, 1, false, 0, false, 8), true},
      {"a BigTIFF written alike", tiff(false, 1, false, 0, true), tiff(false, 1), true},
      {"a 16-bit BigTIFF written with 8 bits", tiff(false, 1, false, 0, true), tiff(false, 1, false, 0, false, 8), false},
      {"a BigTIFF cut in its directory", cut, tiff(false, 1), false},
      {"a TIFF whose directory lies past its end", tiff(false, 1, false, 1u << 30), tiff(false, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = fileOf(c.target, "target.tif");
    const std::string written = fileOf(c.written, "written.tif");
    KeepWhatFileHolds keep(target);
    EXPECT_EQ(KeepWhatFileHolds::current(), &keep);
    EXPECT_EQ(keep.accepts(target, written), c.accepted);
    EXPECT_EQ(keep.refusal().empty(), c.accepted) << keep.refusal();
  }
}

}  // namespace
}  // namespace od
