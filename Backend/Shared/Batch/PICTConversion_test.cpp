#include "Backend/Shared/Batch/PICTConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Batch/BatchRunEntries.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

class PICTConversionTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    std::filesystem::create_directory(folder.file("in"));
    std::filesystem::create_directory(folder.file("out"));
  }
  /// A 400 x 300 picture (ppmtopict) whose frame starts at (left, top); `cut` bytes are
  /// dropped from its end.
  void makePICT(const std::string& name, int left, int top, int cut = 0) {
    const std::string script = R"PY(
import sys, struct, subprocess
from PIL import Image
im = Image.new('RGB', (400, 300), (30, 120, 220))
for x in range(0, 400, 40):
    for y in range(300): im.putpixel((x, y), (250, 250, 0))
im.save(sys.argv[1] + '/source.ppm')
data = bytearray(subprocess.run(['ppmtopict', sys.argv[1] + '/source.ppm'], check=True, capture_output=True).stdout)
left, top, cut = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
data[514:522] = struct.pack('>hhhh', top, left, top + 300, left + 400)
open(sys.argv[2], 'wb').write(data[:len(data) - cut])
)PY";
    ASSERT_TRUE(test::runPython(folder.path(), script,
                                test::shellQuoted(folder.path()) + " " + test::shellQuoted(folder.file("in/" + name)) +
                                    " " + std::to_string(left) + " " + std::to_string(top) + " " +
                                    std::to_string(cut)));
  }
  void run(const std::string& name) {
    const std::string destination = folder.file("out");
    runConvertAndModifyBatch(context, {folder.file("in/" + name)}, nullptr, &destination, nullptr,
                             kBatchKindPICTToPDF, nullptr, nullptr, nullptr, 0);
  }
  /// pdfinfo's lines with their runs of blanks made one.
  static std::string pdfInfo(const std::string& path) {
    std::string out;
    for (char c : test::captureCommand("pdfinfo " + test::shellQuoted(path)))
      if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
  }
  test::ScratchFolder folder;
};

// The page is the bounding box's size wherever the box starts, the picture's pixels go
// into it exactly (pdfimages), and a PDF of the same name already there is replaced.
TEST_F(PICTConversionTest, PageOfTheBoundingBoxReplacingTheOldFile) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("ppmtopict") && test::haveTool("pdfinfo") &&
                           test::haveTool("pdfimages"),
                       "Debian's python3-pil, netpbm and poppler-utils");
  // A frame starting at (100, 50): the page keeps its size, not its origin.
  makePICT("moved.pict", 100, 50);
  run("moved.pict");
  const std::string moved = pdfInfo(folder.file("out/moved.pdf"));
  EXPECT_NE(moved.find("Pages: 1"), std::string::npos) << moved;
  EXPECT_NE(moved.find("Page size: 400 x 300 pts"), std::string::npos) << moved;

  makePICT("stripes.pict", 0, 0);
  std::ofstream(folder.file("out/stripes.pdf")) << "old";
  run("stripes.pict");
  const std::string pdf = folder.file("out/stripes.pdf");
  const std::string info = pdfInfo(pdf);
  EXPECT_NE(info.find("Page size: 400 x 300 pts"), std::string::npos) << info;
  const std::string compared = test::captureCommand(
      "pdfimages -png " + test::shellQuoted(pdf) + " " + test::shellQuoted(folder.file("page")) +
      " && /usr/bin/python3 -c \"import sys; from PIL import Image, ImageChops; "
      "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB'); "
      "print(a.size, max(hi for lo, hi in ImageChops.difference(a, b).getextrema()))\" " +
      test::shellQuoted(folder.file("page-000.png")) + " " + test::shellQuoted(folder.file("source.ppm")));
  EXPECT_EQ(compared, "(400, 300) 0\n");
}

TEST_F(PICTConversionTest, UnreadablePictureLeavesNoFile) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("ppmtopict"), "Debian's python3-pil and netpbm");
  // Its opcodes run past the end of the data.
  makePICT("cut.pict", 0, 0, 200000);
  std::ofstream(folder.file("in/plain.pict")) << "no picture at all";
  run("cut.pict");
  run("plain.pict");
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("out")));
}

}  // namespace
}  // namespace od
