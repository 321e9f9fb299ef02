/*
 * Saves small generated pictures through the EPS writer and checks the files by their text, their
 * bytes and what Ghostscript draws from them. EPSHarness builds a picture with a matching document
 * record, and its write method sets the options and calls writeEPSFImage. renderedDifference then
 * compares Ghostscript's rendering with the pixels the harness still holds. The last test goes
 * through dispatchSaveWriter instead, so it also covers the way from a save call to the writer.
 */
#include "Backend/Formats/Document/EPSWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;

// Holds what one save needs: context, document record, folder and picture. The picture stays alive
// until the destructor, because rgb() reads it again after the file has been written.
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
        // Rows are stepped by the context's bytes per row, which may be more than width times
        // pixel size. A gray pixel takes one byte, a colour pixel four, the first of them unused.
        UInt8* px = p + std::size_t(y) * rb + std::size_t(grey ? x : 4 * x);
        // Neighbours in a row differ by 37 modulo 251 (0, 37, 74, ...), so the noisy rows hold no
        // run of equal values and push the run-length coder into literals.
        const UInt8 noise = UInt8((x * 37 + y * 101) % 251);
        // The upper half of the gray picture has steps 16 pixels wide: x 0-15 gives 0, x 16-31
        // gives 16, and from x 256 the byte wraps to 0 again.
        if (grey) {
          *px = y < h / 2 ? UInt8(x / 16 * 16) : noise;
        } else {
          // In the top third red keeps one value for 129 pixels, one more than the longest repeat
          // code can hold. Green is constant along each row, and blue alternates one pixel of 10
          // with two of 240, runs too short for a repeat.
          px[0] = 0, px[1] = y < h / 3 ? UInt8(x < 129 ? 200 : 20) : noise, px[2] = UInt8(y * 255 / h),
          px[3] = UInt8(x % 3 == 0 ? 10 : 240);
        }
      }
    // The record has to agree with the picture in size, resolution and depth, since the writer is
    // given both.
    setCurrentImageContext(document.get(), image);
    setImageDimensions(document.get(), w, h);
    document->bildPtr()->Xdpi = document->bildPtr()->Ydpi = resolution;
    document->bildPtr()->BitsProPixel = grey ? 8 : 32;
  }
  ~EPSHarness() { CGContextRelease(image); }
  // The file the last write produced, filled in by writeEPSFImage. The preview test opens its
  // resource fork and passes it to addTIFFPreviewToEPSFile.
  FSRef saved{};
  // All four options are stored on every call, so none is left over from an earlier case in the
  // same harness. By default there is no preview and the JPEG quality step is 2.
  bool write(const std::string& name, SInt64 process, SInt64 ending, SInt64 preview = 0, SInt64 rate = 2) {
    context->stdUserDefaults()->setInteger(process, "ODSaveOptionEPSFProcess");
    context->stdUserDefaults()->setInteger(ending, "ODSaveOptionEPSFLineEnding");
    context->stdUserDefaults()->setInteger(preview, "ODSaveOptionEPSFPreview");
    context->stdUserDefaults()->setInteger(rate, "ODSaveOptionEPSFRateJPEG");
    const FSRef parent = folder.ref();
    return writeEPSFImage(context.get(), document.get(), image, width, height, name, &parent,
                          context->stdUserDefaults(), 1, nullptr, &saved);
  }
  /// The source as RGB rows.
  Bytes rgb() const {
    const Bytes rgba = test::contextRGBA(image, nullptr);
    Bytes out;
    // Keeps the first three bytes of each group of four, which gives the packed RGB layout that
    // numpy compares with.
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
    return out;
  }
};

