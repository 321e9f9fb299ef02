// ECW through wavedump: the size the conversion asks for, the information run's values,
// and files GDAL reads (named .ecw, as an ECW driver would be asked for them) opened by
// the reader and converted by the real program, equal to gdal_translate's PNG; a raw
// file that is short is refused, and no raw file stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/Further/ECWReader.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

TEST(ECWReader, OutputSizeAndConverterValues) {
  struct Case {
    SInt64 width, height;
    bool downsample;
    SInt64 wanted;
    ECWOutputSize expected;
  } cases[] = {
      {30000, 15000, false, 0, {20000, 10000, true}},
      {20000, 300, false, 0, {20000, 300, false}},
      {4000, 3001, true, 1000, {1000, 750, false}},
      {4000, 3000, true, 5000, {4000, 3000, false}},
      {30000, 15000, true, 1000, {1000, 500, false}},
  };
  for (const Case& c : cases) {
    const ECWOutputSize got = ecwOutputSize(c.width, c.height, c.downsample, c.wanted);
    EXPECT_EQ(got.width, c.expected.width) << c.width;
    EXPECT_EQ(got.height, c.expected.height) << c.width;
    EXPECT_EQ(got.reduced, c.expected.reduced) << c.width;
  }
  EXPECT_EQ(parseConverterValue("width:640"), 640);
  EXPECT_EQ(parseConverterValue("h: 12 rows"), 12);
  EXPECT_EQ(parseConverterValue("no colon 5"), 0);
}

struct Converted {
  bool read = false;
  SInt64 width = 0, height = 0, bits = 0;
  std::string method;
  test::Bytes rgba;
};

Converted readThroughReader(const std::string& path) {
  test::CodecHarness h;
  FSRef ref{};
  Converted c;
  if (FSRefFromPOSIXPath(path, &ref) != noErr) return c;
  c.read = readECWImage(h.context.get(), h.document.get(), &ref, fs::path(path).filename().string(), 1, false, 0);
  if (c.read) c.width = h.rec()->Breite, c.height = h.rec()->Hoehe, c.bits = h.rec()->BitsProPixel,
              c.method = h.verfahren(), c.rgba = h.rgba();
  return c;
}

std::size_t rawFilesInTemporaryFolder() {
  std::size_t n = 0;
  std::error_code e;
  for (const auto& entry : fs::directory_iterator(getAppTempFolderURL(), e))
    n += entry.path().extension() == ".raw";
  return n;
}

TEST(ECWReader, GreyAndColourPicturesThroughTheConverter) {
  OD_REQUIRE_INSTALLED(test::haveTool("gdal_translate"), "gdal-bin");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  setWavedumpToolPath(OD_WAVEDUMP_PATH);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand(
      "/usr/bin/python3 -c \"from PIL import Image\n"
      "im = Image.new('RGB', (53, 31))\n"
      "im.putdata([((x * 9 + y) % 256, (y * 7) % 256, (x * y) % 256) for y in range(31) for x in range(53)])\n"
      "im.putpixel((0, 0), (255, 0, 0))\n"
      "im.save('" + folder.file("rgb.png") + "')\n"
      "im.convert('L').save('" + folder.file("grey.png") + "')\""));
  const std::size_t rawBefore = rawFilesInTemporaryFolder();
  for (const char* name : {"rgb", "grey"}) {
    SCOPED_TRACE(name);
    // An Erdas Imagine file, which no reader of ours claims by its content, named .ecw.
    const std::string ecw = folder.file(std::string(name) + ".ecw");
    ASSERT_TRUE(test::runCommand("gdal_translate -q -of HFA " + folder.file(std::string(name) + ".png") + " " + ecw));
    const Converted c = readThroughReader(ecw);
    ASSERT_TRUE(c.read);
    EXPECT_EQ(c.width, 53);
    EXPECT_EQ(c.height, 31);
    EXPECT_EQ(c.bits, std::string(name) == "grey" ? 8 : 32);
    EXPECT_EQ(c.method, "ECW");
    // Through the program: the PNG it writes holds the picture GDAL reads.
    const std::string out = folder.file(std::string(name) + "_out.png"), log = folder.file("log.txt");
    ASSERT_TRUE(test::convertWithProgram(ecw, out, "PNG", log)) << test::captureCommand("cat " + log);
    EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; import sys\n"
                                   "a = Image.open('" + out + "'); b = Image.open('" + folder.file(std::string(name) + ".png") +
                                   "')\nprint(a.size == b.size and list(a.convert(b.mode).getdata()) == list(b.getdata()))\""),
              "True\n");
    // The same bytes under another name are not tried.
    const std::string other = folder.file(std::string(name) + ".dat");
    fs::copy_file(ecw, other);
    EXPECT_FALSE(readThroughReader(other).read);
  }
  EXPECT_EQ(rawFilesInTemporaryFolder(), rawBefore);
}

TEST(ECWReader, AShortRawFileIsRefused) {
  // A converter that says SUCCESS but writes a raw file one row short.
  test::ScratchFolder folder;
  const std::string tool = folder.file("short-wavedump");
  ASSERT_TRUE(test::writeFileBytes(
      tool, [] {
        const std::string script =
            "#!/bin/sh\nif [ \"$1\" = -info ]; then printf 'wavedump:%s\\nwidth:4\\nheight:3\\nband:3\\nSUCCESS\\n' \"$2\"; "
            "exit 0; fi\nprintf '\\004\\000\\000\\000\\003\\000\\000\\000\\003\\000\\000\\000' > \"$3\"\n"
            "head -c 24 /dev/zero >> \"$3\"\n";
        return test::Bytes(script.begin(), script.end());
      }()));
  fs::permissions(tool, fs::perms::owner_all);
  setWavedumpToolPath(tool.c_str());
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.ecw"), test::Bytes(64, 1)));
  const std::size_t rawBefore = rawFilesInTemporaryFolder();
  EXPECT_FALSE(readThroughReader(folder.file("a.ecw")).read);
  EXPECT_EQ(rawFilesInTemporaryFolder(), rawBefore);
  setWavedumpToolPath(OD_WAVEDUMP_PATH);
}

}  // namespace
}  // namespace od
