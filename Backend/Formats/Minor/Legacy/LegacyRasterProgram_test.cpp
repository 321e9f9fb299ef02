// The real ordalith converts one file of each legacy raster format to PNG: the format
// is found by the detection chain (File > Open's road), the run exits 0 and the PNG,
// read by Pillow, is the picture the open gives. The weakly identified formats open as
// the format the user names (their load index). A file renamed to a wrong extension
// is still found where its format allows it and refused where the extension is
// required (SCR, DL, and the others whose readers test it when probed).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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
  std::vector<std::string> detected;  // the files detection finds without a format named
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
    detected.push_back(name);
    const std::string png = folder.file(name + ".png");
    ASSERT_EQ(test::runProgramStatus("-convert " + path + " -to " + png, log), 0)
        << name << "\n" << test::captureCommand("cat " + log);
    EXPECT_EQ(pillowOf(folder, png), opened) << name;
  }
  EXPECT_EQ(formats, 40);

  // Renamed to a name that says nothing: the formats found by their bytes still open,
  // as the same picture; those whose reader needs its extension (or, for Doodle, the
  // letters of its name) are refused. The DL animation's extension is upper case only.
  const std::set<std::string> needTheirNames = {"loader.scr", "sprite.aai", "title.d",     "clip.art",
                                                "render.pix", "plan.grp",   "planet.imq",  "sketch.ptg",
                                                "ADDTREE",    "AJJTREE",    "walk.DL"};
  int renamedFormats = 0;
  for (const std::string& name : detected) {
    const std::string renamed = folder.file("renamed.bin"), png = folder.file("renamed.png");
    std::filesystem::copy_file(folder.file(name), renamed, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(png);
    const int status = test::runProgramStatus("-convert " + renamed + " -to " + png, log);
    if (needTheirNames.count(name)) {
      EXPECT_NE(status, 0) << name << " opened under another name";
      continue;
    }
    ASSERT_EQ(status, 0) << name << " renamed\n" << test::captureCommand("cat " + log);
    EXPECT_EQ(pillowOf(folder, png), pillowOf(folder, folder.file(name + ".png"))) << name;
    ++renamedFormats;
  }
  EXPECT_EQ(renamedFormats, 25);
  std::filesystem::copy_file(folder.file("walk.DL"), folder.file("walk.dl"));
  EXPECT_NE(test::runProgramStatus("-convert " + folder.file("walk.dl") + " -to " + folder.file("walk.png"), log), 0);

  // A Sinclair QL screen is read only where the user can be asked: the conversion
  // refuses it, and no later reader takes its bytes for another format.
  ASSERT_TRUE(test::writeFileBytes(folder.file("screen.ql"), test::seededBytes(32768, 7)));
  EXPECT_NE(test::runProgramStatus("-convert " + folder.file("screen.ql") + " -to " + folder.file("ql.png"), log), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.file("ql.png")));
}

}  // namespace
}  // namespace od