/// Ghostscript renders the file at dpi; numpy gives the largest difference from the
/// source's RGB bytes (-1 for another size).
int renderedDifference(EPSHarness& h, const std::string& eps, int dpi) {
  // The comparison holds only when dpi is the document's resolution, so that one sample becomes
  // one pixel: a box of 72 points at 300 dpi is 300 pixels wide. -dEPSCrop cuts the page to that
  // box. A failed step returns 1000, more than two bytes can differ by.
  const std::string png = eps + ".png", raw = eps + ".rgb";
  if (!test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r" + std::to_string(dpi) +
                        " -sOutputFile=" + png + " " + eps))
    return 1000;
  if (!test::writeFileBytes(raw, h.rgb())) return 1000;
  // Both sides are widened to int16 before the subtraction. In uint8, 10 - 240 would wrap to 26
  // instead of giving a difference of 230.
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
    // Only the hexadecimal and run-length encodings are lossless, so only they can be held to a
    // difference of 0. JPEG has a test of its own.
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
        // The size is checked first because the next line builds a string from that many bytes,
        // and an iterator past the end would be undefined.
        ASSERT_GE(file.size(), head.size());
        EXPECT_EQ(std::string(file.begin(), file.begin() + std::ptrdiff_t(head.size())), head);
        // At 300 ppi the 50 rows make 50 * 72 / 300 = 12 points.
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
  // Each case pairs a row with its expected codes. Three equal values become 253, since 256 - 253
  // = 3, while two stay literal under code 1. In {1, 2, 2, 2} the codes are two literal groups of
  // two, not a literal and a repeat. 129 sevens need a full repeat of 128 and one literal.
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
  // 200 values split into 128 and 72 literals, each group behind one code byte: 1 + 128 + 1 + 72 =
  // 202. The second code therefore stands at index 129 and is 72 - 1 = 71.
  ASSERT_EQ(codes.size(), 202u);
  EXPECT_EQ(codes[0], 127);
  EXPECT_EQ(codes[129], 71);
}

// The JPEG encoding: Ghostscript's DCT decode of the file draws what Pillow decodes from
// the stream the file carries, and that stream is the picture at the quality asked for.
TEST(EPSWriter, JPEGEncodingDrawsItsStream) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::havePillow() && test::havePythonModule("numpy"),
                       "Ghostscript (ghostscript), numpy and Pillow");
  for (const bool grey : {false, true}) {
    EPSHarness h(300, 50, 300, grey);
    // Smooth colours with a marked corner: what JPEG keeps at its best quality.
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(h.image));
    // Replaces the harness's pattern in place. h.rgb() reads the picture later, so the comparison
    // below uses these pixels.
    for (std::size_t y = 0; y < 50; ++y)
      for (std::size_t x = 0; x < 300; ++x) {
        UInt8* px = p + y * CGBitmapContextGetBytesPerRow(h.image) + (grey ? x : 4 * x);
        // The corner makes the picture asymmetric: drawn mirrored or upside down, it would no
        // longer match the source.
        const bool corner = x < 16 && y < 16;
        if (grey) {
          *px = corner ? 250 : UInt8(x * 200 / 300);
        } else {
          px[1] = corner ? 250 : UInt8(x * 255 / 300), px[2] = UInt8(y * 4), px[3] = corner ? 20 : 128;
        }
      }
    const std::string name = grey ? "jg.eps" : "jc.eps";
    SCOPED_TRACE(name);
    // JPEG with LF line endings at the best quality step, 4. An EPSI preview is asked for on
    // purpose, to check below that it is left out.
    ASSERT_TRUE(h.write(name, 2, 2, 1, 4)) << h.context->messageStr;
    const std::string path = h.folder.at(name), png = path + ".png";
    const Bytes file = test::readFileBytes(path);
    const std::string text(file.begin(), file.end());
    // The last of the three fields that differ is the row length in bytes: 300 pixels of one
    // channel or of three, 900.
    EXPECT_NE(text.find(std::string("%ImageData: 300 50 8 ") + (grey ? "1 0 300" : "3 0 900") + " 2 \"} exec\"\n"),
              std::string::npos);
    EXPECT_NE(text.find(grey ? "/DeviceGray setcolorspace\n" : "/DeviceRGB setcolorspace\n"), std::string::npos);
    EXPECT_NE(text.find("72.00 12.00 scale\n"), std::string::npos);
    EXPECT_EQ(text.find("%%BeginPreview"), std::string::npos);  // no EPSI preview beside a JPEG
    // The tail is eight characters long. The ">" is the end mark of PostScript's hexadecimal data,
    // so nothing may stand between it and the end comment but the line ending.
    EXPECT_EQ(text.substr(text.size() - 8), ">\n%%EOF\n");
    ASSERT_TRUE(test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r300 -sOutputFile=" + png +
                                 " " + path));
    ASSERT_TRUE(test::writeFileBytes(path + ".rgb", h.rgb()));
    // The hex lines after "} exec" up to ">" are the stream: 62 upper-case digits a line.
    const std::string said = test::captureCommand(
        "/usr/bin/python3 -c \"import sys, io, re, numpy as np; from PIL import Image\n"
        "t = open(sys.argv[1], 'rb').read().decode('ascii')\n"
        "body = t[t.index('} exec\\n', t.index('/Decode')) + 7:t.rindex('>')]\n"
        "lines = body.split()\n"
        "assert all(len(l) == 62 for l in lines[:-1]) and re.fullmatch('[0-9A-F]+', ''.join(lines))\n"
        "j = Image.open(io.BytesIO(bytes.fromhex(''.join(lines))))\n"
        "a = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int16)\n"
        "d = np.asarray(j.convert('RGB'), dtype=np.int16)\n"
        "s = np.fromfile(sys.argv[3], dtype=np.uint8).astype(np.int16).reshape(d.shape)\n"
        "print(j.format, j.mode, int(np.abs(a - d).max()), float(np.abs(d - s).mean()) < 2)\" " +
        path + " " + png + " " + path + ".rgb");
    // The script prints four words, such as "JPEG RGB 1 True". If it fails and prints none, format
    // stays empty and the first expectation reports it.
    std::istringstream words(said);
    std::string format, mode, fits;
    int drawn = -1;
    words >> format >> mode >> drawn >> fits;
    EXPECT_EQ(format, "JPEG") << said;
    EXPECT_EQ(mode, grey ? "L" : "RGB");
    // Ghostscript and Pillow may round differently while decoding the same stream, so a few levels
    // are allowed. The True below says that the stream itself is on average less than 2 levels
    // from the source.
    EXPECT_LE(drawn, 3) << said;
    EXPECT_EQ(fits, "True") << said;
  }
}

