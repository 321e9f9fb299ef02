#include "Backend/Formats/Document/PostScriptReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A page of 100 × 60 points: white, a red square of 20 points at the top-left corner
// (the mark that shows the picture is not mirrored or turned) and a blue bar below.
constexpr const char* kMarkedCorner =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 60\n%%Pages: 1\n%%EndComments\n"
    "1 0 0 setrgbcolor 0 40 20 20 rectfill\n0 0 1 setrgbcolor 30 5 60 10 rectfill\nshowpage\n%%EOF\n";

struct PSHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document;
  UInt8 cancelled = 0;
  void fresh() {
    document = ODDocumentData::create(context.get());
    cancelled = 0;
    context->messageStr.clear();
  }
  bool read(const std::string& path, int reportMode = 1) {
    fresh();
    const Bytes bytes = test::readFileBytes(path);
    FSRef ref{};
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr) return false;
    return readPostScriptImage(context.get(), document.get(), bytes.data(), SInt64(bytes.size()), &ref,
                               std::filesystem::path(path).filename().string(), reportMode, nullptr, &cancelled);
  }
  SInt64 width() { return getImageWidth(document.get()); }
  SInt64 height() { return getImageHeight(document.get()); }
};

/// The largest difference of any colour byte between our picture and Ghostscript's own
/// rendering of the file at 150 ppi, as numpy measures it; -1 when the sizes differ.
/// The largest colour difference between our picture and Ghostscript's rendering of the
/// file at the resolution, 1000 when the sizes differ; with edges, the share of pixels (in
/// thousandths) that differ by more than 8 instead, since Ghostscript and the PDF
/// renderer smooth the edges of a scaled image each their own way.
int differenceFromGhostscript(const test::ScratchFolder& folder, const std::string& source, ODDocumentData* document,
                              SInt64 width, SInt64 height, int resolution = 150, bool edges = false) {
  const std::string reference = folder.file("reference.png"), ours = folder.file("ours.rgba");
  if (!test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r" + std::to_string(resolution) +
                        " -sOutputFile=" + reference + " " + source))
    return 1000;
  if (!test::writeFileBytes(ours, test::documentRGBA(document))) return 1000;
  const std::string said = test::captureCommand(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image\n"
      "ref = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int16)\n"
      "w, h = int(sys.argv[3]), int(sys.argv[4])\n"
      "ours = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(h, w, 4)[:, :, :3].astype(np.int16)\n"
      "d = np.abs(ref - ours).max(axis=2) if ref.shape == ours.shape else None\n"
      "print(1000 if d is None else int(1000 * (d > 8).mean()) if sys.argv[5] == '1' else int(d.max()))\" " +
      reference + " " + ours + " " + std::to_string(width) + " " + std::to_string(height) + " " + (edges ? "1" : "0"));
  return std::atoi(said.c_str());
}

/// A Photoshop-style EPS file: the "%ImageData:" comment and a program that draws the
/// same samples (where PostScript can: without pad channels), the samples after
/// "beginimage" and its line end, binary or hexadecimal.
struct PhotoshopEPS {
  int width = 0, height = 0, depth = 8, mode = 3, pad = 0;
  bool lineOrder = false, binary = false;
  int binaryHexField = 0;          // the comment's value when not 0 (else 1 or 2)
  std::string dataEnd = "\r";     // what follows the data-start string
  std::string hexSeparator;        // between two digit pairs
  std::string comments;            // lines after %%EndComments (Photoshop's blocks)
  int channels() const { return mode == 1 ? 1 : mode == 4 ? 4 : 3; }
  SInt64 rowSamples() const { return depth == 1 ? (width + 7) / 8 : width; }
  /// The samples, row by row: interleaved pixels, or the channel rows one after the other
  /// (pad channels in both).
  Bytes samples(const Bytes& planes) const {
    Bytes out;
    const SInt64 n = rowSamples(), c = channels();
    for (int y = 0; y < height; ++y) {
      if (!lineOrder) {
        for (SInt64 x = 0; x < n; ++x) {
          for (SInt64 k = 0; k < c; ++k) out.push_back(planes[std::size_t((k * height + y) * n + x)]);
          for (int p = 0; p < pad; ++p) out.push_back(UInt8(0x5A + p));
        }
      } else {
        for (SInt64 k = 0; k < c + pad; ++k)
          for (SInt64 x = 0; x < n; ++x) out.push_back(k < c ? planes[std::size_t((k * height + y) * n + x)] : 0xA5);
      }
    }
    return out;
  }
  /// planes: each channel's rows (rowSamples() bytes each), channel after channel.
  Bytes file(const Bytes& planes) const {
    const std::string w = std::to_string(width), h = std::to_string(height), n = std::to_string(rowSamples());
    const std::string read = binary ? "readstring" : "readhexstring";
    std::string program =
        "%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 " + w + " " + h + "\r%%EndComments\r" + comments;
    program += "%ImageData: " + w + " " + h + " " + std::to_string(depth) + " " + std::to_string(mode) + " " +
               std::to_string(pad) + " " + (lineOrder ? std::to_string(n.size() + 7) : "1") + " " +
               std::to_string(binaryHexField ? binaryHexField : binary ? 1 : 2) + " \"beginimage\"\r";
    program += "gsave " + w + " " + h + " scale\r";
    const std::string matrix = " [" + w + " 0 0 -" + h + " 0 " + h + "] ";
    const std::string bits = std::to_string(depth);
    const char* space = mode == 4 ? " 4 colorimage" : " 3 colorimage";
    if (mode == 1) {
      program += "/s " + n + " string def /beginimage { " + w + " " + h + " " + bits + matrix + "{currentfile s " +
                 read + " pop} image } def\r";
    } else if (!lineOrder) {
      program += "/s " + std::to_string(channels() * width) + " string def /beginimage { " + w + " " + h + " 8" + matrix +
                 "{currentfile s " + read + " pop} false" + space + " } def\r";
    } else {
      program += "/beginimage { " + w + " " + h + " 8" + matrix;
      for (int k = 0; k < channels(); ++k) {
        program += "/s" + std::to_string(k) + " " + w + " string def ";
        program += "{currentfile s" + std::to_string(k) + " " + read + " pop} ";
      }
      program += "true" + std::string(space) + " } def\r";
    }
    program += "beginimage" + dataEnd;
    Bytes out = textBytes(program);
    const Bytes data = samples(planes);
    static const char* kDigits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (binary) {
        out.push_back(data[i]);
        continue;
      }
      out.push_back(UInt8(kDigits[data[i] >> 4]));
      out.push_back(UInt8(kDigits[data[i] & 15]));
      if (i + 1 < data.size()) {
        out.insert(out.end(), hexSeparator.begin(), hexSeparator.end());
        if ((i + 1) % 32 == 0) out.push_back('\r');
      }
    }
    const Bytes tail = textBytes("\rgrestore showpage\r%%EOF\r");
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }
};

