#include "Backend/Formats/Further/CameraRawReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Further/CameraRawTestSupport.h"
#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Save/ExternalDialogTestSupport.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/ImageIO/RawImageReading.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::haveRawTools;
using test::kDNGPreviewScript;
using test::kRawToolsNote;
using test::makeDNG;

using RawBytes = std::vector<UInt8>;

/// Tag 256 of IFD0.
UInt64 rawEXIFWidthForTest(const EXIFStructRec* record) {
  SInt64 index = 0;
  UInt16 section = 0;
  while (findNextEXIFEntryWithTag(&index, 256, &section, record)) {
    if (section == kEXIFSectionMain) return record->entries[index].value;
    ++index;
  }
  return 0;
}

/// 8-bit RGB of a file by Pillow.
RawBytes rgbOf(const std::string& path) {
  const std::string dump = path + ".rgb";
  test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; open(sys.argv[2], 'wb')"
                   ".write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" '" + path + "' '" + dump + "'");
  return test::readFileBytes(dump);
}

struct RawRead {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  ODUserDefaultsStore* defaults() { return context->stdUserDefaults(); }
  UInt8 cancelled = 0;
  bool read(const std::string& path, const std::string& name, bool preview = false, SInt32 size = 0,
            int reportMode = 1) {
    const RawBytes bytes = test::readFileBytes(path);
    RawOpenRequest request;
    request.path = path;
    request.preview = preview;
    request.previewWidth = request.previewHeight = size;
    request.cancelled = &cancelled;
    return readCameraRawImage(context.get(), document.get(), bytes.data(), SInt64(bytes.size()), name, reportMode,
                              nullptr, request);
  }
  RawBytes rgb() {
    RawBytes rgba = test::documentRGBA(document.get()), out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
  }
  std::string method() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
};

