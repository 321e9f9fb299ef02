// Documents read through outside converters, opened through format detection. DjVu
// documents made by djvulibre's own encoders (c44, djvm): each page's pixels are those its
// reference decoder (ddjvu) gives, the page is the one the multi-page preference picks,
// the preview is page 1 at a quarter. XFIG drawings through fig2dev.
#include "Backend/Formats/Document/ConverterReaders.h"

#include <gtest/gtest.h>

#include <array>

#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

class DjVuReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::haveTool("c44") && test::haveTool("djvm") && test::haveTool("ddjvu") &&
                             test::havePillow(),
                         "djvulibre-bin and Pillow");
    // Three pages of 120 x 80, red, green and blue, the top left corner marked.
    ASSERT_TRUE(test::runCommand(
        "cd '" + folder.path + "' && /usr/bin/python3 -c \"from PIL import Image\n"
        "for i, c in enumerate([(200, 30, 30), (30, 200, 30), (30, 30, 200)]):\n"
        "    im = Image.new('RGB', (120, 80), c); im.paste((250, 250, 20), (0, 0, 16, 16)); im.save('p%d.ppm' % i)\" "
        "&& c44 p0.ppm p0.djvu && c44 p1.ppm p1.djvu && c44 p2.ppm p2.djvu && djvm -c three.djvu p0.djvu p1.djvu p2.djvu"));
  }
  /// The page as the reference decoder draws it, RGB rows.
  Bytes reference(int page) {
    const std::string ppm = folder.at("ref.ppm");
    EXPECT_TRUE(test::runCommand("ddjvu -format=ppm -page=" + std::to_string(page) + " '" + folder.at("three.djvu") +
                                 "' '" + ppm + "'"));
    const Bytes file = test::readFileBytes(ppm);
    return file.size() > 120 * 80 * 3 ? Bytes(file.end() - 120 * 80 * 3, file.end()) : Bytes();
  }
  static Bytes rgb(ODDocumentData* document) {
    const Bytes rgba = test::contextRGBA(getCurrentImageContext(document));
    Bytes out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
    return out;
  }
  test::TestFolder folder;
};

TEST_F(DjVuReaderTest, ThePreferencesPickThePage) {
  auto context = test::makeCoreContext();
  struct Case {
    int kind;
    int page;  // 1-based, as ddjvu counts
    SInt32 pages, current;
  };
  for (const Case& c : {Case{1, 1, 0, 0}, Case{3, 3, 0, 0}, Case{0, 1, 3, 0}}) {
    SCOPED_TRACE(c.kind);
    context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(c.kind)), "multipageOpenKindTIFF");
    auto document = test::openDocumentWithLoadIndex(context.get(), 1, folder.at("three.djvu"));
    ASSERT_TRUE(document);
    EXPECT_EQ(getImageWidth(document.get()), 120);
    EXPECT_EQ(getImageHeight(document.get()), 80);
    EXPECT_EQ(document->bildPtr()->Format, FOUR_CHAR_CODE("DJVU"));
    EXPECT_EQ(document->bildPtr()->Seiten, c.pages);
    EXPECT_EQ(document->bildPtr()->AktSeite, c.current);
    EXPECT_EQ(rgb(document.get()), reference(c.page));
  }
}

// The page a sub-image state asks for; the browser's preview, page 1 at a quarter.
TEST_F(DjVuReaderTest, SubImageAndPreview) {
  auto context = test::makeCoreContext();
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "multipageOpenKindTIFF");
  FSRef file{};
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(folder.at("three.djvu"), &file), noErr);
  SubImageState state{1, 1, 0};
  auto second = ODDocumentData::create(context.get());
  ASSERT_TRUE(readDjVuImage(context.get(), second.get(), &file, "three.djvu", 1, nullptr, false, nullptr, &state));
  EXPECT_EQ(second->bildPtr()->Seiten, 3);
  EXPECT_EQ(second->bildPtr()->AktSeite, 1);
  EXPECT_EQ(rgb(second.get()), reference(2));
  auto preview = ODDocumentData::create(context.get());
  ASSERT_TRUE(readDjVuImage(context.get(), preview.get(), &file, "three.djvu", 1, nullptr, true, nullptr, nullptr));
  EXPECT_EQ(getImageWidth(preview.get()), 30);
  EXPECT_EQ(getImageHeight(preview.get()), 20);
}