/// Bytes as the lines of a Photoshop comment block: "% " and 64 hexadecimal digits a line.
std::string hexCommentLines(const Bytes& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out += i ? "\r% " : "% ";
    out += kDigits[bytes[i] >> 4], out += kDigits[bytes[i] & 15];
  }
  return out + "\r";
}

/// Samples whose neighbours differ (a pattern that shows swapped channels, rows or
/// planes), channel after channel.
Bytes patternPlanes(SInt64 rowSamples, int height, int channels, unsigned seed = 7) {
  Bytes out(std::size_t(rowSamples * height * channels));
  for (std::size_t i = 0; i < out.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = UInt8(seed >> 16);
  }
  return out;
}

/// The 32-bit pixels of the document's layer as they are stored (CMYK ink amounts in
/// bytes 0 to 3).
Bytes layerBytes(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  Bytes out;
  if (!image || CGBitmapContextGetBitsPerPixel(image) != 32) return out;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const auto* data = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* row = data + y * CGBitmapContextGetBytesPerRow(image);
    out.insert(out.end(), row, row + 4 * w);
  }
  return out;
}

/// The names in our temporary folder that the conversion makes.
int conversionTemporaries() {
  int count = 0;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(getAppTempFolderURL(), error))
    if (item.path().filename().string().rfind("postscript-", 0) == 0) ++count;
  return count;
}

