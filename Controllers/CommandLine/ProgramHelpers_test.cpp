// The helpers that live beside ordalith (vectorprint for SVG, wavedump for ECW): a file
// whose helper is missing fails naming the helper, and an ECW file that GDAL cannot
// read without its ECW driver names the driver, as MrSID does, rather than either
// being taken for a file of no known format; nor is a GIMP file of a version the reader
// does not take.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

TEST(ProgramHelpers, AMissingHelperOrDriverIsNamed) {
  const std::string built = test::ordalithProgram();
  ASSERT_FALSE(built.empty());
  test::ScratchFolder folder;
  std::ofstream(folder.file("a.svg"))
      << "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='20' height='10' fill='red'/></svg>";
  // Bytes no driver GDAL has takes for a picture.
  std::ofstream(folder.file("a.ecw")) << std::string(300, '\x5a');
  // What GIMP 2.10 writes begins with its file version 11.
  std::ofstream(folder.file("a.xcf"), std::ios::binary) << std::string("gimp xcf v011\0", 14) << std::string(64, '\0');
  // A JPEG XR picture by jxrlib's own encoder, through the decoder process (which a
  // program alone still finds in the build tree it was built in).
  std::ofstream(folder.file("a.pnm"), std::ios::binary) << "P6\n4 2\n255\n" << std::string(24, '\x40');
  const bool encoder = test::haveTool("JxrEncApp") &&
                       test::runCommand("JxrEncApp -i " + folder.file("a.pnm") + " -o " + folder.file("a.jxr") + " -q 1");
  OD_REQUIRE_INSTALLED(encoder, "libjxr-tools");
  // The program alone in a folder of its own: none of its helpers beside it.
  fs::create_directory(folder.file("alone"));
  const std::string alone = folder.file("alone/ordalith");
  fs::copy_file(built, alone);
  struct Case {
    std::string program, input;
    int status;
    std::string said;  // empty: a picture is written
  } cases[] = {
      {alone, "a.svg", 1, "SVG files need the vectorprint helper beside ordalith, which is missing"},
      {alone, "a.ecw", 1, "ECW files need the wavedump helper beside ordalith, which is missing"},
      {built, "a.ecw", 1, "reading it needs GDAL's ECW driver, which is not installed"},
      {built, "a.xcf", 1, "a GIMP image of file version 11, which Ordalith does not read"},
      {built, "a.svg", 0, ""},
      {built, "a.jxr", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.input);
    const std::string out = folder.file("out.png"), log = folder.file("log.txt");
    fs::remove(out);
    const int status = std::system(("'" + c.program + "' -convert '" + folder.file(c.input) + "' -to '" + out +
                                    "' -format PNG >'" + log + "' 2>&1").c_str());
    const std::string said = test::captureCommand("cat '" + log + "'");
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("no format that Ordalith recognises"), std::string::npos) << said;
    EXPECT_EQ(fs::exists(out), c.said.empty());
  }
}

}  // namespace
}  // namespace od