// Not a DjVu document under the name: nothing opened; asked interactively, the decoder's
// failure is "tool error" and stops the open.
TEST_F(DjVuReaderTest, ADamagedFileIsAToolError) {
  auto context = test::makeCoreContext();
  folder.write("bad.djvu", "AT&TFORM....DJVUjunkjunkjunk");
  EXPECT_FALSE(test::openDocumentWithLoadIndex(context.get(), 1, folder.at("bad.djvu")));
  FSRef file{};
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(folder.at("bad.djvu"), &file), noErr);
  auto document = ODDocumentData::create(context.get());
  UInt8 cancelled = 0;
  context->messageNormal = false;
  EXPECT_FALSE(readDjVuImage(context.get(), document.get(), &file, "bad.djvu", 0, nullptr, false, &cancelled, nullptr));
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(context->messageStr, "tool error");
  EXPECT_FALSE(readDjVuImage(context.get(), document.get(), &file, "bad.tif", 1, nullptr, false, nullptr, nullptr));
}

// An XFIG drawing through the XFIG converter at its own size: a red box of 2 x 1 inches
// drawn at the EPS import's 150 pixels an inch; a missing converter or a drawing it
// refuses is a tool error.
TEST(XFigReader, TheConverterDrawsTheDrawing) {
  OD_REQUIRE_INSTALLED(test::haveTool("fig2dev") && test::haveTool("gs"), "fig2dev and Ghostscript");
  test::TestFolder folder;
  folder.write("box.fig",
               "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n"
               "2 2 0 1 0 4 50 -1 20 0.000 0 0 -1 0 0 5\n\t 1200 1200 3600 1200 3600 2400 1200 2400 1200 1200\n");
  auto context = test::makeCoreContext();
  auto document = test::openDocumentWithLoadIndex(context.get(), 1, folder.at("box.fig"));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->bildPtr()->Format, FOUR_CHAR_CODE(".fig"));
  const SInt64 w = getImageWidth(document.get()), h = getImageHeight(document.get());
  EXPECT_NEAR(double(w), 300, 6);
  EXPECT_NEAR(double(h), 150, 6);
  const Bytes rgba = test::contextRGBA(getCurrentImageContext(document.get()));
  const auto at = [&](SInt64 x, SInt64 y) {
    const std::size_t i = std::size_t((y * w + x) * 4);
    return std::array<int, 3>{rgba[i], rgba[i + 1], rgba[i + 2]};
  };
  EXPECT_EQ(at(w / 2, h / 2), (std::array<int, 3>{255, 0, 0}));

  folder.write("broken.fig", "#FIG 3.2\nthis is no drawing\n");
  for (const char* converter : {"", "/nonexistent/"}) {
    SCOPED_TRACE(converter);
    if (*converter) context->stdUserDefaults()->setObject(PropertyValue(std::string(converter)), "ODXfigPath");
    const std::string name = *converter ? "box.fig" : "broken.fig";
    const Bytes bytes = test::readFileBytes(folder.at(name));
    FSRef file{};
    ASSERT_EQ(FSRefFromPOSIXPathUnchecked(folder.at(name), &file), noErr);
    auto failed = ODDocumentData::create(context.get());
    UInt8 cancelled = 0;
    context->messageNormal = false;
    context->messageStr.clear();
    EXPECT_FALSE(readXFIGImage(context.get(), failed.get(), bytes.data(), SInt64(bytes.size()), &file, name, 1,
                               nullptr, &cancelled));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(context->messageStr, "tool error");
  }
}

