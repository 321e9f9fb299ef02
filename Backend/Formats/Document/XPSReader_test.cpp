/*
 * Checks the XPS importer against a two-page document that a Python script writes afresh for each
 * test. The fixture puts that document and a damaged one into a scratch folder before a test body
 * runs. One test calls the ODXPSImport functions directly and looks at sizes, single pixels and
 * refusals; the other opens the same file through a core context and looks at the document that
 * results. The expected sizes follow from page units × resolution / 96.
 */
#include "Backend/Formats/Document/XPSReader.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Two pages, 2 × 1 inches with a red rectangle over the top-left quarter, then 1 × 1.5
// inches with a blue one; XPS counts 96 units to the inch.
constexpr const char* kXPSScript = R"PY(
import sys, zipfile
ns = 'xmlns="http://schemas.microsoft.com/xps/2005/06"'
parts = {
  '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml"/>'
    '<Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/>'
    '<Default Extension="fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/></Types>',
  '_rels/.rels': '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation" Target="/FixedDocSeq.fdseq" Id="R0"/>'
    '</Relationships>',
  'FixedDocSeq.fdseq': '<FixedDocumentSequence %s><DocumentReference Source="/Documents/1/FixedDoc.fdoc"/>'
    '</FixedDocumentSequence>' % ns,
  'Documents/1/FixedDoc.fdoc': '<FixedDocument %s><PageContent Source="/Documents/1/Pages/1.fpage"/>'
    '<PageContent Source="/Documents/1/Pages/2.fpage"/></FixedDocument>' % ns,
  'Documents/1/Pages/1.fpage': '<FixedPage %s xml:lang="en" Width="192" Height="96">'
    '<Path Fill="#FFFF0000" Data="M 0,0 L 96,0 L 96,48 L 0,48 Z"/></FixedPage>' % ns,
  'Documents/1/Pages/2.fpage': '<FixedPage %s xml:lang="en" Width="96" Height="144">'
    '<Path Fill="#FF0000FF" Data="M 0,0 L 48,0 L 48,48 L 0,48 Z"/></FixedPage>' % ns,
}
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, text in parts.items():
        z.writestr(name, text)
)PY";

// Gives bytes 1 to 3 of a four-byte pixel and leaves out byte 0. The row is found through the
// context's own bytes per row, since rows may be padded beyond 4 × width. The caller must keep x
// and y inside the bitmap.
std::array<int, 3> pixel(CGContextRef c, std::size_t x, std::size_t y) {
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c) + 4 * x;
  return {p[1], p[2], p[3]};
}

class XPSReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here keeps the test body from running.
    ASSERT_TRUE(test::runPython(folder.path(), kXPSScript, "'" + xps + "'"));
    // A zip entry signature with plain text behind it, so the first four bytes alone look like a
    // package. The temporary stream closes at the end of the statement, which completes the file
    // before a test opens it.
    std::ofstream(bad, std::ios::binary) << "PK\x03\x04 not really a package";
  }
  // Must be declared before xps and bad, whose initialisers ask it for their paths.
  test::ScratchFolder folder;
  const std::string xps = folder.file("two.xps"), bad = folder.file("bad.xps");
};

// Pages are counted and drawn at the resolution asked, on white; what libgxps cannot
// open gives no pages and no picture, and a page too large for the budget is refused.
TEST_F(XPSReaderTest, PagesAreCountedAndDrawnAtTheResolution) {
  EXPECT_EQ(ODXPSImport::pagesOfXPSDocument(xps), 2);
  // At 96 pixels per inch one unit is one pixel, so the red path covers x below 96 and y below 48:
  // (10, 10) lies inside it, (150, 80) on bare page.
  CGContextRef page = ODXPSImport::bitmapFromXPSDocument(xps, 0, 96);
  ASSERT_TRUE(page);
  EXPECT_EQ(CGBitmapContextGetWidth(page), 192u);
  EXPECT_EQ(CGBitmapContextGetHeight(page), 96u);
  EXPECT_EQ(pixel(page, 10, 10), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(page, 150, 80), (std::array<int, 3>{255, 255, 255}));
  CGContextRelease(page);
  // Page indices start at 0. The second page's 96 × 144 units double at 192 pixels per inch to 192
  // × 288.
  CGImageRef second = ODXPSImport::imageFromXPSDocument(xps, 1, 192);
  ASSERT_TRUE(second);
  EXPECT_EQ(CGImageGetWidth(second), 192u);
  EXPECT_EQ(CGImageGetHeight(second), 288u);
  CGImageRelease(second);

  for (const std::string& path : {bad, folder.file("missing.xps")}) {
    EXPECT_EQ(ODXPSImport::pagesOfXPSDocument(path), 0) << path;
    EXPECT_EQ(ODXPSImport::imageFromXPSDocument(path, 0, 72), nullptr) << path;
  }
  EXPECT_EQ(ODXPSImport::imageFromXPSDocument(xps, 2, 72), nullptr) << "no third page";
  EXPECT_EQ(ODXPSImport::imageFromXPSDocument(xps, -1, 72), nullptr);
  // At 1e6 pixels per inch the page would measure 2,000,000 × 1,000,000 pixels.
  bool overBudget = false;
  EXPECT_EQ(ODXPSImport::bitmapFromXPSDocument(xps, 0, 1e6, &overBudget), nullptr);
  EXPECT_TRUE(overBudget);
}

// Opened as a file (the format found by detection): one page at 72 pixels per inch, named XPS; the page comes from the
// multi-page open preference, and a document of several pages keeps its count.
TEST_F(XPSReaderTest, OpenRoadTakesThePageThePreferencesChoose) {
  auto context = test::makeCoreContext();
  struct Case {
    int kind;
    SInt64 width, height;
    SInt32 pages, current;
  };
  // Kinds 0 and 1 expect the first page (192 × 72 / 96 = 144 wide), kind 3 the second (72 × 108).
  // A pages value of 0 leaves out the count checks below.
  for (const Case& c : {Case{0, 144, 72, 2, 0}, Case{1, 144, 72, 0, 0}, Case{3, 72, 108, 0, 0}}) {
    context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(c.kind)), "multipageOpenKindTIFF");
    auto document = test::openDocumentWithLoadIndex(context.get(), 1, xps);
    ASSERT_TRUE(document) << c.kind;
    EXPECT_EQ(getImageWidth(document.get()), c.width) << c.kind;
    EXPECT_EQ(getImageHeight(document.get()), c.height) << c.kind;
    EXPECT_EQ(document->bildPtr()->Format, FOUR_CHAR_CODE(".XPS"));
    EXPECT_DOUBLE_EQ(document->bildPtr()->Xdpi, 72);
    if (c.pages) {
      EXPECT_EQ(document->bildPtr()->Seiten, c.pages);
      EXPECT_EQ(document->bildPtr()->AktSeite, c.current);
    }
  }
  EXPECT_FALSE(test::openDocumentWithLoadIndex(context.get(), 1, bad)) << "nothing opened half-read";
}

}  // namespace
}  // namespace od