int largestDifference(const RawBytes& a, const RawBytes& b) {
  if (a.size() != b.size() || a.empty()) return 999;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// Engine 1 (LibRaw in process) develops as dcraw_emu does, engine 2 as dcraw does,
// with the same options (the decoder takes this DNG for its "FC300X" camera name);
// kind 3 handles nothing.
TEST(CameraRawReader, EachToolboxKindDevelopsAsItsReferenceDoes) {
  OD_REQUIRE_INSTALLED(haveRawTools(), kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(makeDNG(folder, "cam.dng", 64, 48, "FC300X")) << test::captureCommand("cat " + folder.file("python.log"));
  const std::string dng = folder.file("cam.dng");
  ASSERT_TRUE(test::runCommand("cd '" + folder.path() + "' && dcraw_emu -T cam.dng"));
  const RawBytes libraw = rgbOf(dng + ".tiff");
  // The decoder's options as the reader passes them by default.
  ASSERT_TRUE(test::runCommand("cd '" + folder.path() + "' && cp cam.dng ref.dng && dcraw -b 1.0 -q 0 -T ref.dng"));
  const RawBytes dcraw = rgbOf(folder.file("ref.tiff"));
  // The custom black level of the import settings reaches the decoder.
  ASSERT_TRUE(test::runCommand("cd '" + folder.path() + "' && cp cam.dng black.dng && dcraw -b 1.0 -q 0 -k 900 -T black.dng"));
  const RawBytes dcrawBlack = rgbOf(folder.file("black.tiff"));
  ASSERT_EQ(libraw.size(), 64u * 48 * 3);
  ASSERT_GT(largestDifference(dcraw, dcrawBlack), 8);

  struct Case {
    std::int64_t kind;
    bool handled;
    const RawBytes* reference;
    int customBlack;
  };
  for (const Case& c : {Case{0, true, &libraw, 0}, Case{1, true, &libraw, 0}, Case{2, true, &dcraw, 0},
                        Case{2, true, &dcrawBlack, 900}, Case{3, false, nullptr, 0}}) {
    SCOPED_TRACE(c.kind);
    RawRead r;
    if (c.customBlack) {
      setParamUseRAWCustomBlack(r.context->paramPtr(), 1);
      setParamRAWCustomBlackValue(r.context->paramPtr(), c.customBlack);
    }
    r.defaults()->setInteger(c.kind, "ODImportPhotoRawToolboxKind");
    r.defaults()->setBool(false, "ODImportPhotoRawUseDeepColors");
    // The engine's colours as developed, with no profile to convert them.
    r.defaults()->setInteger(2, "ODImportPhotoRawColorProfile");
    r.defaults()->setBool(true, "ODImportPhotoRawCameraRGB");
    ASSERT_EQ(r.read(dng, "cam.dng"), c.handled);
    if (!c.handled) continue;
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE(".raw"));
    EXPECT_LE(largestDifference(r.rgb(), *c.reference), 1);
    if (c.kind == 2) {
      EXPECT_EQ(r.method(), "PhotoRaw");
    }
  }
}

// A preview asked at a size the embedded thumbnail reaches on both sides is that
// thumbnail, by either engine (the raw decoder's bitmap thumbnails come as NetPBM); a
// larger one is developed.
TEST(CameraRawReader, APreviewTakesTheEmbeddedThumbnailWhenItIsLargeEnough) {
  OD_REQUIRE_INSTALLED(haveRawTools(), kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(makeDNG(folder, "cam.dng", 640, 480, "FC300X") &&
              test::runPython(folder.path(), kDNGPreviewScript, folder.file("cam.dng") + " 320 240 jpeg") &&
              makeDNG(folder, "bitmap.dng", 640, 480, "FC300X") &&
              test::runPython(folder.path(), kDNGPreviewScript, folder.file("bitmap.dng") + " 320 240 bitmap"))
      << test::captureCommand("cat " + folder.file("python.log"));
  struct Case {
    const char* file;
    std::int64_t kind;
    SInt32 size;
    bool embedded;
  };
  for (const Case& c : {Case{"cam.dng", 1, 200, true}, Case{"cam.dng", 1, 400, false}, Case{"cam.dng", 2, 200, true},
                        Case{"cam.dng", 2, 400, false}, Case{"bitmap.dng", 2, 200, true}}) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.kind) + " at " + std::to_string(c.size));
    RawRead r;
    r.defaults()->setInteger(c.kind, "ODImportPhotoRawToolboxKind");
    ASSERT_TRUE(r.read(folder.file(c.file), c.file, true, c.size, 4));
    const RawBytes rgb = r.rgb();
    int green = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
      green += std::abs(rgb[i] - 10) <= 3 && std::abs(rgb[i + 1] - 200) <= 3 && std::abs(rgb[i + 2] - 30) <= 3;
    if (c.embedded) {
      EXPECT_EQ(r.rec()->Breite, 320);
      EXPECT_EQ(r.rec()->Hoehe, 240);
      EXPECT_EQ(green, 320 * 240);
    } else {
      EXPECT_LT(green, 100);
    }
  }
}

