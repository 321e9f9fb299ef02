/*
 * Exercises the metadata writer on two levels: pngWithXMPChunk on byte arrays built by hand, and
 * writeMetadataToFile on real files in the fixture's scratch folder. The small builders assemble
 * PNG chunks and wrap packets in handles that the tests must dispose of. The file tests write a
 * packet, then look at the result from outside, through exiftool, a byte compare or the extended
 * attributes. Pictures come from external tools, so a test whose tools are absent goes through
 * OD_REQUIRE_INSTALLED before it touches a picture.
 */
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/MetadataFiles/MetadataFilesTestSupport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileServices.h"
#include "tests/CoreContextSupport.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using mdtest::be32;
using mdtest::Bytes;
using mdtest::join;
using mdtest::refOf;
using mdtest::text;

// A chunk as the PNG file holds it; the CRC is not checked by the walk.
Bytes chunk(const char* type, const Bytes& data) {
  // The length field counts the data alone: an IHDR of 13 bytes becomes 4 + 4 + 13 + 4 = 25 bytes
  // in the file.
  return join({be32(std::uint32_t(data.size())), text(type), data, {0, 0, 0, 0}});
}
const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The five zero bytes end the keyword, mark the text as uncompressed (flag and method), and close
// an empty language tag and an empty translated keyword. The packet follows directly.
Bytes xmpChunkData(const std::string& packet) {
  return join({text("XML:com.adobe.xmp"), {0, 0, 0, 0, 0}, text(packet.c_str())});
}

// The handle is exactly as long as the text, with no terminating zero, so a writer has to go by
// the handle's size. The caller owns it and calls DisposeHandle.
Handle handleOf(const std::string& text) {
  Handle h = NewHandle(Size(text.size()));
  std::memcpy(*h, text.data(), text.size());
  return h;
}

TEST(MetadataWriting, PNGChunkInsertedBehindHeaderOrReplacedInPlace) {
  const Bytes ihdr = chunk("IHDR", Bytes(13, 1));
  const Bytes other = chunk("iTXt", join({text("Comment"), {0, 0, 0, 0, 0}, text("hello")}));
  const Bytes idat = chunk("IDAT", Bytes(20, 7));
  const Bytes iend = chunk("IEND", {});
  const std::string packet = "<x:xmpmeta>new</x:xmpmeta>";
  const Bytes fresh = chunk("iTXt", xmpChunkData(packet));
  struct Case {
    const char* what;
    Bytes file;
    Bytes expected;  // CRCs compared apart
  } cases[] = {
      {"none: right behind IHDR", join({kSignature, ihdr, other, idat, iend}),
       join({kSignature, ihdr, fresh, other, idat, iend})},
      {"one: replaced where it stood, a longer old packet leaves nothing behind",
       join({kSignature, ihdr, other, chunk("iTXt", xmpChunkData(std::string(300, 'o'))), idat, iend}),
       join({kSignature, ihdr, other, fresh, idat, iend})},
      {"a chunk length past the end stops the walk: still behind IHDR",
       join({kSignature, ihdr, be32(0x7FFFFFF0), text("iTXt")}), join({kSignature, ihdr, fresh, be32(0x7FFFFFF0), text("iTXt")})},
      {"no IHDR: nowhere to put it", join({kSignature, idat, iend}), {}},
      {"not a PNG", Bytes(40, 0), {}},
  };
  for (const Case& c : cases) {
    Bytes out = pngWithXMPChunk(c.file.data(), c.file.size(), packet.data(), packet.size());
    // The sizes must agree before the contents are compared. For the two refused files both sides
    // are empty, and the loop moves on to the next case.
    ASSERT_EQ(out.size(), c.expected.size()) << c.what;
    if (out.empty()) continue;
    // Our chunk carries a real CRC; the fixture's zeros stand in for it.
    const std::size_t at = std::size_t(std::search(out.begin(), out.end(), fresh.begin(), fresh.end() - 4) - out.begin());
    // std::search returns the end when the chunk is absent, which makes the index equal to
    // out.size(). The search pattern leaves out the last four bytes because the CRC differs from
    // the fixture's zeros.
    ASSERT_LT(at, out.size()) << c.what;
    const std::uint32_t crc = std::uint32_t(out[at + fresh.size() - 4]) << 24 | out[at + fresh.size() - 3] << 16 |
                              out[at + fresh.size() - 2] << 8 | out[at + fresh.size() - 1];
    // A PNG CRC covers type and data but not the length field. Here the data are 17 + 5 + 26 = 48
    // bytes and the chunk 60, so the sum runs over 52 bytes starting at offset 4.
    EXPECT_EQ(crc, 0x0u + std::uint32_t(crc32(crc32(0, nullptr, 0), fresh.data() + 4, uInt(fresh.size() - 8))));
    // With the checked CRC zeroed again, the whole output can be compared with the expected bytes,
    // which shows that the neighbouring chunks were neither moved nor changed.
    std::fill(out.begin() + std::ptrdiff_t(at + fresh.size() - 4), out.begin() + std::ptrdiff_t(at + fresh.size()), 0);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

using MetadataWritingFiles = mdtest::MetadataFileFixture;

TEST_F(MetadataWritingFiles, PNGPacketReadsBackAndRewritesThroughATemporary) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  const std::string png = folder.file("a.png");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\nImage.new('RGB', (4, 4), 'red').save(sys.argv[1])\n",
                              png));
  const std::string packet =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>image/png</dc:format>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  Handle h = handleOf(packet);
  const FSRef ref = refOf(png);
  // The same packet is written twice on purpose: the first call finds no XMP chunk and inserts
  // one, the second finds that chunk and has to replace it.
  EXPECT_EQ(writeMetadataToFile(context, FOUR_CHAR_CODE("PNGf"), nullptr, nullptr, h, 1, &ref), noErr);
  EXPECT_EQ(writeMetadataToFile(context, FOUR_CHAR_CODE("PNGf"), nullptr, nullptr, h, 1, &ref), noErr);
  DisposeHandle(h);
  EXPECT_EQ(test::captureCommand("exiftool -s -s -s -XMP-dc:Format " + png), "image/png\n");
  EXPECT_EQ(test::captureCommand("exiftool -s -s -s -validate " + png), "OK\n");  // CRCs and structure sound
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 3u);  // the picture, the script and its log: no temporary left
}

