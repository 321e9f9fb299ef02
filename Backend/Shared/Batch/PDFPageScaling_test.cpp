/*
 * Checks PDF scaling on real documents: Ghostscript makes the sources, the code under test scales
 * them and pdfinfo reads the page sizes back. Further tests cover refused input, with the older
 * target left intact, and the limits of the stored factor.
 */
#include "Backend/Shared/Batch/PDFPageScaling.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Batch/BatchTestSupport.h"

namespace od {
namespace {

using PDFPageScaling = test::BatchTest;

/// A PDF of pages of width x height points drawn by Ghostscript from PostScript.
bool makePDF(const std::string& path, int width, int height, int pages) {
  std::ofstream ps(path + ".ps");
  ps << "%!PS\n<< /PageSize [" << width << " " << height << "] >> setpagedevice\n";
  for (int n = 1; n <= pages; ++n) ps << "0 0 1 setrgbcolor 10 10 " << n * 10 << " 20 rectfill showpage\n";
  // Closed before the command runs, or ps2pdf could read a file whose last bytes are still in the
  // stream's buffer.
  ps.close();
  // Ghostscript may turn pages to suit their content; with that off, 200 x 100 stays 200 x 100.
  return test::runCommand("ps2pdf -dAutoRotatePages=/None '" + path + ".ps' '" + path + "'");
}

/// The page sizes pdfinfo (poppler's, an independent reader) gives, "w x h" each.
std::vector<std::string> pageSizes(const std::string& path) {
  bool ok = false;
  const std::string out = test::captureCommand("pdfinfo -f 1 -l 9 '" + path + "'", &ok);
  EXPECT_TRUE(ok) << "pdfinfo is needed";
  std::vector<std::string> sizes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("size: ");
    // Both conditions are needed: "File size:" has the size but not the start, "Pages:" the start
    // but not the size.
    if (line.rfind("Page", 0) != 0 || at == std::string::npos) continue;
    // From "Page 1 size: 100 x 50 pts" this cuts "100 x 50": past the six characters of "size: "
    // and up to " pts".
    std::string size = line.substr(at + 6, line.find(" pts") - at - 6);
    size.erase(0, size.find_first_not_of(' '));
    sizes.push_back(size);
  }
  return sizes;
}

TEST_F(PDFPageScaling, EveryPageIsScaledByTheFactor) {
  const std::string source = scratch.file("two.pdf"), target = scratch.file("out/two.pdf");
  ASSERT_TRUE(makePDF(source, 200, 100, 2));
  makeFolder("out");
  std::string why;
  ASSERT_TRUE(writeScaledPDF(source, target, 50, &why)) << why;
  EXPECT_EQ(pageSizes(target), (std::vector<std::string>{"100 x 50", "100 x 50"}));
  // Scaled from the 200 x 100 source again, not from the 100 x 50 result, hence 500 x 250.
  ASSERT_TRUE(writeScaledPDF(source, target, 250, &why)) << why;  // over the earlier result
  EXPECT_EQ(pageSizes(target), (std::vector<std::string>{"500 x 250", "500 x 250"}));
}

TEST_F(PDFPageScaling, ANonPDFWritesNothingAndLeavesTheTarget) {
  const std::string source = makeFile("note.pdf", "not a PDF at all");
  const std::string target = makeFile("out/note.pdf", "earlier");
  std::string why;
  EXPECT_FALSE(writeScaledPDF(source, target, 50, &why));
  EXPECT_FALSE(why.empty());
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
  // The run reports the file and goes on.
  const FSRef file = refOf(source), folder = refOf(scratch.file("out"));
  T_BatchFileRecS entry{};
  EXPECT_TRUE(scaleListedPDFPages(context.get(), &entry, &file, &folder, "note.pdf"));
}

TEST_F(PDFPageScaling, StoredFactorIsHeldToItsRange) {
  struct Case {
    double stored, used;
  };
  // One value inside the range, one below, one above, and a fraction that must not be rounded.
  for (const Case c : {Case{100, 100}, Case{5, 10}, Case{600, 500}, Case{37.5, 37.5}}) {
    context->stdUserDefaults()->setDouble(c.stored, "ODScaleFactor");
    EXPECT_DOUBLE_EQ(storedPDFScaleFactor(context.get()), c.used) << c.stored;
  }
}

}  // namespace
}  // namespace od
