#include "Backend/Formats/Document/EPSWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

struct EPSHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  test::TestFolder folder;
  CGContextRef image = nullptr;
  SInt64 width, height;
  /// Colour blocks with runs of every length and a noisy band, or grey steps.
  EPSHarness(SInt64 w, SInt64 h, double resolution, bool grey) : width(w), height(h) {
    image = grey ? ODQCreateGrayBitmapContext(std::size_t(w), std::size_t(h), 8)
                 : ODQCreateXRGBBitmapContext(std::size_t(w), std::size_t(h));
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(image);
    for (SInt64 y = 0; y < h; ++y)
      for (SInt64 x = 0; x < w; ++x) {
        UInt8* px = p + std::size_t(y) * rb + std::size_t(grey ? x : 4 * x);
        const UInt8 noise = UInt8((x * 37 + y * 101) % 251);
        if (grey) {
          *px = y < h / 2 ? UInt8(x / 16 * 16) : noise;
        } else {
          px[0] = 0, px[1] = y < h / 3 ? UInt8(x < 129 ? 200 : 20) : noise, px[2] = UInt8(y * 255 / h),
          px[3] = UInt8(x % 3 == 0 ? 10 : 240);
        }
      }
    setCurrentImageContext(document.get(), image);
    setImageDimensions(document.get(), w, h);
    document->bildPtr()->Xdpi = document->bildPtr()->Ydpi = resolution;
    document->bildPtr()->BitsProPixel = grey ? 8 : 32;
  }
  ~EPSHarness() { CGContextRelease(image); }
  bool write(const std::string& name, SInt64 process, SInt64 ending) {
    context->stdUserDefaults()->setInteger(process, "ODSaveOptionEPSFProcess");
    context->stdUserDefaults()->setInteger(ending, "ODSaveOptionEPSFLineEnding");
    const FSRef parent = folder.ref();
    FSRef saved{};
    return writeEPSFImage(context.get(), document.get(), image, width, height, name, &parent,
                          context->stdUserDefaults(), 1, nullptr, &saved);
  }
  /// The source as RGB rows.
  Bytes rgb() const {
    const Bytes rgba = test::contextRGBA(image, nullptr);
    Bytes out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
    return out;
  }
};

/// Ghostscript renders the file at dpi; numpy gives the largest difference from the
/// source's RGB bytes (-1 for another size).
int renderedDifference(EPSHarness& h, const std::string& eps, int dpi) {
  const std::string png = eps + ".png", raw = eps + ".rgb";
  if (!test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r" + std::to_string(dpi) +
                        " -sOutputFile=" + png + " " + eps))
    return 1000;
  if (!test::writeFileBytes(raw, h.rgb())) return 1000;
  const std::string said = test::captureCommand(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image\n"
      "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int16)\n"
      "b = np.fromfile(sys.argv[2], dtype=np.uint8).astype(np.int16)\n"
      "print(int(np.abs(a.reshape(-1) - b).max()) if a.size == b.size else -1)\" " +
      png + " " + raw);
  return std::atoi(said.c_str());
}

// Every encoding and line ending draws exactly the source when Ghostscript renders the
// file at the document's resolution; 300 ppi × 300 pixels is a box of 72 points.
TEST(EPSWriter, GhostscriptRendersTheSourceExactly) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::havePillow() && test::havePythonModule("numpy"),
                       "Ghostscript (ghostscript), numpy and Pillow");
  for (const bool grey : {false, true}) {
    EPSHarness h(300, 50, 300, grey);
    for (const SInt64 process : {0, 1})
      for (const SInt64 ending : {0, 1, 2}) {
        if (grey && ending != 2) continue;  // the grey page once per encoding
        const std::string name = "p" + std::to_string(process) + "e" + std::to_string(ending) + (grey ? "g" : "c") +
                                 ".eps";
        SCOPED_TRACE(name);
        ASSERT_TRUE(h.write(name, process, ending)) << h.context->messageStr;
        const std::string path = h.folder.at(name);
        const Bytes file = test::readFileBytes(path);
        const std::string eol = ending == 0 ? "\r" : ending == 1 ? "\r\n" : "\n";
        const std::string head = "%!PS-Adobe-3.0 EPSF-3.0" + eol + "%%Creator: Ordalith 7" + eol + "%%Title: " + name;
        ASSERT_GE(file.size(), head.size());
        EXPECT_EQ(std::string(file.begin(), file.begin() + std::ptrdiff_t(head.size())), head);
        EXPECT_NE(std::string(file.begin(), file.end()).find("%%BoundingBox: 0 0 72 12" + eol), std::string::npos);
        EXPECT_EQ(renderedDifference(h, path, 300), 0);
      }
  }
}

TEST(EPSWriter, RunLengthCodes) {
  struct Case {
    Bytes row;
    Bytes codes;
  };
  const Case cases[] = {
      {{5}, {0, 5}},
      {{5, 5}, {1, 5, 5}},
      {{5, 5, 5}, {253, 5}},
      {{1, 2, 3}, {2, 1, 2, 3}},
      {{1, 2, 2, 2}, {1, 1, 2, 1, 2, 2}},
      {Bytes(128, 7), {128, 7}},
      {Bytes(129, 7), {128, 7, 0, 7}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(encodeEPSRunLengthRow(c.row.data(), SInt64(c.row.size())), c.codes) << c.row.size();
  // 200 distinct values: literals of at most 128.
  Bytes ramp(200);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = UInt8(i);
  const Bytes codes = encodeEPSRunLengthRow(ramp.data(), SInt64(ramp.size()));
  ASSERT_EQ(codes.size(), 202u);
  EXPECT_EQ(codes[0], 127);
  EXPECT_EQ(codes[129], 71);
}

// An encoding not built is refused before any file exists; a save through the
// dispatch row writes an EPS.
TEST(EPSWriter, JPEGIsRefusedAndTheSaveRowWrites) {
  EPSHarness h(20, 10, 72, false);
  EXPECT_FALSE(h.write("jpeg.eps", 2, 2));
  EXPECT_FALSE(std::filesystem::exists(h.folder.at("jpeg.eps")));
  EXPECT_FALSE(h.context->messageStr.empty());
  h.context->stdUserDefaults()->setInteger(0, "ODSaveOptionEPSFProcess");
  SaveWriterCall call;
  call.context = h.context.get();
  call.document = h.document.get();
  call.image = h.image;
  call.width = 20, call.height = 10;
  call.name = "row.eps";
  call.folder = h.folder.ref();
  call.formatOptions = h.context->stdUserDefaults();
  call.reportMode = 1;
  call.saveIndex = 14;
  FSRef written{};
  ASSERT_TRUE(dispatchSaveWriter(call, &written)) << h.context->messageStr;
  const Bytes file = test::readFileBytes(h.folder.at("row.eps"));
  EXPECT_EQ(std::string(file.begin(), file.begin() + 10), "%!PS-Adobe");
}

}  // namespace
}  // namespace od
