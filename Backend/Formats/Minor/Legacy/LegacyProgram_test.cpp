// The real ordalith writes a photo as DDS, SVG, WBMP, MacPaint and a C array when the
// destination's name says so; each file is read by a tool of its own format (the C
// array by the system's C compiler). A MacDraw
// drawing with its Finder type converts to a PNG of the drawn page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

// Camera size in the optimised build; under the sanitizers, where the program
// runs many times slower, a smaller photo goes the same roads.
#if OD_TESTS_UNDER_SANITIZER
constexpr int kPhotoWidth = 1200, kPhotoHeight = 800;
#else
constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
#endif

std::string makePhoto(const test::ScratchFolder& folder, const std::string& name, int width, int height) {
  const std::string photo = folder.file(name);
  const std::string w = std::to_string(width), h = std::to_string(height);
  // A gradient with a little noise, its top left corner red.
  EXPECT_TRUE(
      test::runCommand("/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
                       "rng = np.random.default_rng(5); y, x = np.mgrid[0:" +
                       h + ", 0:" + w +
                       "]; "
                       "a = np.stack([(x * 255 // (" +
                       w + " - 1)), (y * 255 // (" + h +
                       " - 1)), (x + y) % 256 // 2], -1); "
                       "a = np.clip(a + rng.integers(0, 6, a.shape), 0, 255); a[:8, :8] = (255, "
                       "0, 0); "
                       "Image.fromarray(a.astype(np.uint8)).save('" +
                       photo + "', compress_level=1)\""));
  return photo;
}

// A C array file against the picture Pillow reads from the source: its defines, and its
// elements X, R, G, B a pixel. With "compile" a program built with the system's C
// compiler prints the array; otherwise (the photo's array is over half a gigabyte of
// text) the elements are counted and the first and last pixels compared.
constexpr const char* kCArrayCheck = R"PY(import mmap, os, subprocess, sys
from PIL import Image
header, source, compile_it = sys.argv[1], sys.argv[2], sys.argv[3] == "compile"
rgb = Image.open(source).convert("RGB")
w, h = rgb.size
name = os.path.splitext(os.path.basename(header))[0]
with open(header, "rb") as f:
    text = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    head = text[:400]
    assert (b"#define %s_WIDTH\t%d\n#define %s_HEIGHT\t%d\n" % (name.encode(), w, name.encode(), h)) in head, head
    pixels = rgb.tobytes()
    if compile_it:
        folder = os.path.dirname(header)
        with open(os.path.join(folder, "print.c"), "w") as c:
            c.write('#include <stdio.h>\n#include "%s"\nint main(void) { fwrite(%sData, 1, sizeof %sData, stdout); return 0; }\n'
                    % (os.path.basename(header), name, name))
        subprocess.run(["cc", "-o", os.path.join(folder, "print"), os.path.join(folder, "print.c")], check=True)
        out = subprocess.run([os.path.join(folder, "print")], check=True, capture_output=True).stdout
        assert len(out) == 4 * w * h, len(out)
        got = bytes(b for i, b in enumerate(out) if i % 4)
        assert got == pixels, "the array's pixels differ"
    else:
        count, tail = 0, b""
        for at in range(0, len(text), 1 << 26):
            piece = tail + text[at:at + (1 << 26)]
            count += piece.count(b"0x")
            tail = piece[-1:]
        assert count == 4 * w * h, count
        start = text.find(b"{\n") + 2
        first = bytes(int(t, 16) for t in text[start:start + 24].split(b", ")[:4])
        last = bytes(int(t, 16) for t in text[text.rfind(b"\n};") - 22:text.rfind(b"\n};")].split(b", ")[-4:])
        assert first[1:] == pixels[:3] and last[1:] == pixels[-3:], (first, last)
)PY";

