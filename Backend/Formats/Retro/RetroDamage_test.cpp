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
using Reader = std::function<bool(const CodecReadArgs&)>;

void put32(Bytes& b, UInt32 v) { test::be16(b, int(v >> 16)), test::be16(b, int(v & 0xFFFF)); }
void putLE(Bytes& b, UInt32 v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(UInt8(v >> (8 * i)));
}
Bytes iffChunk(const char* id, const Bytes& data) {
  Bytes b(id, id + 4);
  put32(b, UInt32(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}
Bytes iffForm(const char* type, const std::vector<Bytes>& chunks) {
  Bytes body(type, type + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return iffChunk("FORM", body);
}
Bytes header20(int w, int h, int planes, int compression) {
  Bytes b;
  for (int v : {w, h, 0, 0}) test::be16(b, v);
  b.insert(b.end(), {UInt8(planes), 0, UInt8(compression), 0, 0, 0, 1, 1});
  test::be16(b, w), test::be16(b, h);
  return b;
}

struct Sample {
  const char* name;
  Reader reader;
  Bytes file;
  std::string fileName = "x";
};

std::vector<Sample> samples() {
  std::vector<Sample> s;
  Bytes cmap;
  for (int i = 0; i < 48; ++i) cmap.push_back(UInt8(i * 5));
  Bytes body;
  for (int i = 0; i < 4 * 4 * 10; ++i) body.insert(body.end(), {1, UInt8(i), UInt8(i * 3), 0xFD, 7});
  s.push_back({"ILBM", readIFFImage, iffForm("ILBM", {iffChunk("BMHD", header20(32, 10, 4, 1)), iffChunk("CMAP", cmap),
                                                      iffChunk("CAMG", {0, 0, 0x08, 0}), iffChunk("BODY", body)})});
  Bytes delta;
  put32(delta, 64);
  for (int i = 1; i < 16; ++i) put32(delta, 0);
  for (int c = 0; c < 4; ++c) delta.insert(delta.end(), {2, 1, 0x82, 5, 6});
  Bytes anim{'A', 'N', 'I', 'M'};
  for (const Bytes& f : {iffForm("ILBM", {iffChunk("BMHD", header20(32, 10, 4, 1)), iffChunk("BODY", body)}),
                         iffForm("ILBM", {iffChunk("ANHD", Bytes(24, 0)), iffChunk("DLTA", delta)})}) {
    Bytes sub = f;
    anim.insert(anim.end(), sub.begin(), sub.end());
  }
  anim[anim.size() - 1] = anim[anim.size() - 1];
  Bytes animFile{'F', 'O', 'R', 'M'};
  put32(animFile, UInt32(anim.size()));
  animFile.insert(animFile.end(), anim.begin(), anim.end());
  // ANHD operation 5 in the second sub-form.
  const auto anhd = std::search(animFile.begin(), animFile.end(), "ANHD", "ANHD" + 4);
  anhd[8] = 5;
  s.push_back({"ANIM", readIFFImage, animFile});
  Bytes maya{'C', 'I', 'M', 'G'};
  Bytes tbhd;
  put32(tbhd, 8), put32(tbhd, 8), put32(tbhd, 0), put32(tbhd, 3), test::be16(tbhd, 0), test::be16(tbhd, 2), put32(tbhd, 1);
  Bytes th = iffChunk("TBHD", tbhd);
  maya.insert(maya.end(), th.begin(), th.end());
  Bytes tiles{'T', 'B', 'M', 'P'};
  Bytes tile{0, 0, 0, 0, 0, 7, 0, 7};
  for (int i = 0; i < 4; ++i) tile.insert(tile.end(), {0x80 | 63, UInt8(i * 50)});
  for (int k = 0; k < 2; ++k) {
    Bytes t = iffChunk("RGBA", tile);
    tiles.insert(tiles.end(), t.begin(), t.end());
  }
  Bytes group = iffChunk("FOR4", tiles);
  maya.insert(maya.end(), group.begin(), group.end());
  Bytes mayaFile = iffChunk("FOR4", maya);
  s.push_back({"Maya", readMayaIFFImage, mayaFile});
  Bytes gem;
  for (int v : {1, 8, 4, 1, 85, 85, 24, 6}) test::be16(gem, v);
  for (int y = 0; y < 3; ++y) gem.insert(gem.end(), {0, 0, 0xFF, 2, 0x80, 3, 1, 2, 3, 0x83, 0, 3, 0x55, 3});
  s.push_back({"GEM", readGEMImage, gem, "x.img"});
  Bytes degas{0x80, 0};
  degas.resize(34, 0x11);
  for (int i = 0; i < 200 * 4; ++i) degas.insert(degas.end(), {20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, UInt8(257 - 19), 9});
  s.push_back({"Degas", readDegasImage, degas});
  Bytes stad{'p', 'M', '8', '5', 1, 0, 2};
  for (int i = 0; i < 200; ++i) stad.insert(stad.end(), {1, 150, 2, 0xAA, 10, 7, 8});
  s.push_back({"STAD", readSTADImage, stad});
  Bytes bld;
  test::be16(bld, -63), test::be16(bld, 9);
  for (int i = 0; i < 40; ++i) bld.insert(bld.end(), {0xFF, 3, 0x12, 0x00, 2});
  s.push_back({"BLD", [](const CodecReadArgs& a) { return readBLDImage(a, true); }, bld, "x.bld"});
  Bytes esm{'T', 'M', 'S', 0};
  for (int v : {804, 16, 12, 8, 2}) test::be16(esm, v);
  esm.resize(804 + 16 * 12, 0x40);
  s.push_back({"ESM", readESMImage, esm});
  Bytes iss{'3', 'K', 'C', 'B', 'I', 'M', 'S', 'P', 0, 100, 0, 2, 0, 1, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 16};
  iss.resize(512 + 16 * 5, 0x22);
  s.push_back({"ISS", readISSImage, iss});
  Bytes tiny{0};
  tiny.resize(33, 0x07);
  test::be16(tiny, 4), test::be16(tiny, 2);
  tiny.insert(tiny.end(), {0xFF, 0x00, 0x3E, 0x7F, 0x55, 0xAA, 0x12, 0x34});
  s.push_back({"Tiny", readTinyImage, tiny});
  Bytes spc{0x53, 0x50, 0, 0};
  Bytes packed;
  for (int i = 0; i < 240; ++i) packed.insert(packed.end(), {0x81, UInt8(i), 3, 1, 2, 3, 4});
  Bytes pal;
  for (int p = 0; p < 597; ++p) test::be16(pal, 0x0005), test::be16(pal, 0x0700), test::be16(pal, 0x0070);
  put32(spc, UInt32(packed.size())), put32(spc, UInt32(pal.size()));
  spc.insert(spc.end(), packed.begin(), packed.end());
  spc.insert(spc.end(), pal.begin(), pal.end());
  s.push_back({"Spectrum 512", readSpectrum512Image, spc});
  Bytes fli;
  putLE(fli, 0, 4), putLE(fli, 0xAF12, 2), putLE(fli, 2, 2), putLE(fli, 16, 2), putLE(fli, 4, 2), putLE(fli, 8, 2);
  fli.resize(128, 0);
  fli[80] = 128;
  for (int f = 0; f < 3; ++f) {
    Bytes chunks;
    Bytes colors;
    putLE(colors, 1, 2), colors.insert(colors.end(), {0, 4});
    for (int i = 0; i < 12; ++i) colors.push_back(UInt8(i * 20));
    putLE(chunks, UInt32(colors.size() + 6), 4), putLE(chunks, 4, 2), chunks.insert(chunks.end(), colors.begin(), colors.end());
    Bytes run;
    for (int y = 0; y < 4; ++y) run.insert(run.end(), {0, UInt8(-3), 1, 2, 3, 13, UInt8(f)});
    putLE(chunks, UInt32(run.size() + 6), 4), putLE(chunks, 15, 2), chunks.insert(chunks.end(), run.begin(), run.end());
    Bytes lc;
    putLE(lc, 1, 2), putLE(lc, 0xFFFF, 2), putLE(lc, 1, 2), lc.insert(lc.end(), {2, 2, 9, 9, 9, 9});
    putLE(chunks, UInt32(lc.size() + 6), 4), putLE(chunks, 7, 2), chunks.insert(chunks.end(), lc.begin(), lc.end());
    putLE(fli, UInt32(chunks.size() + 16), 4), putLE(fli, 0xF1FA, 2), putLE(fli, 3, 2);
    fli.resize(fli.size() + 8, 0);
    fli.insert(fli.end(), chunks.begin(), chunks.end());
  }
  s.push_back({"FLC", readFLIAnimation, fli});
  return s;
}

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
  for (const Sample& s : samples()) {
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
