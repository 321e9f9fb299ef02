// Damaged and hostile files of every retro reader: truncated at every length, sizes no
// data could fill, lengths and offsets past the end. Each ends in a refusal with nothing
// left in the document, or in the picture that arrived with the damage reported.
#include <gtest/gtest.h>

#include <functional>

#include "Backend/Formats/Retro/AtariPacked.h"
#include "Backend/Formats/Retro/AtariScreens.h"
#include "Backend/Formats/Retro/FLIC.h"
#include "Backend/Formats/Retro/GEMImage.h"
#include "Backend/Formats/Retro/IFFReader.h"
#include "Backend/Formats/Retro/MayaIFF.h"
#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Formats/Retro/Spectrum512.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"

namespace od {
namespace {

using test::Bytes;
using test::Reader;
using test::Sample;
using test::retroSamples;
using test::iffChunk;
using test::iffForm;
using test::header20;
using test::put32;
using test::putLE;

/// A refusal leaves no picture; a reading gives one, whole or with the damage reported.
void expectCleanOutcome(test::CodecHarness& shared, const Sample& s, const Bytes& data, const std::string& what) {
  // One context for the many reads; a new document for each.
  shared.document = ODDocumentData::create(shared.context.get());
  const bool read = s.reader(shared.args(data, s.fileName));
  if (!read) {
    EXPECT_EQ(getCurrentImageContext(shared.document.get()), nullptr) << what;
    EXPECT_EQ(shared.rec()->BildODGWorldPtr, nullptr) << what;
  } else {
    EXPECT_NE(getCurrentImageContext(shared.document.get()), nullptr) << what;
    EXPECT_GT(shared.rec()->Breite, 0) << what;
  }
}

TEST(RetroDamage, EverySampleReadsWholeAndTruncatedEndsCleanly) {
  for (const Sample& s : retroSamples()) {
    SCOPED_TRACE(s.name);
    {
      test::CodecHarness h;
      clearIncompleteImageData();
      ASSERT_TRUE(s.reader(h.args(s.file, s.fileName))) << "the whole sample reads";
      EXPECT_FALSE(incompleteImageDataReported());
    }
    // Every length of the headers, then lengths spread over the rest.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < std::min<std::size_t>(s.file.size(), 160); ++n) lengths.push_back(n);
    for (std::size_t k = 1; k < 40; ++k) lengths.push_back(s.file.size() * k / 40);
    test::CodecHarness shared;
    for (std::size_t n : lengths)
      expectCleanOutcome(shared, s, Bytes(s.file.begin(), s.file.begin() + long(n)), std::to_string(n) + " bytes");
  }
}

TEST(RetroDamage, MutatedSamplesEndCleanly) {
  // Bytes changed at random places (a fixed sequence): headers, counts, runs and opcodes
  // that no longer agree with the data.
  UInt32 seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (const Sample& s : retroSamples()) {
    SCOPED_TRACE(s.name);
    test::CodecHarness shared;
    for (int round = 0; round < 150; ++round) {
      Bytes mutated = s.file;
      const int changes = 1 + int(next() % 4);
      for (int k = 0; k < changes; ++k) {
        // Most changes land in the first bytes, where the headers and tables are.
        const std::size_t span = next() % 2 ? std::min<std::size_t>(mutated.size(), 200) : mutated.size();
        const std::size_t at = next() % span;
        mutated[at] = next() % 3 ? UInt8(next() >> 24) : UInt8(0xFF);
      }
      expectCleanOutcome(shared, s, mutated, "round " + std::to_string(round));
    }
  }
}

TEST(RetroDamage, HostileSizesLengthsAndOffsets) {
  struct Case {
    const char* name;
    Reader reader;
    Bytes file;
    std::string fileName = "x";
  };
  std::vector<Case> cases;
  // Sizes no data could fill, in about 100 bytes.
  cases.push_back({"ILBM 32767 x 32767", readIFFImage,
                   iffForm("ILBM", {iffChunk("BMHD", header20(32767, 32767, 24, 1)), iffChunk("BODY", Bytes(40, 0x80))})});
  Bytes gem;
  for (int v : {1, 8, 24, 1, 85, 85, 65535, 65535}) test::be16(gem, v);
  gem.resize(100, 0x80);
  cases.push_back({"GEM 65535 x 65535", readGEMImage, gem, "x.img"});
  Bytes fli;
  putLE(fli, 0, 4), putLE(fli, 0xAF11, 2), putLE(fli, 1, 2), putLE(fli, 65535, 2), putLE(fli, 65535, 2);
  fli.resize(128, 0);
  putLE(fli, 16, 4), putLE(fli, 0xF1FA, 2), putLE(fli, 1, 2);
  fli.resize(150, 0);
  cases.push_back({"FLI 65535 x 65535", readFLIAnimation, fli});
  Bytes esm{'T', 'M', 'S', 0};
  for (int v : {804, 65535, 65535, 8, 2}) test::be16(esm, v);
  esm.resize(900, 1);
  cases.push_back({"ESM 65535 x 65535", readESMImage, esm});
  Bytes iss{'3', 'K', 'C', 'B', 'I', 'M', 'S', 'P', 0, 100, 0, 2, 0, 1, 0x40, 0, 0, 0, 0x7F, 0, 0, 0, 0xFF, 0, 0, 0};
  iss.resize(600, 0);
  cases.push_back({"ISS huge", readISSImage, iss});
  Bytes maya{'C', 'I', 'M', 'G'};
  Bytes tbhd;
  put32(tbhd, 0x7FFFFFFF), put32(tbhd, 0x7FFFFFFF), put32(tbhd, 0), put32(tbhd, 3), test::be16(tbhd, 0),
      test::be16(tbhd, 1), put32(tbhd, 1);
  Bytes th = iffChunk("TBHD", tbhd);
  maya.insert(maya.end(), th.begin(), th.end());
  Bytes group = iffChunk("FOR4", Bytes{'T', 'B', 'M', 'P'});
  maya.insert(maya.end(), group.begin(), group.end());
  cases.push_back({"Maya 2^31 x 2^31", readMayaIFFImage, iffChunk("FOR4", maya)});
  // Lengths and offsets past the end.
  Bytes longChunk = iffForm("ILBM", {iffChunk("BMHD", header20(16, 2, 1, 1)), iffChunk("BODY", Bytes{0x7F, 1})});
  longChunk[longChunk.size() - 6] = 0x7F;  // the BODY's length
  cases.push_back({"BODY longer than the file", readIFFImage, longChunk});
  Bytes flcOffset = fli;
  flcOffset[4] = 0x12;
  flcOffset[8] = 4, flcOffset[9] = 0, flcOffset[10] = 4, flcOffset[11] = 0;
  flcOffset[80] = 0xF0, flcOffset[81] = 0xFF, flcOffset[82] = 0xFF, flcOffset[83] = 0x7F;
  cases.push_back({"FLC first frame past the end", readFLIAnimation, flcOffset});
  Bytes gemLong = gem;
  gemLong[2] = 0x03, gemLong[3] = 0x0B;  // 779 words of header
  cases.push_back({"GEM header past the end", readGEMImage, gemLong, "x.img"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CodecHarness h;
    const bool read = c.reader(h.args(c.file, c.fileName));
    if (read) {
      EXPECT_GT(h.rec()->Breite, 0);
      EXPECT_LE(h.rec()->Breite * h.rec()->Hoehe, 1 << 20) << "only a small picture can come from this data";
    } else {
      EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
    }
  }
}

TEST(RetroDamage, FLICFrameTables) {
  // Frames of size 0 end the film; 5000 announced frames are refused before anything is made.
  const auto file = [](int frames, UInt32 size) {
    Bytes b;
    putLE(b, 0, 4), putLE(b, 0xAF11, 2), putLE(b, UInt32(frames), 2), putLE(b, 4, 2), putLE(b, 2, 2);
    b.resize(128, 0);
    putLE(b, 16, 4), putLE(b, 0xF1FA, 2), putLE(b, 1, 2);
    b.resize(144, 0);
    putLE(b, size, 4), putLE(b, 0xF1FA, 2), putLE(b, 0, 2);
    b.resize(200, 0);
    return b;
  };
  test::CodecHarness h;
  clearIncompleteImageData();
  ASSERT_TRUE(readFLIAnimation(h.args(file(3, 0))));
  EXPECT_EQ(h.rec()->FilmBilderAnz, 1);
  EXPECT_TRUE(incompleteImageDataReported());
  test::CodecHarness many;
  EXPECT_FALSE(readFLIAnimation(many.args(file(4999, 16))));
  EXPECT_EQ(many.rec()->FilmPtr, nullptr);
  // Maya tiles outside the picture write nothing outside it.
  Bytes maya{'C', 'I', 'M', 'G'};
  Bytes tbhd;
  put32(tbhd, 4), put32(tbhd, 4), put32(tbhd, 0), put32(tbhd, 1), test::be16(tbhd, 0), test::be16(tbhd, 1), put32(tbhd, 0);
  Bytes th = iffChunk("TBHD", tbhd);
  maya.insert(maya.end(), th.begin(), th.end());
  Bytes tile{0, 2, 0, 2, 0, 9, 0, 9};
  tile.resize(8 + 8 * 8 * 3, 0xEE);
  Bytes tiles{'T', 'B', 'M', 'P'};
  Bytes t = iffChunk("RGBA", tile);
  tiles.insert(tiles.end(), t.begin(), t.end());
  Bytes group = iffChunk("FOR4", tiles);
  maya.insert(maya.end(), group.begin(), group.end());
  test::CodecHarness m;
  ASSERT_TRUE(readMayaIFFImage(m.args(iffChunk("FOR4", maya))));
  const test::RGBPicture p = test::documentPicture(m);
  EXPECT_EQ(p.rgb[0], 0);
  EXPECT_EQ(p.rgb[std::size_t((1 * 4 + 2) * 3)], 0xEE) << "row 1 of the picture is the tile's row 2 flipped";
}

}  // namespace
}  // namespace od