TEST(LegacyProgram, APhotoGoesOutThroughEachFormat) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("wbmptopbm") && test::haveTool("macptopbm"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("xmllint"), "libxml2-utils");
  OD_REQUIRE_INSTALLED(test::haveTool("cc"), "a C compiler (gcc)");
  test::ScratchFolder folder;
  const std::string photo = makePhoto(folder, "photo.png", kPhotoWidth, kPhotoHeight);
  const std::string log = folder.file("ordalith.log");
  const auto convert = [&](const std::string& from, const std::string& to) {
    return test::runProgramStatus("-convert " + from + " -to " + to, log);
  };
  const std::string size = std::to_string(kPhotoWidth) + " " + std::to_string(kPhotoHeight);

  // DDS: Pillow decodes it within DXT1's error, the red corner kept.
  ASSERT_EQ(convert(photo, folder.file("photo.dds")), 0) << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
                                 "a = np.asarray(Image.open('" +
                                 photo +
                                 "').convert('RGB'), dtype=float); "
                                 "b = np.asarray(Image.open('" +
                                 folder.file("photo.dds") +
                                 "').convert('RGB'), dtype=float); "
                                 "print(a.shape == b.shape, np.abs(a - b).mean() < 4, bool((b[:4, :4] "
                                 "== (255, 0, 0)).all()))\""),
            "True True True\n");

  // SVG: well formed, its data URL a PNG equal to the photo.
  ASSERT_EQ(convert(photo, folder.file("photo.svg")), 0) << test::captureCommand("cat " + log);
  EXPECT_TRUE(test::runCommand("xmllint --noout --huge " + folder.file("photo.svg")));
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import base64, io, re, numpy as np; "
                                 "from PIL import Image; "
                                 "t = open('" +
                                 folder.file("photo.svg") +
                                 "').read(); "
                                 "d = re.search('base64,([^\\\\\\\"]*)', t).group(1); "
                                 "b = "
                                 "np.asarray(Image.open(io.BytesIO(base64.b64decode(d)))."
                                 "convert('RGB')); "
                                 "a = np.asarray(Image.open('" +
                                 photo +
                                 "').convert('RGB')); "
                                 "print(a.shape == b.shape and bool((a == b).all()))\""),
            "True\n");

  // WBMP and MacPaint: netpbm reads them at their sizes.
  ASSERT_EQ(convert(photo, folder.file("photo.wbmp")), 0) << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand("wbmptopbm " + folder.file("photo.wbmp") + " | pnmfile -size"), size + "\n");
  ASSERT_EQ(convert(photo, folder.file("photo.mac")), 0) << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand("macptopbm " + folder.file("photo.mac") + " | pnmfile -size"), "576 720\n");

  // C array: the photo's, and a small picture's compiled and printed.
  ASSERT_EQ(convert(photo, folder.file("photo.h")), 0) << test::captureCommand("cat " + log);
  EXPECT_TRUE(test::runPython(folder.path(), kCArrayCheck, folder.file("photo.h") + " " + photo + " count"))
      << test::captureCommand("cat " + folder.file("python.log"));
  std::filesystem::remove(folder.file("photo.h"));
  const std::string small = makePhoto(folder, "small.png", 45, 31);
  ASSERT_EQ(convert(small, folder.file("small.h")), 0) << test::captureCommand("cat " + log);
  EXPECT_TRUE(test::runPython(folder.path(), kCArrayCheck, folder.file("small.h") + " " + small + " compile"))
      << test::captureCommand("cat " + folder.file("python.log"));
}

TEST(LegacyProgram, AMacDrawDrawingConvertsToItsPage) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  const std::string drawing = folder.file("plan.drw"), png = folder.file("plan.png");
  // A 40 × 30 page with a filled box from (10, 5) to (20, 15).
  ASSERT_TRUE(test::writeFileBytes(drawing, test::macDrawFile(40, 30, {test::macDrawBox(4, 0, 5, 10, 15, 20)})));
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(drawing, &ref), noErr);
  ASSERT_EQ(changeFileTypeAndCreator(&ref, FOUR_CHAR_CODE("MDRW"), FOUR_CHAR_CODE("DRWG")), noErr);
  const std::string log = folder.file("ordalith.log");
  ASSERT_EQ(test::runProgramStatus("-convert " + drawing + " -to " + png, log), 0)
      << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; i = Image.open('" + png +
                                 "').convert('RGB'); print(i.size, i.getpixel((60, 40)), i.getpixel((2, 2)), "
                                 "round(i.info['dpi'][0]))\""),
            "(160, 120) (0, 0, 0) (255, 255, 255) 288\n");
}

}  // namespace
}  // namespace od
