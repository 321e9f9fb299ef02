// What a conversion loads: the drawing libraries (cairo, pango and the thirty-odd
// libraries they bring) are mapped only when a step draws a path or text, and libarchive
// only when an archive is opened, so that a short conversion does not pay for them at
// its start; a step that draws still finds them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(StartUp, DrawingAndArchiveLibrariesLoadOnlyWhenUsed) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (64, 64), (10, 20, 30)).save(sys.argv[1] + '/in.png')\n",
                              folder.path()));
  std::ofstream(folder.file("lsan.supp")) << "leak:libfontconfig.so\n";
  struct Case {
    std::string steps;
    bool draws;
  } cases[] = {{"-width 32", false}, {"-text 2,40,30 FF0000 Sans Hi", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    // The dynamic loader lists every library it maps. fontconfig keeps a few bytes to
    // the end, which a sanitizer build would report as leaked.
    bool ok = false;
    const std::string loaded =
        test::captureCommand("(LSAN_OPTIONS=suppressions='" + folder.file("lsan.supp") + "' LD_DEBUG=files '" +
                                 test::ordalithProgram() + "' -convert '" + folder.file("in.png") +
                                 "' " + c.steps + " -format PNG -to '" + folder.file("out.png") + "' 2>&1)",
                             &ok);
    ASSERT_TRUE(ok) << loaded;
    ASSERT_NE(loaded.find("file=libpng16.so"), std::string::npos) << "no list of mapped libraries";
    EXPECT_EQ(loaded.find("file=libcairo.so") != std::string::npos, c.draws);
    EXPECT_EQ(loaded.find("file=libpango-1.0.so") != std::string::npos, c.draws);
    EXPECT_EQ(loaded.find("file=libarchive.so"), std::string::npos);
    const std::string red = test::captureCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "print(sum(1 for p in Image.open(sys.argv[1]).convert('RGB').getdata() if p[0] > 150))\" '" +
        folder.file("out.png") + "'");
    EXPECT_EQ(std::stoi(red) > 0, c.draws) << "red pixels: " << red;
  }
}

}  // namespace
}  // namespace od
