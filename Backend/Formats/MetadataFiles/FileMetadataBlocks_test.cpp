/*
 * Checks the metadata readers in two ways: against files tagged by external tools, where the
 * tool's own reading is the expected result, and against small files built byte by byte, where
 * each case pins one limit or rule. Nearly all tests go through MetadataBlocks, which reads one
 * path and exposes the container code, record, packet, XMP object and comment for comparison. The
 * last test calls the file functions directly and frees their outputs itself. Tests that depend on
 * external programs first declare them as required.
 */
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/MetadataFiles/MetadataFilesTestSupport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using namespace mdtest;
using test::bytesOf;
using test::entries;

class FileMetadataBlocksTest : public ::testing::Test {
 protected:
  // The XMP toolkit has to be running before a packet is parsed, so a failed start ends the test
  // here.
  void SetUp() override { ASSERT_TRUE(xmpInitialize()); }
  // A failed write is reported but does not stop the test, as the path is returned either way.
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder.file(name);
    EXPECT_TRUE(test::writeFileBytes(path, bytes));
    return path;
  }
  test::ScratchFolder folder;
};

// Files tagged by ExifTool: what we read equals what ExifTool reads back, for every
// container (IPTC where the container carries it, XMP everywhere; the packet bytes
// themselves as ExifTool extracts them).
TEST_F(FileMetadataBlocksTest, ReadsWhatExifToolWroteInEveryContainer) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("tiffcp"),
                       "exiftool, ImageMagick and libtiff-tools");
  // PNG and WebP are marked as carrying no IPTC, so only their XMP values are compared.
  struct Case {
    const char* name;
    bool iptc;
    const char* code;
  } cases[] = {{"a.jpg", true, "JPEG"}, {"ii.tif", true, "TIFF"}, {"mm.tif", true, "TIFF"},
               {"a.png", false, "PNGf"}, {"a.webp", false, "webp"}, {"a.psd", true, "8BPS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    // The big-endian file is made in two steps: convert writes le.tif, and tiffcp -B copies it
    // with the other byte order.
    if (std::string(c.name) == "mm.tif") {
      ASSERT_TRUE(test::runCommand("convert -size 16x16 gradient: " + folder.file("le.tif") + " && tiffcp -B " +
                                   folder.file("le.tif") + " " + path));
    } else {
      ASSERT_TRUE(test::runCommand("convert -size 16x16 gradient: " + path));
    }
    // City and rating are written as XMP only, headline and keywords as IPTC only. Finding them
    // all in one record shows that the packet was merged into it.
    std::string tags = "-XMP-photoshop:City=Bern -XMP-xmp:Rating=3 -XMP-dc:Creator=Ann";
    if (c.iptc) tags += " -IPTC:Headline=Headline -IPTC:Keywords=alpha -IPTC:Keywords=beta -IPTC:By-line=Bob";
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original " + tags + " " + path));

    MetadataBlocks m(path);
    EXPECT_EQ(fourCC(m.container), c.code);
    ASSERT_NE(m.packet, nullptr);
    // Compares the packet's bytes, not just its parsed values.
    EXPECT_EQ(m.packetText(), test::captureCommand("exiftool -b -XMP " + path));
    ASSERT_NE(m.xmp, nullptr);
    ASSERT_NE(m.iptc, nullptr);
    // One line per tag, in the order asked for.
    const std::string expected = test::captureCommand(
        "exiftool -s3 -sep , -XMP-photoshop:City -XMP-xmp:Rating -IPTC:Headline -IPTC:Keywords " + path);
    // Builds the text ExifTool prints. For a JPEG that is "Bern", "3", "Headline" and
    // "alpha,beta", each on its own line; for a PNG the first two alone, since ExifTool prints no
    // line for a missing tag.
    std::string ours = bytesOf(m.iptc->city) + "\n" + std::to_string(m.iptc->rating) + "\n";
    if (c.iptc) {
      ours += bytesOf(m.iptc->headline) + "\n";
      for (const std::string& k : entries(m.iptc->keywords, m.iptc->keywordCount)) ours += k + ",";
      // Turns the comma after the last keyword into the newline that ends the line: "alpha,beta,"
      // becomes "alpha,beta" and a newline.
      ours.back() = '\n';
    }
    EXPECT_EQ(ours, expected);
  }
}

