#include "Browser/FileSystemModel/BaseModel/ODMultiPageDocument.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"
#include "Platform/PdfEngine/PdfTestFixtures.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

struct PagePixel {
  std::uint8_t a, r, g, b;
};
PagePixel pagePixelAt(CGImageRef image, std::size_t x, std::size_t y) {
  const std::uint8_t* p = CGDataProviderGetBytePtr(CGImageGetDataProvider(image)) + y * CGImageGetBytesPerRow(image) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}
bool isRed(PagePixel p) { return p.a == 255 && p.r > 200 && p.g < 60 && p.b < 60; }

// Three portrait pages (200 x 400 points; page n has a red bar n x 10 points wide at its
// bottom left): paging stays within the pages, and a preview in a wide box holds the
// whole page centred, upright, on white, with the rest transparent.
TEST(MultiPageDocument, PagesAndPreviewsOfAPDF) {
  test::ScratchFolder folder;
  const std::string pdf = folder.path() + "/three.pdf";
  ASSERT_TRUE(test::makeVectorPDF(pdf, 200, 400, 3));
  auto document = ODPDFDocumentImpl::initWithURL(pdf);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->numberOfPages(), 3u);
  EXPECT_EQ(document->currentPageNumber(), 0u);
  document->setCurrentPage(3);
  EXPECT_EQ(document->currentPageNumber(), 0u) << "past the last page is ignored";
  document->setCurrentPage(2);
  EXPECT_EQ(document->currentPageNumber(), 2u);
  document->setCurrentPage(static_cast<unsigned long>(-1));
  EXPECT_EQ(document->currentPageNumber(), 2u);

  EXPECT_EQ(document->newPreviewImageForPage(3, CGSizeMake(200, 100)), nullptr);
  // 200 x 100 pixels: the page is 50 x 100 at x 75.
  CGPtr<CGImage> first(document->newPreviewImageForPage(0, CGSizeMake(200, 100)));
  CGPtr<CGImage> third(document->newPreviewImageForPage(2, CGSizeMake(200, 100)));
  ASSERT_TRUE(first && third);
  EXPECT_EQ(CGImageGetWidth(third.get()), 200u);
  EXPECT_EQ(CGImageGetHeight(third.get()), 100u);
  EXPECT_EQ(pagePixelAt(third.get(), 20, 50).a, 0) << "beside the page";
  EXPECT_EQ(pagePixelAt(third.get(), 180, 50).a, 0);
  const PagePixel paper = pagePixelAt(third.get(), 75 + 40, 3);
  EXPECT_EQ(paper.a, 255);
  EXPECT_GT(paper.r + paper.g + paper.b, 3 * 250) << "white paper";
  // The bar is at the bottom: near the last rows, not the first.
  EXPECT_TRUE(isRed(pagePixelAt(third.get(), 75 + 7, 80)));
  EXPECT_FALSE(isRed(pagePixelAt(third.get(), 75 + 7, 20)));
  // 40 points in, only the third page's bar (30 points on the first page).
  EXPECT_TRUE(isRed(pagePixelAt(third.get(), 75 + 10, 80)));
  EXPECT_FALSE(isRed(pagePixelAt(first.get(), 75 + 10, 80)));

  const CGRect fitted = pageRectFittedInSize(200, 400, CGSizeMake(200, 100));
  EXPECT_EQ(fitted.origin.x, 75);
  EXPECT_EQ(fitted.size.width, 50);
  EXPECT_EQ(fitted.size.height, 100);
  EXPECT_TRUE(CGRectIsEmpty(pageRectFittedInSize(200, 400, CGSizeMake(0, 100))));
}

// What cannot be read has no pages and no previews; the base class has none either.
TEST(MultiPageDocument, UnreadableFilesHaveNoPages) {
  test::ScratchFolder folder;
  const std::string broken = folder.path() + "/broken.pdf";
  std::ofstream(broken) << "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\nxref\n0 9\ngarbage\n";
  const std::string missing = folder.path() + "/missing.pdf";
  for (const std::string& path : {broken, missing}) {
    auto document = ODPDFDocumentImpl::initWithURL(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->numberOfPages(), 0u) << path;
    EXPECT_EQ(document->newPreviewImageForPage(0, CGSizeMake(64, 64)), nullptr);
    document->setCurrentPage(0);
    EXPECT_EQ(document->currentPageNumber(), 0u);
  }
  EXPECT_EQ(ODPDFDocumentImpl::initWithURL(""), nullptr);
  ODMultiPageDocumentImpl plain;
  EXPECT_EQ(plain.numberOfPages(), 0u);
  EXPECT_EQ(plain.newPreviewImageForPage(0, CGSizeMake(8, 8)), nullptr);
}

// A PDF file's item pages through its document; deselected it goes back to page 0.
// Other files, and a PDF of one page, are no multi-page items.
TEST(MultiPageDocument, FileItemsOfPDFFilesPage) {
  test::ScratchFolder folder;
  const std::string pdf = folder.path() + "/Pages.PDF";
  const std::string single = folder.path() + "/one.pdf";
  ASSERT_TRUE(test::makeVectorPDF(pdf, 100, 100, 2));
  ASSERT_TRUE(test::makeVectorPDF(single, 100, 100, 1));
  std::ofstream(folder.path() + "/notes.txt") << "text";

  auto item = ODFileItem::make(pdf, nullptr);
  EXPECT_TRUE(item->isMultipageDocumentItem());
  EXPECT_EQ(item->numberOfPages(), 2);
  item->setSelected(true);
  item->setCurrentPage(1);
  EXPECT_EQ(item->currentPageNumber(), 1);
  item->setCurrentPage(2);
  item->setCurrentPage(-1);
  EXPECT_EQ(item->currentPageNumber(), 1);
  item->setSelected(false);
  EXPECT_EQ(item->currentPageNumber(), 0);

  EXPECT_FALSE(ODFileItem::make(single, nullptr)->isMultipageDocumentItem());
  auto text = ODFileItem::make(folder.path() + "/notes.txt", nullptr);
  EXPECT_FALSE(text->isMultipageDocumentItem());
  EXPECT_EQ(text->multiPageDocument(), nullptr);
  EXPECT_EQ(text->numberOfPages(), 0);
}

}  // namespace
}  // namespace od