// Files written by independent programs open whole as Ghostscript itself renders them at
// the import resolution, and leave no temporary behind. Pillow's EPS ends without the
// %%EOF of the conventions and calls its hexadecimal samples binary: it is whole because
// every sample its %ImageData comment promises came (it was refused as cut); cut, it is.
TEST(PostScriptReader, FilesOfOtherProgramsOpenAsGhostscriptRendersThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::haveTool("convert") && test::havePythonModule("numpy") &&
                           test::havePillow(),
                       "Ghostscript (ghostscript), ImageMagick, numpy and Pillow");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand(
      "/usr/bin/python3 -c \"from PIL import Image, ImageDraw\n"
      "im = Image.new('RGB', (90, 60), (255, 255, 255)); d = ImageDraw.Draw(im)\n"
      "d.rectangle((0, 0, 29, 19), fill=(200, 20, 30)); d.rectangle((50, 30, 89, 59), fill=(10, 40, 220))\n"
      "im.save('" + folder.file("source.png") + "'); im.save('" + folder.file("pillow.eps") + "')\""));
  ASSERT_TRUE(test::writeFileBytes(folder.file("marked.ps"), textBytes(kMarkedCorner)));
  ASSERT_TRUE(test::runCommand("convert " + folder.file("source.png") + " eps2:" + folder.file("magick.eps")));
  ASSERT_TRUE(test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile=" +
                               folder.file("gs.eps") + " " + folder.file("marked.ps")));
  // netpbm's writer (colour, grey, run-length), ImageMagick's level 3, Ghostscript's
  // ps2ps and poppler's pdftops -eps, where installed.
  std::vector<std::string> names = {"marked.ps", "magick.eps", "gs.eps", "pillow.eps"};
  const std::string src = folder.file("source.png");
  const std::pair<const char*, std::string> optional[] = {
      {"netpbm.ps", "pngtopnm " + src + " | pnmtops -nocenter -noturn -imagewidth 1.25 > " + folder.file("netpbm.ps")},
      {"netpbm-grey.ps",
       "pngtopnm " + src + " | ppmtopgm | pnmtops -nocenter -noturn -imagewidth 1.25 > " + folder.file("netpbm-grey.ps")},
      {"netpbm-rle.ps",
       "pngtopnm " + src + " | pnmtops -rle -nocenter -noturn -imagewidth 1.25 > " + folder.file("netpbm-rle.ps")},
      {"magick3.eps", "convert " + src + " eps3:" + folder.file("magick3.eps")},
      {"ps2ps.ps", "ps2ps " + folder.file("marked.ps") + " " + folder.file("ps2ps.ps")},
      {"pdftops.eps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + folder.file("m.pdf") + " " +
                          folder.file("marked.ps") + " && pdftops -eps " + folder.file("m.pdf") + " " +
                          folder.file("pdftops.eps")},
  };
  for (const auto& [name, command] : optional)
    if (test::runCommand(command)) names.push_back(name);
  PSHarness h;
  const int before = conversionTemporaries();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(name);
    clearIncompleteImageData();
    ASSERT_TRUE(h.read(path)) << h.context->messageStr;
    EXPECT_FALSE(incompleteImageDataReported());
    EXPECT_EQ(h.document->bildPtr()->Format, FOUR_CHAR_CODE("EPSF"));
    // An EPS file comes out at Ghostscript's size (-dEPSCrop) and, the scaled samples'
    // edges aside, with its pixels; the PostScript pages open at their page size, which
    // -dEPSCrop does not give (the marked page is held to its size below).
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".eps") == 0) {
      EXPECT_LE(differenceFromGhostscript(folder, path, h.document.get(), h.width(), h.height(), 150, true), 30)
          << h.width() << " x " << h.height();
    }
  }
  Bytes cut = test::readFileBytes(folder.file("pillow.eps"));
  cut.resize(cut.size() - 40);
  ASSERT_TRUE(test::writeFileBytes(folder.file("pillow-cut.eps"), cut));
  clearIncompleteImageData();
  ASSERT_TRUE(h.read(folder.file("pillow-cut.eps"))) << h.context->messageStr;
  EXPECT_TRUE(incompleteImageDataReported());
  clearIncompleteImageData();
  // At 150 ppi the marked page's 100 × 60 points are 208 × 125 pixels, the red mark at
  // the top left.
  ASSERT_TRUE(h.read(folder.file("marked.ps")));
  EXPECT_EQ(h.width(), 208);
  EXPECT_EQ(h.height(), 125);
  const Bytes rgba = test::documentRGBA(h.document.get());
  EXPECT_EQ(rgba[std::size_t((5 * 208 + 5) * 4)], 255);
  EXPECT_EQ(rgba[std::size_t((5 * 208 + 5) * 4) + 1], 0);
  EXPECT_EQ(conversionTemporaries(), before);

  // The import resolution is the user's.
  h.context->stdUserDefaults()->setDouble(72, "ODEPSImportResolution");
  ASSERT_TRUE(h.read(folder.file("marked.ps")));
  EXPECT_EQ(h.width(), 100);
  EXPECT_EQ(h.height(), 60);
}

// EPS boxes of fractions of a point, one under a pixel high: the picture has the rows and
// columns Ghostscript renders of it at the same resolution (-dEPSCrop).
TEST(PostScriptReader, BoxesComeOutAtGhostscriptsSize) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::havePillow(), "Ghostscript (ghostscript) and Pillow");
  test::ScratchFolder folder;
  PSHarness h;
  struct Box {
    const char* hiRes;
    const char* whole;
  } boxes[] = {{"0 0 100.3 50.7", "0 0 101 51"}, {"10.2 20.6 110.5 71.1", "10 20 111 72"}, {"0 0 100 0.4", "0 0 100 1"}};
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.hiRes);
    const std::string eps = folder.file("box.eps"), reference = folder.file("box.png");
    ASSERT_TRUE(test::writeFileBytes(eps, textBytes(std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: ") + box.whole +
                                                   "\n%%HiResBoundingBox: " + box.hiRes +
                                                   "\n0 0 1 setrgbcolor 0 0 200 200 rectfill\nshowpage\n%%EOF\n")));
    ASSERT_TRUE(test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r150 -sOutputFile=" +
                                 reference + " " + eps));
    const std::string size = test::captureCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; print(*Image.open(sys.argv[1]).size)\" " + reference);
    ASSERT_TRUE(h.read(eps)) << h.context->messageStr;
    EXPECT_EQ(std::to_string(h.width()) + " " + std::to_string(h.height()) + "\n", size);
  }
}

// A file the interpreter makes no PDF of is reported as corrupt and stops the detection;
// files neither named nor marked as PostScript are left alone without a word.
TEST(PostScriptReader, AFailedConversionIsReportedAndRecognitionNeedsTheMarkOrTheName) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs"), "Ghostscript (ghostscript)");
  test::ScratchFolder folder;
  PSHarness h;
  const int before = conversionTemporaries();
  ASSERT_TRUE(test::writeFileBytes(folder.file("broken.eps"), textBytes("%!PS-Adobe-3.0\n1 0 nosuchoperator\n")));
  clearIncompleteImageData();
  EXPECT_FALSE(h.read(folder.file("broken.eps")));
  EXPECT_EQ(h.cancelled, 1);
  EXPECT_NE(h.context->messageStr.find("The eps file \"broken.eps\" is corrupt"), std::string::npos)
      << h.context->messageStr;
  // The load is marked damaged, as the message says: the verifier's verdict.
  EXPECT_TRUE(damagedImageDataReported());
  clearIncompleteImageData();
  EXPECT_EQ(conversionTemporaries(), before);

  struct Case {
    const char* name;
    const char* text;
    bool recognised;
  };
  for (const Case c : {Case{"a.ps", "x", true}, Case{"a.EPS", "x", true}, Case{"a.txt", "%!PS-Adobe-2.0", true},
                       Case{"a.txt", "%!PS", false}, Case{"a.bin", "\xC5\xD0\xD3\xC6", false}}) {
    EXPECT_EQ(isPostScriptData(reinterpret_cast<const UInt8*>(c.text), SInt64(std::strlen(c.text)), c.name),
              c.recognised)
        << c.name << " " << c.text;
  }
  h.fresh();
  const Bytes text = textBytes("hello");
  EXPECT_FALSE(readPostScriptImage(h.context.get(), h.document.get(), text.data(), SInt64(text.size()), nullptr,
                                   "a.txt", 1, nullptr, &h.cancelled));
  EXPECT_EQ(h.cancelled, 0);
  EXPECT_TRUE(h.context->messageStr.empty());
}

