// PNG files opened through the open dispatch and saved through the save road keep their
// alpha (the reader keeps alpha in the layer's alpha context, and the save road hands
// that context to the writer as its mask) and the chunks they carry.
#include <gtest/gtest.h>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::Bytes;

constexpr SInt16 kPNGSaveIndex = 26;
constexpr std::uint32_t kW = 23, kH = 11;

/// Sample c (0 red, 1 green, 2 blue, 3 alpha) of pixel (x, y), every alpha value from 0
/// to 255 among them.
unsigned sample(std::uint32_t x, std::uint32_t y, int c, unsigned maxValue) {
  const unsigned i = y * kW + x;
  switch (c) {
    case 0: return (i * 37 + 11) * maxValue / 255 % (maxValue + 1);
    case 1: return (i * 91 + y) * 257 % (maxValue + 1);
    case 2: return (x * 29 + y * 3) * maxValue / 255 % (maxValue + 1);
    default: return i % 256 * maxValue / 255;
  }
}

/// A file of the colour type (4 or 6) and depth whose pixels are sample().
Bytes alphaFile(int colourType, int depth) {
  const unsigned maxValue = depth == 16 ? 65535 : 255;
  const int channels = colourType == 6 ? 4 : 2;
  Bytes raw;
  for (std::uint32_t y = 0; y < kH; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < kW; ++x)
      for (int k = 0; k < channels; ++k) {
        const unsigned v = sample(x, y, channels == 2 && k == 0 ? 0 : channels == 2 ? 3 : k, maxValue);
        if (depth == 16) raw.push_back(UInt8(v >> 8));
        raw.push_back(UInt8(v));
      }
  }
  return test::pngFile({test::pngChunk("IHDR", test::ihdrData(kW, kH, depth, colourType)),
                        test::pngChunk("IDAT", test::zlibCompress(raw))});
}

/// An indexed file whose palette entries have every kind of alpha (tRNS of 256 entries).
Bytes indexedAlphaFile() {
  Bytes plte, trns, raw;
  for (unsigned i = 0; i < 256; ++i) {
    plte.insert(plte.end(), {UInt8(i), UInt8(255 - i), UInt8(i * 7)});
    trns.push_back(UInt8(i * 13));
  }
  for (std::uint32_t y = 0; y < kH; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < kW; ++x) raw.push_back(UInt8(y * kW + x));
  }
  return test::pngFile({test::pngChunk("IHDR", test::ihdrData(kW, kH, 8, 3)), test::pngChunk("PLTE", plte),
                        test::pngChunk("tRNS", trns), test::pngChunk("IDAT", test::zlibCompress(raw))});
}

using PNGSaveRoadTest = testsupport::SaveRoadFixture;

