#include "Backend/Formats/Photoshop/ResourceForkImage.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Photoshop/PSDTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ProgressReporter.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using Bytes = test::PSDBytesT;

/// A file of the data fork's planes whose resource fork holds the header (and the
/// colour table when given) and a filler that makes the fork as large as these files'.
FSRef forkFile(const test::ScratchFolder& folder, const std::string& name, const Bytes& planes, UInt16 channels,
               UInt16 rows, UInt16 columns, UInt16 mode, const Bytes& table = {}) {
  const std::string path = folder.file(name);
  EXPECT_TRUE(test::writeFileBytes(path, planes));
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  ResourceMapFile* fork = nullptr;
  EXPECT_EQ(openResourceMapFile(&ref, 3, &fork), noErr);
  Bytes header;
  for (UInt16 v : {channels, rows, columns, UInt16(8), mode}) test::psdPut16(header, v);
  const OSType type = FOUR_CHAR_CODE("8BIM");
  addResourceToMapFile(fork, type, 1000, "", header.data(), header.size());
  if (!table.empty()) addResourceToMapFile(fork, type, 1003, "", table.data(), table.size());
  const Bytes resolution(16, 0), filler(4096, 0);
  addResourceToMapFile(fork, type, 1005, "", resolution.data(), resolution.size());
  addResourceToMapFile(fork, FOUR_CHAR_CODE("fill"), 128, "", filler.data(), filler.size());
  EXPECT_EQ(closeResourceMapFile(&fork), noErr);
  return ref;
}

struct ForkHarness {
  T_ParameterRec* params = test::startCoreAsInstalled();
  std::shared_ptr<ODBPrivateContextManager> context = test::makeJobContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  UInt8 handled = 0;
  bool read(const FSRef& ref, const Bytes& planes, ProgressReporter* progress = nullptr) {
    return readPhotoshopResourceForkImage(context.get(), document.get(), planes.data(), SInt64(planes.size()), 1,
                                          progress, &ref, &handled);
  }
};

TEST(PhotoshopResourceForkImage, ModesFromTheForkAndPlanesFromTheData) {
  test::ScratchFolder folder;
  // A bitmap of 20 columns is 32 pixels wide: rows of 4 bytes.
  const Bytes bits = {0x80, 0, 0, 1, 0xFF, 0, 0, 0};
  ForkHarness bitmap;
  ASSERT_TRUE(bitmap.read(forkFile(folder, "bits", bits, 1, 2, 20, 0), bits));
  EXPECT_EQ(bitmap.document->bildPtr()->Breite, 32);
  EXPECT_EQ(bitmap.document->bildPtr()->BitsProPixel, 1);
  const Bytes bitmapRGBA = test::documentRGBA(bitmap.document.get());
  ASSERT_EQ(bitmapRGBA.size(), 32u * 2u * 4u);
  EXPECT_EQ(bitmapRGBA[0], 0);              // set bit: black
  EXPECT_EQ(bitmapRGBA[4], 255);            // clear bit: white
  EXPECT_EQ(bitmapRGBA[31 * 4], 0);         // the last bit of the padded row
  EXPECT_EQ(bitmapRGBA[(32 + 7) * 4], 0);   // row 2: 0xFF

  // RGB with a fourth channel: byte 0, not an alpha. CMYK: the planes' products.
  const Bytes planes = {10, 20, 30, 40, 200, 100, 255, 0};  // four planes of 2 × 1
  ForkHarness rgb;
  ASSERT_TRUE(rgb.read(forkFile(folder, "rgb", planes, 4, 1, 2, 3), planes));
  EXPECT_EQ(getCurrentAlphaContext(rgb.document.get()), nullptr);
  EXPECT_EQ(test::documentRGBA(rgb.document.get()), Bytes({10, 30, 200, 255, 20, 40, 100, 255}));
  EXPECT_EQ(rgb.document->bildPtr()->Xdpi, 72);
  ForkHarness cmyk;
  ASSERT_TRUE(cmyk.read(forkFile(folder, "cmyk", planes, 4, 1, 2, 4), planes));
  EXPECT_EQ(test::documentRGBA(cmyk.document.get()),
            Bytes({10, 30, 200, 255, 0, 0, 0, 255}));  // plane × 255 / 255, and × 0 / 255

  // Indexed through the colour table; without it the file is refused.
  Bytes table(768, 0);
  table[5] = 250;        // red of entry 5
  table[512 + 5] = 60;   // blue of entry 5
  ForkHarness indexed;
  ASSERT_TRUE(indexed.read(forkFile(folder, "ix", {5, 0}, 1, 1, 2, 2, table), {5, 0}));
  EXPECT_EQ(test::documentRGBA(indexed.document.get()), Bytes({250, 0, 60, 255, 0, 0, 0, 255}));
  // Grey with three channels: the first plane, not 32-bit pixels in an 8-bit picture.
  ForkHarness grey3;
  ASSERT_TRUE(grey3.read(forkFile(folder, "grey3", planes, 3, 1, 2, 1), planes));
  EXPECT_EQ(test::documentRGBA(grey3.document.get()), Bytes({10, 10, 10, 255, 20, 20, 20, 255}));
  ForkHarness noTable;
  EXPECT_FALSE(noTable.read(forkFile(folder, "notable", {5, 0}, 1, 1, 2, 2), {5, 0}));

  // Modes 5 to 8: message 36; above 8: refused quietly; no fork: not this reader's.
  ForkHarness lab;
  EXPECT_FALSE(lab.read(forkFile(folder, "lab", planes, 3, 1, 2, 7), planes));
  EXPECT_NE(lab.context->messageStr.find("modes HSL"), std::string::npos) << lab.context->messageStr;
  ForkHarness nine;
  EXPECT_FALSE(nine.read(forkFile(folder, "nine", planes, 3, 1, 2, 9), planes));
  EXPECT_TRUE(nine.context->messageStr.empty());
  const std::string plain = folder.file("plain");
  ASSERT_TRUE(test::writeFileBytes(plain, planes));
  FSRef plainRef{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(plain.c_str()), &plainRef, nullptr), noErr);
  ForkHarness none;
  EXPECT_FALSE(none.read(plainRef, planes));
}

TEST(PhotoshopResourceForkImage, CancellingStopsAndSetsTheHandledFlag) {
  test::ScratchFolder folder;
  const Bytes grey(10 * 8, 7);
  int reports = 0;
  ProgressReporter progress{[](SInt16 code, void* counter, const std::string*, UInt8* cancel) {
                              if (code >= 0 && code <= 100 && ++*static_cast<int*>(counter) == 3) *cancel = 1;
                            },
                            &reports};
  ForkHarness h;
  EXPECT_FALSE(h.read(forkFile(folder, "grey", grey, 1, 8, 10, 1), grey, &progress));
  EXPECT_EQ(h.handled, 1);
  EXPECT_EQ(reports, 3);
}

// The program finds the header in the file's companion and converts the planes.
TEST(PhotoshopResourceForkImage, TheProgramConvertsTheEarlyForm) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  const Bytes planes = {10, 20, 30, 40, 200, 100};  // three planes of 2 × 1
  forkFile(folder, "early", planes, 3, 1, 2, 3);
  EXPECT_EQ(test::convertedByProgram(folder, folder.file("early")), Bytes({10, 30, 200, 255, 20, 40, 100, 255}));
}

}  // namespace
}  // namespace od
