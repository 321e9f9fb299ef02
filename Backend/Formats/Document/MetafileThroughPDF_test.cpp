#include "Backend/Formats/Document/MetafileThroughPDF.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Formats/Document/Metafile.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

// A program drawing through libEMF: a red rectangle (20, 20)-(120, 80), a blue ellipse in
// (160, 40)-(280, 120) and a blue triangle, on a frame of 100 × 60 mm, with the null pen
// (which emf2svg still strokes in the fill colour, and renderers smooth each their way).
// Its reference device has 3.2 units to the millimetre: the 320 × 192 units emf2svg
// reports are not the 283.5 × 170.1 points of the frame.
constexpr const char* kDrawingProgram = R"(#include <libEMF/emf.h>
int main(int, char** argv) {
  RECT frame = {0, 0, 10000, 6000};
  HDC dc = CreateEnhMetaFileA(0, argv[1], &frame, "test\0\0");
  SelectObject(dc, CreatePen(PS_NULL, 0, RGB(0, 0, 0)));
  SelectObject(dc, CreateSolidBrush(RGB(220, 0, 0)));
  Rectangle(dc, 20, 20, 120, 80);
  SelectObject(dc, CreateSolidBrush(RGB(0, 0, 200)));
  Ellipse(dc, 160, 40, 280, 120);
  POINT pts[3] = {{40, 120}, {120, 180}, {20, 180}};
  Polygon(dc, pts, 3);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  return 0;
}
)";

struct EMFHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document;
  EMFHarness() { context->stdUserDefaults()->setDouble(72, "ODPDFImportResolution"); }
  void fresh() { document = ODDocumentData::create(context.get()); }
  SInt64 width() { return getImageWidth(document.get()); }
  SInt64 height() { return getImageHeight(document.get()); }
  /// The RGBA of the rectangle (x, y, w, h) of the picture.
  Bytes crop(SInt64 x, SInt64 y, SInt64 w, SInt64 h) {
    const Bytes all = test::documentRGBA(document.get());
    Bytes out;
    for (SInt64 r = y; r < y + h; ++r)
      out.insert(out.end(), all.begin() + (r * width() + x) * 4, all.begin() + (r * width() + x + w) * 4);
    return out;
  }
  std::array<int, 3> pixel(SInt64 x, SInt64 y) {
    const Bytes all = test::documentRGBA(document.get());
    const std::size_t at = std::size_t((y * width() + x) * 4);
    return {all[at], all[at + 1], all[at + 2]};
  }
};

