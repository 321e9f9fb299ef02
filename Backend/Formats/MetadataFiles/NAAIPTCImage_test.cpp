/*
 * Checks readNAAIPTCImage by building IPTC-IIM byte streams in memory and looking at the document
 * it fills. The small builders wrap the shared dataset helper for records 3 and 9, and the
 * fixture's read starts a new document for each stream, so doc shows the latest read alone.
 * Pictures are compared sample by sample, against djpeg for a JPEG object and against the source
 * planes for uncompressed ones. The FreeHand test also needs a file on disk, because the reader
 * changes that file's type and creator.
 */
#include "Backend/Formats/MetadataFiles/NAAIPTCImage.h"

#include <gtest/gtest.h>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/MetadataFiles/MetadataFilesTestSupport.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using namespace mdtest;
using test::bytesOf;

// The value goes in as two big-endian bytes, so it must stay within 65535: dataset3(20, 24)
// declares a width of 24 as 00 18.
Bytes dataset3(std::uint8_t number, unsigned value) { return dataset(3, number, be16(value)); }
// The size covers the pieces of a component together, so a stream split in two is followed by one
// confirmed size for the sum.
Bytes confirmed(std::uint32_t size) { return dataset(9, 10, be32(size)); }

class NAAIPTCImageTest : public ::testing::Test {
 protected:
  void SetUp() override { startCore(); }
  // Replaces doc, so pointers taken from an earlier document's record must not be used after
  // another call.
  bool read(const Bytes& data, OSType type = FOUR_CHAR_CODE("ANPA"), bool freehand = false,
            const FSRef* file = nullptr) {
    doc = ODDocumentData::create(context);
    return readNAAIPTCImage(context, doc.get(), data.data(), data.size(), freehand, type, "x", 0, 1, file);
  }
  // A Str255 holds its length in byte 0 and its characters from byte 1, without relying on a
  // terminating zero.
  std::string pascal(const Str255 s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
  ODBContextManager* context = ODBContextManager::sharedInstance();
  std::shared_ptr<ODDocumentData> doc;
  test::ScratchFolder folder;
};

TEST_F(NAAIPTCImageTest, TextsWithoutPictureGiveFalseAndTheRecord) {
  // The keyword is given twice on purpose: both copies must reach the record, with no merging of
  // duplicates. The urgency arrives as the character 3 and is expected as the number 3.
  const Bytes data = join({dataset(2, 120, text("A caption")), dataset(2, 10, text("3")), dataset(2, 25, text("k1")),
                           dataset(2, 25, text("k1")), dataset(7, 10, text("x"))});
  EXPECT_FALSE(read(data));
  const T_IPTCRecS* rec = doc->bildPtr()->IPTCPtr;
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(bytesOf(rec->caption), "A caption");
  EXPECT_EQ(rec->urgency, 3);
  EXPECT_EQ(test::entries(rec->keywords, rec->keywordCount), (std::vector<std::string>{"k1", "k1"}));
}

// A grey object of two pieces is one JPEG stream: the picture equals djpeg's (the
// decoder of full-size pictures uses the floating-point transform).
TEST_F(NAAIPTCImageTest, GreyObjectOfTwoPiecesEqualsDjpeg) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  const Bytes grey = jpegtest::patternSamples(24, 16, 1);
  ASSERT_TRUE(jpegtest::writePNM(folder.file("g.pgm"), 24, 16, 1, grey));
  ASSERT_TRUE(test::runCommand("cjpeg -grayscale -outfile " + folder.file("g.jpg") + " " + folder.file("g.pgm")));
  ASSERT_TRUE(test::runCommand("djpeg -dct float -pnm -outfile " + folder.file("d.pgm") + " " + folder.file("g.jpg")));
  const Bytes stream = test::readFileBytes(folder.file("g.jpg"));
  // With an odd size the second piece takes the extra byte: 501 bytes split into 250 and 251. The
  // cut falls anywhere in the JPEG stream, so neither piece can be decoded alone.
  const std::size_t half = stream.size() / 2;
  const Bytes data = join({dataset(2, 5, text("Object")), dataset3(20, 24), dataset3(30, 16), dataset(3, 60, {1, 0}),
                           dataset(8, 10, Bytes(stream.begin(), stream.begin() + std::ptrdiff_t(half))),
                           dataset(8, 10, Bytes(stream.begin() + std::ptrdiff_t(half), stream.end())),
                           confirmed(std::uint32_t(stream.size()))});
  ASSERT_TRUE(read(data));
  EXPECT_EQ(pascal(doc->bildPtr()->Verfahren), "NAA/IPTC");
  int w = 0, h = 0, channels = 0;
  Bytes expected;
  ASSERT_TRUE(jpegtest::readPNM(folder.file("d.pgm"), &w, &h, &channels, &expected));
  const Bytes ours = jpegtest::documentSamples(doc.get(), &channels);
  EXPECT_EQ(channels, 1);
  ASSERT_EQ(ours.size(), expected.size());
  for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(int(ours[i]), int(expected[i])) << "at " << i;
}

