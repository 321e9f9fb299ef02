#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/MetadataFiles/MetadataFilesTestSupport.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using mdtest::be16;
using mdtest::be32;
using mdtest::Bytes;
using mdtest::join;
using mdtest::refOf;
using mdtest::resource;
using mdtest::text;

/// A 2 × 1 RGB document: the resources given, a layer section and the merged planes.
Bytes psdWith(const Bytes& resources, const Bytes& afterResources) {
  return join({text("8BPS"), be16(1), Bytes(6, 0), be16(3), be32(1), be32(2), be16(8), be16(3), be32(0),
               be32(std::uint32_t(resources.size())), resources, afterResources});
}

/// A resource with a name ("p", odd: no pad after the length byte and name).
Bytes namedResource(unsigned id, const Bytes& data) {
  Bytes r = join({text("8BIM"), be16(id), {1, 'p'}, be32(std::uint32_t(data.size())), data});
  if (data.size() % 2) r.push_back(0);
  return r;
}

using PSDMetadataInsertion = mdtest::MetadataFileFixture;

TEST_F(PSDMetadataInsertion, ReplacesIPTCURLAndXMPAndKeepsEverythingElse) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  const Bytes resolution = resource(1005, {0, 72, 0, 0, 0, 1, 0, 1, 0, 72, 0, 0, 0, 1, 0, 1});
  const Bytes path = namedResource(2001, {1, 2, 3, 4, 5});
  const Bytes oldIPTC = mdtest::dataset(2, 120, text("old caption"));
  const Bytes tail = join({be32(6), {0, 0, 0, 2, 9, 9}, be16(0), {10, 20, 30, 40, 50, 60}});
  // Two old IPTC resources, an old URL and a large old XMP packet.
  const Bytes old = psdWith(join({resolution, resource(1028, oldIPTC), path, resource(1035, text("http://old")),
                                  resource(1028, oldIPTC), resource(1060, text(std::string(5000, 'x')))}),
                            tail);
  const std::string file = folder.file("doc.psd");
  ASSERT_TRUE(test::writeFileBytes(file, old));

  T_IPTCRecS* iptc = nullptr;
  createIPTCRecordIfNeeded(&iptc);
  setIPTCValueFromString(&iptc->caption, "Harbour at dawn");
  setIPTCValueFromString(&iptc->url, "http://new.example/");
  const std::string packet = mdtest::rdfPacket("", "<dc:title xmlns:dc='http://purl.org/dc/elements/1.1/'><rdf:Alt>"
                                                   "<rdf:li xml:lang='x-default'>Dawn</rdf:li></rdf:Alt></dc:title>") +
                             " ";
  const std::string odd = packet.size() % 2 ? packet : packet + " ";
  Handle xmp = NewHandle(Size(odd.size()));
  std::memcpy(*xmp, odd.data(), odd.size());
  const FSRef ref = refOf(file);
  EXPECT_EQ(writeMetadataToFile(context, FOUR_CHAR_CODE("8BPS"), nullptr, iptc, xmp, 1, &ref), noErr);

  const Bytes written = test::readFileBytes(file);
  // The kept resources in their order and bytes, then the URL, one IPTC and the XMP
  // (odd: padded), then the rest of the file unchanged: nothing of the longer old file
  // is left at its end.
  void* block = buildIPTCDataFromRecord(context, iptc);
  ASSERT_NE(block, nullptr);
  const Bytes newIPTC(static_cast<const UInt8*>(block), static_cast<const UInt8*>(block) + getSizedBlockSize(block));
  freeSizedBlock(&block);
  const Bytes expected = psdWith(join({resolution, path, resource(1035, text("http://new.example/")),
                                       resource(1028, newIPTC), resource(1060, text(odd))}),
                                 tail);
  EXPECT_EQ(written, expected);
  const std::string tags = test::captureCommand("exiftool -s -s -Caption-Abstract -Title " + file);
  EXPECT_NE(tags.find("Caption-Abstract: Harbour at dawn"), std::string::npos) << tags;
  EXPECT_NE(tags.find("Title: Dawn"), std::string::npos) << tags;
  DisposeHandle(xmp);
  freeIPTCRecord(&iptc);
}

// The file's URL is read into the record with its IPTC: an IPTC write of one field from
// that record keeps the URL (the writer replaces the URL whenever it writes the IPTC).
TEST_F(PSDMetadataInsertion, AnIPTCWriteFromTheFilesRecordKeepsItsURL) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and ImageMagick");
  const std::string file = folder.file("url.psd");
  ASSERT_TRUE(test::runCommand("convert -size 16x12 gradient:green-yellow -depth 8 " + file +
                               " && exiftool -q -overwrite_original -IPTC:Headline=PHL -Photoshop:URL=http://p.ex " +
                               file));
  mdtest::MetadataBlocks m(file, context);
  ASSERT_NE(m.iptc, nullptr);
  ASSERT_NE(m.iptc->url, nullptr);
  EXPECT_EQ(std::string(m.iptc->url, getSizedBlockSize(m.iptc->url)), "http://p.ex");
  setIPTCValueFromString(&m.iptc->headline, "NEW");
  const FSRef ref = refOf(file);
  ASSERT_EQ(writeMetadataToFile(context, FOUR_CHAR_CODE("8BPS"), nullptr, m.iptc, nullptr, 1, &ref), noErr);
  EXPECT_EQ(test::captureCommand("exiftool -s3 -IPTC:Headline -Photoshop:URL " + file), "NEW\nhttp://p.ex\n");
}

