/*
 * Checks both picture exports on PDFs built in memory or by img2pdf, in a scratch folder. The
 * helpers put numbered PDF objects together as text, and each test writes the file, runs an export
 * and compares file names, bytes or pixels. Where a PDF is built by hand, the object numbers in
 * its resource strings must agree with the numbering of documentWith.
 */
#include "Backend/Formats/PDF/PDFImageExtraction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Backend/Formats/PDF/PDFTestSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

// Turns file bytes into a string, the form in which the PDF builders take stream contents.
std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A page of the given content drawing the XObjects of resources; objects from 3 on.
struct PageSpec {
  std::string content;
  std::string xobjects;  // "/Im1 5 0 R ..." (object numbers fixed by the caller)
};

// Each page takes two object numbers from 3 on, so the extra objects start at 3 + 2 * pages: at 5
// for one page, at 7 for two. The callers' resource strings rely on this.
std::string documentWith(const std::vector<PageSpec>& pages, const std::vector<std::string>& extraObjects) {
  // 1 catalog, 2 pages, then per page: the page and its content; then the extra objects.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  const int first = 3;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int page = first + int(i) * 2;
    kids += std::to_string(page) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << " +
                     pages[i].xobjects + " >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    bodies.push_back(test::streamObject("", pages[i].content));
  }
  // The page tree is object 2 and lists all pages, so its body is filled in only after the loop.
  // The empty entry pushed at the start kept the later numbers right.
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  bodies.insert(bodies.end(), extraObjects.begin(), extraObjects.end());
  return test::assemblePDF(bodies);
}

// Without a /Filter the samples are stored raw, so this picture takes the decoding branch and
// comes out as .tif.
std::string greyImage(int w, int h) {
  return test::streamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                                std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                            test::greyRamp(w, h));
}

// The DCTDecode filter marks the stream as a JPEG, whose bytes the export hands on as they are.
// The caller passes the JPEG's own size.
std::string jpegImage(const std::string& jpeg, int w, int h) {
  return test::streamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                                std::to_string(h) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                            jpeg);
}

// A directory is listed in no fixed order, so the names are sorted before they are compared.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PDFImageExtraction, StoredPicturesUnchangedAndDecodedOnesAsTIFFLikePdfimages) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools() && test::havePillow(), "poppler-utils, img2pdf and Pillow");
  ScratchFolder folder;
  // One JPEG, one JPEG 2000 and one PNG, so that each branch of the export, two stored and one
  // decoded, gets a picture.
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "im = Image.linear_gradient('L').resize((40, 30)).convert('RGB')\n"
                              "im.save(sys.argv[1] + '/a.jpg', quality=80)\n"
                              "im.rotate(90, expand=True).save(sys.argv[1] + '/b.jp2')\n"
                              "Image.merge('RGB', [im.getchannel(0), Image.new('L', (40, 30), 90), im.getchannel(0).transpose(0)]).save(sys.argv[1] + '/c.png')\n",
                              folder.path()));
  const std::string pdf = folder.file("mix.pdf");
  ASSERT_TRUE(test::runCommand("img2pdf -o " + pdf + " " + folder.file("a.jpg") + " " + folder.file("b.jp2") + " " +
                               folder.file("c.png")));
  std::filesystem::create_directory(folder.file("out"));
  std::filesystem::create_directory(folder.file("ref"));
  EXPECT_EQ(extractPDFImagesToFolder(pdf, folder.file("out"), "mix"), 1);
  // One counter runs across all kinds, so the numbers go on from .jpg to .jp2 to .tif.
  EXPECT_EQ(filesIn(folder.file("out")), (std::vector<std::string>{"mix0001.jpg", "mix0002.jp2", "mix0003.tif"}));
  ASSERT_TRUE(test::runCommand("pdfimages -all " + pdf + " " + folder.file("ref/all")));
  EXPECT_EQ(test::readFileBytes(folder.file("out/mix0001.jpg")), test::readFileBytes(folder.file("ref/all-000.jpg")));
  EXPECT_EQ(test::readFileBytes(folder.file("out/mix0002.jp2")), test::readFileBytes(folder.file("ref/all-001.jp2")));
  // img2pdf puts each picture on a page of its own, so page 3 holds the PNG's picture. TIFF and
  // PNG files differ as bytes, hence the comparison of size and RGB pixels below.
  ASSERT_TRUE(test::runCommand("pdfimages -png -f 3 " + pdf + " " + folder.file("ref/png")));
  EXPECT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "a = Image.open(sys.argv[1] + '/out/mix0003.tif'); b = Image.open(sys.argv[1] + '/ref/png-000.png')\n"
                              "assert a.size == b.size and a.convert('RGB').tobytes() == b.convert('RGB').tobytes()\n",
                              folder.path()));
  // The list starts with two heading lines, which tail drops. The three lines left match the three
  // files written.
  const std::string list = test::captureCommand("pdfimages -list " + pdf + " | tail -n +3 | wc -l");
  EXPECT_EQ(std::atoi(list.c_str()), 3);
}