// Programs that reach for files, a pipe or the processor without end get nowhere: the
// interpreter runs in its safe mode and within a time limit.
TEST(PostScriptReader, HostileProgramsAreRefused) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs"), "Ghostscript (ghostscript)");
  test::ScratchFolder folder;
  const std::string victim = folder.file("victim.txt"), written = folder.file("written.txt"),
                    piped = folder.file("piped.txt");
  ASSERT_TRUE(test::writeFileBytes(victim, textBytes("keep me")));
  struct Case {
    const char* name;
    std::string program;
  };
  const std::string page = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 50 50\n";
  const Case cases[] = {
      {"read.ps", page + "(/etc/passwd) (r) file 100 string readstring pop show showpage\n"},
      {"write.ps", page + "(" + written + ") (w) file (x) writestring showpage\n"},
      {"delete.ps", page + "(" + victim + ") deletefile showpage\n"},
      {"pipe.ps", page + "(%pipe%touch " + piped + ") (w) file closefile showpage\n"},
      {"loop.ps", page + "{ 1 pop } loop\n"},
  };
  setPostScriptTimeLimit(2);
  PSHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::writeFileBytes(folder.file(c.name), textBytes(c.program)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(h.read(folder.file(c.name)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(h.context->messageStr.find("is corrupt"), std::string::npos) << h.context->messageStr;
  }
  setPostScriptTimeLimit(0);
  EXPECT_EQ(test::readFileBytes(victim), textBytes("keep me"));
  // A page of 200,000 points square converts, but its picture at 150 ppi is beyond any
  // budget: declined with a message, nothing allocated for it.
  ASSERT_TRUE(test::writeFileBytes(
      folder.file("vast.eps"),
      textBytes("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200000 200000\n0 0 10 10 rectfill showpage\n")));
  EXPECT_FALSE(h.read(folder.file("vast.eps")));
  EXPECT_FALSE(h.context->messageStr.empty());
  EXPECT_FALSE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(piped));
}

/// A DOS EPS file: the 30-byte header, the PostScript and the TIFF preview (offsets
/// as given, or where the sections lie).
Bytes dosEPS(const Bytes& postscript, const Bytes& tiff, SInt64 tiffOffset = -1) {
  Bytes out(30, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = UInt8(v >> (8 * i));
  };
  out[0] = 0xC5, out[1] = 0xD0, out[2] = 0xD3, out[3] = 0xC6;
  put32(4, 30);
  put32(8, std::uint32_t(postscript.size()));
  put32(20, std::uint32_t(tiffOffset >= 0 ? tiffOffset : SInt64(30 + postscript.size())));
  put32(24, std::uint32_t(tiff.size()));
  out[28] = out[29] = 0xFF;
  out.insert(out.end(), postscript.begin(), postscript.end());
  out.insert(out.end(), tiff.begin(), tiff.end());
  return out;
}

// The browser's preview of a DOS EPS file is its TIFF preview, never a conversion; a
// header whose preview lies past the end is ignored. Opened, the file is converted.
TEST(PostScriptReader, DOSEPSPreviewForTheBrowser) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::havePillow(), "Ghostscript (ghostscript) and Pillow");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                               "Image.new('RGB', (12, 7), (0, 200, 0)).save('" +
                               folder.file("preview.tif") + "')\""));
  const Bytes tiff = test::readFileBytes(folder.file("preview.tif"));
  const Bytes file = dosEPS(textBytes(kMarkedCorner), tiff);
  ASSERT_TRUE(test::writeFileBytes(folder.file("dos.eps"), file));
  PSHarness h;
  ASSERT_TRUE(h.read(folder.file("dos.eps"), 4)) << h.context->messageStr;
  EXPECT_EQ(h.width(), 12);
  EXPECT_EQ(h.height(), 7);
  EXPECT_EQ(test::documentRGBA(h.document.get())[1], 200);
  ASSERT_TRUE(h.read(folder.file("dos.eps"), 1)) << h.context->messageStr;
  EXPECT_EQ(h.width(), 208);
  // Read without the PostScript helper, an opened file is its embedded image.
  h.context->stdUserDefaults()->setBool(true, "ODEPSImportWithoutHelper");
  ASSERT_TRUE(h.read(folder.file("dos.eps"), 1)) << h.context->messageStr;
  h.context->stdUserDefaults()->removeObjectForKey("ODEPSImportWithoutHelper");
  EXPECT_EQ(h.width(), 12);

  SInt64 offset = 0, length = 0;
  struct Case {
    SInt64 offset;
    bool found;
  };
  for (const Case c : {Case{-1, true}, Case{SInt64(file.size()) - SInt64(tiff.size()) + 1, false},
                       Case{0xFFFFFFF0, false}, Case{0, false}}) {
    const Bytes f = dosEPS(textBytes(kMarkedCorner), tiff, c.offset);
    EXPECT_EQ(findDOSEPSPreview(f.data(), SInt64(f.size()), &offset, &length), c.found) << c.offset;
  }
  EXPECT_FALSE(findDOSEPSPreview(file.data(), 29, &offset, &length));
}