TEST_F(PNGSaveRoadTest, TransparencyOpenedAndSavedKeepsEveryAlphaValue) {
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"RGBA 8", alphaFile(6, 8)},
      {"RGBA 16", alphaFile(6, 16)},
      {"grey + alpha 8", alphaFile(4, 8)},
      {"grey + alpha 16", alphaFile(4, 16)},
      {"indexed with alpha", indexedAlphaFile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("in.png", std::string(c.file.begin(), c.file.end()));
    testsupport::Doc original = open("in.png");
    ASSERT_TRUE(original.data);
    // An edit of the alpha channel, as the mask tools make it: the layer's alpha context
    // holds the alpha, whatever the image context's unused bytes say.
    CGContextRef alpha = getCurrentAlphaContext(original.get());
    ASSERT_NE(alpha, nullptr);
    auto* mask = static_cast<UInt8*>(CGBitmapContextGetData(alpha));
    const std::size_t maskBytes = CGBitmapContextGetBitsPerPixel(alpha) / 8;
    for (std::size_t y = 0; y < 3; ++y)
      for (std::size_t i = 0; i < kW * maskBytes; ++i)
        mask[y * CGBitmapContextGetBytesPerRow(alpha) + i] = UInt8(i * 11 + y * 90);
    const Bytes before = test::documentRGBA(original.get());
    ASSERT_EQ(before.size(), std::size_t(kW * kH * 4));

    params->lastSaveFileTypeIndex = kPNGSaveIndex;
    ASSERT_TRUE(saveImageDocument(context, original.get(), "out.png", nullptr, nullptr, nullptr, folder.ref(), true,
                                  false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes saved = test::readFileBytes(folder.at("out.png"));
    ASSERT_GT(saved.size(), 33u);
    EXPECT_TRUE(saved[25] == 4 || saved[25] == 6) << "colour type " << int(saved[25]);

    testsupport::Doc reopened = open("out.png");
    ASSERT_TRUE(reopened.data);
    const Bytes after = test::documentRGBA(reopened.get());
    ASSERT_EQ(after.size(), before.size());
    int alphaChanged = 0, colourChanged = 0;
    for (std::size_t i = 0; i < before.size(); i += 4) {
      alphaChanged += before[i + 3] != after[i + 3];
      colourChanged += std::memcmp(&before[i], &after[i], 3) != 0;
    }
    EXPECT_EQ(alphaChanged, 0);
    EXPECT_EQ(colourChanged, 0);
    // The alpha values are the file's, not only the same after the round trip.
    std::set<UInt8> values;
    for (std::size_t i = 3; i < before.size(); i += 4) values.insert(before[i]);
    EXPECT_GT(values.size(), 200u);
  }
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

/// A 23 x 11 RGB file with the chunks ImageMagick and cameras give a PNG: gamma,
/// chromaticities, an ICC profile named "icc", a background colour, a time stamp, text
/// keys (plain, compressed, international) and an EXIF block whose Make is "Cam".
Bytes fileWithChunks(const Bytes& profile) {
  Bytes raw;
  for (std::uint32_t y = 0; y < kH; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) raw.push_back(UInt8(sample(x, y, c, 255)));
  }
  Bytes iccp = bytesOf(std::string_view("icc\0\0", 5));
  const Bytes packed = test::zlibCompress(profile);
  iccp.insert(iccp.end(), packed.begin(), packed.end());
  Bytes chroma;
  for (std::uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) test::appendBE32(chroma, v);
  const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x0F, 0, 2, 0, 0, 0, 4, 'C', 'a', 'm', 0, 0, 0, 0, 0};
  return test::pngFile({test::pngChunk("IHDR", test::ihdrData(kW, kH, 8, 2)),
                        test::pngChunk("gAMA", {0, 0, 0xB1, 0x8F}),
                        test::pngChunk("cHRM", chroma),
                        test::pngChunk("iCCP", iccp),
                        test::pngChunk("bKGD", {0, 255, 0, 255, 0, 255}),
                        test::pngChunk("tIME", {0x07, 0xE6, 3, 4, 5, 6, 7}),
                        test::pngChunk("tEXt", bytesOf(std::string_view("date:create\0" "2022-03-04T05:06:07+00:00", 37))),
                        test::pngChunk("tEXt", bytesOf(std::string_view("date:modify\0" "2022-03-04T05:06:08+00:00", 37))),
                        test::pngChunk("zTXt", Bytes{'N', 'o', 't', 'e', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1}),
                        test::pngChunk("iTXt", bytesOf(std::string_view("Title\0\0\0en\0Titel\0Harbour", 24))),
                        test::pngChunk("eXIf", exif),
                        test::pngChunk("IDAT", test::zlibCompress(raw))});
}