// The previews: EPSI inside the file (fitted into 100 x 100), PICT 256 in the resource
// fork, or a DOS EPS header whose TIFF tiffinfo reads and whose PostScript Ghostscript
// draws as the source; a second TIFF preview leaves the file as it is.
TEST(EPSWriter, Previews) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::haveTool("tiffinfo") && test::havePillow() &&
                           test::havePythonModule("numpy"),
                       "Ghostscript (ghostscript), tiffinfo (libtiff-tools), numpy and Pillow");
  EPSHarness h(300, 50, 300, false);
  ASSERT_TRUE(h.write("epsi.eps", 1, 2, 1)) << h.context->messageStr;
  {
    const Bytes file = test::readFileBytes(h.folder.at("epsi.eps"));
    const std::string text(file.begin(), file.end());
    // 300 x 50 fitted into 100 x 100 is 100 x 16.7, rounded to 17 rows.
    const std::size_t begin = text.find("%%EndComments\n%%BeginPreview: 100 17 8 17\n");
    ASSERT_NE(begin, std::string::npos);
    const std::size_t rows = text.find("%%EndPreview\n%%BeginProlog\n");
    ASSERT_NE(rows, std::string::npos);
    // 42 is the length of the marker text searched for above, so body starts at the first preview
    // line and ends before %%EndPreview.
    const std::string body = text.substr(begin + 42, rows - begin - 42);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 17);
    EXPECT_EQ(body.substr(0, 1), "%");
    EXPECT_EQ(body.find('\n'), 201u);  // "%" and 100 pixels of two digits
    // The preview lines begin with "%" and are comments to PostScript, so the drawing must come
    // out the same as without them.
    EXPECT_EQ(renderedDifference(h, h.folder.at("epsi.eps"), 300), 0);
  }
  ASSERT_TRUE(h.write("pict.eps", 0, 2, 2)) << h.context->messageStr;
  {
    ResourceMapFile* map = nullptr;
    ASSERT_EQ(openResourceMapFile(&h.saved, 1, &map), noErr);
    // The entry comes from the map, so it is looked at before the map is closed.
    const ResourceToWrite* pict = findResourceInMapFile(map, FOUR_CHAR_CODE("PICT"), 256);
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->name, "pict.eps");
    EXPECT_GT(pict->data.size(), 100u);
    closeResourceMapFile(&map);
    EXPECT_EQ(renderedDifference(h, h.folder.at("pict.eps"), 300), 0);
  }
  ASSERT_TRUE(h.write("dos.eps", 0, 2, 3)) << h.context->messageStr;
  const std::string dos = h.folder.at("dos.eps");
  const Bytes file = test::readFileBytes(dos);
  // The DOS EPS header takes 30 bytes, and the checks below index up to byte 29.
  ASSERT_GT(file.size(), 30u);
  // The header's numbers are little-endian whatever the machine: the bytes 1E 00 00 00 read as 30.
  const auto at32 = [&](std::size_t i) {
    return UInt32(file[i]) | UInt32(file[i + 1]) << 8 | UInt32(file[i + 2]) << 16 | UInt32(file[i + 3]) << 24;
  };
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0xC5, 0xD0, 0xD3, 0xC6}));
  const UInt32 psAt = at32(4), psLength = at32(8), tiffAt = at32(20), tiffLength = at32(24);
  EXPECT_EQ(at32(12), 0u);
  EXPECT_EQ(tiffAt, 30u);
  // The PostScript starts at an even offset. A TIFF of 1001 bytes would get one byte of padding
  // and put it at 30 + 1001 + 1 = 1032.
  EXPECT_EQ(psAt, 30 + tiffLength + tiffLength % 2);
  EXPECT_EQ(file[28], 0xFF);
  EXPECT_EQ(file[29], 0xFF);
  // The PostScript is the last part and reaches exactly to the end of the file, which the slice
  // taken for Ghostscript below relies on.
  ASSERT_EQ(std::size_t(psAt) + psLength, file.size());
  ASSERT_TRUE(test::writeFileBytes(dos + ".tif", Bytes(file.begin() + tiffAt, file.begin() + tiffAt + tiffLength)));
  const std::string info = test::captureCommand("tiffinfo " + dos + ".tif 2>&1");
  // The preview is at 72 dpi, so it has one pixel for each point of the box: 72 x 12.
  EXPECT_NE(info.find("Image Width: 72 Image Length: 12"), std::string::npos) << info;
  EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
  ASSERT_TRUE(test::writeFileBytes(dos + ".ps", Bytes(file.begin() + psAt, file.end())));
  EXPECT_EQ(renderedDifference(h, dos + ".ps", 300), 0);
  // The file already starts with the DOS EPS header, so the call answers true, and the bytes read
  // before it must still be the same.
  EXPECT_TRUE(addTIFFPreviewToEPSFile(h.context.get(), h.document.get(), h.image, h.saved, 1));
  EXPECT_EQ(test::readFileBytes(dos), file);
}