// An SVG drawing through vectorprint and the PDF reader: a red rectangle over a quarter of
// a 2 x 1 inch drawing lands in that quarter of the picture; a drawing that is no XML is a
// tool error.
TEST(SVGReader, VectorprintDrawsTheDrawing) {
  setVectorprintToolPath(OD_VECTORPRINT_PATH);
  test::TestFolder folder;
  folder.write("d.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\" viewBox=\"0 0 200 100\">"
               "<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#ff0000\"/></svg>");
  auto context = test::makeCoreContext();
  auto document = test::openDocumentWithLoadIndex(context.get(), 1, folder.at("d.svg"));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->bildPtr()->Format, FOUR_CHAR_CODE("svg "));
  const SInt64 w = getImageWidth(document.get()), h = getImageHeight(document.get());
  EXPECT_EQ(w, 2 * h);
  const Bytes rgba = test::contextRGBA(getCurrentImageContext(document.get()));
  const auto at = [&](SInt64 x, SInt64 y) {
    const std::size_t i = std::size_t((y * w + x) * 4);
    return std::array<int, 3>{rgba[i], rgba[i + 1], rgba[i + 2]};
  };
  EXPECT_EQ(at(w / 8, h / 8), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(w * 3 / 4, h * 3 / 4), (std::array<int, 3>{255, 255, 255}));

  folder.write("broken.svg", "<svg width=\"10\"");
  FSRef file{};
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(folder.at("broken.svg"), &file), noErr);
  auto failed = ODDocumentData::create(context.get());
  UInt8 cancelled = 0;
  context->messageNormal = false;
  context->messageStr.clear();
  EXPECT_FALSE(readSVGImage(context.get(), failed.get(), &file, "broken.svg", 1, nullptr, &cancelled));
  EXPECT_EQ(cancelled, 1);
  // A drawing that does not parse is damaged, said once, in librsvg's or vectorprint's words.
  EXPECT_EQ(context->messageStr,
            "The file \"broken.svg\" is damaged: its drawing does not parse (the document ends or breaks off before "
            "its svg element).");

  const auto pdfHead = [&] {
    const Bytes pdf = test::readFileBytes(folder.at("d.pdf"));
    return std::string(pdf.begin(), pdf.begin() + std::ptrdiff_t(std::min<std::size_t>(5, pdf.size())));
  };
  // The batch's conversion writes the PDF under its name; a failed one is a tool error
  // and keeps the file that was there.
  FSRef drawing{}, out{};
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(folder.at("d.svg"), &drawing), noErr);
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(folder.path, &out), noErr);
  ASSERT_TRUE(convertSVGFileToPDF(context.get(), "d.pdf", &drawing, &out));
  EXPECT_EQ(pdfHead(), "%PDF-");
  context->messageStr.clear();
  EXPECT_FALSE(convertSVGFileToPDF(context.get(), "d.pdf", &file, &out));
  EXPECT_EQ(context->messageStr, "tool error");
  EXPECT_EQ(pdfHead(), "%PDF-");
  std::size_t entries = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder.path)) entries += !item.path().empty();
  EXPECT_EQ(entries, 3u);  // the two drawings and the PDF, no part left behind
}