TEST(MetafileThroughPDF, LibEMFDrawingsAsEmf2svgAndLibrsvgDrawThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("c++") && std::filesystem::exists("/usr/include/libEMF/emf.h"),
                       "a C++ compiler and libEMF (libemf-dev)");
  OD_REQUIRE_INSTALLED(test::haveTool("emf2svg-conv") && test::haveTool("rsvg-convert") && test::havePillow(),
                       "emf2svg-conv (emf2svg), rsvg-convert (librsvg2-bin) and Pillow");
  test::ScratchFolder folder;
  const std::string source = folder.file("draw.cpp"), program = folder.file("draw"), emf = folder.file("t.emf");
  ASSERT_TRUE(test::writeFileBytes(source, Bytes(kDrawingProgram, kDrawingProgram + std::strlen(kDrawingProgram))));
  ASSERT_TRUE(test::runCommand("c++ -o " + program + " " + source + " -I/usr/include/libEMF -lEMF"));
  ASSERT_TRUE(test::runCommand(program + " " + emf));
  const Bytes file = test::readFileBytes(emf);
  ASSERT_FALSE(file.empty());

  // EMF: the page is the frame's size plus 8 points, the picture at (2, 2); at 72 ppi a
  // point is a pixel.
  EMFHarness h;
  h.fresh();
  ASSERT_TRUE(readEMFImageThroughPDF(h.context.get(), h.document.get(), file.data(), SInt64(file.size()), "t.emf", 1,
                                     nullptr, nullptr));
  const SInt64 w = h.width() - 8, ht = h.height() - 8;
  EXPECT_NEAR(double(w), 283.5, 1);
  EXPECT_NEAR(double(ht), 170.1, 1);
  ASSERT_TRUE(test::runCommand("emf2svg-conv -i " + emf + " -o " + folder.file("t.svg") + " && rsvg-convert -b white -w " +
                               std::to_string(w) + " -h " + std::to_string(ht) + " " + folder.file("t.svg") + " -o " +
                               folder.file("ref.png")));
  const Bytes reference = test::pillowRGBA(folder, folder.file("ref.png"));
  ASSERT_EQ(reference.size(), std::size_t(w * ht * 4));
  test::PictureDifference d = test::comparePictures(h.crop(2, 2, w, ht), reference, 32);
  EXPECT_LE(d.mean, 4.0);
  EXPECT_GE(d.withinShare, 0.98);
  // Device units to points: × 283.5 / 320.
  EXPECT_EQ(h.pixel(2 + 62, 2 + 44), (std::array<int, 3>{220, 0, 0}));
  EXPECT_EQ(h.pixel(2 + 195, 2 + 71), (std::array<int, 3>{0, 0, 200}));
  EXPECT_EQ(h.pixel(1, 1), (std::array<int, 3>{255, 255, 255}));

  // Bounds narrower than the frame (as a writer gives the ink's box inside its page):
  // the page stays the frame, the picture where the device's units put it.
  Bytes narrow = file;
  for (int i = 0; i < 4; ++i) narrow[std::size_t(8 + 4 * i)] = UInt8(std::array<int, 4>{10, 10, 160, 96}[i]);
  h.fresh();
  ASSERT_TRUE(readEMFImageThroughPDF(h.context.get(), h.document.get(), narrow.data(), SInt64(narrow.size()), "n.emf",
                                     1, nullptr, nullptr));
  EXPECT_EQ(h.width() - 8, w);
  EXPECT_EQ(h.height() - 8, ht);
  EXPECT_EQ(h.pixel(2 + 62, 2 + 44), (std::array<int, 3>{220, 0, 0}));
  EXPECT_EQ(h.pixel(2 + 20, 2 + 20), (std::array<int, 3>{220, 0, 0}));  // device (23, 23)
  EXPECT_EQ(h.pixel(2 + 14, 2 + 14), (std::array<int, 3>{255, 255, 255}));  // device (16, 16): outside
  EXPECT_EQ(h.pixel(2 + 150, 2 + 44), (std::array<int, 3>{255, 255, 255}));  // device (169, 50): past the rectangle

  // EMZ: the same drawing without margin.
  ASSERT_TRUE(test::runCommand("gzip -k -f " + emf));
  const Bytes packed = test::readFileBytes(emf + ".gz");
  h.fresh();
  ASSERT_TRUE(readEMZImage(h.context.get(), h.document.get(), packed.data(), SInt64(packed.size()), "t.emz", 1, nullptr,
                           nullptr))
      << packed.size() << " " << h.context->messageStr;
  ASSERT_EQ(h.width(), w);
  d = test::comparePictures(test::documentRGBA(h.document.get()), reference, 32);
  EXPECT_LE(d.mean, 4.0);
  EXPECT_GE(d.withinShare, 0.98);

  // Data that is not gzip, or another extension, is declined without a word; the
  // metafile reader's own EMF road then places the same shapes.
  h.fresh();
  EXPECT_FALSE(readEMZImage(h.context.get(), h.document.get(), file.data(), SInt64(file.size()), "t.emz", 1, nullptr,
                            nullptr));
  EXPECT_FALSE(readEMFImageThroughPDF(h.context.get(), h.document.get(), file.data(), SInt64(file.size()), "t.wmf", 1,
                                      nullptr, nullptr));
  EXPECT_TRUE(h.context->messageStr.empty()) << h.context->messageStr;
  h.context->stdUserDefaults()->setDouble(72, "ODWMFResolution");
  h.fresh();
  ASSERT_TRUE(readWMFImage(h.context.get(), h.document.get(), file.data(), SInt64(file.size()), "t.emf", 1, nullptr,
                           false, 0, 0, nullptr));
  // The picture starts at the header's bounds (libEMF writes them from the origin).
  const SInt32 left = SInt32(file[8]), top = SInt32(file[12]);
  EXPECT_EQ(h.pixel(220 - left, 80 - top), (std::array<int, 3>{0, 0, 200}));
  EXPECT_EQ(h.pixel(60 - left, 170 - top), (std::array<int, 3>{0, 0, 200}));
  EXPECT_EQ(h.pixel(70 - left, 50 - top), (std::array<int, 3>{255, 255, 255}));  // rectangles are only outlined
}

// The program opens the EMF and its EMZ at the frame's size at 72 ppi (the EMF with the
// page's 8-point margin), as a user converts them.
TEST(MetafileThroughPDF, TheProgramOpensAMetafileAtItsFramesSize) {
  OD_REQUIRE_INSTALLED(test::haveTool("c++") && std::filesystem::exists("/usr/include/libEMF/emf.h") &&
                           test::havePillow(),
                       "a C++ compiler, libEMF (libemf-dev) and Pillow");
  const std::string ordalith = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!ordalith.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  const std::string source = folder.file("draw.cpp"), program = folder.file("draw"), emf = folder.file("t.emf");
  ASSERT_TRUE(test::writeFileBytes(source, Bytes(kDrawingProgram, kDrawingProgram + std::strlen(kDrawingProgram))));
  ASSERT_TRUE(test::runCommand("c++ -o " + program + " " + source + " -I/usr/include/libEMF -lEMF"));
  ASSERT_TRUE(test::runCommand(program + " " + emf));
  ASSERT_TRUE(test::runCommand("{ gzip -c " + emf + " > " + folder.file("t.emz") + "; }"));
  struct Case {
    const char* name;
    int margin;
  };
  for (const Case c : {Case{"t.emf", 8}, Case{"t.emz", 0}}) {
    SCOPED_TRACE(c.name);
    const std::string log = folder.file("ordalith.log"), png = folder.file("out.png");
    ASSERT_TRUE(test::runCommand(ordalith + " -convert " + folder.file(c.name) + " -to " + png +
                                     " -format PNG -renderresolution 72",
                                 log))
        << test::captureCommand("cat " + log);
    bool ok = false;
    const std::string size = test::captureCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; print(*Image.open(sys.argv[1]).size)\" " + png, &ok);
    ASSERT_TRUE(ok);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &width, &height), 2) << size;
    EXPECT_NEAR(width - c.margin, 283.5, 1);
    EXPECT_NEAR(height - c.margin, 170.1, 1);
  }
}

