#include "Tools/Vectorprint/VectorprintRules.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include "Backend/Utils/Files/TestFolder.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::vectorprint {
namespace {

TEST(VectorprintRules, CommandLines) {
  using Args = std::vector<std::string>;
  for (const Args& bad : {Args{}, Args{"-maxw", "10"}, Args{"-maxw", "1", "-maxw", "2", "a.svg"},
                          Args{"-time"}, Args{"-maxh", "12px", "a.svg"}, Args{"-size", "1", "a.svg"}})
    EXPECT_FALSE(parseCommandLine(bad, "/work")) << (bad.empty() ? "none" : bad[0]);
  const auto o = parseCommandLine({"-maxw", "500", "-maxh", "", "-time", "0.5", "art/../d.svg", "x.pdf", "more"}, "/w");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->maxWidth, 500);
  EXPECT_EQ(o->maxHeight, 0);  // an empty value counts as 0
  EXPECT_EQ(o->time, 0.5);
  EXPECT_EQ(o->svgPath, "/w/d.svg");
  EXPECT_EQ(o->pdfPath, "/w/x.pdf");
  EXPECT_EQ(parseCommandLine({"pics/a.svg"}, "/w")->pdfPath, "/w/pics/a.pdf");
}

TEST(VectorprintRules, Lengths) {
  const FontLengths font{16, 8};
  struct Case {
    const char* text;
    std::optional<double> length;
  };
  for (const Case& c : {Case{"2in", 144}, Case{"5cm", 141.75}, Case{"10pc", 120}, Case{"50%", 1000}, Case{"12 px", 9},
                        Case{"12", 9}, Case{"12pt", 12}, Case{"2em", 32}, Case{"3ex", 24}, Case{"7mm", 19.845}, Case{"12px;", {}},
                        Case{"mx", {}}, Case{"12mx", {}}, Case{" 12", {}}, Case{"", {}}, Case{"inf", {}}}) {
    SCOPED_TRACE(c.text);
    const std::optional<double> got = parseLength(c.text, 1000, font);
    ASSERT_EQ(got.has_value(), c.length.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.length, 1e-9);
    }
  }
}

int run(const std::string& arguments) {
  const int status = std::system((std::string(OD_VECTORPRINT_PATH) + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program: a red rectangle of a drawing 2 x 1 inches lands on a page of 144 x 72
// points where the drawing put it; the statuses of the table; an existing PDF untouched.
TEST(Vectorprint, ConvertsAndAnswersItsStatuses) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo") && test::haveTool("pdftoppm") && test::havePillow(),
                       "poppler-utils and Pillow");
  test::TestFolder folder;
  folder.write("d.svg",
               "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\" "
               "viewBox=\"0 0 200 100\"><rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#ff0000\"/></svg>\n");
  ASSERT_EQ(run("'" + folder.at("d.svg") + "'"), 0);
  const std::string info = test::captureCommand("pdfinfo '" + folder.at("d.pdf") + "'");
  EXPECT_NE(info.find("Page size:       144 x 72 pts"), std::string::npos) << info;
  ASSERT_TRUE(test::runCommand("pdftoppm -r 72 -png -singlefile '" + folder.at("d.pdf") + "' '" + folder.at("d") + "'"));
  const std::string colours = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB'); print(im.size, im.getpixel((20, 10)), im.getpixel((120, 60)))\" '" +
      folder.at("d.png") + "'");
  EXPECT_EQ(colours, "(144, 72) (255, 0, 0) (255, 255, 255)\n");
  folder.write("old.pdf", "kept");
  EXPECT_EQ(run("'" + folder.at("d.svg") + "' '" + folder.at("old.pdf") + "'"), 208);
  EXPECT_EQ(folder.read("old.pdf"), "kept");
  EXPECT_EQ(run("'" + folder.at("none.svg") + "' '" + folder.at("n.pdf") + "'"), 213);
  EXPECT_EQ(run("-maxw"), 206);
  // Drawings that do not parse: cut inside the root element's tag, or after it.
  folder.write("broken.svg", "<svg width=\"10\"");
  EXPECT_EQ(run("'" + folder.at("broken.svg") + "'"), 253);
  EXPECT_FALSE(std::filesystem::exists(folder.at("broken.pdf")));
  folder.write("cut.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"4\"");
  EXPECT_EQ(run("'" + folder.at("cut.svg") + "'"), 253);
  EXPECT_FALSE(std::filesystem::exists(folder.at("cut.pdf")));
}

}  // namespace
}  // namespace od::vectorprint
