/*
 * Builds label files and header blocks in memory, reads them and compares the grey bytes, so it
 * needs no outside tools. labelled() joins a label and its samples at a chosen offset,
 * mocFragment() makes the pieces for the fragment walk, and PDSRead holds one document for one
 * read. Malformed input is checked next to good input: the readers must refuse it or stop at the
 * end of the data.
 */
#include "Backend/Formats/Scientific/PDSImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODGWorld.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// Blanks fill the gap up to dataAt. A label already longer than that is not cut; the samples then
// follow it directly and lie at another offset.
Bytes labelled(const std::string& label, SInt64 dataAt, const Bytes& data) {
  Bytes b(label.begin(), label.end());
  if (SInt64(b.size()) < dataAt) b.resize(std::size_t(dataAt), ' ');
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

struct PDSRead {
  test::CodecHarness h;
  bool read(const Bytes& bytes, const std::string& name = "a.img") { return readPDSImage(h.args(bytes, name)); }
  Bytes grey() {
    Bytes out;
    for (std::size_t i = 0, n = h.rgba().size(); i < n; i += 4) out.push_back(h.rgba()[i]);
    return out;
  }
};

TEST(PDSImagesTest, LabelsPlaceTheSamples) {
  // RECORD_BYTES 1000 with ^IMAGE 3: the samples start at 2,000; prefixes and suffixes
  // of each line are skipped; the label becomes the comment.
  const std::string label =
      "PDS_VERSION_ID = PDS3\r\nRECORD_BYTES = 1000\r\n^IMAGE = 3\r\nLINES = 2\r\nLINE_SAMPLES = 3\r\n"
      "LINE_PREFIX_BYTES = 1\r\nLINE_SUFFIX_BYTES = 2\r\nSAMPLE_BITS = 8\r\nEND\r\n";
  PDSRead r;
  // Each line is 1 + 3 + 2 = 6 bytes, and the nines fill prefix and suffix, so a wrong stride or
  // start would show up as a 9.
  ASSERT_TRUE(r.read(labelled(label, 2000, {9, 1, 2, 3, 9, 9, 9, 4, 5, 6, 9, 9})));
  EXPECT_EQ(r.grey(), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r.h.verfahren(), "PDS3");
  EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE(".IMQ"));
  std::string comment = label;  // the comment's lines end in CR
  for (std::size_t at; (at = comment.find("\r\n")) != std::string::npos;) comment.erase(at + 1, 1);
  EXPECT_EQ(r.h.comment(), comment);

  // A first line of comment, the label on the second; ^IMAGE as a byte offset.
  PDSRead second;
  ASSERT_TRUE(second.read(labelled("/* made by a test */\nPDS_VERSION_ID = PDS3\nLINES = 1\nLINE_SAMPLES = 2\n"
                                   "SAMPLE_BITS = 8\n^IMAGE = 200\nEND\n",
                                   200, {7, 8}),
                          "b.IBG"));
  EXPECT_EQ(second.grey(), (Bytes{7, 8}));

  struct Case {
    const char* what;
    std::string label;
    const char* name;
  };
  // Stops short of END on purpose: the cases below add it, apart from the one that tests its
  // absence.
  const std::string good = "PDS_VERSION_ID = PDS3\nLINES = 1\nLINE_SAMPLES = 2\nSAMPLE_BITS = 8\n^IMAGE = 100\n";
  const Case refused[] = {
      {"16-bit samples", "PDS_VERSION_ID = PDS3\nLINES = 1\nLINE_SAMPLES = 2\nSAMPLE_BITS = 16\n^IMAGE = 100\nEND\n",
       "a.img"},
      {"no END", good, "a.img"},
      {"an image pointer past the data", "PDS_VERSION_ID = PDS3\nLINES = 1\nLINE_SAMPLES = 2\nSAMPLE_BITS = 8\n"
                                         "^IMAGE = 999999\nEND\n",
       "a.img"},
      {"another name", good + "END\n", "a.pds"},
      {"a label on the third line", "SIMPLE = T\n\n" + good + "END\n", "a.img"},
      {"a picture beyond the data's budget", "PDS_VERSION_ID = PDS3\nLINES = 100000\nLINE_SAMPLES = 100000\n"
                                             "SAMPLE_BITS = 8\n^IMAGE = 100\nEND\n",
       "a.img"},
  };
  for (const Case& c : refused) {
    // These labels are all shorter than 100 bytes, so the two samples do lie at offset 100 and the
    // file has 102 bytes.
    PDSRead d;
    EXPECT_FALSE(d.read(labelled(c.label, 100, {1, 2}), c.name)) << c.what;
  }
  // Lines of 10,000 bytes and lying offsets end cleanly.
  PDSRead longLines;
  // The samples would start at 99 × 4,000,000,000, far past the data, so no line is copied and
  // four zero pixels remain. The NOTE line is longer than the 4,096 bytes kept, and the keys after
  // it must still be found.
  EXPECT_TRUE(longLines.read(labelled("PDS_VERSION_ID = PDS3\nNOTE = " + std::string(10000, 'x') +
                                          "\nRECORD_BYTES = 4000000000\nLINES = 2\nLINE_SAMPLES = 2\n"
                                          "LINE_PREFIX_BYTES = 90000000\nSAMPLE_BITS = 8\n^IMAGE = 100\nEND\n",
                                      20000, {1, 2})));
  EXPECT_EQ(longLines.grey(), Bytes(4, 0));
}

