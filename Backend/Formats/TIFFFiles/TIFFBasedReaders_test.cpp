/*
 * Exercises the wrapped-TIFF readers, the merge of intensity-mapping pages and JBIG decoding
 * through an external program. The first three tests build their files in memory, with pixel
 * values chosen so that the result shows which page or sample was read. The JBIG test lets a
 * Python script make its files and compares decoded pixels with a grey dump of the same picture.
 * Its blocks share one scratch folder, and the search for leftover temporary files has to follow
 * them all.
 */
#include "Backend/Formats/TIFFFiles/TIFFBasedReaders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Backend/Formats/TIFFFiles/JBIGReader.h"
#include "Backend/Formats/TIFFFiles/TIFFFilesTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/PropertyValue.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;
using test::TiffRead;

/// A little-endian 8-bit grey TIFF whose directory sits at 8 (an IXOS page start), every
/// pixel the value.
Bytes pageAtEight(UInt32 width, UInt32 height, UInt8 value) {
  Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](UInt32 v) { f.push_back(UInt8(v)), f.push_back(UInt8(v >> 8)); };
  const auto put32 = [&](UInt32 v) { put16(v & 0xFFFF), put16(v >> 16); };
  // Header, entry count, nine entries and the next-directory offset come to 8 + 2 + 108 + 4 = 122,
  // where the pixels begin. The entry count must equal the length of the tag list below, or this
  // offset and the directory are both wrong.
  const UInt32 entries = 9, dataAt = 8 + 2 + 12 * entries + 4;
  const std::pair<UInt16, UInt32> tags[] = {{256, width}, {257, height}, {258, 8}, {259, 1}, {262, 1},
                                             {273, dataAt}, {277, 1}, {278, height}, {279, width * height}};
  put16(entries);
  // Each entry is a single LONG, so its value fits in the entry and no data block is needed.
  for (auto [tag, v] : tags) put16(tag), put16(4), put32(1), put32(v);
  put32(0);
  f.insert(f.end(), std::size_t(width) * height, value);
  return f;
}

TEST(TIFFBasedReaders, IXVPagesAtLeast512BytesApartAndAtMostAHundred) {
  // The filler cannot be taken for a page start, and 4000 bytes keep all four starts below the
  // search limit of 3488.
  Bytes file(4000, 0xEE);
  for (std::size_t at : {std::size_t(0), std::size_t(600), std::size_t(2000), std::size_t(2300)}) {
    // The grey value is a tenth of the offset (0, 60, 200, 230), so one pixel identifies the page
    // that was read.
    const Bytes page = pageAtEight(10, 10, UInt8(at / 10));
    std::copy(page.begin(), page.end(), file.begin() + std::ptrdiff_t(at));
  }
  SubImageState state{0, 2, 0};
  TiffRead r;
  ASSERT_TRUE(readIXVOrAFPFile(r.context.get(), r.document.get(), file.data(), SInt64(file.size()), nullptr, "f.ixv",
                               0, nullptr, false, 0, 0, &state, &r.shown));
  EXPECT_EQ(r.rec()->Seiten, 3) << "the start at 2300 lies within 512 bytes of the one at 2000";
  EXPECT_EQ(r.rec()->AktSeite, 2);
  // 200 belongs to the page at 2000, the third one listed.
  EXPECT_EQ(r.rgba()[0], 200);
  EXPECT_EQ(r.verfahren(), "IXOS Fax");

  // 150 page starts: only 100 are kept.
  Bytes many(150 * 512 + 600, 0);
  // The last start, 149 * 512 = 76288, is still below the search limit of 76888, so the page cap
  // and not the data's length stops the listing. A page takes 122 + 64 = 186 bytes and never
  // reaches into the next.
  for (std::size_t i = 0; i < 150; ++i) {
    const Bytes page = pageAtEight(8, 8, UInt8(i));
    std::copy(page.begin(), page.end(), many.begin() + std::ptrdiff_t(i * 512));
  }
  TiffRead m;
  ASSERT_TRUE(readIXVOrAFPFile(m.context.get(), m.document.get(), many.data(), SInt64(many.size()), nullptr,
                               "many.IXV", 0, nullptr, false, 0, 0, nullptr, &m.shown));
  EXPECT_EQ(m.rec()->Seiten, kMaxIXVPages);
}

