// The real ordalith writes a photo as SGI, Sun raster and XWD when the
// destination's name says so, and reads each back to a PNG equal to the photo (Pillow).
#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

// Camera size in the optimised build; under the sanitizers, where the program runs many
// times slower, a smaller photo goes the same roads.
#if OD_TESTS_UNDER_SANITIZER
constexpr int kWidth = 1200, kHeight = 800;
#else
constexpr int kWidth = 6000, kHeight = 4000;
#endif

TEST(UnixProgram, APhotoGoesOutAndComesBackThroughEachFormat) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  const std::string photo = folder.file("photo.png");
  // Noise over a gradient, its top left corner red.
  const std::string w = std::to_string(kWidth), h = std::to_string(kHeight);
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
                               "rng = np.random.default_rng(5); y, x = np.mgrid[0:" + h + ", 0:" + w + "]; "
                               "a = np.stack([(x * 255 // (" + w + " - 1)), (y * 255 // (" + h + " - 1)), (x + y) % 256], -1); "
                               "a = (a + rng.integers(0, 40, a.shape)) % 256; a[:8, :8] = (255, 0, 0); "
                               "Image.fromarray(a.astype(np.uint8)).save('" + photo + "', compress_level=1)\""));
  for (const char* extension : {"sgi", "ras", "xwd"}) {
    SCOPED_TRACE(extension);
    const std::string written = folder.file(std::string("photo.") + extension);
    const std::string back = folder.file(std::string("back-") + extension + ".png");
    const std::string log = folder.file("ordalith.log");
    ASSERT_EQ(test::runProgramStatus("-convert " + photo + " -to " + written, log), 0) << test::captureCommand("cat " + log);
    ASSERT_EQ(test::runProgramStatus("-convert " + written + " -to " + back, log), 0) << test::captureCommand("cat " + log);
    EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
                                   "a = np.asarray(Image.open('" + photo + "').convert('RGB')); "
                                   "b = np.asarray(Image.open('" + back + "').convert('RGB')); "
                                   "print(a.shape == b.shape and bool((a == b).all()))\""),
              "True\n");
  }
}

}  // namespace
}  // namespace od