// A PRN file's PostScript job after its printer-language prefix opens; without the job
// within the first 10,240 bytes the file is not one.
TEST(PostScriptReader, PRNFilesOpenTheirPostScriptJob) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs"), "Ghostscript (ghostscript)");
  PSHarness h;
  const std::string prefix = "\x1B%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";
  const Bytes job = textBytes(prefix + kMarkedCorner);
  h.fresh();
  ASSERT_TRUE(readPRNImage(h.context.get(), h.document.get(), job.data(), SInt64(job.size()), "job.prn", 1, nullptr,
                           &h.cancelled))
      << h.context->messageStr;
  EXPECT_EQ(h.width(), 208);
  Bytes late(kPRNSearchBytes, ' ');
  late.insert(late.end(), job.begin() + std::ptrdiff_t(prefix.size()), job.end());
  h.fresh();
  EXPECT_FALSE(readPRNImage(h.context.get(), h.document.get(), late.data(), SInt64(late.size()), "late.prn", 1,
                            nullptr, &h.cancelled));
  EXPECT_FALSE(readPRNImage(h.context.get(), h.document.get(), job.data(), SInt64(job.size()), "job.txt", 1, nullptr,
                            &h.cancelled));
}

// The program converts an EPS file as a user does; a corrupt one fails with its message.
TEST(PostScriptReader, TheProgramConvertsAnEPSFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::havePillow() && test::havePythonModule("numpy"),
                       "Ghostscript (ghostscript), numpy and Pillow");
  const std::string ordalith = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!ordalith.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  const std::string eps = folder.file("marked.eps"), png = folder.file("marked.png"), log = folder.file("log.txt");
  ASSERT_TRUE(test::writeFileBytes(eps, textBytes(kMarkedCorner)));
  ASSERT_TRUE(test::runCommand(ordalith + " -convert " + eps + " -to " + png + " -format PNG", log))
      << test::captureCommand("cat " + log);
  ASSERT_TRUE(test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r150 -sOutputFile=" +
                               folder.file("reference.png") + " " + eps));
  const std::string said = test::captureCommand(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image\n"
      "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int16)\n"
      "b = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int16)\n"
      "print(int(np.abs(a - b).max()) if a.shape == b.shape else -1)\" " +
      png + " " + folder.file("reference.png"));
  const int difference = std::atoi(said.c_str());
  EXPECT_GE(difference, 0) << said;
  EXPECT_LE(difference, 2) << said;

  const std::string broken = folder.file("broken.eps"), out = folder.file("broken.png");
  ASSERT_TRUE(test::writeFileBytes(broken, textBytes("%!PS-Adobe-3.0\nnosuchoperator\n")));
  EXPECT_FALSE(test::runCommand(ordalith + " -convert " + broken + " -to " + out + " -format PNG", log));
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_NE(test::captureCommand("cat " + log).find("is corrupt"), std::string::npos)
      << test::captureCommand("cat " + log);
}