// A picture whose data run past the file's end (a copy cut short) is left byte for byte,
// as a cut JPEG is; a whole one takes the packet. TIFFs with strips, BigTIFF strips and
// tiles, cut by half (Pillow's and tiffcp's directories lie before the last strip's end:
// half the file keeps them and loses the picture's second half); Photoshop files of raw
// and of run-length rows, cut by a byte or by half.
TEST_F(MetadataWritingFiles, APictureCutShortIsLeftAsItWas) {
  // The cut decides the expected outcome: kWhole must be written, the other two must be refused.
  enum Cut { kWhole, kLastByte, kHalf };
  struct Fixture {
    std::string whole;
    OSType container;
    std::vector<Cut> cuts;
  };
  std::vector<Fixture> fixtures;
  // The two groups of fixtures depend on different tools. One group is enough to run the test; it
  // is given up only when both are missing.
  if (test::havePillow() && test::haveTool("tiffcp")) {
    const std::string strips = folder.file("strips.tif");
    ASSERT_TRUE(test::runPython(folder.path(),
                                "import sys\nfrom PIL import Image\n"
                                "Image.effect_noise((120, 90), 60).convert('RGB').save(sys.argv[1])\n",
                                strips));
    const std::string big = folder.file("big.tif"), tiles = folder.file("tiles.tif");
    ASSERT_TRUE(test::runCommand("tiffcp -8 " + strips + " " + big));
    ASSERT_TRUE(test::runCommand("tiffcp -t -w 16 -l 16 " + strips + " " + tiles));
    for (const std::string& whole : {strips, big, tiles})
      fixtures.push_back({whole, FOUR_CHAR_CODE("TIFF"), {kWhole, kHalf}});
  }
  if (test::haveTool("convert")) {
    const std::string raw = folder.file("raw.psd"), rle = folder.file("rle.psd");
    ASSERT_TRUE(test::runCommand("convert -size 40x30 plasma:fractal -seed 4 -compress None " + raw));
    ASSERT_TRUE(test::runCommand("convert -size 40x30 plasma:fractal -seed 4 -compress RLE " + rle));
    for (const std::string& whole : {raw, rle})
      fixtures.push_back({whole, FOUR_CHAR_CODE("8BPS"), {kWhole, kLastByte, kHalf}});
  }
  OD_REQUIRE_INSTALLED(!fixtures.empty(), "Debian's python3-pil and libtiff-tools, or imagemagick");
  const std::string packet =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/></rdf:RDF></x:xmpmeta>";
  for (const Fixture& f : fixtures) {
    for (const Cut cut : f.cuts) {
      SCOPED_TRACE(f.whole + (cut == kWhole ? " whole" : cut == kLastByte ? " cut by a byte" : " cut by half"));
      // The copy keeps the fixture's extension because the call below passes a null extension, so
      // the file's own is used, and a raw or media extension would lead to a sidecar instead.
      const std::string path = folder.file("copy" + std::filesystem::path(f.whole).extension().string());
      std::filesystem::copy_file(f.whole, path, std::filesystem::copy_options::overwrite_existing);
      const auto size = std::filesystem::file_size(path);
      if (cut != kWhole) std::filesystem::resize_file(path, cut == kLastByte ? size - 1 : size / 2);
      // Read after the cut, so that the later compare is against the shortened file and not the
      // fixture.
      const Bytes before = test::readFileBytes(path);
      Handle h = handleOf(packet);
      const FSRef ref = refOf(path);
      const OSErr err = writeMetadataToFile(context, f.container, nullptr, nullptr, h, 1, &ref);
      DisposeHandle(h);
      if (cut != kWhole) {
        // The particular error matters as much as the untouched bytes: another failure would also
        // leave the file alone without showing that the cut was noticed.
        EXPECT_EQ(err, kPictureNotWholeErr);
        EXPECT_EQ(test::readFileBytes(path), before);
      } else {
        EXPECT_EQ(err, noErr);
        // The counterpart to the refusals: the same container and packet do change a whole file,
        // so an unchanged cut file is due to the cut.
        EXPECT_NE(test::readFileBytes(path), before);
      }
    }
  }
}