// A BigTIFF's packet (ExifTool reads BigTIFF but writes none: tifffile writes the tag),
// in both byte orders.
TEST_F(FileMetadataBlocksTest, ReadsTheXMPOfABigTIFF) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::havePythonModule("tifffile"),
                       "exiftool and Debian's python3-tifffile");
  for (const char* order : {"<", ">"}) {
    SCOPED_TRACE(order);
    const std::string path = folder.file(std::string(order[0] == '<' ? "ii" : "mm") + "-big.tif");
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/></rdf:RDF></x:xmpmeta>";
    // The script's arguments are the path, the byte order and the packet. The order is quoted
    // because the shell would take < or > as a redirection, and the packet stands in double quotes
    // because it contains single ones. The extra tag is 700 with type 1, so its count is the
    // packet's length in bytes.
    ASSERT_TRUE(test::runCommand(
        "/usr/bin/python3 -c \"import sys, numpy, tifffile; x = sys.argv[3].encode(); "
        "tifffile.imwrite(sys.argv[1], numpy.zeros((8, 8), 'uint8'), bigtiff=True, byteorder=sys.argv[2], "
        "extratags=[(700, 1, len(x), x, True)])\" " + path + " '" + order + "' \"" + packet + "\""));
    MetadataBlocks m(path);
    EXPECT_EQ(fourCC(m.container), "TIFF");
    ASSERT_NE(m.packet, nullptr);
    EXPECT_EQ(m.packetText(), test::captureCommand("exiftool -b -XMP " + path));
    ASSERT_NE(m.iptc, nullptr);
    EXPECT_EQ(m.iptc->rating, 4);
  }
}

// n must not exceed the size of b.
Bytes firstBytes(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }

// A packet larger than one JPEG segment, which ExifTool splits into the standard packet
// and extended XMP: the packet read is the whole one, as ExifTool reads it.
TEST_F(FileMetadataBlocksTest, ExtendedXMPJoinsThePacket) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and ImageMagick");
  const std::string path = folder.file("long.jpg"), text = folder.file("long.txt");
  std::string words;
  // 30000 words of three bytes make 90000 bytes, more than the 65533 a JPEG segment can hold.
  for (int i = 0; i < 30000; ++i) words += "w" + std::to_string(i % 10) + " ";
  ASSERT_TRUE(test::writeFileBytes(text, Bytes(words.begin(), words.end())));
  ASSERT_TRUE(test::runCommand("convert -size 16x16 gradient: " + path + " && exiftool -q -overwrite_original "
                               "'-XMP-dc:Description<=" + text + "' " + path));
  // Makes sure that ExifTool did split the packet; otherwise the checks below would pass without
  // any merging.
  ASSERT_NE(test::captureCommand("exiftool -s -HasExtendedXMP " + path), "");
  MetadataBlocks m(path);
  ASSERT_NE(m.packet, nullptr);
  // The start and the end of the text are both looked for, so a packet cut off at a segment's end
  // fails. The property naming the extended packet must be gone once the two are joined.
  EXPECT_NE(m.packetText().find(words.substr(0, 200)), std::string::npos);
  EXPECT_NE(m.packetText().find(words.substr(words.size() - 200)), std::string::npos);
  EXPECT_EQ(m.packetText().find("HasExtendedXMP"), std::string::npos);
  ASSERT_NE(m.xmp, nullptr);
}