// Photoshop-style EPS files read without the PostScript helper decode their own samples,
// in every mode, order and encoding, to the very bytes they hold; Ghostscript, reading
// the program that draws the same samples, agrees.
TEST(PostScriptReader, PhotoshopImageDataDecodesWithoutTheInterpreter) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::havePythonModule("numpy") && test::havePillow(),
                       "Ghostscript (ghostscript), numpy and Pillow");
  test::ScratchFolder folder;
  struct Case {
    const char* name;
    int mode, depth, pad;
    bool lineOrder, binary;
    std::string hexSeparator;
  };
  const Case cases[] = {
      {"grey-hex.eps", 1, 8, 0, false, false, ""},
      {"grey-binary-lines.eps", 1, 8, 0, true, true, ""},
      {"bilevel-hex.eps", 1, 1, 0, false, false, ""},
      {"rgb-hex.eps", 3, 8, 0, false, false, ""},
      {"rgb-hex-blanks.eps", 3, 8, 0, false, false, " \t"},
      {"rgb-binary.eps", 3, 8, 0, false, true, ""},
      {"rgb-hex-lines.eps", 3, 8, 0, true, false, ""},
      {"rgb-binary-pad.eps", 3, 8, 1, false, true, ""},
      {"rgb-hex-lines-pad.eps", 3, 8, 2, true, false, ""},
      {"cmyk-hex.eps", 4, 8, 0, false, false, ""},
      {"cmyk-binary-pad.eps", 4, 8, 1, false, true, ""},
      {"cmyk-binary-lines.eps", 4, 8, 0, true, true, ""},
  };
  PSHarness h;
  h.context->stdUserDefaults()->setBool(true, "ODEPSImportWithoutHelper");
  const int before = conversionTemporaries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoshopEPS eps;
    eps.width = 21, eps.height = 13, eps.mode = c.mode, eps.depth = c.depth, eps.pad = c.pad;
    eps.lineOrder = c.lineOrder, eps.binary = c.binary, eps.hexSeparator = c.hexSeparator;
    const Bytes planes = patternPlanes(eps.rowSamples(), eps.height, eps.channels());
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::writeFileBytes(path, eps.file(planes)));
    ASSERT_TRUE(h.read(path)) << h.context->messageStr;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.document->bildPtr()->Verfahren + 1),
                          h.document->bildPtr()->Verfahren[0]),
              "Photoshop EPSF");
    ASSERT_EQ(h.width(), 21);
    ASSERT_EQ(h.height(), 13);
    EXPECT_EQ(h.document->bildPtr()->QuellDatenSindCMYK, c.mode == 4 ? 1 : 0);
    // Each sample where its source put it: ink amounts in the CMYK layer, else colours.
    const Bytes stored = c.mode == 4 ? layerBytes(h.document.get()) : test::documentRGBA(h.document.get());
    ASSERT_EQ(stored.size(), std::size_t(21 * 13 * 4));
    int wrong = 0;
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 21; ++x) {
        const UInt8* pixel = &stored[std::size_t((y * 21 + x) * 4)];
        for (int k = 0; k < eps.channels(); ++k) {
          UInt8 expected = 0, got = 0;
          if (c.depth == 1) {
            expected = (planes[std::size_t(y * eps.rowSamples() + x / 8)] >> (7 - x % 8)) & 1 ? 255 : 0;
            got = pixel[0];
          } else {
            expected = planes[std::size_t((k * 13 + y) * 21 + x)];
            got = pixel[c.mode == 1 ? 0 : k];
          }
          wrong += expected != got;
        }
      }
    EXPECT_EQ(wrong, 0);
    // Ghostscript draws the same program at one pixel a point (PostScript cannot skip pad
    // channels, and its CMYK is not our profiles').
    if (c.pad == 0 && c.mode != 4) {
      EXPECT_LE(differenceFromGhostscript(folder, path, h.document.get(), 21, 13, 72), 1);
    }
  }
  EXPECT_EQ(conversionTemporaries(), before);
  h.context->stdUserDefaults()->removeObjectForKey("ODEPSImportWithoutHelper");
}

// Photoshop's comment blocks reach the document: its resources (the resolution) and its
// ICC profile, which becomes the document's profile.
TEST(PostScriptReader, PhotoshopResourcesAndProfileArrive) {
  test::ScratchFolder folder;
  const Bytes profile = test::readFileBytes(std::string(OD_SOURCE_DIR) + "/Resources/Profiles/sRGB.icc");
  ASSERT_GT(profile.size(), 128u);
  // Resource 1005: 300 pixels an inch both ways (16.16 fixed point), units inches.
  Bytes resources = textBytes("8BIM");
  for (const int v : {0x03, 0xED, 0, 0, 0, 0, 0, 16, 0x01, 0x2C, 0, 0, 0, 1, 0, 1, 0x01, 0x2C, 0, 0, 0, 1, 0, 1})
    resources.push_back(UInt8(v));
  PhotoshopEPS eps;
  eps.width = 6, eps.height = 4, eps.mode = 3;
  eps.comments = "%BeginPhotoshop: " + std::to_string(resources.size()) + "\r" + hexCommentLines(resources) +
                 "%EndPhotoshop\r%%BeginICCProfile: (sRGB) " + std::to_string(profile.size()) + " Hex\r" +
                 hexCommentLines(profile) + "%%EndICCProfile\r";
  ASSERT_TRUE(test::writeFileBytes(folder.file("meta.eps"), eps.file(patternPlanes(6, 4, 3))));
  PSHarness h;
  h.context->stdUserDefaults()->setBool(true, "ODEPSImportWithoutHelper");
  ASSERT_TRUE(h.read(folder.file("meta.eps"))) << h.context->messageStr;
  EXPECT_EQ(h.document->bildPtr()->Xdpi, 300);
  EXPECT_EQ(h.document->bildPtr()->ProfileValid, 1);
  EXPECT_FALSE(h.document->profileURL().empty());
  h.context->stdUserDefaults()->removeObjectForKey("ODEPSImportWithoutHelper");
}

