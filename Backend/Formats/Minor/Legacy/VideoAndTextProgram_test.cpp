// The real ordalith converts a photo to channel text, VPB, ElectricImage and Diskus
// YUV; each file is read back (by the program itself for the formats no other tool
// reads, by ffmpeg for the YUV frame) and equals the photo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

#if OD_TESTS_UNDER_SANITIZER
constexpr int kVideoPhotoWidth = 1440, kVideoPhotoHeight = 960;
#else
constexpr int kVideoPhotoWidth = 6000, kVideoPhotoHeight = 4000;
#endif

// A smooth photo (so that 4:2:2 and the VPB matrix lose little) whose top left corner is
// darker in luminance only.
const char* const kVideoPhotoScript = R"PY(
import sys
import numpy as np
from PIL import Image
w, h = int(sys.argv[2]), int(sys.argv[3])
y, x = np.mgrid[0:h, 0:w]
a = np.stack([40 + x * 160 // (w - 1), 60 + y * 150 // (h - 1), 200 - x * 120 // (w - 1)], -1)
a[:w // 50, :w // 50] -= 30
Image.fromarray(a.astype(np.uint8)).save(sys.argv[1], compress_level=1)
)PY";

// Compares two pictures Pillow opens (the second given by a Python expression) and
// prints the largest and mean differences.
std::string compareScript(const std::string& photo, const std::string& other) {
  return "/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
         "a = np.asarray(Image.open('" + photo + "').convert('RGB'), dtype=float); b = " + other +
         "; d = np.abs(a - b); print(a.shape == b.shape, int(d.max()), round(float(d.mean()), 1))\"";
}

TEST(VideoAndTextProgram, APhotoGoesOutAndComesBack) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  test::ScratchFolder folder;
  const std::string photo = folder.file("photo.png");
  ASSERT_TRUE(test::runPython(folder.path(), kVideoPhotoScript,
                              photo + " " + std::to_string(kVideoPhotoWidth) + " " + std::to_string(kVideoPhotoHeight)));
  const std::string log = folder.file("ordalith.log");
  const auto convert = [&](const std::string& from, const std::string& to) {
    return test::runProgramStatus("-convert " + from + " -to " + to, log);
  };

  // Channel text: three sibling files; read back by the program, equal to the photo.
  ASSERT_EQ(convert(photo, folder.file("photo.r")), 0) << test::captureCommand("cat " + log);
  for (const char* e : {"photo.r", "photo.g", "photo.b"}) EXPECT_TRUE(std::filesystem::exists(folder.file(e))) << e;
  ASSERT_EQ(convert(folder.file("photo.g"), folder.file("text-back.png")), 0) << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand(compareScript(photo, "np.asarray(Image.open('" + folder.file("text-back.png") +
                                                          "').convert('RGB'), dtype=float)")),
            "True 0 0.0\n");

  // VPB and ElectricImage: read back by the program (VPB within its 4:2:2 matrix).
  ASSERT_EQ(convert(photo, folder.file("photo.vpb")), 0) << test::captureCommand("cat " + log);
  ASSERT_EQ(convert(folder.file("photo.vpb"), folder.file("vpb-back.png")), 0) << test::captureCommand("cat " + log);
  const std::string vpb = test::captureCommand(compareScript(
      photo, "np.asarray(Image.open('" + folder.file("vpb-back.png") + "').convert('RGB'), dtype=float)"));
  EXPECT_EQ(vpb.substr(0, 5), "True ") << vpb;
  // The file's integer matrix truncates luminance and halves the pair's colour
  // differences: a few levels at most, under one on average.
  EXPECT_LE(std::stoi(vpb.substr(5)), 4) << vpb;
  EXPECT_LT(std::stod(vpb.substr(vpb.rfind(' ') + 1)), 1.0) << vpb;
  ASSERT_EQ(convert(photo, folder.file("photo.ei")), 0) << test::captureCommand("cat " + log);
  ASSERT_EQ(convert(folder.file("photo.ei"), folder.file("ei-back.png")), 0) << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand(compareScript(photo, "np.asarray(Image.open('" + folder.file("ei-back.png") +
                                                          "').convert('RGB'), dtype=float)")),
            "True 0 0.0\n");

  // Diskus YUV: 720 x 576 in two fields; ffmpeg's decoding, woven, equals the photo
  // fitted into the frame (720 x 480 centred) within the conversions' rounding.
  ASSERT_EQ(convert(photo, folder.file("photo.yuv")), 0) << test::captureCommand("cat " + log);
  const std::string yuv = test::captureCommand(
      "ffmpeg -v error -f rawvideo -pix_fmt uyvy422 -s 720x576 -i " + folder.file("photo.yuv") +
      " -sws_flags accurate_rnd+full_chroma_int+bitexact -f rawvideo -pix_fmt rgb24 - | /usr/bin/python3 -c \""
      "import sys, numpy as np; from PIL import Image; "
      "g = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(576, 720, 3).astype(float); "
      "f = np.empty_like(g); f[0::2] = g[:288]; f[1::2] = g[288:]; "
      "a = np.asarray(Image.open('" + photo + "').convert('RGB').resize((720, 480), Image.BILINEAR), dtype=float); "
      "d = np.abs(f[48:528, 1:719] - a[:, 1:719]); "
      "print(int(d.max()) <= 6, round(float(d.mean()), 1) <= 1.0, bool((f[:40] > 250).all()))\"");
  EXPECT_EQ(yuv, "True True True\n");
}

}  // namespace
}  // namespace od