// The real program converts a DjVu document, an XFIG drawing and an SVG drawing as a
// user does, each result checked by a program of its own (ddjvu, Ghostscript over
// fig2dev's EPS, Pillow).
TEST(ConverterFormatsProgram, OrdalithConvertsThroughTheConverters) {
  OD_REQUIRE_INSTALLED(test::haveTool("c44") && test::haveTool("djvm") && test::haveTool("ddjvu") &&
                           test::haveTool("fig2dev") && test::haveTool("gs") && test::haveTool("identify") &&
                           test::havePillow() && test::havePythonModule("numpy") && test::haveTool("rsvg-convert"),
                       "djvulibre-bin, fig2dev, Ghostscript, ImageMagick, librsvg2-bin, Pillow and numpy");
  OD_REQUIRE_INSTALLED(!test::ordalithProgram().empty(), "the ordalith program of this build (target ordalith)");
  test::TestFolder folder;
  const std::string log = folder.at("log.txt");
  const auto logText = [&] { return test::captureCommand("cat '" + log + "'"); };
  // The largest colour difference of two pictures, -1 when their sizes differ; with
  // edges, the share of pixels (in thousandths) that differ by more than 8, since two
  // rasterisers smooth a line's edges each their own way.
  const auto difference = [&](const std::string& a, const std::string& b, bool edges = false) {
    const std::string said = test::captureCommand(
        "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image\n"
        "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int16)\n"
        "b = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int16)\n"
        "d = np.abs(a - b).max(axis=2) if a.shape == b.shape else None\n"
        "print(-1 if d is None else int(1000 * (d > 8).mean()) if sys.argv[3] == '1' else int(d.max()))\" '" + a +
        "' '" + b + "' " + (edges ? "1" : "0"));
    return std::atoi(said.c_str());
  };

  // DjVu: three pages made by c44 and djvm; the program opens the first.
  ASSERT_TRUE(test::runCommand(
      "cd '" + folder.path + "' && /usr/bin/python3 -c \"from PIL import Image\n"
      "for i, c in enumerate([(200, 30, 30), (30, 200, 30), (30, 30, 200)]):\n"
      "    im = Image.new('RGB', (120, 80), c); im.paste((250, 250, 20), (0, 0, 16, 16)); im.save('p%d.ppm' % i)\" "
      "&& c44 p0.ppm p0.djvu && c44 p1.ppm p1.djvu && c44 p2.ppm p2.djvu && djvm -c three.djvu p0.djvu p1.djvu p2.djvu"
      " && ddjvu -format=ppm -page=1 three.djvu page1.ppm"));
  ASSERT_TRUE(test::convertWithProgram(folder.at("three.djvu"), folder.at("three.png"), "PNG", log)) << logText();
  EXPECT_EQ(difference(folder.at("three.png"), folder.at("page1.ppm")), 0);

  // XFIG: a filled box, as Ghostscript draws fig2dev's EPS of it at 150 pixels an inch.
  folder.write("box.fig",
               "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n"
               "2 2 0 1 0 4 50 -1 20 0.000 0 0 -1 0 0 5\n\t 1200 1200 3600 1200 3600 2400 1200 2400 1200 1200\n");
  ASSERT_TRUE(test::runCommand("fig2dev -L eps '" + folder.at("box.fig") + "' '" + folder.at("box.eps") +
                               "' && gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r150 -sOutputFile='" +
                               folder.at("box-reference.png") + "' '" + folder.at("box.eps") + "'"));
  ASSERT_TRUE(test::convertWithProgram(folder.at("box.fig"), folder.at("box.png"), "PNG", log)) << logText();
  const int box = difference(folder.at("box.png"), folder.at("box-reference.png"), true);
  EXPECT_GE(box, 0);
  EXPECT_LE(box, 5);

  // SVG: a red quarter of a 2 x 1 inch drawing.
  folder.write("d.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\" viewBox=\"0 0 200 100\">"
               "<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#ff0000\"/></svg>");
  ASSERT_TRUE(test::convertWithProgram(folder.at("d.svg"), folder.at("d.png"), "PNG", log)) << logText();
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                                 "im = Image.open('" + folder.at("d.png") + "').convert('RGB'); w, h = im.size\n"
                                 "print(w == 2 * h, im.getpixel((w // 8, h // 8)), im.getpixel((3 * w // 4, 3 * h // 4)))\""),
            "True (255, 0, 0) (255, 255, 255)\n");
  // In CSS pixels, 96 an inch: a drawing of 200 x 100 pixels opens at that size, as
  // rsvg-convert draws it.
  folder.write("px.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100px\">"
               "<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#ff0000\"/></svg>");
  ASSERT_TRUE(test::convertWithProgram(folder.at("px.svg"), folder.at("px.png"), "PNG", log)) << logText();
  ASSERT_TRUE(test::runCommand("rsvg-convert -o '" + folder.at("px-reference.png") + "' '" + folder.at("px.svg") + "'"));
  const std::string sizes = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image\n"
      "print(*(a == b for a, b in zip(Image.open(sys.argv[1]).size, Image.open(sys.argv[2]).size)))\" '" +
      folder.at("px.png") + "' '" + folder.at("px-reference.png") + "'");
  EXPECT_EQ(sizes, "True True\n");
}

}  // namespace
}  // namespace od