// The chunks a PNG carries come back on save as they were: the background colour, the
// time stamp and every text key (never folded into a comment), the EXIF block, and, while
// the picture keeps the profile it was read with, its gamma, chromaticities and the ICC
// profile under its own name. That holds too with colour matching on, which matches the
// pixels for the screen only: the save writes the file's own samples.
// After a change of profile, and when the user asks for profiles merged into the pixels,
// those describe other pixels: the file then tells the pixels' own colours (the new
// profile, or sRGB).
TEST_F(PNGSaveRoadTest, SixteenBitGreyColourKeyKeepsAllItsBits) {
  // 21910 is 0x5596: a key kept only by its high byte comes back as 0x5555.
  const UInt16 key = 21910;
  Bytes raw;
  for (std::uint32_t y = 0; y < kH; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < kW; ++x) {
      const UInt16 v = x == 3 ? key : UInt16((y * kW + x) * 2741);
      raw.insert(raw.end(), {UInt8(v >> 8), UInt8(v)});
    }
  }
  const Bytes file = test::pngFile({test::pngChunk("IHDR", test::ihdrData(kW, kH, 16, 0)),
                                    test::pngChunk("tRNS", Bytes{UInt8(key >> 8), UInt8(key)}),
                                    test::pngChunk("IDAT", test::zlibCompress(raw))});
  folder.write("in.png", std::string(file.begin(), file.end()));
  testsupport::Doc original = open("in.png");
  ASSERT_TRUE(original.data);
  params->lastSaveFileTypeIndex = kPNGSaveIndex;
  ASSERT_TRUE(saveImageDocument(context, original.get(), "out.png", nullptr, nullptr, nullptr, folder.ref(), true,
                                false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  const Bytes saved = test::readFileBytes(folder.at("out.png"));
  ASSERT_GT(saved.size(), 33u);
  EXPECT_EQ(saved[24], 16);
  EXPECT_EQ(saved[25], 0);
  const std::string text(saved.begin(), saved.end());
  const std::size_t at = text.find("tRNS");
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(saved.size(), at + 6);
  EXPECT_EQ(saved[at - 1], 2);
  EXPECT_EQ(unsigned(saved[at + 4]) << 8 | saved[at + 5], key);
}

TEST_F(PNGSaveRoadTest, ChunksOfTheFileComeBackOnSave) {
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  const std::string adobe = std::string(OD_SOURCE_DIR) + "/Resources/Profiles/adobeRGB.icc";
  const Bytes profile = test::readFileBytes(adobe);
  ASSERT_GT(profile.size(), 100u);
  const Bytes file = fileWithChunks(profile);
  const auto original = test::pngChunksOf(file);
  const auto chunk = [](const std::vector<std::pair<std::string, Bytes>>& chunks, const std::string& type) {
    std::vector<Bytes> out;
    for (const auto& c : chunks)
      if (c.first == type) out.push_back(c.second);
    return out;
  };
  enum class Colour { asRead, profileChanged, matchedAtOpen, merged };
  for (const Colour colour : {Colour::asRead, Colour::profileChanged, Colour::matchedAtOpen, Colour::merged}) {
    SCOPED_TRACE(int(colour));
    params->useColorSyncMatching = colour == Colour::matchedAtOpen || colour == Colour::merged;
    params->mergeProfileIntoImage = colour == Colour::merged;
    const bool fileColours = colour == Colour::asRead || colour == Colour::matchedAtOpen;
    folder.write("in.png", std::string(file.begin(), file.end()));
    testsupport::Doc doc = open("in.png");
    ASSERT_TRUE(doc.data);
    EXPECT_EQ(doc.rec()->KommentarPtr ? getSizedBlockSize(doc.rec()->KommentarPtr) : 0, 0)
        << "text keys made a comment";
    if (colour == Colour::profileChanged) doc.data->setProfileURL(adobe);
    params->lastSaveFileTypeIndex = kPNGSaveIndex;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.png", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const auto saved = test::pngChunksOf(test::readFileBytes(folder.at("out.png")));
    for (const char* type : {"bKGD", "tIME", "tEXt", "zTXt", "iTXt"}) EXPECT_EQ(chunk(saved, type), chunk(original, type)) << type;
    for (const char* type : {"gAMA", "cHRM"})
      EXPECT_EQ(chunk(saved, type), fileColours ? chunk(original, type) : std::vector<Bytes>{}) << type;
    EXPECT_EQ(chunk(saved, "sRGB").size(), colour == Colour::merged ? 1u : 0u);
    const std::vector<Bytes> iccp = chunk(saved, "iCCP");
    ASSERT_EQ(iccp.size(), colour == Colour::merged ? 0u : 1u);
    if (!iccp.empty()) {
      const std::string name(reinterpret_cast<const char*>(iccp[0].data()));
      EXPECT_EQ(name, fileColours ? "icc" : "ICCProfile");
      Bytes inflated(profile.size() + 16);
      uLongf n = uLongf(inflated.size());
      ASSERT_EQ(uncompress(inflated.data(), &n, iccp[0].data() + name.size() + 2, uLong(iccp[0].size() - name.size() - 2)),
                Z_OK);
      inflated.resize(n);
      EXPECT_EQ(inflated, profile);
    }
    const std::vector<Bytes> exif = chunk(saved, "eXIf");
    ASSERT_EQ(exif.size(), 1u);
    EXPECT_NE(std::string(exif[0].begin(), exif[0].end()).find(std::string("Cam\0", 4)), std::string::npos);
    EXPECT_EQ(std::system(("pngcheck -q " + folder.at("out.png") + " >/dev/null").c_str()), 0);
    if (colour == Colour::matchedAtOpen) {
      // The file's own samples under its profile, both files opened with matching:
      // matched to sRGB at opening and back at saving, colours outside sRGB were clipped
      // and moved by a hundred levels.
      testsupport::Doc source = open("in.png"), written = open("out.png");
      ASSERT_TRUE(source.data && written.data);
      const Bytes before = test::documentRGBA(source.get()), after = test::documentRGBA(written.get());
      ASSERT_EQ(before.size(), after.size());
      int worst = 0;
      for (std::size_t i = 0; i < before.size(); ++i) worst = std::max(worst, std::abs(int(before[i]) - int(after[i])));
      EXPECT_EQ(worst, 0);
    }
  }
  params->useColorSyncMatching = 0;
  params->mergeProfileIntoImage = 0;
}

// A JPEG saved as PNG takes its EXIF and XMP along (eXIf, iTXt "XML:com.adobe.xmp"), as
// the other writers do; ExifTool reads them back from the PNG.
TEST_F(PNGSaveRoadTest, JPEGSavedAsPNGKeepsItsEXIFAndXMP) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  ASSERT_TRUE(test::runPython(folder.path,
                              "from PIL import Image\nimport os, subprocess, sys\nos.chdir(sys.argv[1])\n"
                              "Image.new('RGB', (40, 30), (20, 120, 140)).save('in.jpg')\n"
                              "subprocess.run(['exiftool', '-q', '-overwrite_original', '-EXIF:Make=Harbourcam',"
                              " '-EXIF:Model=M1', '-XMP-dc:Title=Harbour', 'in.jpg'], check=True)\n",
                              test::shellQuoted(folder.path)));
  testsupport::Doc doc = open("in.jpg");
  ASSERT_TRUE(doc.data);
  params->lastSaveFileTypeIndex = kPNGSaveIndex;
  ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.png", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  const auto chunks = test::pngChunksOf(test::readFileBytes(folder.at("out.png")));
  const auto has = [&](const std::string& type) {
    return std::any_of(chunks.begin(), chunks.end(), [&](const auto& c) { return c.first == type; });
  };
  EXPECT_TRUE(has("eXIf"));
  EXPECT_TRUE(has("iTXt"));
  EXPECT_EQ(test::captureCommand("exiftool -s3 -EXIF:Make -EXIF:Model -XMP-dc:Title " +
                                 test::shellQuoted(folder.at("out.png"))),
            "Harbourcam\nM1\nHarbour\n");
}

}  // namespace
}  // namespace od
