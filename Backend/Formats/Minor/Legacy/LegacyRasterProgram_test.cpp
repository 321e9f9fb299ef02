// The real ordalith converts one file of each legacy raster format to PNG: the format
// is found by the detection chain (File > Open's road), the run exits 0 and the PNG,
// read by Pillow, is the picture the open gives. The weakly identified formats open as
// the format the user names (their load index). A file renamed to a wrong extension
// is still found where its format allows it and refused where the extension is
// required (SCR, DL).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Backend/Formats/Minor/Legacy/LegacyRasterTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::RGBPicture;

std::string fourCharacters(OSType t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((t >> (24 - 8 * i)) & 0xFF);
  return s;
}

RGBPicture pillowOf(const test::ScratchFolder& folder, const std::string& png) {
  const std::string out = folder.file("pillow.ppm");
  if (!test::runCommand("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + png + "').convert('RGB').save('" +
                        out + "')\""))
    return {};
  return test::parsePPM(test::readFileBytes(out));
}

TEST(LegacyRasterProgram, EachFormatConvertedToPNG) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  const std::string script =
      std::filesystem::absolute(OD_SOURCE_DIR "/tests/journeys/legacy_raster_fixtures.py").string();
  const std::string manifest = test::captureCommand("/usr/bin/python3 " + script + " " + folder.path());
  std::istringstream lines(manifest);
  std::string line;
  int formats = 0;
  const std::string log = folder.file("ordalith.log");
  while (std::getline(lines, line)) {
    // "name code [index]": the code is four characters and may hold blanks.
    const std::string name = line.substr(0, line.find(' '));
    const std::string code = line.substr(name.size() + 1, 4);
    const SInt32 index = line.size() > name.size() + 6 ? std::stoi(line.substr(name.size() + 6)) : 1;
    const std::string path = folder.file(name);
    test::CodecHarness h;
    const RGBPicture opened = test::openedWithLoadIndex(h, index, path);
    ASSERT_GT(opened.width, 0) << name;
    EXPECT_EQ(fourCharacters(h.rec()->Format), code) << name;
    ++formats;
    if (index != 1) continue;
    const std::string png = folder.file(name + ".png");
    ASSERT_EQ(test::runProgramStatus("-convert " + path + " -to " + png, log), 0)
        << name << "\n" << test::captureCommand("cat " + log);
    EXPECT_EQ(pillowOf(folder, png), opened) << name;
  }
  EXPECT_EQ(formats, 40);

  // Renamed: the Koala picture is still found by its load address and length; the
  // Spectrum screen and the DL animation need their extensions.
  const auto renamed = [&](const std::string& from, const std::string& to) {
    std::filesystem::copy_file(folder.file(from), folder.file(to));
    return test::runProgramStatus("-convert " + folder.file(to) + " -to " + folder.file(to + ".png"), log);
  };
  EXPECT_EQ(renamed("picture.koa", "picture.xyz"), 0);
  EXPECT_EQ(pillowOf(folder, folder.file("picture.xyz.png")), pillowOf(folder, folder.file("picture.koa.png")));
  EXPECT_NE(renamed("loader.scr", "loader.bin"), 0);
  EXPECT_NE(renamed("walk.DL", "walk.dl"), 0);

  // A Sinclair QL screen is read only where the user can be asked: the conversion
  // refuses it, and no later reader takes its bytes for another format.
  ASSERT_TRUE(test::writeFileBytes(folder.file("screen.ql"), test::seededBytes(32768, 7)));
  EXPECT_NE(test::runProgramStatus("-convert " + folder.file("screen.ql") + " -to " + folder.file("ql.png"), log), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.file("ql.png")));
}

}  // namespace
}  // namespace od