TEST_F(MetadataWritingFiles, RawFilesGetASidecarAndTheirTagsTheTexts) {
  const std::string nef = folder.file("shot.NEF");
  ASSERT_TRUE(test::writeFileBytes(nef, text("raw bytes")));
  Handle h = handleOf("<x:xmpmeta>one</x:xmpmeta>");
  const FSRef ref = refOf(nef);
  T_IPTCRecS* iptc = nullptr;
  createIPTCRecordIfNeeded(&iptc);
  iptc->rating = 4;
  setIPTCValueFromString(&iptc->caption, "Harbour at dawn");
  // The null extension is taken from the file name, and NEF leads to the sidecar: shot.NEF gets
  // shot.xmp beside it, holding the packet byte for byte.
  EXPECT_EQ(writeMetadataToFile(context, FOUR_CHAR_CODE("RAW "), nullptr, iptc, h, 1, &ref), noErr);
  EXPECT_EQ(test::readFileBytes(folder.file("shot.xmp")), text("<x:xmpmeta>one</x:xmpmeta>"));
  EXPECT_EQ(test::readFileBytes(nef), text("raw bytes"));  // the raw file itself is untouched
  DisposeHandle(h);

  char value[64] = {};
  const ssize_t n = getxattr(nef.c_str(), "user.xdg.kMDItemDescription", value, sizeof value);
  // Some file systems have no extended attributes, which says nothing about the writer. The
  // sidecar has been checked by now, and the record is freed first because GTEST_SKIP leaves the
  // function.
  if (n < 0) {
    freeIPTCRecord(&iptc);
    GTEST_SKIP() << "the scratch folder's file system keeps no extended attributes";
  }
  // getxattr adds no terminating zero, so the string is built from the returned length.
  EXPECT_EQ(std::string(value, std::size_t(n)), "Harbour at dawn");
  EXPECT_EQ(getxattr(nef.c_str(), "user.baloo.rating", value, sizeof value), 1);
  // Four stars on the attribute's 0-10 scale are 8, stored as a single text digit and not as a
  // binary number.
  EXPECT_EQ(value[0], '8');

  // With the switch off nothing reaches the tags.
  const std::string other = folder.file("other.NEF");
  ASSERT_TRUE(test::writeFileBytes(other, text("raw")));
  // The switch is registered as on, so the first half ran without setting it. The same record is
  // reused here, which leaves the switch as the reason for any missing tag.
  defaults->setBool(false, kCopyMetadataToTagStoreKey);
  const FSRef otherRef = refOf(other);
  EXPECT_EQ(writeMetadataToFile(context, FOUR_CHAR_CODE("RAW "), nullptr, iptc, nullptr, 1, &otherRef), noErr);
  EXPECT_LT(getxattr(other.c_str(), "user.xdg.kMDItemCreator", value, sizeof value), 0);
  freeIPTCRecord(&iptc);
}

}  // namespace
}  // namespace od