// A head whose lengths run past the file's end is refused, the file left byte for byte
// (only the head is read, each length checked against the bytes that follow it).
TEST_F(PSDMetadataInsertion, AHeadWhoseLengthsRunPastTheFileIsRefused) {
  const Bytes whole = psdWith(resource(1005, Bytes(16, 1)), join({be32(6), {0, 0, 0, 2, 9, 9}}));
  Bytes colourPastEnd = whole, resourcesPastEnd = whole;
  colourPastEnd[29] = 0xF0;  // the colour mode data's length, at offset 26
  resourcesPastEnd[33] = 0xF0;  // the image resources' length, at offset 30
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"colour mode data past the end", colourPastEnd},
      {"image resources past the end", resourcesPastEnd},
      {"cut in its header", Bytes(whole.begin(), whole.begin() + 28)},
      {"cut in its image resources", Bytes(whole.begin(), whole.begin() + 40)},
  };
  T_IPTCRecS* iptc = nullptr;
  createIPTCRecordIfNeeded(&iptc);
  setIPTCValueFromString(&iptc->caption, "Harbour at dawn");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = folder.file("hostile.psd");
    ASSERT_TRUE(test::writeFileBytes(file, c.file));
    const FSRef ref = refOf(file);
    EXPECT_NE(writeMetadataToFile(context, FOUR_CHAR_CODE("8BPS"), nullptr, iptc, nullptr, 1, &ref), noErr);
    EXPECT_EQ(test::readFileBytes(file), c.file);
  }
  freeIPTCRecord(&iptc);
}

// The command line writes XMP alone: the file's IPTC and URL stay. Records of another
// signature (ImageReady's "MeSa") end the walk; they stay, after the new records, so that
// readers that stop at them still find the new metadata.
TEST_F(PSDMetadataInsertion, WritingXMPAloneKeepsTheRest) {
  const Bytes iptcResource = resource(1028, mdtest::dataset(2, 120, text("kept")));
  const Bytes url = resource(1035, text("http://kept"));
  Bytes slices = resource(1050, {1, 2, 3});
  std::memcpy(slices.data(), "MeSa", 4);
  const Bytes tail = join({be32(0), be16(0), {1, 2, 3, 4, 5, 6}});
  const Bytes oldXMP = resource(1060, text("old")), newXMP = resource(1060, text("new!"));
  const struct {
    const char* what;
    Bytes before, after;
  } cases[] = {
      {"IPTC and URL", join({iptcResource, url, oldXMP}), join({iptcResource, url, newXMP})},
      {"another signature", join({url, slices, oldXMP}), join({url, newXMP, slices, oldXMP})},
  };
  Handle xmp = NewHandle(4);
  std::memcpy(*xmp, "new!", 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = folder.file("x.psd");
    ASSERT_TRUE(test::writeFileBytes(file, psdWith(c.before, tail)));
    const FSRef ref = refOf(file);
    EXPECT_EQ(writeMetadataToFile(context, FOUR_CHAR_CODE("8BPS"), nullptr, nullptr, xmp, 1, &ref), noErr);
    EXPECT_EQ(test::readFileBytes(file), psdWith(c.after, tail));
  }
  DisposeHandle(xmp);
}

// The command line's XMP writing replaces the document's XMP and keeps its IPTC and pixels.
TEST_F(PSDMetadataInsertion, TheProgramWritesXMPAndKeepsTheIPTC) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::havePillow(),
                       "exiftool, ImageMagick and Debian's python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  const std::string doc = folder.file("doc.psd"), packet = folder.file("p.xmp");
  ASSERT_TRUE(test::runCommand("convert -size 9x5 gradient:red-blue -type TrueColor " + doc));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Headline=Boats -XMP-dc:Title=Old " + doc));
  const std::string pixels = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                             "sys.stdout.write(Image.open(sys.argv[1]).tobytes().hex())\" ";
  const std::string before = test::captureCommand(pixels + doc);
  ASSERT_TRUE(test::writeFileBytes(packet, text(mdtest::rdfPacket("", "<dc:title xmlns:dc='http://purl.org/dc/"
                                                                       "elements/1.1/'><rdf:Alt><rdf:li xml:lang="
                                                                       "'x-default'>Harbour</rdf:li></rdf:Alt>"
                                                                       "</dc:title>"))));
  ASSERT_TRUE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -write_xmp " + packet +
                                   " -to " + doc,
                               folder.file("ordalith.log")))
      << test::captureCommand("cat " + folder.file("ordalith.log"));
  EXPECT_EQ(test::captureCommand("exiftool -s -s -s -XMP-dc:Title -IPTC:Headline " + doc), "Harbour\nBoats\n");
  EXPECT_EQ(test::captureCommand(pixels + doc), before);
}

}  // namespace
}  // namespace od
