#include "Backend/Formats/Document/PostScriptReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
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
int differenceFromGhostscript(const test::ScratchFolder& folder, const std::string& source, ODDocumentData* document,
                              SInt64 width, SInt64 height) {
  const std::string reference = folder.file("reference.png"), ours = folder.file("ours.rgba");
  if (!test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r150 -sOutputFile=" + reference +
                        " " + source))
    return 1000;
  if (!test::writeFileBytes(ours, test::documentRGBA(document))) return 1000;
  const std::string said = test::captureCommand(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image\n"
      "ref = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int16)\n"
      "w, h = int(sys.argv[3]), int(sys.argv[4])\n"
      "ours = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(h, w, 4)[:, :, :3].astype(np.int16)\n"
      "print(int(np.abs(ref - ours).max()) if ref.shape == ours.shape else -1)\" " +
      reference + " " + ours + " " + std::to_string(width) + " " + std::to_string(height));
  return std::atoi(said.c_str());
}

/// The names in our temporary folder that the conversion makes.
int conversionTemporaries() {
  int count = 0;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(getAppTempFolderURL(), error))
    if (item.path().filename().string().rfind("postscript-", 0) == 0) ++count;
  return count;
}

// Files written by independent programs open as Ghostscript itself renders them at the
// import resolution, and leave no temporary behind.
TEST(PostScriptReader, FilesOfOtherProgramsOpenAsGhostscriptRendersThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::haveTool("convert") && test::havePythonModule("numpy") &&
                           test::havePillow(),
                       "Ghostscript (ghostscript), ImageMagick, numpy and Pillow");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand(
      "/usr/bin/python3 -c \"from PIL import Image, ImageDraw\n"
      "im = Image.new('RGB', (90, 60), (255, 255, 255)); d = ImageDraw.Draw(im)\n"
      "d.rectangle((0, 0, 29, 19), fill=(200, 20, 30)); d.rectangle((50, 30, 89, 59), fill=(10, 40, 220))\n"
      "im.save('" + folder.file("source.png") + "')\""));
  ASSERT_TRUE(test::writeFileBytes(folder.file("marked.ps"), textBytes(kMarkedCorner)));
  ASSERT_TRUE(test::runCommand("convert " + folder.file("source.png") + " eps2:" + folder.file("magick.eps")));
  ASSERT_TRUE(test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile=" +
                               folder.file("gs.eps") + " " + folder.file("marked.ps")));
  PSHarness h;
  const int before = conversionTemporaries();
  for (const char* name : {"marked.ps", "magick.eps", "gs.eps"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(name);
    ASSERT_TRUE(h.read(path)) << h.context->messageStr;
    EXPECT_EQ(h.document->bildPtr()->Format, FOUR_CHAR_CODE("EPSF"));
    EXPECT_LE(differenceFromGhostscript(folder, path, h.document.get(), h.width(), h.height()), 2);
  }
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

// A file the interpreter makes no PDF of is reported as corrupt and stops the detection;
// files neither named nor marked as PostScript are left alone without a word.
TEST(PostScriptReader, AFailedConversionIsReportedAndRecognitionNeedsTheMarkOrTheName) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs"), "Ghostscript (ghostscript)");
  test::ScratchFolder folder;
  PSHarness h;
  const int before = conversionTemporaries();
  ASSERT_TRUE(test::writeFileBytes(folder.file("broken.eps"), textBytes("%!PS-Adobe-3.0\n1 0 nosuchoperator\n")));
  EXPECT_FALSE(h.read(folder.file("broken.eps")));
  EXPECT_EQ(h.cancelled, 1);
  EXPECT_NE(h.context->messageStr.find("The eps file \"broken.eps\" is corrupt"), std::string::npos)
      << h.context->messageStr;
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

}  // namespace
}  // namespace od
