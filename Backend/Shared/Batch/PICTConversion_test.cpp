#include "Backend/Shared/Batch/PICTConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Batch/BatchRunEntries.h"
#include "Backend/Utils/HostServices.h"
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
    HostServices s;
    s.log = [this](const std::string& line) { logLines.push_back(line); };
    installHostServices(std::move(s));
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
  /// A version-2 picture of 400 x 300 behind a file header: a red painted rectangle, a
  /// blue line three points wide, the text "Ordalith vector" in 24-point Helvetica and a
  /// 40 x 30 bitmap (DirectBitsRect) at (240, 30); expected.png is the page Pillow draws of
  /// it without the text, bitmap.png the bitmap. `variant` spoils it: "cut" ends it
  /// inside the bitmap's rows, "huge bitmap" adds a 16000 x 8000 bitmap of a few bytes,
  /// "huge polygon" a polygon whose size runs past the end.
  void makeVectorPICT(const std::string& name, const std::string& variant = "") {
    const std::string script = R"PY(
import sys, struct
from PIL import Image, ImageDraw
folder, path, variant = sys.argv[1], sys.argv[2], sys.argv[3]
def rect(t, l, b, r): return struct.pack('>hhhh', t, l, b, r)
def op(code): return struct.pack('>H', code)
def rgb(r, g, b): return op(0x1A) + struct.pack('>HHH', r, g, b)
p = bytearray(struct.pack('>h', 0) + rect(0, 0, 300, 400) + op(0x11) + op(0x02FF))
p += op(0x0C00) + struct.pack('>hhii', -2, 0, 72 << 16, 72 << 16) + rect(0, 0, 300, 400) + bytes(4)
p += op(0x01) + struct.pack('>h', 10) + rect(0, 0, 300, 400)
p += rgb(0xFFFF, 0, 0) + op(0x31) + rect(20, 20, 120, 180)
p += rgb(0, 0, 0xFFFF) + op(0x07) + struct.pack('>hh', 3, 3) + op(0x20) + struct.pack('>hhhh', 150, 20, 150, 380)
text = b'Ordalith vector'
p += rgb(0, 0, 0) + op(0x03) + struct.pack('>h', 21) + op(0x0D) + struct.pack('>h', 24)
p += op(0x28) + struct.pack('>hh', 260, 20) + bytes([len(text)]) + text
if len(p) % 2: p += b'\0'
bitmap = Image.new('RGB', (40, 30))
for y in range(30):
    for x in range(40): bitmap.putpixel((x, y), (6 * x, 8 * y, 255 - 5 * x))
bitmap.save(folder + '/bitmap.png')
def direct_bits(width, height, rows, dst):
    b = op(0x9A) + struct.pack('>IH', 0xFF, 0x8000 | (4 * width)) + rect(0, 0, height, width)
    b += struct.pack('>hhiiihhhhiii', 0, 1, 0, 72 << 16, 72 << 16, 16, 32, 3, 8, 0, 0, 0)
    return b + rect(0, 0, height, width) + dst + struct.pack('>h', 0) + rows
rows = b''.join(bytes([0, *bitmap.getpixel((x, y))]) for y in range(30) for x in range(40))
p += direct_bits(40, 30, rows, rect(30, 240, 60, 280))
if variant == 'huge bitmap':
    # PackBitsRect of 8-bit pixels, every row one run.
    p += op(0x98) + struct.pack('>H', 0x8000 | 16000) + rect(0, 0, 8000, 16000)
    p += struct.pack('>hhiiihhhhiii', 0, 0, 0, 72 << 16, 72 << 16, 0, 8, 1, 8, 0, 0, 0)
    p += struct.pack('>IHH', 0, 0, 0) + struct.pack('>HHHH', 0, 0, 0, 0)
    p += rect(0, 0, 8000, 16000) + rect(0, 0, 300, 400) + struct.pack('>h', 0)
    p += struct.pack('>HBB', 2, 0x81, 0) * 8000
if variant == 'huge polygon':
    p += op(0x71) + struct.pack('>H', 0xFFFF) + rect(0, 0, 300, 400) + struct.pack('>hh', 10, 10) * 4
p += op(0xFF)
if variant == 'cut': p = p[:len(p) - 2000]
open(path, 'wb').write(bytes(512) + p)
page = Image.new('RGB', (400, 300), 'white')
d = ImageDraw.Draw(page)
d.rectangle([20, 20, 179, 119], fill=(255, 0, 0))
d.rectangle([20, 150, 382, 152], fill=(0, 0, 255))
page.paste(bitmap, (240, 30))
page.save(folder + '/expected.png')
)PY";
    ASSERT_TRUE(test::runPython(folder.path(), script,
                                test::shellQuoted(folder.path()) + " " + test::shellQuoted(folder.file("in/" + name)) +
                                    " " + test::shellQuoted(variant)));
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
  std::vector<std::string> logLines;  // what the run logged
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