TEST(TIFFBasedReaders, AFPHasItsTIFFBehind24Bytes) {
  Bytes file(24, 'x');
  // Built big-endian, so the MM form of the mark behind the prefix is the one tested.
  const Bytes tiff = test::buildTiff({test::imagePage(3, 2, {8}, 1, {1, 2, 3, 4, 5, 6})}, false);
  file.insert(file.end(), tiff.begin(), tiff.end());
  TiffRead r;
  ASSERT_TRUE(readIXVOrAFPFile(r.context.get(), r.document.get(), file.data(), SInt64(file.size()), nullptr, "f.afp",
                               1, nullptr, false, 0, 0, nullptr, &r.shown));
  EXPECT_EQ(r.verfahren(), "AFP");
  EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("AFP "));
  // Byte 20 is the red of pixel 5, the last of the 3 by 2 image, and its sample is 6.
  EXPECT_EQ(r.rgba()[4 * 5], 6);
  // 100 bytes pass the length test, so the refusal comes from the missing byte-order mark.
  Bytes other(100, 'y');
  TiffRead n;
  EXPECT_FALSE(readIXVOrAFPFile(n.context.get(), n.document.get(), other.data(), 100, nullptr, "f.afp", 1, nullptr,
                                false, 0, 0, nullptr, &n.shown));
}

TEST(TIFFBasedReaders, IntensityMappingPagesBecomeOneColourImage) {
  // Three 16-bit grey pages of 12-bit values; the description marks the file.
  std::string description = "[Intensity Mapping]";
  description.resize(140, '.');
  std::vector<test::TiffPage> pages;
  for (UInt16 v : {UInt16(0x0123), UInt16(0x0456), UInt16(0x0789)}) {
    Bytes samples;
    // Low byte first, since buildTiff writes little-endian files by default.
    for (int i = 0; i < 4; ++i) samples.push_back(UInt8(v)), samples.push_back(UInt8(v >> 8));
    test::TiffPage p = test::imagePage(2, 2, {16}, 1, samples);
    p.blob(270, Bytes(description.begin(), description.end()));
    // blob() enters the block as a LONG with a count of 1. As type 2 (ASCII) the entry gets the
    // block's full length as its count.
    p.tags[270].type = 2;
    pages.push_back(p);
  }
  TiffRead r;
  ASSERT_TRUE(r.read(test::buildTiff(pages)));
  // Fatal on failure, because the reads below assume pixels of 8 bytes.
  ASSERT_EQ(r.rec()->BitsProPixel, 64);
  CGContextRef image = getCurrentImageContext(r.document.get());
  const auto* px = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  // Each 12-bit value is shifted up by four bits, one page per colour: 0x0123 gives a red of
  // 0x1230.
  EXPECT_EQ(px[0] | px[1] << 8, 0x1230);
  EXPECT_EQ(px[2] | px[3] << 8, 0x4560);
  EXPECT_EQ(px[4] | px[5] << 8, 0x7890);
  // The three directories have become one image and no longer count as pages.
  EXPECT_EQ(r.rec()->Seiten, 0);
}

// ---- JBIG through jbgtopbm ---------------------------------------------------------------------

/// The test's own PATH for the decoder lookup, put back afterwards.
struct PathOverride {
  std::string saved;
  // The change holds for the whole process, so decoder lookups see the new path until the
  // destructor runs, also when an ASSERT leaves the block early.
  explicit PathOverride(const std::string& path) {
    if (const char* p = std::getenv("PATH")) saved = p;
    setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() { setenv("PATH", saved.c_str(), 1); }
};

// Writes one picture as PBM, TIFF, JBIG file and JBIG-compressed TIFF, plus one grey byte per
// pixel as the reference. A width of 150 is no multiple of 8, so packed rows end in two padding
// bits and a row-length mistake would show. The pic.pbm holding "keep" has the name a decoder run
// beside pic.jbg might overwrite.
constexpr const char* kJBIGScript = R"PY(
import os, subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 150, 101
im = Image.new("1", (W, H))
px = im.load()
for y in range(H):
    for x in range(W):
        px[x, y] = 255 if ((x * x + y * 7) % 11) < 5 else 0
im.save(os.path.join(out, "src.pbm"))
im.save(os.path.join(out, "src.tif"), compression="raw")
subprocess.run(["pbmtojbg", os.path.join(out, "src.pbm"), os.path.join(out, "pic.jbg")], check=True)
subprocess.run(["tiffcp", "-c", "jbig", os.path.join(out, "src.tif"), os.path.join(out, "jbig.tif")], check=True)
open(os.path.join(out, "pic.pbm"), "w").write("keep")
raw = Image.open(os.path.join(out, "src.pbm")).convert("L").tobytes()
open(os.path.join(out, "src.grey"), "wb").write(raw)
)PY";