// Three plane-interleaved planes of width x height bytes go into bytes 1-3 of each
// pixel; a fourth plane has no place and a fifth component is not noted at all.
TEST_F(NAAIPTCImageTest, UncompressedPlanes) {
  // Sample i of plane c is 40 * c + i with i from 0 to 14, so the planes cover 0-14, 40-54, 80-94
  // and so on. The ranges do not overlap, and a swapped or shifted plane changes the result.
  const int w = 5, h = 3;
  Bytes planes[5];
  for (int c = 0; c < 5; ++c)
    for (int i = 0; i < w * h; ++i) planes[c].push_back(std::uint8_t(40 * c + i));
  for (int components : {3, 4}) {
    SCOPED_TRACE(components);
    Bytes data = join({dataset3(20, w), dataset3(30, h), dataset(3, 60, {std::uint8_t(components), 1})});
    // Each plane is closed by its own confirmed size of 15 bytes, which separates one component
    // from the next.
    for (int c = 0; c < components; ++c)
      data = join({data, dataset(8, 10, planes[c]), confirmed(std::uint32_t(w * h))});
    ASSERT_TRUE(read(data));
    int channels = 0;
    Bytes expected;
    // The expected order is by pixel, starting 0, 40, 80, then 1, 41, 81. It stays the same for
    // four components.
    for (int i = 0; i < w * h; ++i)
      for (int c = 0; c < 3; ++c) expected.push_back(planes[c][std::size_t(i)]);
    EXPECT_EQ(jpegtest::documentSamples(doc.get(), &channels), expected);
  }
}

TEST_F(NAAIPTCImageTest, DamagedOrIncompleteObjects) {
  // Fifteen bytes are exactly one 5 x 3 plane, so the object in the first case is wrong only in
  // its confirmed size of 16. The last case declares 65535 x 65535 pixels, about 16 GiB at four
  // bytes each, far above kNAAMaxPixelBytes.
  const Bytes plane(15, 9);
  const Bytes head = join({dataset3(20, 5), dataset3(30, 3), dataset(3, 60, {1, 1})});
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      // The confirmed size differs from what was read: not complete.
      {"size", join({head, dataset(8, 10, plane), confirmed(16)})},
      // A piece whose length reaches past the data ends the walk.
      {"past end", join({head, Bytes{0x1C, 8, 10, 0x7F, 0xFF}, plane})},
      // An extended length of more bytes than a length can have.
      {"extended", join({head, Bytes{0x1C, 8, 10, 0x80, 0x09}, Bytes(20, 0xFF)})},
      // A declared size far beyond the data it came with.
      {"huge", join({dataset3(20, 65535), dataset3(30, 65535), dataset(3, 60, {3, 2}), dataset(8, 10, plane),
                     confirmed(15)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(read(c.data));
  }
}

TEST_F(NAAIPTCImageTest, FreeHandPreviews) {
  const Bytes preview = jpegtest::makeJPEG(folder.path(), 16, 8, false);
  ASSERT_FALSE(preview.empty());
  // The leading five bytes are an empty dataset 1:0 (marker, record, number and a two-byte length
  // of zero), so the preview is not the first dataset of the block.
  const Bytes fh11 = join({Bytes{0x1C, 0x01, 0x00, 0x00, 0x00}, dataset(2, 202, preview)});
  ASSERT_TRUE(test::writeFileBytes(folder.file("doc.fh"), fh11));
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("doc.fh"), &ref), noErr);
  FileInfo info{};
  info.fileType = FOUR_CHAR_CODE("JPEG");
  // Not every file system can store Finder info, so the retyping is checked further down only
  // where this call worked.
  const bool haveFinderInfo = setFSRefFinderInfo(&ref, &info) == noErr;
  ASSERT_TRUE(read(fh11, FOUR_CHAR_CODE("JPEG"), true, &ref));
  EXPECT_EQ(pascal(doc->bildPtr()->Verfahren), "Freehand 10");
  EXPECT_EQ(doc->bildPtr()->Freehand10Hinweis, 1);
  EXPECT_EQ(doc->bildPtr()->Breite, 16);
  if (haveFinderInfo) {
    ASSERT_EQ(getFSRefFinderInfo(&ref, &info), noErr);
    EXPECT_EQ(fourCC(info.fileType), "AGD6");
    EXPECT_EQ(fourCC(info.fileCreator), "FH11");
  }
  // Typed AGD5 but holding a JPEG stream: not read with the FreeHand check on.
  EXPECT_FALSE(read(preview, FOUR_CHAR_CODE("AGD5"), true));
}

}  // namespace
}  // namespace od