// MOC fragments: a 62-byte header, its data and one byte more each.
Bytes mocFragment(int lineUnits, const Bytes& data, int compression = 0) {
  Bytes f(62, 0);
  // Bytes 40 and 41 both zero would end the walk, so one is set.
  f[40] = 1;
  // One unit is 16 bytes of a line, so 1 matches LINE_SAMPLES 16 below.
  f[43] = UInt8(lineUnits);
  f[44] = UInt8(compression);
  const auto n = UInt32(data.size());
  f[58] = UInt8(n), f[59] = UInt8(n >> 8), f[60] = UInt8(n >> 16), f[61] = UInt8(n >> 24);
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(0);
  return f;
}

TEST(PDSImagesTest, MOCFragmentsStayInsideThePicture) {
  const std::string label =
      "PDS_VERSION_ID = PDS3\nRECORD_BYTES = 200\n^IMAGE = 2\nLINES = 3\nLINE_SAMPLES = 16\nSAMPLE_BITS = 8\n"
      "ENCODING_TYPE = \"MOC-NONE\"\nEND\n";
  Bytes rows;
  for (int i = 0; i < 16 * 5; ++i) rows.push_back(UInt8(i));
  // Two rows, a compressed fragment skipped, then three more rows than the picture holds.
  Bytes data = mocFragment(1, Bytes(rows.begin(), rows.begin() + 32));
  const Bytes skipped = mocFragment(1, Bytes(16, 200), 1);
  data.insert(data.end(), skipped.begin(), skipped.end());
  const Bytes more = mocFragment(1, Bytes(rows.begin() + 32, rows.end()));
  data.insert(data.end(), more.begin(), more.end());
  PDSRead r;
  // The first fragment fills rows 0 and 1, the skipped one adds none, and the third has three rows
  // of which the first completes the picture: values 0 to 47, with no 200 among them.
  ASSERT_TRUE(r.read(labelled(label, 200, data)));
  EXPECT_EQ(r.h.rec()->Hoehe, 3);
  EXPECT_EQ(r.grey(), Bytes(rows.begin(), rows.begin() + 48));

  // A fragment whose data length lies past the end: the rows that arrived.
  Bytes lying = mocFragment(1, Bytes(rows.begin(), rows.begin() + 16));
  // The stated length becomes 0x7F10, or 32,528 bytes, while 17 follow the header. One 16-byte
  // line fits, the second does not, and the height drops from 3 to 1.
  lying[59] = 0x7f;
  PDSRead cut;
  ASSERT_TRUE(cut.read(labelled(label, 200, lying)));
  EXPECT_EQ(cut.h.rec()->Hoehe, 1);
}

TEST(PDSImagesTest, NISTHeadersOfLength288Only) {
  auto file = [](const std::string& length, int width, int height, int bits) {
    Bytes b(296, ' ');
    std::copy(length.begin(), length.end(), b.begin());
    auto put = [&](int at, int v) {
      const std::string s = std::to_string(v);
      std::copy(s.begin(), s.end(), b.begin() + 8 + at);
    };
    put(106, width), put(114, height), put(122, bits), put(130, 500);
    // At most 64 samples are added, so the 90000 × 90000 case stays small in memory while its
    // stated size exceeds the data.
    for (SInt64 i = 0; i < std::min<SInt64>(SInt64(width) * height, 64); ++i) b.push_back(UInt8(i + 1));
    return b;
  };
  RGBColor palette[256];
  // Both spellings read as 288: leading zeros add nothing, and a blank ends the number.
  for (const char* length : {"00000288", "0288    "}) {
    ODGWorld* world = nullptr;
    SInt64 density = 0;
    const Bytes b = file(length, 3, 2, 8);
    ASSERT_EQ(readNISTIHeadRaster(b.data(), SInt64(b.size()), &world, palette, &density, SInt64(b.size())), 0)
        << length;
    EXPECT_EQ(world->width, 3);
    EXPECT_EQ(world->height, 2);
    EXPECT_EQ(world->pixels[world->rowBytes + 2], 6);
    EXPECT_EQ(density, 500);
    // An 8-bit level times 257 spans 16 bits: 255 gives 65,535.
    EXPECT_EQ(palette[200].green, 200 * 257);
    disposeODGWorld(&world);
  }
  for (const Bytes& b : {file("00000289", 3, 2, 8), file("00000288", 3, 2, 16), file("00000288", 0, 2, 8),
                         file("00000288", 90000, 90000, 8), Bytes(100, '0')}) {
    ODGWorld* world = nullptr;
    EXPECT_EQ(readNISTIHeadRaster(b.data(), SInt64(b.size()), &world, palette, nullptr, SInt64(b.size())), -1);
    EXPECT_EQ(world, nullptr);
  }
}

}  // namespace
}  // namespace od