TEST(PDFImageExtraction, RepeatedPicturesOnceInlineOnesEveryTime) {
  ScratchFolder folder;
  // The samples follow directly in the page content, so there is no object whose identity could
  // mark the second drawing as a repeat.
  const std::string inlineImage = "BI /W 12 /H 12 /BPC 8 /CS /G ID " + test::greyRamp(12, 12) + " EI";
  // Page 1: the stored picture, an inline picture twice, the form drawing the picture
  // again; page 2: the stored picture once more. Object 7 the picture, 8 the form.
  const std::string pdf = documentWith(
      {{"q 10 0 0 10 0 0 cm /Im1 Do Q q " + inlineImage + " Q q " + inlineImage + " Q /Fm1 Do",
        "/Im1 7 0 R /Fm1 8 0 R"},
       {"/Im1 Do", "/Im1 7 0 R"}},
      {greyImage(16, 16), test::streamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << "
                                             "/XObject << /Im1 7 0 R >> >>",
                                             "/Im1 Do")});
  test::writeFileBytes(folder.file("doc.pdf"), std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
  std::filesystem::create_directory(folder.file("out"));
  extractPDFImagesToFolder(folder.file("doc.pdf"), folder.file("out"), "doc");
  // Five drawings give three files: the stored picture once and the inline one twice. The drawing
  // through the form and the one on page 2 are repeats and take no number.
  EXPECT_EQ(filesIn(folder.file("out")), (std::vector<std::string>{"doc0001.tif", "doc0002.tif", "doc0003.tif"}));
  // A source that cannot be read writes nothing and still answers 1.
  EXPECT_EQ(extractPDFImagesToFolder(folder.file("missing.pdf"), folder.file("out"), "x"), 1);
}

TEST(PDFImageExtraction, FirstPictureOfAScannedPage) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils, img2pdf and ImageMagick");
  ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("convert -size 64x48 gradient:red-blue " + folder.file("scan.jpg")));
  const auto jpeg = test::readFileBytes(folder.file("scan.jpg"));
  ASSERT_TRUE(test::runCommand("img2pdf -o " + folder.file("img2pdf.pdf") + " " + folder.file("scan.jpg")));
  struct Case {
    const char* what;
    std::string pdf;
    bool found;
  };
  // An 8 x 8 logo falls under the limit of 11 and leaves one picture, while one of 11 x 11 counts
  // and makes two. Drawing the scan twice still counts one. In the last case the two pages take
  // objects 3 to 6, so the scan is object 7, and the empty second page alone is enough for a
  // refusal.
  const Case cases[] = {
      {"a scan made by img2pdf", text(test::readFileBytes(folder.file("img2pdf.pdf"))), true},
      {"the scan beside an 8 x 8 logo",
       documentWith({{"/Scan Do /Logo Do", "/Scan 5 0 R /Logo 6 0 R"}}, {jpegImage(text(jpeg), 64, 48), greyImage(8, 8)}),
       true},
      {"two pictures of 11 x 11 and more",
       documentWith({{"/Scan Do /Logo Do", "/Scan 5 0 R /Logo 6 0 R"}}, {jpegImage(text(jpeg), 64, 48), greyImage(11, 11)}),
       false},
      {"the same picture drawn twice", documentWith({{"/Scan Do /Scan Do", "/Scan 5 0 R"}}, {jpegImage(text(jpeg), 64, 48)}),
       true},
      {"two pages", documentWith({{"/Scan Do", "/Scan 7 0 R"}, {"", ""}}, {jpegImage(text(jpeg), 64, 48)}), false},
  };
  for (const auto& c : cases) {
    test::writeFileBytes(folder.file("case.pdf"), std::vector<std::uint8_t>(c.pdf.begin(), c.pdf.end()));
    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(extractFirstPDFImageData(folder.file("case.pdf"), &buffer, &length), c.found) << c.what;
    if (c.found) {
      // Equality with the source file shows that the JPEG was handed over as stored, not decoded
      // and compressed again.
      EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + length), jpeg) << c.what;
    } else {
      // The function clears the pointer before it parses, so a refusal leaves null.
      EXPECT_EQ(buffer, nullptr) << c.what;
    }
    // This also runs for the refused cases, as free accepts null.
    std::free(buffer);
  }
}

// The header asks for 16,000,000 bytes of samples and the stream has 20. The decoder has to
// refuse, and the export then writes no file at all, not even a padded or empty one.
TEST(PDFImageExtraction, PictureLargerThanItsStreamIsNotDecoded) {
  ScratchFolder folder;
  // A picture that claims 4000 x 4000 samples over 20 stored bytes.
  const std::string pdf = documentWith(
      {{"/Im1 Do", "/Im1 5 0 R"}},
      {test::streamObject("/Type /XObject /Subtype /Image /Width 4000 /Height 4000 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8",
                          std::string(20, 'x'))});
  test::writeFileBytes(folder.file("doc.pdf"), std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
  std::filesystem::create_directory(folder.file("out"));
  extractPDFImagesToFolder(folder.file("doc.pdf"), folder.file("out"), "doc");
  EXPECT_TRUE(filesIn(folder.file("out")).empty());
}

}  // namespace
}  // namespace od