// Blocks the direct decoding cannot or must not take go to the interpreter: another
// encoding value, a data-start string without its carriage return, a picture the few
// bytes of the file cannot fill. Samples past the end of the data read as 0 and mark the
// load as incomplete.
TEST(PostScriptReader, ImageDataTheDecodingDeclinesIsConverted) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs"), "Ghostscript (ghostscript)");
  test::ScratchFolder folder;
  PSHarness h;
  h.context->stdUserDefaults()->setBool(true, "ODEPSImportWithoutHelper");
  PhotoshopEPS eps;
  eps.width = 8, eps.height = 6, eps.mode = 3;
  const Bytes planes = patternPlanes(8, 6, 3);
  const auto verfahren = [&] {
    const UInt8* v = h.document->bildPtr()->Verfahren;
    return std::string(reinterpret_cast<const char*>(v + 1), v[0]);
  };
  struct Case {
    const char* name;
    int binaryHexField;
    std::string dataEnd;
  };
  // Hexadecimal samples under a comment that says binary go to Ghostscript too (taken as
  // binary bytes, they made a garbled picture).
  for (const Case& c : {Case{"encoding3.eps", 3, "\r"}, Case{"lf.eps", 0, "\n"}, Case{"hex-said-binary.eps", 1, "\r"}}) {
    SCOPED_TRACE(c.name);
    eps.binaryHexField = c.binaryHexField;
    eps.dataEnd = c.dataEnd;
    ASSERT_TRUE(test::writeFileBytes(folder.file(c.name), eps.file(planes)));
    ASSERT_TRUE(h.read(folder.file(c.name))) << h.context->messageStr;
    EXPECT_EQ(verfahren(), "EPSF");
    EXPECT_EQ(h.width(), 17);  // 8 points at 150 ppi, 16.7 pixels, as Ghostscript rounds them
  }
  // A comment claiming 60,000 × 60,000 pixels in a file of a few hundred bytes.
  const std::string vast = "%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 10 10\r%ImageData: 60000 60000 8 3 0 1 2 "
                           "\"beginimage\"\r/beginimage { 0 0 10 10 rectfill } def\rbeginimage\r%00FF00\rshowpage\r";
  ASSERT_TRUE(test::writeFileBytes(folder.file("vast.eps"), textBytes(vast)));
  ASSERT_TRUE(h.read(folder.file("vast.eps"))) << h.context->messageStr;
  EXPECT_EQ(verfahren(), "EPSF");
  EXPECT_EQ(h.width(), 21);  // 10 points at 150 ppi, as Ghostscript rounds them

  // The data ends a row early: the rest is black and the load says so.
  eps.binaryHexField = 0, eps.dataEnd = "\r";
  Bytes cut = eps.file(planes);
  cut.resize(cut.size() - 2 * 8 * 3 - textBytes("\rgrestore showpage\r%%EOF\r").size() - 2);
  ASSERT_TRUE(test::writeFileBytes(folder.file("cut.eps"), cut));
  clearIncompleteImageData();
  ASSERT_TRUE(h.read(folder.file("cut.eps"))) << h.context->messageStr;
  EXPECT_EQ(verfahren(), "Photoshop EPSF");
  EXPECT_TRUE(incompleteImageDataReported());
  clearIncompleteImageData();
  h.context->stdUserDefaults()->removeObjectForKey("ODEPSImportWithoutHelper");
}

// A header's padding count is no promise of data: a padding of 10^17 samples a pixel in a
// file of a few bytes ends at once (data that ran out costs nothing), planar or not.
TEST(PostScriptReader, ImageDataPaddingPastTheDataEnds) {
  test::ScratchFolder folder;
  PSHarness h;
  h.context->stdUserDefaults()->setBool(true, "ODEPSImportWithoutHelper");
  for (const char* block : {"1", "0"}) {
    SCOPED_TRACE(block);
    const std::string eps = std::string("%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 2 2\r%ImageData: 2 2 8 1 ") +
                            "100000000000000000 " + block + " 1 \"beginimage\"\rbeginimage\r\x10\x20\x30";
    ASSERT_TRUE(test::writeFileBytes(folder.file("pad.eps"), textBytes(eps)));
    clearIncompleteImageData();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(h.read(folder.file("pad.eps"))) << h.context->messageStr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(incompleteImageDataReported());
    EXPECT_EQ(h.width(), 2);
  }
  clearIncompleteImageData();
  h.context->stdUserDefaults()->removeObjectForKey("ODEPSImportWithoutHelper");
}

// The comment helpers: hexadecimal blocks between their markers, lines, samples at the
// end of the data.
TEST(PostScriptReader, CommentBlocksAndSamples) {
  const Bytes text = textBytes("junk\r%BeginPhotoshop: 7\r% 0A0b\r%%  FF 10\rX\r% 2\n%EndPhotoshop\r% 99\r");
  SInt64 cursor = 0;
  std::vector<UInt8> out;
  ASSERT_TRUE(extractHexCommentBlock(text.data(), &cursor, "%BeginPhotoshop:", "%EndPhotoshop", &out,
                                     SInt64(text.size())));
  // "X" is a line of one character, "% 2" one digit without its pair.
  EXPECT_EQ(out, (std::vector<UInt8>{0x0A, 0x0B, 0xFF, 0x10}));
  cursor = 0;
  EXPECT_FALSE(extractHexCommentBlock(text.data(), &cursor, "%BeginICCProfile:", "%EndICCProfile", &out,
                                      SInt64(text.size())));

  std::string line;
  cursor = 0;
  const Bytes lines = textBytes("ab\r\n\ncd");
  readPostScriptLine(lines.data(), &cursor, SInt64(lines.size()), &line);
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(cursor, 4);  // one CR and one LF passed; the second LF starts an empty line
  readPostScriptLine(lines.data(), &cursor, SInt64(lines.size()), &line);
  EXPECT_EQ(line, "");
  readPostScriptLine(lines.data(), &cursor, SInt64(lines.size()), &line);
  EXPECT_EQ(line, "cd");
  EXPECT_EQ(cursor, 7);

  const Bytes hex = textBytes("\r\n4 1\t7f\rz9A");
  cursor = 0;
  EXPECT_EQ(readImageDataByte(hex.data(), &cursor, 2, SInt64(hex.size())), 0x41);
  EXPECT_EQ(readImageDataByte(hex.data(), &cursor, 2, SInt64(hex.size())), 0x7F);
  EXPECT_EQ(readImageDataByte(hex.data(), &cursor, 2, SInt64(hex.size())), 0x09);  // "z" is no digit
  EXPECT_EQ(readImageDataByte(hex.data(), &cursor, 2, SInt64(hex.size())), 0xA0);  // the last digit alone
  const SInt64 end = cursor;
  EXPECT_EQ(readImageDataByte(hex.data(), &cursor, 2, SInt64(hex.size())), 0);
  EXPECT_EQ(cursor, end);
  EXPECT_EQ(readImageDataByte(hex.data(), &cursor, 3, SInt64(hex.size())), 0);
  cursor = 0;
  EXPECT_EQ(readImageDataByte(hex.data(), &cursor, 1, SInt64(hex.size())), '\r');
  EXPECT_EQ(hexDigitPairToByte('c', 'D'), 0xCD);
}