TEST(JBIGReader, FilesAndTIFFStripsDecodeThroughJbgtopbm) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("pbmtojbg") && test::haveTool("jbgtopbm") &&
                           test::haveTool("tiffcp"),
                       "Debian's python3-pil, jbigkit-bin and libtiff-tools");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kJBIGScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const Bytes grey = test::readFileBytes(folder.file("src.grey"));
  // Compares the red byte of each RGBA pixel with the reference. The size check ends only this
  // lambda, but it keeps the loop inside both buffers. Mismatches are counted, so a bad decode
  // gives one failure instead of up to 150 * 101 = 15150.
  const auto same = [&](TiffRead& r) {
    const Bytes got = r.rgba();
    ASSERT_EQ(got.size(), grey.size() * 4);
    int wrong = 0;
    for (std::size_t i = 0; i < grey.size(); ++i) wrong += got[4 * i] != grey[i];
    EXPECT_EQ(wrong, 0);
  };
  {
    // A stand-alone file, named in any case; the user's pic.pbm beside it stays.
    const std::string path = folder.file("pic.jbg");
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    const Bytes bytes = test::readFileBytes(path);
    TiffRead r;
    ASSERT_TRUE(readJBIGFile(r.context.get(), r.document.get(), bytes.data(), SInt64(bytes.size()), 1, &r.shown, &ref,
                             "pic.JbG"));
    same(r);
    EXPECT_EQ(r.verfahren(), "JBG");
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE(".JBG"));
    const Bytes kept = test::readFileBytes(folder.file("pic.pbm"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
    TiffRead other;
    // The same bytes and file reference are refused under another extension, so it is the name
    // passed in that decides.
    EXPECT_FALSE(readJBIGFile(other.context.get(), other.document.get(), bytes.data(), SInt64(bytes.size()), 1,
                              &other.shown, &ref, "pic.bin"));
  }
  {
    // A JBIG-compressed TIFF: its first strip goes to the decoder.
    TiffRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file("jbig.tif")), "jbig.tif")) << r.context->messageStr;
    same(r);
    EXPECT_EQ(r.verfahren(), "TIFF JBIG");
  }
  {
    // Without the decoder a batch read fails quietly but says the user was told.
    test::ScratchFolder empty;
    // Declared after the empty folder and so destroyed before it: PATH is back in place before the
    // folder object goes.
    PathOverride path(empty.path());
    const Bytes bytes = test::readFileBytes(folder.file("pic.jbg"));
    TiffRead r;
    EXPECT_FALSE(readJBIGFile(r.context.get(), r.document.get(), bytes.data(), SInt64(bytes.size()), 1, &r.shown,
                              nullptr, "pic.jbg"));
    EXPECT_EQ(r.shown, 1);
    EXPECT_TRUE(findJBIGDecoder().empty());
  }
  {
    // Headers whose few bytes claim pictures of millions of rows are refused by their size
    // before the decoder runs, as a file and as a TIFF strip; the decoder made the whole
    // picture first (minutes, gigabytes of PBM).
    const struct {
      // At 39 pixels a row takes 5 bytes, so 402653184 rows would make a PBM of about 2 GB. The
      // last height lies above the signed 32-bit range and would turn into -2304 if it were
      // narrowed.
      UInt32 width, height;
    } claims[] = {{39, 402653184}, {64024, 16404}, {23, 4294964992u}};
    for (const auto& c : claims) {
      Bytes bie = {0, 0, 1, 0};
      // Width, height and a third field follow as 32-bit numbers, high byte first. With the tail
      // added below, the whole input is 27 bytes.
      for (const UInt32 v : {c.width, c.height, UInt32(128)})
        for (int shift = 24; shift >= 0; shift -= 8) bie.push_back(UInt8(v >> shift));
      bie.insert(bie.end(), {0, 0, 3, 0x1c, 0xb1, 0x83, 0xff, 0x02, 0x80, 0x2c, 0x02});
      const std::string path = folder.file("claim.jbg");
      test::writeFileBytes(path, bie);
      FSRef ref;
      ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
      TiffRead file;
      EXPECT_FALSE(readJBIGFile(file.context.get(), file.document.get(), bie.data(), SInt64(bie.size()), 1,
                                &file.shown, &ref, "claim.jbg"));
      EXPECT_EQ(file.shown, 1);
      // The message must contain the claimed width, which tells a refusal by size from other
      // failures.
      EXPECT_NE(file.context->messageStr.find(std::to_string(c.width)), std::string::npos)
          << file.context->messageStr;
      TiffRead strip;
      // The same bytes as a strip, with no file reference to go by.
      EXPECT_FALSE(decodeJBIGWithExternalTool(strip.context.get(), strip.document.get(), 1, &strip.shown, nullptr,
                                              "strip.tif", bie.data(), SInt64(bie.size())));
      EXPECT_EQ(strip.shown, 1);
    }
  }
  // Nothing is left in the private temporary folder.
  const std::string temp = makeTemporaryFolderPath();
  for (const auto& entry : std::filesystem::directory_iterator(temp)) {
    // Both the decoder's input and its output are looked for, after successful and failed reads
    // alike.
    const std::string ext = entry.path().extension().string();
    EXPECT_TRUE(ext != ".pbm" && ext != ".jbg") << entry.path();
  }
}

}  // namespace
}  // namespace od
