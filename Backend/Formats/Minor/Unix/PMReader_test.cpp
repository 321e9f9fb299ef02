// PM pictures built by hand: the grey, planar and packed forms in both byte orders, and
// files shorter than their header says.
#include <gtest/gtest.h>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/PMReader.h"
#include "Backend/Utils/Files/PictureBudget.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

Bytes pmTestFile(bool little, UInt32 planes, UInt32 rows, UInt32 columns, UInt32 form, const Bytes& pixels) {
  Bytes b;
  for (const UInt32 v : {0x56494557u, planes, rows, columns, 1u, form, 0u}) {
    if (little)
      test::putLE(b, v, 4);
    else
      test::put32(b, v);
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(PM, FormsInBothByteOrders) {
  // 20 × 10: the grey plane i % 251, the green plane + 1, the blue plane + 2.
  Bytes planes;
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 200; ++i) planes.push_back(UInt8((i + p) % 251));
  RGBPicture grey{20, 10, {}}, colour{20, 10, {}};
  for (int i = 0; i < 200; ++i) {
    const UInt8 v = UInt8(i % 251);
    grey.rgb.insert(grey.rgb.end(), {v, v, v});
    colour.rgb.insert(colour.rgb.end(), {v, UInt8((i + 1) % 251), UInt8((i + 2) % 251)});
  }
  for (const bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const Bytes file = pmTestFile(little, 1, 10, 20, 0x8001, planes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), little ? "WEIV" : "VIEW");
    EXPECT_EQ(test::readWith(readPMImage, file), grey);
    EXPECT_EQ(test::readWith(readPMImage, pmTestFile(little, 3, 10, 20, 0x8001, planes)), colour);
    // Packed pixels: red, green, blue in bytes 0, 1, 2 of big-endian files, 3, 2, 1 of
    // little-endian ones.
    EXPECT_EQ(test::readWith(readPMImage, pmTestFile(little, 1, 1, 1, 0x8003, {0, 10, 20, 30})).rgb,
              little ? (Bytes{30, 20, 10}) : (Bytes{0, 10, 20}));
  }
  test::CodecHarness h;
  ASSERT_TRUE(readPMImage(h.args(pmTestFile(false, 1, 10, 20, 0x8001, planes))));
  EXPECT_EQ(h.verfahren(), "PM");
  EXPECT_EQ(h.rec()->BitsProPixel, 8);
}

TEST(PM, DeclinedAndShortFiles) {
  EXPECT_EQ(test::readWith(readPMImage, Bytes{'V', 'I', 'E', 'X', 0, 0, 0, 1}).width, 0);
  Bytes header = pmTestFile(false, 1, 10, 20, 0x8001, {});
  header.pop_back();
  EXPECT_EQ(test::readWith(readPMImage, header).width, 0) << "shorter than the header";
  EXPECT_EQ(test::readWith(readPMImage, pmTestFile(false, 1, 0, 20, 0x8001, Bytes(10, 1))).width, 0);
  EXPECT_EQ(test::readWith(readPMImage, pmTestFile(true, 3, 0x7FFFFFFF, 0x7FFFFFFF, 0x8003, Bytes(64, 1))).width, 0)
      << "a picture the data cannot fill";

  // Half of the three planes: what arrived is shown, the rest black, reported incomplete.
  clearIncompleteImageData();
  const RGBPicture p = test::readWith(readPMImage, pmTestFile(false, 3, 2, 2, 0x8001, Bytes{9, 9, 9, 9, 8, 8}));
  ASSERT_EQ(p.width, 2);
  EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 3), (Bytes{9, 8, 0}));
  EXPECT_TRUE(incompleteImageDataReported());
}

}  // namespace
}  // namespace od