// A document of three pages opens the page the page state names and keeps its PDF as the
// document's file, where a change of page reads it.
TEST(PostScriptReader, AMultiPageDocumentKeepsItsPDF) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::haveTool("pdfinfo"), "Ghostscript (ghostscript) and poppler-utils");
  test::ScratchFolder folder;
  std::string program = "%!PS-Adobe-3.0\n%%Pages: 3\n<< /PageSize [40 30] >> setpagedevice\n";
  for (const char* colour : {"1 0 0", "0 1 0", "0 0 1"})
    program += std::string(colour) + " setrgbcolor 0 0 40 30 rectfill showpage\n";
  ASSERT_TRUE(test::writeFileBytes(folder.file("three.ps"), textBytes(program)));
  PSHarness h;
  h.context->stdUserDefaults()->setDouble(72, "ODEPSImportResolution");
  h.fresh();
  const Bytes bytes = test::readFileBytes(folder.file("three.ps"));
  SubImageState second{1, 1, 3};
  ASSERT_TRUE(readPostScriptImage(h.context.get(), h.document.get(), bytes.data(), SInt64(bytes.size()), nullptr,
                                  "three.ps", 1, nullptr, &h.cancelled, &second))
      << h.context->messageStr;
  EXPECT_EQ(h.document->bildPtr()->Seiten, 3);
  EXPECT_EQ(h.document->bildPtr()->AktSeite, 1);
  const Bytes rgba = test::documentRGBA(h.document.get());
  ASSERT_GE(rgba.size(), 4u);
  EXPECT_EQ(std::vector<int>(rgba.begin(), rgba.begin() + 3), (std::vector<int>{0, 255, 0}));
  const std::string kept = h.document->fileURL();
  EXPECT_NE(test::captureCommand("pdfinfo '" + kept + "'").find("Pages:           3"), std::string::npos) << kept;
  h.context->stdUserDefaults()->removeObjectForKey("ODEPSImportResolution");
}

// The four plates of a DCS 1.0 separation become one CMYK picture, decoded directly or
// converted; one missing plate leaves the set unread, a plate of another size is named.
TEST(PostScriptReader, DCSPlatesMakeOneCMYKPicture) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs"), "Ghostscript (ghostscript)");
  test::ScratchFolder folder;
  const Bytes planes = patternPlanes(10, 6, 4, 11);
  PhotoshopEPS plate;
  plate.width = 10, plate.height = 6, plate.mode = 1;
  const char* names[] = {"set.C", "set.M", "set.Y", "set.K"};
  for (int k = 0; k < 4; ++k) {
    const Bytes grey(planes.begin() + k * 60, planes.begin() + (k + 1) * 60);
    ASSERT_TRUE(test::writeFileBytes(folder.file(names[k]), plate.file(grey)));
  }
  PSHarness h;
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "converted");
    h.context->stdUserDefaults()->setBool(direct, "ODEPSImportWithoutHelper");
    h.context->stdUserDefaults()->setDouble(72, "ODEPSImportResolution");
    ASSERT_TRUE(h.read(folder.file("set.Y"))) << h.context->messageStr;
    ASSERT_EQ(h.width(), 10);
    ASSERT_EQ(h.height(), 6);
    EXPECT_EQ(h.document->bildPtr()->QuellDatenSindCMYK, 1);
    const Bytes stored = layerBytes(h.document.get());
    ASSERT_EQ(stored.size(), std::size_t(240));
    int worst = 0;
    for (int i = 0; i < 60; ++i)
      for (int k = 0; k < 4; ++k)
        worst = std::max(worst, std::abs(int(stored[std::size_t(4 * i + k)]) - (255 - planes[std::size_t(k * 60 + i)])));
    EXPECT_LE(worst, direct ? 0 : 1);
  }
  h.context->stdUserDefaults()->setBool(true, "ODEPSImportWithoutHelper");
  plate.width = 11;
  ASSERT_TRUE(test::writeFileBytes(folder.file("set.M"), plate.file(patternPlanes(11, 6, 1))));
  EXPECT_FALSE(h.read(folder.file("set.C")));
  EXPECT_NE(h.context->messageStr.find("\"set.M\""), std::string::npos) << h.context->messageStr;
  std::filesystem::remove(folder.file("set.M"));
  EXPECT_FALSE(h.read(folder.file("set.C")));
  h.context->stdUserDefaults()->removeObjectForKey("ODEPSImportWithoutHelper");
  h.context->stdUserDefaults()->removeObjectForKey("ODEPSImportResolution");
}

}  // namespace
}  // namespace od