// A save through the dispatch row writes an EPS with the registered defaults (JPEG with
// an EPSI preview asked for, which JPEG leaves out; these refused to save before); a JPEG that cannot be made writes
// nothing and leaves the old file.
TEST(EPSWriter, TheSaveRowWritesWithTheDefaults) {
  EPSHarness h(20, 10, 72, false);
  auto* defaults = h.context->stdUserDefaults();
  // Set explicitly, so the test does not depend on what the fresh context's store holds.
  const std::pair<const char*, SInt64> registered[] = {{"ODSaveOptionEPSFProcess", 2},
                                                       {"ODSaveOptionEPSFPreview", 1},
                                                       {"ODSaveOptionEPSFRateJPEG", 2},
                                                       {"ODSaveOptionEPSFLineEnding", 0}};
  for (const auto& [key, value] : registered) defaults->setInteger(value, key);
  SaveWriterCall call;
  call.context = h.context.get();
  call.document = h.document.get();
  call.image = h.image;
  call.width = 20, call.height = 10;
  call.name = "row.eps";
  call.folder = h.folder.ref();
  call.formatOptions = defaults;
  call.reportMode = 1;
  call.saveIndex = 14;
  FSRef written{};
  ASSERT_TRUE(dispatchSaveWriter(call, &written)) << h.context->messageStr;
  const Bytes file = test::readFileBytes(h.folder.at("row.eps"));
  const std::string text(file.begin(), file.end());
  // 23 characters of header and one CR, the line ending that option 0 selects.
  EXPECT_EQ(text.substr(0, 24), "%!PS-Adobe-3.0 EPSF-3.0\r");
  EXPECT_NE(text.find("/DCTDecode filter def\r"), std::string::npos);
  EXPECT_EQ(text.find("%%BeginPreview"), std::string::npos);
  // A context without pixels: refused, and the file from before stays.
  CGContextRef empty = ODQCreateXRGBBitmapContext(0, 0);
  // Only the image changes. Width, height and name stay valid, so the refusal has to come from the
  // empty context, and the name still points at the file saved above.
  call.image = empty;
  EXPECT_FALSE(dispatchSaveWriter(call, &written));
  CGContextRelease(empty);
  EXPECT_EQ(test::readFileBytes(h.folder.at("row.eps")), file);
}

}  // namespace
}  // namespace od