// The names and headers the reader goes by.
TEST(CameraRawReader, NamesAndHeadersDecideHowAFileIsTaken) {
  EXPECT_EQ(rawCompanionFileName("ABCDEFGH"), "EFGHABCD.jpg");
  EXPECT_EQ(rawCompanionFileName("ABCDEFG"), "");

  struct Case {
    const char* what;
    std::string header;
    std::size_t size;
    const char* extension;
    const char* treated;
  };
  const Case cases[] = {
      {"Kodak DCS", "II* KODAK           DCS", 102401, "TIF", "DCS"},
      {"Kodak DCS, short file", "II* KODAK           DCS", 102400, "TIF", "TIF"},
      {"Kodak DCS text", "MM *This image file was created by a Kodak DCS", 200000, "TIF", "DCS"},
      {"EOS-1D", std::string(200, ' ') + "Canon EOS-1D", 200000, "TIF", "CRW"},
      {"plain TIFF", "II* ", 200000, "TIF", "TIF"},
      {"a NEF stays a NEF", "II* KODAK           DCS", 200000, "NEF", "NEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawBytes bytes(c.size, 0);
    std::memcpy(bytes.data(), c.header.data(), c.header.size());
    EXPECT_EQ(rawTreatedExtension(c.extension, bytes.data(), SInt64(bytes.size())), c.treated);
  }
  EXPECT_EQ(rawFileTypeForExtension("DCS"), FOUR_CHAR_CODE(".DCS"));
  EXPECT_EQ(rawFileTypeForExtension("NEF"), FOUR_CHAR_CODE("NEF "));
  EXPECT_EQ(rawFileTypeForExtension("RDC"), FOUR_CHAR_CODE("RDF1"));
  EXPECT_EQ(rawFileTypeForExtension("DNG"), FOUR_CHAR_CODE(".raw"));

  // An "Exif" block is looked for only before the last 10,240 bytes: shorter data have
  // none (the scan's range would be negative).
  RawBytes small(4000, 0);
  std::memcpy(&small[100], "Exif\0\0MM", 8);
  SInt64 cursor = 0;
  EXPECT_FALSE(findExifMarker(small.data(), &cursor, SInt64(small.size())));
  RawBytes large(20000, 0);
  std::memcpy(&large[100], "Exif\0\0MM", 8);
  cursor = 0;
  EXPECT_TRUE(findExifMarker(large.data(), &cursor, SInt64(large.size())));
  EXPECT_EQ(cursor, 106);
}

// A 150 KB ".tif" with a Kodak DCS header develops as a DCS raw file; a DNG from a film
// scanner is left to the other readers.
TEST(CameraRawReader, DCSFilesAreDevelopedAndScannerDNGsLeftAlone) {
  OD_REQUIRE_INSTALLED(haveRawTools(), kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(makeDNG(folder, "kodak.tif", 320, 200, "KODAK           DCS"))
      << test::captureCommand("cat " + folder.file("python.log"));
  ASSERT_GE(test::readFileBytes(folder.file("kodak.tif")).size(), 102401u);
  RawRead dcs;
  ASSERT_TRUE(dcs.read(folder.file("kodak.tif"), "kodak.tif"));
  EXPECT_EQ(dcs.rec()->Format, FOUR_CHAR_CODE(".DCS"));
  EXPECT_EQ(dcs.rec()->Breite, 320);

  ASSERT_TRUE(makeDNG(folder, "scan.dng", 128, 96, "-", "VueScan 9.7 "))
      << test::captureCommand("cat " + folder.file("python.log"));
  RawRead scan;
  EXPECT_FALSE(scan.read(folder.file("scan.dng"), "scan.dng"));
  scan.defaults()->setBool(false, "ODImportPhotoRawIgnoreVuescanDNGs");
  EXPECT_TRUE(scan.read(folder.file("scan.dng"), "scan.dng"));
}

// Damaged raw files end in a decline (or a refusal by their size), never a crash or an
// allocation of their claimed size.
TEST(CameraRawReader, DamagedRawFilesAreDeclined) {
  OD_REQUIRE_INSTALLED(haveRawTools(), kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(makeDNG(folder, "cam.dng", 64, 48)) << test::captureCommand("cat " + folder.file("python.log"));
  const RawBytes good = test::readFileBytes(folder.file("cam.dng"));
  ASSERT_GT(good.size(), 600u);
  auto with = [](RawBytes b, std::size_t at, std::initializer_list<UInt8> v) {
    for (UInt8 x : v) b.at(at++) = x;
    return b;
  };
  struct Case {
    const char* what;
    RawBytes bytes;
  };
  // tifffile writes the first directory at 8: its first entries are ImageWidth and
  // ImageLength (tag, type, count, value).
  const Case cases[] = {
      {"header only", RawBytes(good.begin(), good.begin() + 16)},
      {"cut in half", RawBytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
      {"first directory past the end", with(good, 4, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"60,000 x 60,000 pixels", with(good, 10, {0, 1, 4, 0, 1, 0, 0, 0, 0x60, 0xEA, 0, 0, 1, 1, 4, 0, 1, 0, 0, 0,
                                                 0x60, 0xEA, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.file("bad.dng");
    ASSERT_TRUE(test::writeFileBytes(path, c.bytes));
    RawRead r;
    r.defaults()->setInteger(1, "ODImportPhotoRawToolboxKind");
    EXPECT_FALSE(r.read(path, "bad.dng"));
  }
}

// Before the raw decoder develops a file in an interactive open (report modes 0 and 5)
// the raw import dialog is asked, with the file's bytes and the companion JPEG
// (ABCDEFGH → EFGHABCD.jpg); its cancel ends the open, any other answer develops, and
// without an answerer (the command line) the file develops.
TEST(CameraRawReader, TheRawImportDialogIsAskedBeforeDeveloping) {
  OD_REQUIRE_INSTALLED(haveRawTools(), kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(makeDNG(folder, "ABCDEFGH.dng", 64, 48, "FC300X"))
      << test::captureCommand("cat " + folder.file("python.log"));
  ASSERT_TRUE(test::writeFileBytes(folder.file("EFGHABCD.jpg"), {0xFF, 0xD8, 0xFF, 0xD9}));
  struct Case {
    int reportMode;
    int answer;  // -1: nobody answers
    bool asked, read;
  };
  for (const Case& c : {Case{0, kRawImportDialogCancel, true, false}, Case{5, 1, true, true},
                        Case{1, kRawImportDialogCancel, false, true}, Case{0, -1, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.reportMode << " " << c.answer);
    int asked = 0;
    SInt32 companionLength = 0, length = 0;
    test::ScopedDialogImplementer dialogs(kODBExternalDialogImportId);
    if (c.answer >= 0) {
      dialogs->showRAWImportDialog = [&](const RawImportDialogRecord& record, SInt64, SInt64) {
        ++asked;
        length = record.length;
        companionLength = record.companionLength;
        return c.answer;
      };
    }
    RawRead r;
    r.defaults()->setInteger(2, "ODImportPhotoRawToolboxKind");
    EXPECT_EQ(r.read(folder.file("ABCDEFGH.dng"), "ABCDEFGH.dng", false, 0, c.reportMode), c.read);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    EXPECT_EQ(r.cancelled, c.read ? 0 : 1);
    if (c.asked) {
      EXPECT_EQ(companionLength, 4);
      EXPECT_EQ(length, SInt32(test::readFileBytes(folder.file("ABCDEFGH.dng")).size()));
    }
  }
}

// A thumbnail sidecar (THM) beside a raw file gives the EXIF record, and then the
// developed picture is not rescaled to its EXIF size.
TEST(CameraRawReader, AThumbnailSidecarGivesTheEXIF) {
  OD_REQUIRE_INSTALLED(haveRawTools(), kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(makeDNG(folder, "cam.dng", 64, 48)) << test::captureCommand("cat " + folder.file("python.log"));
  ASSERT_TRUE(test::runCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; e = Image.Exif(); e[0x0110] = 'SidecarCam'; "
      "e[0x8769] = {0xA002: 32, 0xA003: 24}; Image.new('RGB', (16, 12)).save(sys.argv[1], 'JPEG', exif=e.tobytes())\" " +
      folder.file("cam.THM")));
  RawRead r;
  r.defaults()->setInteger(1, "ODImportPhotoRawToolboxKind");
  r.defaults()->setBool(true, "ODImportPhotoRawRescaleToEXIF");
  ASSERT_TRUE(r.read(folder.file("cam.dng"), "cam.dng"));
  ASSERT_NE(r.rec()->EXIFDataPtr, nullptr);
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(r.rec()->EXIFDataPtr, kEXIFSectionMain, 0x0110, &length, &data, &type);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data)), "SidecarCam");
  EXPECT_EQ(r.rec()->Breite, 64);
  EXPECT_EQ(r.rec()->Hoehe, 48);
}

// A DNG's IPTC-NAA block (tag 33723) becomes the document's IPTC record.
TEST(CameraRawReader, TheEXIFRecordsIPTCBlockFillsTheIPTCRecord) {
  OD_REQUIRE_INSTALLED(haveRawTools(), kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(makeDNG(folder, "cam.dng", 64, 48)) << test::captureCommand("cat " + folder.file("python.log"));
  RawRead r;
  r.defaults()->setInteger(1, "ODImportPhotoRawToolboxKind");
  ASSERT_TRUE(r.read(folder.file("cam.dng"), "cam.dng"));
  ASSERT_NE(r.rec()->IPTCPtr, nullptr);
  ASSERT_NE(r.rec()->IPTCPtr->caption, nullptr);
  const IPTCValue caption = r.rec()->IPTCPtr->caption;
  EXPECT_EQ(std::string(caption, std::size_t(getSizedBlockSize(caption))), "Raw caption");
}

// A Canon CIFF file: its camera data come from the heap (make, model, size), not from a
// TIFF directory it does not have; a table offset outside the heap reads nothing.
TEST(CameraRawReader, CIFFFilesGiveTheHeapsCameraData) {
  // "II", the header's 26 bytes, "HEAPCCDR"; the heap: the texts, the size record and
  // the directory of two records; its last four bytes point at the directory.
  RawBytes crw = {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 0, 0, 1, 0};
  crw.resize(26, 0);
  const std::string texts = std::string("Canon") + '\0' + "Canon EOS D30" + '\0';
  crw.insert(crw.end(), texts.begin(), texts.end());
  const UInt32 sizeAt = UInt32(crw.size() - 26);
  crw.insert(crw.end(), {0, 0, 0x20, 0x08, 0x60, 0x05, 0, 0});  // 2080 x 1376
  const UInt32 table = UInt32(crw.size() - 26);
  auto put16 = [&](UInt32 v) { crw.insert(crw.end(), {UInt8(v), UInt8(v >> 8)}); };
  auto put32 = [&](UInt32 v) { crw.insert(crw.end(), {UInt8(v), UInt8(v >> 8), UInt8(v >> 16), UInt8(v >> 24)}); };
  put16(2);
  put16(0x080A), put32(UInt32(texts.size())), put32(0);
  put16(0x1031), put32(8), put32(sizeAt);
  crw.resize(crw.size() + 16, 0);
  put32(table);

  struct Case {
    const char* what;
    UInt32 table;
    const char* model;
  };
  for (const Case& c : {Case{"heap", table, "Canon EOS D30"}, Case{"table past the heap", 0x7FFFFF00, nullptr}}) {
    SCOPED_TRACE(c.what);
    RawBytes file = crw;
    for (int i = 0; i < 4; ++i) file[file.size() - 4 + std::size_t(i)] = UInt8(c.table >> (8 * i));
    RawRead r;
    readRawFileMetadata(r.context.get(), r.document.get(), file.data(), SInt64(file.size()), "", nullptr, false);
    UInt64 length = 0;
    UInt8* data = nullptr;
    UInt16 type = 0;
    if (r.rec()->EXIFDataPtr) findEXIFEntryData(r.rec()->EXIFDataPtr, kEXIFSectionMain, 272, &length, &data, &type);
    if (!c.model) {
      EXPECT_EQ(data, nullptr);
      continue;
    }
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data)), c.model);
    EXPECT_EQ(rawEXIFWidthForTest(r.rec()->EXIFDataPtr), 2080u);
  }
}

/// The 16-bit RGB samples of a file, as ImageMagick reads them.
std::vector<int> rgb16Of(const std::string& path) {
  test::runCommand("convert '" + path + "' -depth 16 -endian MSB 'rgb:" + path + ".rgb16'");
  const RawBytes b = test::readFileBytes(path + ".rgb16");
  std::vector<int> out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(b[i] << 8 | b[i + 1]);
  return out;
}

// The program opens a DNG as a user converts it: LibRaw develops into the profile that
// "ODImportPhotoRawColorProfile" names, and the document is tagged with that profile. By
// default that is sRGB, and the PNG holds `dcraw_emu -6 -T`'s development; with the
// uncalibrated profile (1) it holds dcraw_emu's Adobe RGB development and that profile
// (a PNG keeps the profile the picture has). Either way within 2 levels of 255. LibRaw's
// sRGB numbers tagged as Adobe RGB came out up to 143 levels off.
TEST(CameraRawReader, TheProgramConvertsFromDNG) {
  OD_REQUIRE_INSTALLED(haveRawTools() && test::haveTool("convert") && test::haveTool("exiftool"),
                       std::string(kRawToolsNote) + ", ImageMagick and libimage-exiftool-perl");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(makeDNG(folder, "cam.dng", 64, 48)) << test::captureCommand("cat " + folder.file("python.log"));
  const std::string adobe = std::filesystem::absolute(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc").string();
  ASSERT_TRUE(test::runCommand("cd '" + folder.path() + "' && cp cam.dng adobe.dng && dcraw_emu -6 -T cam.dng && "
                               "dcraw_emu -6 -T -o 2 adobe.dng && convert adobe.dng.tiff -depth 16 adobe-plain.tif"));
  struct Case {
    std::vector<std::string> options;
    std::string reference;
  } cases[] = {
      {{}, "cam.dng.tiff"},
      {{"-ODImportPhotoRawColorProfile", "1"}, "adobe-plain.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const std::string log = folder.file("ordalith.log");
    std::string command = program + " -convert " + folder.file("cam.dng") + " -to " + folder.file("out.png") +
                          " -format PNG";
    for (const std::string& o : c.options) command += " " + o;
    ASSERT_TRUE(test::runCommand(command, log)) << test::captureCommand("cat " + log);
    const std::vector<int> ours = rgb16Of(folder.file("out.png")), reference = rgb16Of(folder.file(c.reference));
    ASSERT_EQ(ours.size(), 64u * 48 * 3);
    ASSERT_EQ(ours.size(), reference.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - reference[i]));
    EXPECT_LE(worst, 2 * 257);
    if (!c.options.empty()) {
      EXPECT_EQ(test::captureCommand("exiftool -b -ICC_Profile '" + folder.file("out.png") + "' | cmp - '" + adobe +
                                     "' && echo same"),
                "same\n");
    }
  }
}

// The engine develops straight into the layer's rows: every sample is the one its own
// TIFF writer gives (dcraw_emu -T and -6 -T), at 8 and 16 bits, on one band and on many,
// with the unused component opaque.
TEST(CameraRawReader, TheEngineDevelopsIntoTheLayerAsItsOwnWriterDoes) {
  OD_REQUIRE_INSTALLED(haveRawTools() && test::haveTool("convert"), std::string(kRawToolsNote) + " and ImageMagick");
  const auto core = test::makeCoreContext();  // the core's pool, which the rows widen on
  test::ScratchFolder folder;
  const std::size_t w = 67, h = 45;  // an odd width: the last pixel of a row widens too
  ASSERT_TRUE(makeDNG(folder, "cam.dng", int(w), int(h))) << test::captureCommand("cat " + folder.file("python.log"));
  ASSERT_TRUE(test::runCommand("cd '" + folder.path() + "' && cp cam.dng deep.dng && dcraw_emu -T cam.dng && "
                               "dcraw_emu -6 -T deep.dng"));
  const RawBytes dng = test::readFileBytes(folder.file("cam.dng"));
  for (const bool deep : {false, true}) {
    const std::vector<int> reference = rgb16Of(folder.file(deep ? "deep.dng.tiff" : "cam.dng.tiff"));
    ASSERT_EQ(reference.size(), w * h * 3);
    for (const unsigned bands : {1u, 0u}) {
      SCOPED_TRACE(std::string(deep ? "16" : "8") + " bits on " + (bands == 1 ? "one band" : "many"));
      rowBandThreadLimit = bands;
      RawDevelopOptions options;
      options.sixteenBit = deep;
      ImageIOReadResult result;
      const int status = readRawImageWithLibRaw(dng.data(), std::int64_t(dng.size()), "", options, &result);
      rowBandThreadLimit = 0;
      ASSERT_EQ(status, 0);
      CGPtr<CGContext> context(result.context);
      ASSERT_EQ(CGBitmapContextGetWidth(context.get()), w);
      ASSERT_EQ(CGBitmapContextGetHeight(context.get()), h);
      const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(context.get()));
      const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context.get());
      std::size_t wrong = 0, notOpaque = 0;
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
          const UInt8* p = base + y * rowBytes + x * (deep ? 8 : 4);
          for (std::size_t c = 0; c < 3; ++c) {
            const int v = deep ? p[2 * c] | p[2 * c + 1] << 8 : p[1 + c] * 257;
            wrong += v != reference[(y * w + x) * 3 + c];
          }
          notOpaque += deep ? !(p[6] == 255 && p[7] == 255) : p[0] != 255;
        }
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(notOpaque, 0u);
    }
  }
}

}  // namespace
}  // namespace od