TEST_F(FileMetadataBlocksTest, WorkedCases) {
  const std::string packet = rdfPacket("xmp:Rating='4' photoshop:City='Oslo'", "", 400);
  const Bytes iptc = dataset(2, 120, text("Caption"));
  // Padded with blanks to 99 bytes, one short of the smallest packet that is kept. Its segment is
  // still long enough for the segment reader, so it is the later length check that drops it.
  std::string smallPacket = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  smallPacket.resize(99, ' ');
  std::vector<TIFFEntry> many;
  // 201 entries, one over the limit, with tags 256 to 456. The walk fails, so the container code
  // stays 0 even though the file starts like a TIFF.
  for (unsigned i = 0; i < 201; ++i) many.push_back({UInt16(256 + i), 3, 1, 1});
  // The names matter as much as the bytes: photo.gif holds a JPEG with a good packet, yet its
  // extension keeps it from being opened. In long.tif the count of 3 has type 4 and so means 12
  // bytes, while byte.tif gives its count in bytes.
  struct Case {
    const char* name;
    Bytes bytes;
    const char* code;
    const char* caption;
    bool packet;
  } cases[] = {
      // 200 entries is the most a first directory may have.
      {"many.tif", tiffWith(false, many, {}, 4000), "0", "<null>", false},
      {"long.tif", tiffWith(true, {{33723, 4, 3, ~0u}}, {join({iptc, Bytes(2, 0)})}), "TIFF", "Caption", false},
      {"byte.tif", tiffWith(false, {{33723, 7, UInt32(iptc.size()), ~0u}, {700, 1, UInt32(packet.size()), ~0u}},
                            {iptc, text(packet)}),
       "TIFF", "Caption", true},
      // Fewer than 128 bytes hold nothing worth reading.
      {"short.jpg", firstBytes(jpegWith(segment(0xFE, text("note"))), 127), "0", "<null>", false},
      {"app13.jpg", jpegWith(segment(0xED, join({text("Photoshop 3.0"), {0}, resource(1028, iptc)}))), "JPEG",
       "Caption", false},
      {"xmp.jpg", jpegWith(segment(0xE1, xmpPayload(packet))), "JPEG", "<null>", true},
      // A packet of 99 bytes is dropped.
      {"small.jpg", jpegWith(segment(0xE1, xmpPayload(smallPacket))), "JPEG", "<null>", false},
      {"photo.gif", jpegWith(segment(0xE1, xmpPayload(packet))), "0", "<null>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MetadataBlocks m(write(c.name, c.bytes));
    EXPECT_EQ(fourCC(m.container), c.code);
    // A missing record and a missing caption both read as "<null>", so xmp.jpg passes although its
    // packet creates a record.
    EXPECT_EQ(bytesOf(m.iptc ? m.iptc->caption : nullptr), c.caption);
    EXPECT_EQ(m.packet != nullptr, c.packet);
    // In these cases the object exists exactly when the packet does: a dropped packet must leave
    // no object behind.
    EXPECT_EQ(m.xmp != nullptr, c.packet);
    if (c.packet) {
      // Both packet cases use the same packet, so its city must have reached the record.
      EXPECT_EQ(bytesOf(m.iptc->city), "Oslo");
    }
  }
}

// A LONG count is multiplied by 4 in 64 bits: a count whose product wraps in 32 bits to a
// small block inside the file must not be read as that small block.
TEST_F(FileMetadataBlocksTest, HugeLongIPTCCountIsNotRead) {
  // 0x40000003 units of 4 bytes are 0x10000000C bytes, which cut to 32 bits would be 12, a block
  // that fits in the file. Computed in full, the length exceeds the file and the entry is skipped.
  const Bytes iptc = dataset(2, 120, text("Hello"));
  const std::string path =
      write("wrap.tif", tiffWith(false, {{33723, 4, 0x40000003u, ~0u}}, {join({iptc, Bytes(2, 0)})}));
  MetadataBlocks m(path);
  // Skipping one entry does not fail the directory, so the file still counts as a TIFF.
  EXPECT_EQ(fourCC(m.container), "TIFF");
  EXPECT_EQ(bytesOf(m.iptc ? m.iptc->caption : nullptr), "<null>");
}

TEST_F(FileMetadataBlocksTest, JPEGSegments) {
  // One segment with two resources: the IPTC block, which is parsed, and resource 1036 with nine
  // bytes, which is carried along unparsed.
  const Bytes resources = join({text("Photoshop 3.0"), {0}, resource(1028, dataset(2, 105, text("Head"))),
                                resource(1036, Bytes(9, 7))});
  // "XMP" and one more byte in place of "http" is read like the proper identifier.
  Bytes broken = xmpPayload(rdfPacket("photoshop:City='Rome'", "", 300));
  std::copy_n("XMP_", 4, broken.begin());
  MetadataBlocks m(write("segments.jpg", jpegWith(join({segment(0xFE, text("first")), segment(0xFE, text("second")),
                                                        segment(0xED, resources), segment(0xE1, broken)}))));
  // Only the first of the two comments is kept.
  EXPECT_EQ(m.commentText(), "first");
  ASSERT_NE(m.iptc, nullptr);
  EXPECT_EQ(bytesOf(m.iptc->headline), "Head");
  // The count is 1, not 2, because the IPTC resource goes into the record's fields and is not
  // carried as well.
  ASSERT_EQ(m.iptc->resourceCount, 1);
  EXPECT_EQ(m.iptc->resourceIDs[0], 1036);
  EXPECT_EQ(m.iptc->resourceLengths[0], 9);
  EXPECT_EQ(bytesOf(m.iptc->city), "Rome");
}

// ExifTool writes an IPTC block longer than one segment holds as two APP13 segments:
// both are read, as one block.
TEST_F(FileMetadataBlocksTest, IPTCAcrossTwoPhotoshopSegments) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and ImageMagick");
  const std::string path = folder.file("caps.jpg"), big = folder.file("big.txt");
  // Two fields of 33000 bytes make 66000, over the 65535 that a segment's length field can state.
  // Each is also longer than the 32767 bytes a dataset's plain length can give. The -m option
  // below lets ExifTool write fields beyond their usual limits.
  ASSERT_TRUE(test::writeFileBytes(big, Bytes(33000, 'B')));
  ASSERT_TRUE(test::runCommand("convert -size 16x16 gradient: " + path + " && exiftool -q -m -overwrite_original "
                               "'-IPTC:Caption-Abstract<=" + big + "' '-IPTC:SpecialInstructions<=" + big +
                               "' -IPTC:Headline=HL " + path));
  // Confirms that the block really was split in two, which the checks below depend on.
  ASSERT_EQ(test::captureCommand("exiftool -v1 " + path + " | grep -c 'APP13'"), "2\n");
  MetadataBlocks m(path);
  ASSERT_NE(m.iptc, nullptr);
  EXPECT_EQ(bytesOf(m.iptc->caption), std::string(33000, 'B'));
  EXPECT_EQ(bytesOf(m.iptc->specialInstructions), std::string(33000, 'B'));
  EXPECT_EQ(bytesOf(m.iptc->headline), "HL");
}

