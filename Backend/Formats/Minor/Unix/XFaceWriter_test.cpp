// X-Face text: pictures of several sizes fitted onto the white face, the text decoded by
// compface's uncompface -X and read by xbmtopbm; the note on the conversion; the saved file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/XBMCodec.h"
#include "Backend/Formats/Minor/Unix/XFaceWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// The one grey value goes to red, green and blue alike, so the luminance of each pixel is that
// value whatever the channel weights.
RGBPicture filledPicture(SInt64 width, SInt64 height, UInt8 grey) {
  return RGBPicture{width, height, Bytes(std::size_t(width * height * 3), grey)};
}

// The 48 × 48 face, white with a black rectangle of columns x0..x1 and rows y0..y1.
RGBPicture faceWithBlock(SInt64 x0, SInt64 x1, SInt64 y0, SInt64 y1) {
  // Both ends of each range are inclusive: rows 12 to 35 are 24 black rows, with 12 white ones
  // above and 12 below.
  RGBPicture p = filledPicture(48, 48, 255);
  for (SInt64 y = y0; y <= y1; ++y)
    for (SInt64 x = x0; x <= x1; ++x)
      for (int c = 0; c < 3; ++c) p.rgb[std::size_t((y * 48 + x) * 3 + c)] = 0;
  return p;
}

// Each picture goes through the encoder alone, and outside tools decode the text, so the fitting,
// the threshold and the compression are checked together against a face worked out by hand.
TEST(XFace, PicturesFittedOntoTheFaceAsUncompfaceDecodesThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("uncompface"), "compface");
  OD_REQUIRE_INSTALLED(test::haveTool("xbmtopbm"), "netpbm");
  test::ScratchFolder folder;
  // The margins are half of what the fitted picture leaves free: 96 x 48 becomes 48 x 24, so (48 -
  // 24) / 2 = 12 rows stay white above it, and 20 x 20 keeps its size with (48 - 20) / 2 = 14 on
  // each side. The two greys straddle the threshold: the weights add up to 1000, so 127 gives 2 *
  // 127000 = 254000, below 255000 and black, while 128 gives 256000 and stays white.
  const struct Case {
    const char* what;
    RGBPicture picture;
    RGBPicture face;
  } cases[] = {
      {"96 x 48 scaled to 48 x 24, centred", filledPicture(96, 48, 0), faceWithBlock(0, 47, 12, 35)},
      {"20 x 20 centred, not enlarged", filledPicture(20, 20, 0), faceWithBlock(14, 33, 14, 33)},
      {"64 x 64 fills the face", filledPicture(64, 64, 0), faceWithBlock(0, 47, 0, 47)},
      {"grey 127 is darker than half", filledPicture(48, 48, 127), faceWithBlock(0, 47, 0, 47)},
      {"grey 128 is lighter", filledPicture(48, 48, 128), filledPicture(48, 48, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(c.picture)));
    test::CodecHarness source;
    ASSERT_EQ(test::openedWithLoadIndex(source, 1, folder.file("in.ppm")).width, c.picture.width);
    std::string text;
    // With withNote false no note is shown, so the empty file name is never used.
    ASSERT_TRUE(encodeXFace(source.context.get(), getCurrentImageContext(source.document.get()), &text, false, "", 1));
    ASSERT_TRUE(test::writeFileBytes(folder.file("face.xf"), Bytes(text.begin(), text.end())));
    EXPECT_EQ(test::netpbmPicture(folder, "uncompface -X " + folder.file("face.xf") + " | xbmtopbm"), c.face);
  }
}

TEST(XFace, SavedFileAndTheNote) {
  OD_REQUIRE_INSTALLED(test::haveTool("uncompface"), "compface");
  OD_REQUIRE_INSTALLED(test::haveTool("xbmtopbm") && test::haveTool("pgmtopbm"), "netpbm");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(filledPicture(20, 20, 0))));
  // The upper half is black and the lower half white, so a face turned upside down would not
  // compare equal.
  const RGBPicture face = faceWithBlock(0, 47, 0, 23);
  ASSERT_TRUE(test::writeFileBytes(folder.file("face.ppm"), test::ppmBytes(face)));
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && ppmtopgm face.ppm | pgmtopbm -threshold | pbmtoxbm > face.xbm"));
  test::NoteRecorder recorder;
  // The note needs both a conversion and notifications switched on; each of the first two rows
  // changes the outcome by the switch alone, and the last by the picture alone.
  const struct Case {
    const char* file;
    bool notifications;
    std::size_t notes;
    RGBPicture written;
  } cases[] = {
      {"in.ppm", true, 1, faceWithBlock(14, 33, 14, 33)},
      {"in.ppm", false, 0, faceWithBlock(14, 33, 14, 33)},
      {"face.xbm", true, 0, face},  // already a 1-bit face: nothing to say
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.notifications ? " with notes" : " without notes"));
    // The recorder outlives the cases, so without this the count would include notes of earlier
    // ones.
    recorder.notes.clear();
    test::CodecHarness source;
    // The XBM reader is called directly because it makes a 1-bit document, and writeXFaceImage
    // leaves out the note only for a document of depth 1 and 48 x 48.
    if (std::string(c.file) == "face.xbm")
      ASSERT_TRUE(readXBMImage(source.args(test::readFileBytes(folder.file(c.file)), c.file)));
    else
      ASSERT_GT(test::openedWithLoadIndex(source, 1, folder.file(c.file)).width, 0);
    source.context->showNotifications = c.notifications;
    test::WriteTarget target;
    ASSERT_TRUE(writeXFaceImage(target.args(source.context.get(), source.document.get(),
                                            getCurrentImageContext(source.document.get()), "my face.xface")));
    EXPECT_EQ(recorder.notes.size(), c.notes);
    if (c.notes) {
      EXPECT_NE(recorder.notes[0].find("\"my face.xface\" will be converted"), std::string::npos);
    }
    const std::string out = target.folder.file("my face.xface");
    // The single quotes keep the blank in the file name from splitting it into two shell
    // arguments.
    EXPECT_EQ(test::netpbmPicture(target.folder, "uncompface -X '" + out + "' | xbmtopbm"), c.written);
  }
}

}  // namespace
}  // namespace od
