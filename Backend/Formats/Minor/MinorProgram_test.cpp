// Every sample of this folder's readers reaches the user's roads: format detection, the
// open dispatch by its load index, and the real ordalith's conversion to PNG all give
// the reader's picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "Backend/Formats/Minor/DDSACE.h"
#include "Backend/Formats/Minor/JPEGCarriers.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/SIXEL.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

RGBPicture opened(test::CodecHarness& h, SInt32 index, const std::string& path) {
  std::shared_ptr<ODDocumentData> document = test::openDocumentWithLoadIndex(h.context.get(), index, path);
  if (!document) return {};
  h.document = document;
  return test::documentPicture(h);
}

struct Sample {
  const char* name;
  std::string fileName;
  SInt32 loadIndex;
  test::Reader reader;
  Bytes file;
};

std::vector<Sample> samples() {
  const std::string six = "\x1BPq\"1;1;3;8#1;2;100;0;0#2;2;0;60;20#1~!2N-#2~~F$#1@-\x1B\\";
  Bytes ace(284, 0);
  const auto le = [&](std::size_t at, UInt32 v) { test::le32(ace, at, v); };
  std::memcpy(ace.data(), "SIMISA@@@@@@@@@@", 16);
  le(24, 2), le(28, 2), le(32, 14), le(36, 3), le(216, 284 - 16);
  ace.insert(ace.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  Bytes bgra;
  for (int i = 0; i < 12; ++i) bgra.insert(bgra.end(), {UInt8(i * 20), UInt8(100 - i), UInt8(i * 7), 255});
  return {
      {"SIXEL", "a.six", 77, readSIXELImage, Bytes(six.begin(), six.end())},
      {"DDS", "a.dds", 186, readDDSImage, test::ddsFile(4, 3, 32, 0x41, 0xFF0000, 0xFF00, 0xFF, bgra)},
      {"ACE", "a.ace", 0, readACEImage, ace},
      {"Softimage PIC", "a.pic", 69, readSoftimagePICImage,
       test::picFile(3, 2, {{0, 2, 0xE0}}, {2, 10, 20, 30, 40, 50, 60, 70, 80, 90, 130, 1, 2, 3})},
      {"RLA", "a.rla", 123, readRLAImage, test::rlaFile(0, 3, 0, 2, 3, 0, {{0xFD, 1, 2, 3}, {2, 50}, {2, 60}}, 2)},
  };
}

TEST(MinorProgram, SamplesOpenByDetectionByIndexAndThroughOrdalith) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::haveTool("pngtopnm"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  std::vector<Sample> all = samples();
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(21, 13, 9))));
  ASSERT_TRUE(test::shell("cjpeg " + folder.file("in.ppm") + " > " + folder.file("in.jpg")));
  const Bytes sfw = test::sfwOf(test::readFileBytes(folder.file("in.jpg")));
  all.push_back({"SFW", "a.sfw", 99, readSFWImage, sfw});
  Bytes roll(20, 0);
  roll.insert(roll.end(), {UInt8(sfw.size()), UInt8(sfw.size() >> 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  roll.insert(roll.end(), sfw.begin(), sfw.end());
  all.push_back({"PWP", "a.pwp", 196, readPWPImage, roll});
  for (const Sample& s : all) {
    SCOPED_TRACE(s.name);
    const std::string path = folder.file(s.fileName);
    ASSERT_TRUE(test::writeFileBytes(path, s.file));
    const RGBPicture expected = test::readWith(s.reader, s.file, s.fileName);
    ASSERT_GT(expected.width, 0);
    test::CodecHarness byIndex, detected;
    // ACE has no load index of its own: detection finds it.
    if (s.loadIndex) {
      EXPECT_EQ(opened(byIndex, s.loadIndex, path), expected) << "load index " << s.loadIndex;
    }
    EXPECT_EQ(opened(detected, 1, path), expected) << "format detection";
    const std::string out = folder.file("out.png"), log = folder.file("ordalith.log");
    std::remove(out.c_str());
    ASSERT_TRUE(test::convertWithProgram(path, out, "PNG", log)) << test::captureCommand("cat " + log);
    EXPECT_EQ(test::netpbmPicture(folder, "pngtopnm " + out), expected);
  }
}

}  // namespace
}  // namespace od