// The sidecar beside a raw file wins over the file's own packet; files whose extension
// starts with J or T, or is not three letters long, never read one.
TEST_F(FileMetadataBlocksTest, SidecarRules) {
  const std::string inFile = rdfPacket("photoshop:City='Inside'", "", 300);
  const std::string sidecar = rdfPacket("photoshop:City='Sidecar'", "", 300);
  struct Case {
    const char* name;
    const char* code;
    const char* city;
  } cases[] = {{"photo.NEF", "RAW ", "Sidecar"}, {"photo.jpg", "JPEG", "Inside"}, {"photo.TIFF", "TIFF", "Inside"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so that photo.xmp lies beside one image only.
    test::ScratchFolder f;
    const std::string name = c.name;
    // The .NEF file is a TIFF with a packet of its own. Reading "Sidecar" from it therefore shows
    // that the sidecar replaced a packet already found, not that it filled a gap.
    const Bytes bytes = name.ends_with(".jpg") ? jpegWith(segment(0xE1, xmpPayload(inFile)))
                                               : tiffWith(false, {{700, 1, UInt32(inFile.size()), ~0u}}, {text(inFile)});
    ASSERT_TRUE(test::writeFileBytes(f.file(c.name), bytes));
    ASSERT_TRUE(test::writeFileBytes(f.file("photo.xmp"), text(sidecar)));
    MetadataBlocks m(f.file(c.name));
    EXPECT_EQ(fourCC(m.container), c.code);
    ASSERT_NE(m.iptc, nullptr);
    EXPECT_EQ(bytesOf(m.iptc->city), c.city);
  }
}

// With the extension check off, the bytes decide.
TEST_F(FileMetadataBlocksTest, ExtensionCheckOffReadsByContent) {
  // The shared context and its preferences are used below, so the core has to be started first.
  test::startCoreAsInstalled();
  ODBContextManager* context = ODBContextManager::sharedInstance();
  context->stdUserDefaults()->setBool(false, "ODGetIPTCCheckExtension");
  const std::string path = write("photo.gif", jpegWith(segment(0xFE, text("note"))));
  // The same file is read twice and only the preference changes: a JPEG named .gif is recognised
  // with the check off and refused with it on.
  MetadataBlocks off(path, context);
  EXPECT_EQ(fourCC(off.container), "JPEG");
  EXPECT_EQ(off.commentText(), "note");
  context->stdUserDefaults()->setBool(true, "ODGetIPTCCheckExtension");
  MetadataBlocks on(path, context);
  EXPECT_EQ(fourCC(on.container), "0");
  // The context is shared by the whole process, so the key is removed to keep this setting out of
  // later tests.
  context->stdUserDefaults()->removeObjectForKey("ODGetIPTCCheckExtension");
}

TEST_F(FileMetadataBlocksTest, FileFormsKeepOrFreeTheirOutputs) {
  const std::string path = write("x.jpg", jpegWith(join({segment(0xED, join({text("Photoshop 3.0"), {0},
                                                                           resource(1028, dataset(2, 5, text("Obj")))})),
                                                     segment(0xE1, xmpPayload(rdfPacket("", "", 300)))})));
  T_IPTCRecS* rec = nullptr;
  // This form hands back the record alone and frees the packet, object and comment itself, so the
  // record is all that is left to free here.
  readFileIPTCRecord(nullptr, path, &rec, false);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(bytesOf(rec->objectName), "Obj");
  freeIPTCRecord(&rec);

  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
  // Set to null first because the call below leaves its outputs untouched when it cannot make a
  // path from the reference.
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType code = 0;
  readFileIPTCAndXMP(nullptr, &ref, &rec, &packet, &xmp, &code, false, false);
  EXPECT_EQ(fourCC(code), "JPEG");
  EXPECT_NE(packet, nullptr);
  EXPECT_NE(xmp, nullptr);
  // The record, packet and object now belong to the test, and each has its own way of being
  // released.
  freeIPTCRecord(&rec);
  DisposeHandle(packet);
  releaseXMPObject(&xmp);
}

}  // namespace
}  // namespace od
