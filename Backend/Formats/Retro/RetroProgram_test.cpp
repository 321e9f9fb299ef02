// Every retro sample reaches the user's roads: format detection, the open dispatch by its
// load index, and the real ordalith's conversion to PNG all give the reader's picture.
#include <gtest/gtest.h>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// Each sample's picture is decoded in process by its own reader, and that result is the yardstick
// for the three roads. The program runs as a separate process with its configuration home in the
// scratch folder, so settings of the account running the tests don't affect the conversion.
TEST(RetroProgram, SamplesOpenByDetectionByIndexAndThroughOrdalith) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::haveTool("pngtopnm"), "netpbm");
  test::ScratchFolder folder;
  for (const test::Sample& s : test::retroSamples()) {
    SCOPED_TRACE(s.name);
    const std::string path = folder.file(s.fileName);
    ASSERT_TRUE(test::writeFileBytes(path, s.file));
    const RGBPicture expected = test::readWith(s.reader, s.file, s.fileName);
    // readWith and openedWithLoadIndex both return an empty picture on failure, so without this
    // check two failures would compare as equal.
    ASSERT_GT(expected.width, 0);
    test::CodecHarness byIndex, detected;
    EXPECT_EQ(test::openedWithLoadIndex(byIndex, s.loadIndex, path), expected) << "load index " << s.loadIndex;
    // Load index 1 names no format and leaves the choice to detection.
    EXPECT_EQ(test::openedWithLoadIndex(detected, 1, path), expected) << "format detection";
    const std::string out = folder.file("out.png"), log = folder.file("ordalith.log");
    // The same output name serves every sample. A picture left by the previous round must not pass
    // for this one's when the program writes nothing.
    std::remove(out.c_str());
    ASSERT_TRUE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -convert " + path + " -to " +
                                     out + " -format PNG",
                                 log))
        << test::captureCommand("cat " + log);
    EXPECT_EQ(test::netpbmPicture(folder, "pngtopnm " + out), expected);
  }
}

TEST(RetroProgram, NeoChromeAnimationsOpenWithTheirPicture) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::haveTool("pngtopnm"), "netpbm");
  test::ScratchFolder folder;
  Bytes anim;
  // Nine big-endian words make 18 bytes, the resize pads them to 22, and 32 data bytes follow, 54
  // in all.
  for (int v : {0xBABE, 0xEBEA, 8, 2, 26, 0, 5, 2, 4}) test::be16(anim, v);
  anim.resize(22, 0);
  for (int i = 0; i < 32; ++i) anim.push_back(UInt8(i * 9));
  Bytes neo(32128, 0);
  for (std::size_t i = 4; i < neo.size(); ++i) neo[i] = UInt8(i * 7);
  ASSERT_TRUE(test::writeFileBytes(folder.file("walk.ani"), anim));
  // The still shares the animation's base name and folder. Only walk.ani is opened below, yet the
  // expected picture is the still's, so the reader has to find the .NEO beside it.
  ASSERT_TRUE(test::writeFileBytes(folder.file("walk.NEO"), neo));
  const RGBPicture picture = test::readWith(readNeoChromeImage, neo);
  test::CodecHarness h;
  const RGBPicture opened44 = test::openedWithLoadIndex(h, 44, folder.file("walk.ani"));
  EXPECT_EQ(opened44, picture);
  EXPECT_EQ(h.rec()->FilmBilderAnz, 2);
  test::CodecHarness detected;
  EXPECT_EQ(test::openedWithLoadIndex(detected, 1, folder.file("walk.ani")), picture);
  const std::string out = folder.file("out.png");
  ASSERT_TRUE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -convert " +
                               folder.file("walk.ani") + " -to " + out + " -format PNG", folder.file("log")));
  EXPECT_EQ(test::netpbmPicture(folder, "pngtopnm " + out), picture);
}

TEST(RetroProgram, AFailedDecodeIsAFailingStatus) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  // A seven-plane HAM picture is refused with its message, not converted to a blank one.
  Bytes bmhd = test::header20(16, 2, 7, 0);
  // CAMG 0x0800 is the HAM flag. Sixteen pixels take 2 bytes per plane row, so 2 rows of 7 planes
  // need exactly the 28 BODY bytes: the refusal cannot come from short data.
  const Bytes file = test::iffForm("ILBM", {test::iffChunk("BMHD", bmhd), test::iffChunk("CAMG", {0, 0, 0x08, 0}),
                                            test::iffChunk("BODY", Bytes(28, 0))});
  ASSERT_TRUE(test::writeFileBytes(folder.file("ham7.iff"), file));
  const std::string out = folder.file("out.png");
  EXPECT_FALSE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -convert " +
                                    folder.file("ham7.iff") + " -to " + out + " -format PNG",
                                folder.file("log")));
  // The status alone is not enough: a script that tests for the output file must not find one
  // either.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(RetroProgram, TheFiveWritersAreRegistered) {
  // This asks only whether a writer is registered under each index; nothing is written here.
  for (SInt16 index : {5, 7, 36, 45, 52}) EXPECT_TRUE(hasSaveWriter(index)) << index;
}

}  // namespace
}  // namespace od