// The picture's shapes and text stay vectors of the page and its bitmap is the page's
// only picture, its pixels as they were: pdftotext finds the text, pdfimages lists the
// one 40 x 30 picture, and the page rendered by Ghostscript is the picture Pillow draws
// (poppler's renderer smooths pictures by a few levels, so it is not the judge here).
TEST_F(PICTConversionTest, ShapesAndTextStayVectorsAndTheBitmapIsEmbedded) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("pdftotext") && test::haveTool("pdfimages") &&
                           test::haveTool("gs") && test::haveTool("pdfinfo"),
                       "Debian's python3-pil, poppler-utils and ghostscript");
  makeVectorPICT("drawing.pict");
  run("drawing.pict");
  const std::string pdf = folder.file("out/drawing.pdf");
  EXPECT_TRUE(logLines.empty());
  const std::string info = pdfInfo(pdf);
  EXPECT_NE(info.find("Pages: 1"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size: 400 x 300 pts"), std::string::npos) << info;
  EXPECT_NE(test::captureCommand("pdftotext " + test::shellQuoted(pdf) + " -").find("Ordalith vector"),
            std::string::npos);
  // pdfimages -list: two heading lines, then one line per picture (width, height third).
  const std::string list = test::captureCommand("pdfimages -list " + test::shellQuoted(pdf) +
                                                " | tail -n +3 | awk '{print $4 \"x\" $5}'");
  EXPECT_EQ(list, "40x30\n");

  const std::string compared = test::captureCommand(
      "pdfimages -png " + test::shellQuoted(pdf) + " " + test::shellQuoted(folder.file("image")) + " && gs -q -dNOPAUSE -dBATCH -dSAFER "
      "-sDEVICE=png16m -r72 -dTextAlphaBits=1 -dGraphicsAlphaBits=1 -sOutputFile=" +
      test::shellQuoted(folder.file("page.png")) + " " + test::shellQuoted(pdf) +
      " && /usr/bin/python3 -c \"import sys; from PIL import Image, ImageChops\n"
      "def most(a, b): return max(hi for lo, hi in ImageChops.difference(a, b).getextrema())\n"
      "f = sys.argv[1]\n"
      "image = Image.open(f + '/image-000.png').convert('RGB'); bitmap = Image.open(f + '/bitmap.png').convert('RGB')\n"
      "page = Image.open(f + '/page.png').convert('RGB'); expected = Image.open(f + '/expected.png').convert('RGB')\n"
      "text = (20, 230, 260, 270)\n"
      "ink = sum(1 for x in range(text[0], text[2]) for y in range(text[1], text[3]) if page.getpixel((x, y))[0] < 128)\n"
      "page.paste((255, 255, 255), text); expected.paste((255, 255, 255), text)\n"
      "print(image.size, most(image, bitmap), page.size, most(page, expected) <= 2, ink > 200)\" " +
      test::shellQuoted(folder.path()));
  EXPECT_EQ(compared, "(40, 30) 0 (400, 300) True True\n");
}

// Hostile pictures fail their file with the reason and leave no PDF behind.
TEST_F(PICTConversionTest, HostilePicturesFailWithTheirReason) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  struct Case {
    const char* variant;
    const char* reason;
  };
  const Case cases[] = {
      {"cut", "is damaged or shorter than required"},
      {"huge polygon", "is damaged or shorter than required"},
      {"huge bitmap", "asks for more drawing than its size allows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    logLines.clear();
    makeVectorPICT("hostile.pict", c.variant);
    run("hostile.pict");
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("The picture could not be converted to PDF: hostile.pict"), std::string::npos)
        << logLines[0];
    EXPECT_NE(logLines[0].find(c.reason), std::string::npos) << logLines[0];
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("out")));
  }
}

}  // namespace
}  // namespace od