// Metafiles cut short follow the readers' rule for damaged data: the program shows what
// arrived and says the data ends early, and a conversion writes nothing and exits 1 (a
// file that yields nothing at all fails to open, exit 1 as well). Whole files convert.
// The files: a WMF of polygons built from the published layout, libEMF's drawing and
// GNU plotutils' CGM of a plot.
TEST(MetafileThroughPDF, TheProgramRefusesCutMetafilesAndSaysTheyAreDamaged) {
  OD_REQUIRE_INSTALLED(test::haveTool("c++") && std::filesystem::exists("/usr/include/libEMF/emf.h") &&
                           test::haveTool("graph") && test::haveTool("plot"),
                       "a C++ compiler, libEMF (libemf-dev) and GNU plotutils");
  const std::string ordalith = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!ordalith.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  const std::string source = folder.file("draw.cpp"), program = folder.file("draw");
  ASSERT_TRUE(test::writeFileBytes(source, Bytes(kDrawingProgram, kDrawingProgram + std::strlen(kDrawingProgram))));
  ASSERT_TRUE(test::runCommand("c++ -o " + program + " " + source + " -I/usr/include/libEMF -lEMF"));
  ASSERT_TRUE(test::runCommand(program + " " + folder.file("whole.emf")));
  ASSERT_TRUE(test::runCommand("{ printf '0 0\\n1 1\\n2 0.5\\n3 2\\n' | graph -T meta | plot -T cgm > " +
                               folder.file("whole.cgm") + "; }"));
  test::WMFBuilder w;
  w.pen(0, 3, 200, 0, 0).brush(0, 0, 120, 220).select(0).select(1);
  for (int i = 0; i < 12; ++i) w.polygon({{10 * i, 0}, {10 * i + 40, 5 * i}, {10 * i, 100}});
  ASSERT_TRUE(test::writeFileBytes(folder.file("whole.wmf"), w.file(true, 200, 120, 96)));

  // The partial cut: inside the last polygon (the WMF's 6-byte end record and 3 bytes
  // more), inside EMR_EOF's 20 bytes past its header, through END METAFILE into the
  // element before it.
  struct Format {
    const char* extension;
    std::size_t partialCut;
  };
  for (const Format f : {Format{"wmf", 9}, Format{"emf", 12}, Format{"cgm", 3}}) {
    const Bytes whole = test::readFileBytes(folder.file(std::string("whole.") + f.extension));
    ASSERT_GT(whole.size(), 200u) << f.extension;
    struct Cut {
      const char* name;
      std::size_t length;
    };
    for (const Cut c : {Cut{"whole", whole.size()}, Cut{"open", whole.size() - f.partialCut},
                        Cut{"cut80", whole.size() * 8 / 10}, Cut{"cut60", whole.size() * 6 / 10}}) {
      const std::string name = std::string(c.name) + "." + f.extension;
      SCOPED_TRACE(name);
      const std::string path = folder.file(name), out = folder.file(name + ".png"), log = folder.file("log.txt");
      ASSERT_TRUE(test::writeFileBytes(path, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.length))));
      const bool converted =
          test::runCommand(ordalith + " -convert " + path + " -to " + out + " -format PNG -renderresolution 72", log);
      const std::string said = test::captureCommand("cat " + log);
      const bool intact = c.length == whole.size();
      EXPECT_EQ(converted, intact) << said;
      EXPECT_EQ(std::filesystem::exists(out), intact);
      // The picture up to the cut opens, and the damage is named.
      if (c.length == whole.size() - f.partialCut) {
        EXPECT_NE(said.find("[OD] The data of file \"" + name + "\" ends before the picture does"),
                  std::string::npos)
            << said;
      }
    }
  }
}

TEST(MetafileThroughPDF, InflationIsCapped) {
  // 1 MiB of zeros packs to about a kilobyte: more than 64 times the file, refused.
  const Bytes zeros(std::size_t(1) << 20, 0);
  const std::vector<std::uint8_t> packed = gzipData(std::span<const std::uint8_t>(zeros.data(), zeros.size()), 9);
  ASSERT_LT(packed.size() * 64, zeros.size());
  EMFHarness h;
  h.fresh();
  EXPECT_FALSE(readEMZImage(h.context.get(), h.document.get(), packed.data(), SInt64(packed.size()), "z.emz", 1,
                            nullptr, nullptr));
}

}  // namespace
}  // namespace od
